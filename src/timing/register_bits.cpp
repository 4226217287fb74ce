// Register bits of the timing pass: a register keeps only the bits that vary and are read.
//
// Transformations, after the registers are placed:
//   - for a register copy `r <= w`, the low bits of w that are constant by construction
//     (zeros appended by a shift, the constant low part of a concatenation, the bits both
//     sides of a select agree on) and the low bits of r that no reader reads are found;
//   - the register then holds only the bits above them: a new register `r_q <= w[n:lo]`,
//     and r becomes the wire `{r_q, lo'd0}`, so every reader of r reads the same bits as
//     before.
//
// Only what is certain is taken: constant bits come from the structure of the netlist
// (never from a range), unread bits from the part-selects of r's readers, and a register
// that drives a port keeps every bit a port could read. Constant bits are taken out only
// while they are zeros: r then starts at 0 before the first clock, as the check has every
// register start, so the check's first rows stay as they were; a constant 1 stays
// registered. Registers with a bias, and bits at the top, are kept whole. The Verilog text
// and the design report then count the kept bits.
#include <algorithm>
#include <bit>
#include <vector>

#include "netlist/module.h"
#include "netlist/pointer_map.h"
#include "timing/timing.h"

namespace vlm {
namespace {

// The low `count` bits of a vector are known to be `value`.
struct KnownLow {
  int32_t count = 0;
  uint64_t value = 0;
};

uint64_t low_mask(int32_t n) {
  return n >= 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
}

KnownLow limit(KnownLow k, int32_t width) {
  k.count = std::clamp(k.count, 0, std::min(width, 63));
  k.value &= low_mask(k.count);
  return k;
}

// The walk back through the drivers of one register visits at most this many wires (a
// select or a concatenation walks both operands, so a chain of them would otherwise be
// walked exponentially often): what lies further is taken as unknown.
constexpr int kWalkBudget = 256;

KnownLow known_low(const Wire* w, int& budget);

// The known low bits of an operand's value, as the Verilog text and the check read it.
KnownLow known_low(const ModWire* mw, int& budget) {
  if (!mw)
    return {};
  ModWire copy(mw); // the width refreshes the cached range: done on a copy
  const int32_t width = copy.mod_width();
  if (!mw->_wire || mw->_wire->width() == 0) {
    if (mw->_wire && mw->_wire->bias != 0)
      return {};
    return limit({width, static_cast<uint64_t>(mw->_wire ? 0 : mw->_value)}, width);
  }
  if (mw->_ope != 0 || mw->_not || mw->_notnot || mw->_wire->bias != 0)
    return {};
  KnownLow k = known_low(mw->_wire, budget);
  // The field [width - 1 - st_left : st_right], then the zeros appended below.
  k.count = std::min(k.count - mw->_st_right, mw->_wire->width() - mw->_st_left - mw->_st_right);
  if (k.count <= 0)
    k = {};
  else
    k.value >>= mw->_st_right;
  k.count += mw->_lg_right;
  k.value <<= mw->_lg_right;
  // The low bits of -x are those of -(x's low bits).
  if (mw->_neg)
    k.value = 0 - k.value;
  return limit(k, width);
}

KnownLow common(KnownLow a, KnownLow b) {
  int32_t n = std::min(a.count, b.count);
  const uint64_t differ = (a.value ^ b.value) & low_mask(n);
  if (differ != 0)
    n = std::countr_zero(differ);
  return limit({n, a.value}, n);
}

KnownLow known_low(const Wire* w, int& budget) {
  if (!w || --budget < 0 || w->bias != 0)
    return {};
  if (const WirePair* pair = w->inport) {
    // Across a port the vector is the driving wire's, when the two are alike.
    const Wire* from = pair->_io ? pair->_external : pair->_local;
    if (!from || from->width() != w->width() || from->sd() != w->sd())
      return {};
    return known_low(from, budget);
  }
  if (!w->src || w->src->_left_wire != w)
    return {};
  const Node* node = w->src;
  const auto& r = node->_right_wires;
  KnownLow k;
  switch (node->_ope) {
  case kOpeLet:
    if (r.size() == 1)
      k = known_low(r[0], budget);
    break;
  case kOpeMpx:
    if (r.size() == 3)
      k = common(known_low(r[1], budget), known_low(r[2], budget));
    break;
  case kOpeConcat:
    if (r.size() == 2 && r[1]) {
      ModWire lower_copy(r[1]);
      const int32_t lower_width = lower_copy.mod_width();
      k = known_low(r[1], budget);
      if (k.count >= lower_width && lower_width < 63) {
        const KnownLow upper = known_low(r[0], budget);
        k.count = lower_width + upper.count;
        k.value = (k.value & low_mask(lower_width)) | (upper.value << lower_width);
      }
    }
    break;
  default:
    break;
  }
  return limit(k, w->width());
}

// The lowest bit any reader of r reads; r's width when none reads it.
int32_t lowest_read(const Wire* r) {
  if (!r->outports.empty())
    return 0;
  int32_t lowest = r->width();
  for (const ModWire* mw : r->dests)
    if (mw && mw->_wire == r)
      lowest = std::min(lowest, mw->_st_right);
  return lowest;
}

// The register copy `r <= w` (r a live register of the same range as w, without bias).
const ModWire* copied_operand(const Wire* r) {
  const Node* node = r->src;
  if (!r->registered || !r->active || r->bias != 0 || !node || node->_left_wire != r ||
      node->_ope != kOpeLet || node->_right_wires.size() != 1)
    return nullptr;
  const ModWire* mw = node->_right_wires[0];
  if (!mw || !mw->_wire || mw->modified() || mw->_force_unsigned)
    return nullptr;
  const Wire* w = mw->_wire;
  if (w->bias != 0 || w->minimum != r->minimum || w->maximum != r->maximum)
    return nullptr;
  return mw;
}

// The register copy `r <= w`, the kept register `q <= w[n:lo]` and the copy `r = {q, 0s}`.
using Trimmed = Module::RegisterSplit;

void drop_reader(ModWire* mw) {
  Wire* w = mw ? mw->_wire : nullptr;
  if (!w)
    return;
  auto at = std::find(w->dests.begin(), w->dests.end(), mw);
  if (at != w->dests.end())
    w->dests.erase(at);
}

// Splits the register r at bit `lo`: the kept register takes the bits above, r becomes the
// wire that appends zeros below them.
Trimmed split(Module* m, Wire* r, ModWire* mw, int32_t lo) {
  Wire* w = mw->_wire;
  Node* old_node = r->src;
  drop_reader(mw);

  Wire* q = m->new_wire(r->name + "_q", r->certain, Uty::sar(w->minimum, lo),
                        Uty::sar(w->maximum, lo), 0);
  q->error_ratio = r->error_ratio;
  q->tim_gen = r->tim_gen;
  Node* kept = m->mod_node(kOpeLet, q, m->mod_wire(w, 0, -lo));
  kept->_done = true;
  q->registered = true;
  q->active = true;
  q->used = true;
  q->done = true;
  q->clock_delay = r->clock_delay;
  q->logic_delay = 0.0;

  Node* copy = m->mod_node(kOpeLet, r, m->mod_wire(q, 0, lo));
  copy->_done = true;
  r->registered = false;
  r->logic_delay = 0.0;
  return {old_node, kept, copy};
}

int64_t trim_module(Module* m) {
  std::vector<Trimmed> trimmed;
  int64_t bits = 0;
  const size_t nodes = m->_nodes.size();
  for (size_t i = 0; i < nodes; ++i) {
    Node* node = m->_nodes[i];
    Wire* r = node ? node->_left_wire : nullptr;
    const ModWire* mw = r && r->src == node ? copied_operand(r) : nullptr;
    if (!mw)
      continue;
    const int32_t width = r->width();
    // Only the known zeros at the bottom: the kept register starts at 0 as the whole one did
    // (the first rows of the check show the registers' first values), and so does r.
    int budget = kWalkBudget;
    const KnownLow known = known_low(mw->_wire, budget);
    const int32_t zeros =
        known.value == 0 ? known.count : std::min(known.count, std::countr_zero(known.value));
    const int32_t lo = std::max(zeros, lowest_read(r));
    if (lo <= 0 || lo >= width || lo >= 63)
      continue;
    trimmed.push_back(split(m, r, node->_right_wires[0], lo));
    bits += lo;
  }
  if (trimmed.empty())
    return 0;
  // The kept register and the new copy take the old copy's place, so that the kept register
  // is declared before the line that reads it.
  std::vector<Node*> order;
  order.reserve(nodes + trimmed.size());
  size_t next = 0;
  for (size_t i = 0; i < nodes; ++i) {
    Node* node = m->_nodes[i];
    if (next < trimmed.size() && trimmed[next].whole == node) {
      order.push_back(trimmed[next].kept);
      order.push_back(trimmed[next].copy);
      ++next;
    } else {
      order.push_back(node);
    }
  }
  m->_nodes = std::move(order);
  m->_register_splits.insert(m->_register_splits.end(), trimmed.begin(), trimmed.end());
  return bits;
}

void restore_module(Module* m) {
  if (m->_register_splits.empty())
    return;
  PointerMap<const Node*, Node*> whole_of(m->_register_splits.size());
  PointerSet<const Node*> copies(m->_register_splits.size());
  for (const Trimmed& t : m->_register_splits) {
    whole_of.try_emplace(t.kept, t.whole);
    copies.insert(t.copy);
    for (ModWire* mw : t.kept->_right_wires)
      drop_reader(mw);
    for (ModWire* mw : t.copy->_right_wires)
      drop_reader(mw);
    ModWire* mw = t.whole->_right_wires[0];
    mw->_wire->dests.push_back(mw);
    Wire* r = t.whole->_left_wire;
    r->src = t.whole;
    r->registered = true;
  }
  std::vector<Node*> order;
  order.reserve(m->_nodes.size());
  for (Node* node : m->_nodes) {
    if (Node** whole = whole_of.find(node))
      order.push_back(*whole);
    else if (!copies.contains(node))
      order.push_back(node);
  }
  m->_nodes = std::move(order);
  m->_register_splits.clear();
}

} // namespace

void restore_register_bits(Module* module) {
  for_each_module(module, [](Module* m) { restore_module(m); });
}

int64_t trim_register_bits(Module* module) {
  int64_t bits = 0;
  for_each_module(module, [&bits](Module* m) { bits += trim_module(m); });
  return bits;
}

} // namespace vlm
