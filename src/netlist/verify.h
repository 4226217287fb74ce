// A structural check of a module tree for tests and debug builds: it finds dangling or
// inconsistent back pointers and wires driven twice at the stage that made them.
#pragma once

#include <string>
#include <vector>

namespace vlm {

class Module;

// One line per problem found in the module and its sub-modules; empty when consistent.
// Reported: a node without left wire or whose left wire's `src` is another node; a wire
// assigned by two nodes, or by a node and a port of the module; a missing operand or one
// whose `_node` is not the node that holds it; a port pair whose wires do not point back to
// it or that sits in the wrong port list.
std::vector<std::string> verify_netlist(const Module* module);

} // namespace vlm
