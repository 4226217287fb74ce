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
  // Breadth first through the nodes that drive active wires. The marking does not depend on
  // the order, and a queue lets each node be fetched from memory well before it is looked
  // at: in a large design the objects one step apart lie far apart in memory.
  std::vector<const Node*> queue;
  auto activate = [&queue](Wire* w) {
    while (w && !w->active) {
      w->active = true;
      if (w->src) {
        __builtin_prefetch(w->src);
        queue.push_back(w->src);
        return;
      }
      // Driven across a module boundary: from outside through an input pair, or from
      // inside a sub-module through one of its output pairs.
      const WirePair* pair = w->inport;
      if (!pair)
        return;
      w = pair->_io ? pair->_external : pair->_local;
    }
  };
  activate(wire);
  constexpr size_t kAhead = 8;
  for (size_t i = 0; i < queue.size(); ++i) {
    if (i + kAhead < queue.size())
      __builtin_prefetch(queue[i + kAhead]->_right_wires.data());
    for (const ModWire* mw : queue[i]->_right_wires)
      if (mw)
        activate(mw->_wire);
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
