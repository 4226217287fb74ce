// Folding of double negations and double inversions, run before the timing pass.
//
// Transformations:
//   - an operand `-t` (or `-t[k:0]`, `{-t, 0s}`) where t is a copy `t = -s` now reads s
//     itself: the two negations cancel, and no register can later land between them, which
//     would keep both in the hardware;
//   - an operand `!t` where t is a copy `t = !s` reads the truth of s, `|s`.
//
// Only folds whose value is certain are made: t must hold the negation whole (its range
// covers the negated range of s, and its operand drops no bit), and the reading operand
// drops no low bit. When the reading operand keeps the field of t whole, the two values
// agree as integers, which a copy, an add, a subtract or a select, reading the operand at
// the node's width, keeps. Otherwise (the field wraps, as `-t[8:0]` does when t needs a
// tenth bit for the negated minimum) they agree only modulo 2^field, and only a copy no
// wider than that field is folded: its vector, all the hardware and the check keep of it,
// stays the same. A copy t that nothing reads any more is left to the activity marking.
#include <algorithm>

#include "netlist/module.h"
#include "timing/timing.h"

namespace vlm {
namespace {

bool plain_neg(const ModWire* mw) {
  return mw->_neg && !mw->_not && !mw->_notnot && mw->_ope == 0 && !mw->_force_unsigned &&
         mw->_st_right == 0;
}

bool fits(int64_t minimum, int64_t maximum, int32_t bits, bool sd) {
  return bits > 0 && minimum >= Uty::min_value(bits, sd) && maximum <= Uty::max_value(bits, sd);
}

bool plain_local(const Wire* t) {
  return t && !t->registered && !t->inport && t->bias == 0 && t->width() != 0;
}

// The copy node `left = operand` that drives t, when t is a plain local wire a fold may
// look through.
const Node* copy_node(const Wire* t) {
  if (!plain_local(t))
    return nullptr;
  const Node* src = t->src;
  if (!src || src->_left_wire != t || src->_ope != kOpeLet || src->_right_wires.size() != 1)
    return nullptr;
  const ModWire* inner = src->_right_wires[0];
  if (!inner || !inner->_wire || inner->_wire->width() == 0 || inner->_wire->bias != 0)
    return nullptr;
  return src;
}

// The copy that gives t its value, past copies that only pass a wire on whole (t = g,
// g = -s finds g = -s): the node whose operand is modified.
const Node* copy_driver(const Wire* t) {
  const Node* src = copy_node(t);
  // The bound only keeps a malformed loop of copies finite.
  for (int hops = 0; src && hops < 64; ++hops) {
    const ModWire* inner = src->_right_wires[0];
    const Wire* from = inner->_wire;
    if (inner->modified() || inner->_force_unsigned || from->minimum != t->minimum ||
        from->maximum != t->maximum)
      return src;
    src = copy_node(from);
  }
  return nullptr;
}

void reread(ModWire* mw, Wire* from, Wire* to) {
  auto at = std::find(from->dests.begin(), from->dests.end(), mw);
  if (at != from->dests.end())
    from->dests.erase(at);
  to->dests.push_back(mw);
  mw->set_wire(to);
  mw->_wire_width = to->width();
  mw->set_wire_values();
}

// mw = -(field of t) with t = -s: reads s instead when the value stays.
bool fold_negation(const Node* node, size_t index, ModWire* mw) {
  Wire* t = mw->_wire;
  const Node* src = copy_driver(t);
  if (!src || !plain_neg(mw))
    return false;
  const ModWire* inner = src->_right_wires[0];
  if (!plain_neg(inner) || inner->_st_left != 0 || inner->_lg_right != 0)
    return false;
  Wire* s = inner->_wire;
  // t holds -s whole.
  if (t->minimum > Uty::wneg(s->maximum) || t->maximum < Uty::wneg(s->minimum))
    return false;
  // Only where the operand is read at the node's width as a number: a copy, an add or a
  // subtract, or a side of a select. A product or a concatenation reads it at its own
  // width and signedness, which the fold may change.
  const bool at_width = node->_ope == kOpeLet || node->_ope == kOpeAdd || node->_ope == kOpeSub ||
                        (node->_ope == kOpeMpx && index != 0);
  if (!at_width)
    return false;
  const int32_t field = t->width() - mw->_st_left;
  const int32_t total = field + mw->_lg_left + mw->_lg_right;
  const int32_t lg_left = total - mw->_lg_right - s->width();
  if (fits(t->minimum, t->maximum, field, t->sd()) && lg_left >= 0) {
    // The field is t itself: the operand is s * 2^lg_right, as wide as before.
    reread(mw, t, s);
    mw->_neg = false;
    mw->_st_left = 0;
    mw->_lg_left = lg_left;
    mw->set_wire_values();
    return true;
  }
  // The field wraps: the two agree modulo 2^(field + lg_right), and so do the vectors of a
  // copy into a left wire no wider than that.
  const Wire* left = node->_left_wire;
  if (node->_ope != kOpeLet || index != 0 || !left || mw->_lg_left != 0 ||
      left->width() > field + mw->_lg_right || left->bias != 0)
    return false;
  reread(mw, t, s);
  mw->_neg = false;
  mw->_st_left = 0;
  mw->_lg_left = 0;
  mw->set_wire_values();
  return true;
}

// Whether mw reads its wire as a truth value, (x != 0) or its opposite, with nothing else
// done to it; `inverted` tells which.
bool truth_read(const ModWire* mw, bool* inverted) {
  if (mw->_neg || (mw->_ope != 0 && mw->_ope != kOpeOr) ||
      (mw->_ope == 0 && !mw->_not && !mw->_notnot) || mw->_st_left != 0 || mw->_st_right != 0 ||
      mw->_lg_left != 0 || mw->_lg_right != 0)
    return false;
  *inverted = mw->_not;
  return true;
}

bool flag_range(const Wire* w) {
  return w->minimum == 0 && w->maximum == 1;
}

// The inverted truth read `!s` that gives the flag t its value, past copies that pass a
// flag on unchanged (t = g, t = |g): nullptr when there is none.
const ModWire* inversion_driver(const Wire* t) {
  // The bound only keeps a malformed loop of copies finite.
  for (int hops = 0; hops < 64 && flag_range(t); ++hops) {
    const Node* src = copy_node(t);
    if (!src)
      return nullptr;
    const ModWire* inner = src->_right_wires[0];
    bool inverted = false;
    if (truth_read(inner, &inverted)) {
      if (inverted)
        return inner;
    } else if (inner->modified() || inner->_force_unsigned) {
      return nullptr;
    }
    t = inner->_wire;
  }
  return nullptr;
}

// mw = !t with t = !s: reads the truth of s instead.
bool fold_inversion(ModWire* mw) {
  bool inverted = false;
  if (!truth_read(mw, &inverted) || !inverted)
    return false;
  const ModWire* inner = inversion_driver(mw->_wire);
  if (!inner)
    return false;
  reread(mw, mw->_wire, inner->_wire);
  mw->_ope = kOpeOr;
  mw->_not = false;
  mw->_notnot = false;
  mw->_minimum = 0;
  mw->_maximum = 1;
  mw->_bias = 0;
  return true;
}

} // namespace

int32_t fold_double_negations(Module* module) {
  int32_t folded = 0;
  for_each_module(module, [&folded](Module* m) {
    // A fold can make another: -(-(-(-s))) takes two rounds. Each fold takes a negation or
    // an inversion away from an operand, so the rounds end.
    bool again = true;
    while (again) {
      again = false;
      for (Node* node : m->_nodes) {
        if (!node)
          continue;
        for (size_t i = 0; i < node->_right_wires.size(); ++i) {
          ModWire* mw = node->_right_wires[i];
          if (!mw || !mw->_wire)
            continue;
          if (fold_negation(node, i, mw) || fold_inversion(mw)) {
            ++folded;
            again = true;
          }
        }
      }
    }
    return true;
  });
  return folded;
}

} // namespace vlm
