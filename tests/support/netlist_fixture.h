// Small netlists built by hand for the tests: ports made the way the generators make
// them, and node counts.
#pragma once

#include <cstdint>
#include <string>

#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/arena.h"

namespace vlm::test {

// An input of `m`: a local wire fed through an input pair from `external`, a wire of the
// parent module. When no external wire is given one is made there, named "ext_" + name,
// with the given range and bias.
inline Wire* add_input(Module* m, const std::string& name, int64_t minimum, int64_t maximum,
                       int64_t bias = 0, Wire* external = nullptr, bool certain = true) {
  if (!external)
    external = m->arena().make<Wire>("ext_" + name, certain, minimum, maximum, bias, m->_parent);
  Wire* local = m->arena().make<Wire>(name, certain, m);
  m->add_inport(external, local);
  return local;
}

// Makes `local` an output of `m` into `external`, a wire of the parent module; when none
// is given one is made there, named "ext_" + the local name. Returns the external wire.
inline Wire* add_output(Module* m, Wire* local, Wire* external = nullptr) {
  if (!external)
    external = m->arena().make<Wire>("ext_" + local->name, m->_parent);
  m->add_outport(external, local);
  return external;
}

// Counts the module's nodes of one operation code.
inline int count_ope(const Module* m, int32_t ope) {
  int n = 0;
  for (const Node* node : m->_nodes)
    n += node->_ope == ope ? 1 : 0;
  return n;
}

} // namespace vlm::test
