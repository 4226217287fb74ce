// The operator builder tests: the builder fixture of support/netlist_fixture.h with links,
// flags and coder runs in a module tree. Values are computed by the reference evaluator
// (support/reference_eval.h), whose evaluate() runs the whole tree with port pairs
// carrying values across modules.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "support/netlist_fixture.h"
#include "support/reference_eval.h"

namespace vlm::test {

// floor(x * 2^k) for any k: exact left shifts, right shifts rounding to minus infinity.
inline int64_t shift_value(int64_t x, int64_t k) {
  if (k >= 0)
    return static_cast<int64_t>(static_cast<uint64_t>(x) << k);
  if (k <= -63)
    return x < 0 ? -1 : 0;
  return x >> -k;
}

// Every value of [lo, hi].
inline std::vector<int64_t> values(int64_t lo, int64_t hi) {
  std::vector<int64_t> v;
  for (int64_t x = lo; x <= hi; ++x)
    v.push_back(x);
  return v;
}

class OpsTest : public BuilderFixture {
public:
  OpsTest() : BuilderFixture(3) {}

  // The sweeps outside the fixture build in fresh modules under these settings.
  using BuilderFixture::fresh;
  using NetlistFixture::env;

  // Besides consistency, every operand that reads a wire keeps at least one of its bits
  // (an empty part-select is no Verilog).
  void TearDown() override {
    BuilderFixture::TearDown();
    std::vector<const Module*> todo{root};
    while (!todo.empty()) {
      const Module* mm = todo.back();
      todo.pop_back();
      for (const Module* c : mm->_modules)
        todo.push_back(c);
      for (const Node* n : mm->_nodes)
        for (const ModWire* r : n->_right_wires) {
          if (r->_wire && r->_wire->width() > 0) {
            EXPECT_GT(r->_wire->width() - r->_st_left - r->_st_right, 0)
                << mm->_name << ": " << n->_left_wire->name << " reads no bit of "
                << r->_wire->name;
          }
        }
    }
  }

  Wire* input(Module* mm, const std::string& name, int64_t lo, int64_t hi, int64_t bias = 0,
              bool certain = true) {
    return mm->new_wire(name, certain, lo, hi, bias);
  }
  // A link with a mantissa of represented range [lo, hi] (vector [lo - bias, hi - bias]).
  Link* link(Module* mm, const std::string& name, int64_t lo, int64_t hi, int64_t bias = 0,
             bool certain = true) {
    Link* l = Link::create(name, mm);
    l->man->set_prop(certain, lo - bias, hi - bias, bias);
    l->specified = true;
    return l;
  }
  Wire* flag(Module* mm, const std::string& name) { return mm->new_flag(name); }

  // Runs `coder` on an instance whose ports are bound to the links; the out-link "r" is made.
  Link* code(Module* mm, Coder coder, const std::vector<Link*>& ins) {
    Func* f = arena.make<Func>("op", 5);
    for (size_t i = 0; i < ins.size(); ++i) {
      f->inports.push_back(arena.make<Port>("in" + std::to_string(i + 1)));
      f->inports.back()->link = ins[i];
    }
    f->outports.push_back(arena.make<Port>("out"));
    Link* out = Link::create("r", mm);
    f->outports[0]->link = out;
    EXPECT_TRUE(coder(mm, f, &log, &env, &errors));
    EXPECT_TRUE(f->done);
    EXPECT_TRUE(out->specified);
    EXPECT_FALSE(coder(mm, f, &log, &env, &errors)); // coded once only
    return out;
  }
};

} // namespace vlm::test
