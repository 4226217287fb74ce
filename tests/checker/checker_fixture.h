// Hand-made netlists for the checker tests: a root holder module with an entry module
// below it, whose inputs and outputs are port pairs as the coders make them.
#pragma once

#include <cstdint>
#include <string>

#include "checker/eval.h"
#include "support/netlist_fixture.h"

namespace vlm::test {

class CheckerTest : public NetlistFixture {
protected:
  CheckerTest() {
    make_root();
    top = make_module("top", root);
    top->_users = true;
  }

  using NetlistFixture::wire;
  Wire* wire(const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0) {
    return wire(top, name, minimum, maximum, bias);
  }

  // An input of the entry module: the local wire of a new input pair from a wire of the
  // root with the same name, marked active.
  Wire* input(const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0) {
    Wire* local =
        add_input(top, name, minimum, maximum, bias, wire(root, name, minimum, maximum, bias));
    local->active = true;
    return local;
  }

  // An output of the entry module driven by `local`.
  Wire* output(Wire* local) {
    return add_output(top, local, arena.make<Wire>(local->name, true, root));
  }

  // A let node left = operand.
  Node* let(Wire* left, ModWire* operand) { return top->mod_node(kOpeLet, left, operand); }

  // Sets the value of a wire that has no source and marks it available.
  void set_input(Wire* w, int64_t v) {
    w->set_value(v);
    w->done = true;
  }

  // One cycle with the given inputs available: evaluation, then the clock step.
  void cycle() {
    undone_module(top);
    for (WirePair* pair : top->_inports)
      if (pair->_local)
        mark_available(pair->_local);
    evaluate_cycle(top, &log, root);
    clock_module(top);
  }

  Module* top = nullptr;
};

} // namespace vlm::test
