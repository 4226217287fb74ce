// Register insertion of the timing pass: an operand that has to be read one clock later
// is redirected to a register copy of its wire. Each wire gets at most one such copy
// (`delaied_wire`), which every later request for the same wire reuses.
#include <algorithm>
#include <string>

#include "netlist/module.h"
#include "timing/timing.h"

namespace vlm {

namespace {

// Whether the name ends in a copy suffix "_t{digits}a" or "_t{digits}b" with a base before it.
bool copy_suffix(const std::string& name) {
  size_t at = name.rfind('_');
  if (at == std::string::npos || at == 0 || name.size() < at + 4 || name[at + 1] != 't')
    return false;
  const char last = name.back();
  if (last != 'a' && last != 'b')
    return false;
  for (size_t i = at + 2; i + 1 < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9')
      return false;
  return true;
}

// The base a copy of w is named after: the name without its copy suffix. The last copy of
// an output chain carries the output's own name (names were exchanged), so a copy of it in
// a later run is named after that name.
std::string copy_base(const Wire* w) {
  if (w->tim_gen != 0 && !copy_suffix(w->name))
    return w->name;
  return w->abs_name();
}

} // namespace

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

Wire* Timing::make_register_copy(Wire* w, Module* module, const char* suffix) {
  const int32_t gen = w->tim_gen + 1;
  Wire* c = module->arena().make<Wire>(copy_base(w) + "_t" + std::to_string(gen) + suffix, module);
  c->tim_gen = gen;
  w->delaied_wire = c;
  c->copy(w);
  // A register holds the same value, exact or not.
  c->certain = w->certain;
  c->error_ratio = w->error_ratio;
  Node* let = module->mod_node(kOpeLet, c, module->mod_wire(w, 0, 0));
  let->_done = true;
  c->registered = true;
  c->used = true;
  c->done = true;
  c->logic_delay = 0.0;
  c->clock_delay = w->clock_delay + 1;
  // A new wire drives no pair yet: there is nothing for trans_delay to carry.
  return c;
}

void Timing::insert_reg(std::vector<InsRegItem>& ins_regs, IndentedList*) {
  for (const InsRegItem& item : ins_regs) {
    ModWire* r = item.mod_wire;
    if (!r || !r->_wire || !item.node || !item.module)
      continue;
    Wire* w = r->_wire;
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

} // namespace vlm
