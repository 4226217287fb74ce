// Distinct Verilog names within every module of a tree. The front end lets the user name
// links freely (only Verilog keywords and the allocator's own "_var{n}" are refused), and
// the generators name their wires, instances and the clock by fixed patterns ("tmp{n}",
// "u{id}", "clock", "{name}_t{n}a", ...). Where a pattern meets a name the design already
// uses, the generated name gives way; the ports are never renamed.
#include "backend/names.h"

#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>

#include "netlist/module.h"
#include "netlist/slot_table.h"
#include "netlist/wire.h"

namespace vlm {
namespace {

// The first of "{name}_1", "{name}_2", ... that is not taken.
std::string free_name(const std::string& name, const std::unordered_set<std::string_view>& taken) {
  for (int n = 1;; ++n) {
    std::string candidate = name + "_" + std::to_string(n);
    if (!taken.count(candidate))
      return candidate;
  }
}

// The names of one module; its sub-modules take theirs when their turn comes. The set of
// taken names holds views of the names where they live (the wires, the module's clock, the
// instances), none of which changes once taken; the default instance names live in
// `instance_names`.
void make_module_names_distinct(Module* module) {
  std::unordered_set<std::string_view> taken;
  std::deque<std::string> instance_names;
  SlotTable<Wire, bool> named;
  taken.reserve(module->_inports.size() + module->_outports.size() + module->_nodes.size() +
                2 * module->_modules.size() + 1);
  for (const auto* ports : {&module->_inports, &module->_outports})
    for (const WirePair* pair : *ports)
      if (pair && pair->_local && named.try_emplace(pair->_local, true).second)
        taken.insert(pair->_local->name);

  module->_clock_name = taken.count("clock") ? free_name("clock", taken) : "clock";
  taken.insert(module->_clock_name);

  auto claim = [&](Wire* w) {
    if (!w || !named.try_emplace(w, true).second)
      return;
    if (!taken.insert(w->name).second) {
      w->name = free_name(w->name, taken);
      taken.insert(w->name);
    }
  };
  for (Node* node : module->_nodes)
    if (node)
      claim(node->_left_wire);
  for (Module* sub : module->_modules)
    if (sub)
      for (WirePair* pair : sub->_outports)
        if (pair)
          claim(pair->_external);

  for (Module* sub : module->_modules) {
    if (!sub)
      continue;
    const std::string& instance = instance_names.emplace_back("u" + std::to_string(sub->_id));
    sub->_instance_name = taken.count(instance) ? free_name(instance, taken) : "";
    taken.insert(sub->_instance_name.empty() ? instance : sub->_instance_name);
  }
}

} // namespace

void make_names_distinct(Module* module) {
  for_each_module(module, make_module_names_distinct);
}

} // namespace vlm
