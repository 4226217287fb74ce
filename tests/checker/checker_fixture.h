// Hand-made netlists for the checker tests: a root holder module with an entry module
// below it, whose inputs and outputs are port pairs as the coders make them.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "checker/eval.h"
#include "netlist/module.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::testing {

class CheckerTest : public ::testing::Test {
protected:
  CheckerTest() {
    Uty::reset_module_id();
    holder = arena.make<Module>("_dummy", nullptr, &log, &env, &errors, -1, &arena);
    top = arena.make<Module>("top", holder, &log, &env, &errors, -1);
    top->_users = true;
  }

  Wire* wire(Module* mod, const std::string& name, int64_t minimum, int64_t maximum,
             int64_t bias = 0) {
    return arena.make<Wire>(name, true, minimum, maximum, bias, mod);
  }
  Wire* wire(const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0) {
    return wire(top, name, minimum, maximum, bias);
  }

  // An input of the entry module: the local wire of a new input pair, marked active.
  Wire* input(const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0) {
    Wire* external = wire(holder, name, minimum, maximum, bias);
    Wire* local = arena.make<Wire>(name, true, top);
    top->add_inport(external, local);
    local->active = true;
    return local;
  }

  // An output of the entry module driven by `local`.
  Wire* output(Wire* local) {
    Wire* external = arena.make<Wire>(local->name, true, holder);
    top->add_outport(external, local);
    return external;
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
    evaluate_cycle(top, &log, holder);
    clock_module(top);
  }

  int log_count(const std::string& part) const {
    int n = 0;
    for (const IntStr& line : log.list)
      n += line.str.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  Arena arena;
  IndentedList log;
  Errors errors;
  Eiviron env;
  Module* holder = nullptr;
  Module* top = nullptr;
};

} // namespace vlm::testing
