// Output alignment and clock marking of the timing pass. The outputs of one link (its
// mantissa, then its "exp", "of", "uf" and "nan" wires) must leave the entry module at the
// same clock stage, so the earlier ones are delayed through registers; the last register
// of a chain takes over the name the output had, so that the port keeps its name.
#include <algorithm>
#include <string>

#include "netlist/module.h"
#include "timing/timing.h"
#include "workbench/messages.h"

namespace vlm {
namespace {

// Whether `name` is `prefix` followed by one of the suffixes of a link's optional wires.
bool link_member(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  const std::string rest = name.substr(prefix.size());
  return rest == "exp" || rest == "of" || rest == "uf" || rest == "nan";
}

void move_outport(WirePair* pair, Wire* from, Wire* to) {
  auto at = std::find(from->outports.begin(), from->outports.end(), pair);
  if (at != from->outports.end())
    from->outports.erase(at);
  to->outports.push_back(pair);
  pair->_local = to;
}

} // namespace

void Timing::sync_link(Module* module, IndentedList* list) {
  if (!module)
    return;
  std::vector<std::vector<WirePair*>> groups;
  std::string prefix;
  bool open = false; // the last group can still take members
  for (WirePair* pair : module->_outports) {
    const Wire* local = pair ? pair->_local : nullptr;
    if (!local) {
      open = false; // nameless: belongs to no link
      continue;
    }
    if (open && link_member(local->name, prefix)) {
      groups.back().push_back(pair);
    } else {
      groups.push_back({pair});
      prefix = local->name + "_";
      open = true;
    }
  }
  for (const std::vector<WirePair*>& group : groups) {
    if (group.size() < 2)
      continue;
    int32_t latest = group.front()->_local->clock_delay;
    for (const WirePair* pair : group)
      latest = std::max(latest, pair->_local->clock_delay);
    for (WirePair* pair : group) {
      // Each chain starts afresh: a wire remembered by an earlier chain is not this one's.
      start_wire = nullptr;
      ins_outregs(module, pair, latest - pair->_local->clock_delay, list);
    }
  }
  start_wire = nullptr;
}

void Timing::ins_outregs(Module* module, WirePair* outport, int32_t count, IndentedList* list) {
  if (count <= 0)
    return;
  if (!outport || outport->_io || !outport->_local) {
    list->Add("*** error(ins_outregs): not outport or null local pointer");
    return;
  }
  Wire* w = outport->_local;
  if (w->width() == 0)
    return;
  // The chain's first wire is the signal the port carried before; later runs may find it
  // to be a copy that an earlier run renamed.
  if (w->tim_gen == 0 || !start_wire)
    start_wire = w;

  if (w->src && !w->registered && w->dests.empty() && w->outports.size() == 1 &&
      w->outports.front() == outport) {
    w->registered = true;
    w->clock_delay += 1;
    w->logic_delay = 0.0;
    w->logic_levels = 0.0;
    w->logic_carry = 0;
    delays_.clocked(w, module);
    ins_outregs(module, outport, count - 1, list);
    return;
  }
  // The next stage: the copy made before, or a new one, which takes the port's name when it
  // is the last of the chain.
  bool made = false;
  Wire* c = next_stage(w, module, count == 1, &made);
  move_outport(outport, w, c);
  if (!made || count > 1) {
    ins_outregs(module, outport, count - 1, list);
  } else if (start_wire) {
    std::swap(c->name, start_wire->name);
    start_wire = nullptr;
  }
}

Wire* Timing::next_stage(Wire* w, Module* module, bool last, bool* made) {
  Wire* c = nullptr;
  const bool shared = share_registers && delays_.home(w);
  if (shared) {
    c = delays_.delayed(w, module, 1, "b", made);
  } else {
    *made = !w->delaied_wire;
    c = *made ? make_register_copy(w, module, "b") : w->delaied_wire;
  }
  // The last stage carries the port's name. Where the copies are shared, the wire of that
  // stage may be another output's or other readers': the port gets a plain copy of its own.
  if (shared && last && !*made) {
    c = make_plain_copy(c, module, copy_name(w, w->tim_gen + 1, "b"), w->tim_gen + 1);
    *made = true;
  }
  return c;
}

bool Timing::set_sync(Module* module) {
  if (!module)
    return false;
  // Registers on dead signals are not written; counting them would give a module a clock
  // port it never uses, and a module whose outputs are all constant (written as a comment
  // only) an instance that connects nothing but the clock.
  bool sync = false;
  for (const Node* node : module->_nodes)
    if (node->_left_wire && node->_left_wire->registered && node->_left_wire->active)
      sync = true;
  for (Module* sub : module->_modules)
    if (set_sync(sub))
      sync = true;
  module->_sync = sync;
  return sync;
}

} // namespace vlm
