// Register insertion of the timing pass: an operand that has to be read one clock later
// is redirected to a register copy of its wire. Each wire gets at most one such copy
// (`delaied_wire`), which every later request for the same wire reuses. Where the copies
// are shared, a value is delayed once, by one chain in its home, and an operand in a module
// below reads the tap of that chain (delay_chains.h).
#include <algorithm>

#include "netlist/module.h"
#include "timing/timing.h"

namespace vlm {

// The cached range stays: the copy has the range of the wire it copies, and operand
// widths must not change.
void Timing::move_reader(ModWire* mw, Wire* from, Wire* to) {
  if (stale_readers_) {
    stale_readers_->emplace_back(from, mw);
  } else {
    auto at = std::find(from->dests.begin(), from->dests.end(), mw);
    if (at != from->dests.end())
      from->dests.erase(at);
  }
  to->dests.push_back(mw);
  mw->_wire = to;
}

void Timing::insert_reg(std::vector<InsRegItem>& ins_regs, IndentedList*) {
  for (const InsRegItem& item : ins_regs) {
    ModWire* r = item.mod_wire;
    if (!r || !r->_wire || !item.node || !item.module)
      continue;
    Wire* w = r->_wire;
    if (Module* home = shared_home(w, item.node)) {
      share_reg(item, home);
      continue;
    }
    if (w->delaied_wire) {
      move_reader(r, w, w->delaied_wire);
      continue;
    }
    Wire* c = make_register_copy(w, item.module, "a");
    move_reader(r, w, c);
    for (ModWire* other : item.node->_right_wires)
      if (other && other->_wire == w)
        move_reader(other, w, c);
    w->used = true;
  }
}

Module* Timing::shared_home(const Wire* w, const Node* reader) const {
  if (!share_registers || !reader->_left_wire || !reader->_left_wire->active)
    return nullptr;
  return delays_.home(w);
}

bool Timing::takes_own_copy(const Wire* w, const Node* reader, const Module* module) const {
  return !shared_home(w, reader) || delays_.takes_own_copy(w, module);
}

void Timing::share_reg(const InsRegItem& item, Module* home) {
  Wire* w = item.mod_wire->_wire;
  // In the home the value climbs its chain a register a pass, as its own copies would. A
  // module below takes the tap of the stage its node reads at once (a tap of each stage on
  // the way would have no reader): the node's latest stage, or one more for the delay limit.
  const int32_t stages =
      home == item.module ? 1
                          : std::max(latest_stage(item.node), w->clock_delay + 1) - w->clock_delay;
  bool made = false;
  Wire* c = delays_.delayed(w, item.module, stages, "a", &made);
  // As with a copy: a new one takes every operand of the node that reads w at once.
  move_reader(item.mod_wire, w, c);
  if (made)
    for (ModWire* other : item.node->_right_wires)
      if (other && other->_wire == w)
        move_reader(other, w, c);
  w->used = true;
}

} // namespace vlm
