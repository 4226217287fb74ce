// Activity marking: a wire is active when some module output depends on it. Inactive
// wires and the nodes that assign them are left out of the Verilog text. The marking is
// recomputed from scratch each time; it walks with an explicit work list, so that long
// chains of nodes cannot exhaust the stack.

#include <vector>

#include "backend/cleanup.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm {

void clear_active(Module* module, IndentedList* /*list*/) {
  for_each_module(module, [](Module* m) {
    for (auto* pairs : {&m->_inports, &m->_outports})
      for (WirePair* pair : *pairs) {
        if (!pair)
          continue;
        if (pair->_external)
          pair->_external->active = false;
        if (pair->_local)
          pair->_local->active = false;
      }
    for (Node* node : m->_nodes)
      if (node && node->_left_wire)
        node->_left_wire->active = false;
  });
}

void back_activate(Wire* wire, IndentedList* /*list*/) {
  std::vector<Wire*> pending;
  if (wire)
    pending.push_back(wire);
  while (!pending.empty()) {
    Wire* w = pending.back();
    pending.pop_back();
    if (w->active)
      continue;
    w->active = true;
    if (w->src) {
      for (ModWire* mw : w->src->_right_wires)
        if (mw && mw->_wire && !mw->_wire->active)
          pending.push_back(mw->_wire);
    } else if (WirePair* pair = w->inport) {
      // Driven across a module boundary: from outside through an input pair, or from
      // inside a sub-module through one of its output pairs.
      Wire* driver = pair->_io ? pair->_external : pair->_local;
      if (driver && !driver->active)
        pending.push_back(driver);
    }
  }
}

void mark_active(Module* module, IndentedList* list) {
  if (!module)
    return;
  clear_active(module, list);
  for (WirePair* pair : module->_outports) {
    if (!pair)
      continue;
    if (pair->_external)
      pair->_external->active = true;
    back_activate(pair->_local, list);
  }
}

} // namespace vlm
