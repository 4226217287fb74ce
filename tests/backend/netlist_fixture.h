// A small netlist under construction for the back-end tests: a root holder module, the
// log, settings and error list, and helpers that make ports the way the generators do.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {

class NetlistTest : public ::testing::Test {
protected:
  NetlistTest() {
    root = arena.make<Module>("_dummy", nullptr, &list, &env, &errors, -1, &arena);
    // Module numbers restart with every compile: the first module made below is number 0.
    Uty::reset_module_id();
  }

  Module* module(const std::string& base, Module* parent, bool users) {
    Module* m = arena.make<Module>(base, parent, &list, &env, &errors, -1);
    m->_users = users;
    return m;
  }

  // An input of `m` whose external wire lives in `parent` (made there when not given).
  Wire* input(Module* m, const std::string& name, int64_t minimum, int64_t maximum,
              Wire* external = nullptr, bool certain = true) {
    if (!external)
      external = arena.make<Wire>("ext_" + name, certain, minimum, maximum, 0, m->_parent);
    Wire* local = arena.make<Wire>(name, certain, m);
    m->add_inport(external, local);
    return local;
  }

  // Connects `local` as an output of `m`; the external wire is made in the parent when not
  // given.
  Wire* output(Module* m, Wire* local, Wire* external = nullptr) {
    if (!external)
      external = arena.make<Wire>("ext_" + local->name, m->_parent);
    m->add_outport(external, local);
    return external;
  }

  Wire* wire(Module* m, const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0,
             bool certain = true) {
    return arena.make<Wire>(name, certain, minimum, maximum, bias, m);
  }

  // A node appended to the module without going through the builders (for malformed
  // nodes and exact operand control).
  Node* raw_node(Module* m, Wire* left, int32_t ope, std::vector<ModWire*> operands) {
    Node* n = arena.make<Node>(left, ope, std::move(operands));
    m->_nodes.push_back(n);
    return n;
  }

  Arena arena;
  IndentedList list;
  Eiviron env;
  Errors errors;
  Module* root = nullptr;
};

} // namespace vlm::test
