// A small reference evaluator for the builder tests: sets input values, runs the nodes of
// one module in creation order and reads represented values back. It follows the operand
// value rule (field selection, reduction, extension, negation) on its own, so that the
// builders are checked against plain arithmetic rather than against the checker.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/cleanup.h"
#include "backend/exhaustive_bench.h"
#include "backend/verilog.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "support/verilog_tools.h"

namespace vlm::test {

inline uint64_t low_mask(int32_t bits) {
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// Wraps v into a vector of `width` bits, read signed or unsigned.
inline int64_t wrap_to(int64_t v, int32_t width, bool sd) {
  if (width <= 0)
    return 0;
  uint64_t bits = static_cast<uint64_t>(v) & low_mask(width);
  if (sd && width < 64 && (bits >> (width - 1)) & 1)
    bits |= ~low_mask(width);
  return static_cast<int64_t>(bits);
}

// Vector value an operand stands for.
inline int64_t operand_value(const ModWire* mw) {
  const Wire* w = mw->_wire;
  if (!w)
    return mw->_value;
  int32_t wd = w->width();
  if (wd == 0)
    return 0;
  uint64_t x = static_cast<uint64_t>(w->in_value) & low_mask(wd);
  int32_t f = wd - mw->_st_left - mw->_st_right;
  uint64_t field = (x >> mw->_st_right) & low_mask(f);
  int32_t r = mw->_ope != 0 ? mw->_ope : (mw->_not || mw->_notnot) ? 6 : 0;
  int64_t val = 0;
  if (r != 0) {
    bool bit = r == 5 ? field == low_mask(f) : r == 6 ? field != 0 : (std::popcount(field) & 1);
    val = (mw->_not ? !bit : bit) ? 1 : 0;
  } else {
    bool sgn = w->sd() && !mw->_force_unsigned;
    val = wrap_to(static_cast<int64_t>(field), f, sgn);
  }
  val = static_cast<int64_t>(static_cast<uint64_t>(val) << mw->_lg_right);
  return mw->_neg ? -val : val;
}

// Sets the represented value of an input wire.
inline void set_input(Wire* w, int64_t represented) {
  w->in_value = wrap_to(represented - w->bias, w->width(), w->sd());
}

// Represented value of a wire after `run`; a missing wire is the flag that is never set.
inline int64_t value_of(const Wire* w) {
  return w ? w->in_value + w->bias : 0;
}

// Runs every node of the module once, in order.
inline void run(Module* m) {
  for (const Node* n : m->_nodes) {
    std::vector<int64_t> v;
    for (const ModWire* r : n->_right_wires)
      v.push_back(operand_value(r));
    int64_t res = 0;
    switch (n->_ope) {
    case kOpeLet:
      res = v[0];
      break;
    case kOpeAdd:
      res = v[0] + v[1];
      break;
    case kOpeSub:
      res = v[0] - v[1];
      break;
    case kOpeMul:
      res = v[0] * v[1];
      break;
    case kOpeAnd:
      res = v[0] & v[1] & 1;
      break;
    case kOpeOr:
      res = (v[0] | v[1]) & 1;
      break;
    case kOpeExor:
      res = (v[0] ^ v[1]) & 1;
      break;
    case kOpeMpx:
      res = (v[0] & 1) ? v[1] : v[2];
      break;
    case kOpeConcat: {
      int32_t wb = n->_right_wires[1]->mod_width();
      res = static_cast<int64_t>((static_cast<uint64_t>(v[0]) << wb) |
                                 (static_cast<uint64_t>(v[1]) & low_mask(wb)));
      break;
    }
    default:
      break;
    }
    Wire* left = n->_left_wire;
    left->in_value = wrap_to(res, left->width(), left->sd());
  }
}

// Counts the module's nodes of one operation code.
inline int count_ope(const Module* m, int32_t ope) {
  int n = 0;
  for (const Node* node : m->_nodes)
    n += node->_ope == ope ? 1 : 0;
  return n;
}

// An input of `m` driven from a wire of the parent module, the way generators make ports.
inline Wire* add_input(Module* m, const std::string& name, int64_t minimum, int64_t maximum,
                       int64_t bias = 0) {
  Wire* external = m->arena().make<Wire>("ext_" + name, true, minimum, maximum, bias, m->_parent);
  Wire* local = m->arena().make<Wire>(name, true, m);
  m->add_inport(external, local);
  return local;
}

// Makes `local` an output of `m`.
inline void add_output(Module* m, Wire* local) {
  m->add_outport(m->arena().make<Wire>("ext_" + local->name, m->_parent), local);
}

// Writes the module's Verilog, has the three tools accept it, simulates it for every
// combination of its input bits and compares each output with the reference evaluator.
// `check` runs after each evaluation, so that a test can hold the same values against
// plain arithmetic: the Verilog, the evaluator and the mathematics must all agree.
inline void expect_verilog_agrees(Module* m, const std::function<void()>& check) {
  mark_active(m, m->_list);
  expect_verilog_ok(make_vlog(m), m->_name);
  std::string simulated = exhaustive_outputs(m);
  std::vector<Wire*> inputs;
  int32_t bits = 0;
  for (const WirePair* pair : m->_inports) {
    Wire* w = pair->_local;
    if (!w || w->width() == 0 || !w->active)
      continue;
    inputs.push_back(w);
    bits += w->width();
  }
  std::string expected;
  for (int64_t n = 0; n < (int64_t{1} << bits); ++n) {
    int32_t shift = bits;
    for (Wire* w : inputs) {
      shift -= w->width();
      w->in_value = wrap_to(n >> shift, w->width(), w->sd());
    }
    run(m);
    check();
    expected += "OUT";
    for (const WirePair* pair : m->_outports) {
      const Wire* w = pair->_local;
      if (w && w->width() != 0)
        expected += " " + std::to_string(w->in_value);
    }
    expected += "\n";
  }
  EXPECT_EQ(simulated, expected);
}

} // namespace vlm::test
