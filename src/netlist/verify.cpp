// Netlist verifier. It only reads the netlist; every check walks ordered lists, so the
// report is deterministic.
#include "netlist/verify.h"

#include <algorithm>
#include <map>

#include "netlist/module.h"

namespace vlm {

namespace {

// Matches by pointer identity, so a distinct pair that looks equal still counts as missing.
bool contains(const std::vector<WirePair*>& pairs, const WirePair* pair) {
  return std::find(pairs.begin(), pairs.end(), pair) != pairs.end();
}

// Lets messages name an absent local or left wire as "null" instead of dereferencing it.
std::string wire_name(const Wire* w) {
  return w ? w->name : std::string("null");
}

// Reports this module's own problems first, then recurses into its sub-modules in list order, so a
// parent's lines always come before its children's.
void verify_module(const Module* m, std::vector<std::string>& out) {
  const std::string where = " in module(" + m->_name + ")";
  // Every driver of a wire inside this module: input ports, nodes, sub-module outputs.
  std::map<const Wire*, int> drivers;
  std::vector<const Wire*> driven_order;
  // Records a wire in driven_order only at its second driver, because the post-increment yields 1
  // there. A wire with three drivers is pushed once and later reported as driven 3 times. The
  // pointer-keyed map is never iterated for the report, so the report's order does not depend on
  // addresses.
  auto drive = [&](const Wire* w) {
    if (!w)
      return;
    if (drivers[w]++ == 1)
      driven_order.push_back(w);
  };

  for (const WirePair* pair : m->_inports) {
    if (!pair) {
      out.push_back("null input pair" + where);
      continue;
    }
    if (!pair->_io)
      out.push_back("output pair listed as input, local(" + wire_name(pair->_local) + ")" + where);
    if (pair->_local && pair->_local->inport != pair)
      out.push_back("input pair not the inport of its local wire(" + pair->_local->name + ")" +
                    where);
    if (pair->_external && !contains(pair->_external->outports, pair))
      out.push_back("input pair missing from outports of its external wire(" +
                    pair->_external->name + ")" + where);
    // An input pair drives its local wire inside this module.
    drive(pair->_local);
  }
  // An output pair's local wire is counted where its own driver is. Its external wire is counted
  // in the parent, by the sub-module loop below.
  for (const WirePair* pair : m->_outports) {
    if (!pair) {
      out.push_back("null output pair" + where);
      continue;
    }
    if (pair->_io)
      out.push_back("input pair listed as output, local(" + wire_name(pair->_local) + ")" + where);
    if (pair->_local && !contains(pair->_local->outports, pair))
      out.push_back("output pair missing from outports of its local wire(" + pair->_local->name +
                    ")" + where);
    if (pair->_external && pair->_external->inport != pair)
      out.push_back("output pair not the inport of its external wire(" + pair->_external->name +
                    ")" + where);
  }
  for (const Node* node : m->_nodes) {
    if (!node) {
      out.push_back("null node" + where);
      continue;
    }
    if (!node->_left_wire)
      out.push_back("node without left wire" + where);
    else if (node->_left_wire->src != node)
      out.push_back("src of wire(" + node->_left_wire->name + ") is not its node" + where);
    // Called even when there is no left wire, since drive ignores null.
    drive(node->_left_wire);
    for (size_t i = 0; i < node->_right_wires.size(); ++i) {
      const ModWire* mw = node->_right_wires[i];
      std::string label =
          "operand " + std::to_string(i) + " of wire(" + wire_name(node->_left_wire) + ")";
      if (!mw)
        out.push_back("null " + label + where);
      else if (mw->_node != node)
        out.push_back(label + " is held by another node" + where);
    }
  }
  for (const Module* sub : m->_modules) {
    if (!sub)
      continue;
    // A sub-module's output drives the external wire of each of its output pairs, and that wire
    // belongs to this module.
    for (const WirePair* pair : sub->_outports)
      if (pair)
        drive(pair->_external);
  }
  // Runs only after every driver has been counted, so each reported total is final.
  for (const Wire* w : driven_order)
    out.push_back("wire(" + w->name + ") driven " + std::to_string(drivers[w]) + " times" + where);

  for (const Module* sub : m->_modules) {
    if (!sub)
      out.push_back("null sub-module" + where);
    else
      verify_module(sub, out);
  }
}

} // namespace

std::vector<std::string> verify_netlist(const Module* module) {
  std::vector<std::string> out;
  if (module)
    verify_module(module, out);
  return out;
}

} // namespace vlm
