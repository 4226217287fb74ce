// The definedness check appended to the log after the Verilog text: in every module each
// wire must be defined once (an input, a node result or a sub-module output) and every
// used wire of nonzero width must be defined. It reports and changes nothing.

#include <vector>

#include "netlist/module.h"
#include "netlist/slot_table.h"
#include "netlist/wire.h"

namespace vlm {

std::string Module::use_defined() const {
  std::string out;
  SlotTable<Wire, bool> defined; // of the module at hand; messages follow list order
  for_each_module(this, [&out, &defined](const Module* m) {
    defined.clear();
    auto define = [&](const Wire* w) {
      if (w && !defined.try_emplace(w, true).second)
        out += "*** error: wire(" + w->name + ") defined more than once in module(" + m->_name +
               ")\r\n";
    };
    for (const WirePair* pair : m->_inports)
      if (pair)
        define(pair->_local);
    for (const Node* node : m->_nodes)
      if (node)
        define(node->_left_wire);
    for (const Module* sub : m->_modules)
      if (sub)
        for (const WirePair* pair : sub->_outports)
          if (pair)
            define(pair->_external);

    auto use = [&](const Wire* w) {
      if (w && w->width() != 0 && !defined.contains(w))
        out +=
            "*** error: wire(" + w->name + ") used but not defined in module(" + m->_name + ")\r\n";
    };
    for (const WirePair* pair : m->_outports)
      if (pair)
        use(pair->_local);
    for (const Node* node : m->_nodes)
      if (node)
        for (const ModWire* mw : node->_right_wires)
          if (mw)
            use(mw->_wire);
    for (const Module* sub : m->_modules)
      if (sub)
        for (const WirePair* pair : sub->_inports)
          if (pair)
            use(pair->_external);
  });
  return out;
}

} // namespace vlm
