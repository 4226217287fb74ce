// A small netlist under construction for the back-end tests: the root holder module as a
// compile makes it, modules below it, and nodes appended without the builders. Ports are
// made with add_input and add_output of support/netlist_fixture.h.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/netlist_fixture.h"

namespace vlm::test {

class NetlistTest : public NetlistFixture {
protected:
  // Module numbers restart with every compile: the first module made below is number 0.
  NetlistTest() { make_compile_root(); }

  Module* module(const std::string& base, Module* parent, bool users) {
    Module* m = make_module(base, parent);
    m->_users = users;
    return m;
  }

  // A node appended to the module without going through the builders (for malformed
  // nodes and exact operand control).
  Node* raw_node(Module* m, Wire* left, int32_t ope, std::vector<ModWire*> operands) {
    Node* n = arena.make<Node>(left, ope, std::move(operands));
    m->_nodes.push_back(n);
    return n;
  }
};

} // namespace vlm::test
