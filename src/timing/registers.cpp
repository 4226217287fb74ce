// Register insertion of the timing pass: an operand that has to be read one clock later
// is redirected to a register copy of its wire. Each wire gets at most one such copy
// (`delaied_wire`), which every later request for the same wire reuses. A value that comes
// from another module is delayed where it is defined, and the operand reads the tap of that
// chain (delay_chains.h).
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
    if (const DelayChains::Route* route = shared_route(w, item.node, item.module)) {
      share_reg(item, *route);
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

const DelayChains::Route* Timing::shared_route(Wire* w, const Node* reader, Module* module) {
  if (!share_registers || !reader->_left_wire || !reader->_left_wire->active)
    return nullptr;
  const DelayChains::Route& route = delays_.route(w, module);
  return route.crossed ? &route : nullptr;
}

void Timing::share_reg(const InsRegItem& item, const DelayChains::Route& route) {
  Wire* w = item.mod_wire->_wire;
  // Stage alignment wants the node's latest stage; the delay limit one stage more.
  const int32_t stage = std::max(latest_stage(item.node), w->clock_delay + 1);
  Wire* tap = delays_.tap(route, stage - w->clock_delay, "a");
  for (ModWire* operand : item.node->_right_wires)
    if (operand && operand->_wire == w)
      move_reader(operand, w, tap);
  w->used = true;
}

} // namespace vlm
