// Wire-level sums: left = (±right1) + (±right2) with exact range propagation. Constants
// and biases are folded into the result's bias, so a sum with a constant costs a copy at
// most and never an adder. A difference is an add node whose second operand is marked
// negated; the sub operation code is not used here.
#include <cstdint>
#include <string>

#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm {

namespace {

// The constant part of an operand: its value, or the bias of the wire it reads.
int64_t const_part(ModWire* mw, bool neg) {
  int64_t c = mw->wire() ? mw->bias() : mw->_value;
  return neg ? Uty::wneg(c) : c;
}

bool width0(ModWire* mw) {
  return mw->wire() && mw->wire()->width() == 0;
}

// How a sum resolves, first match wins.
enum class SumCase {
  kNone,  // both operands missing
  kOnly1, // right2 missing: a copy of right1
  kOnly2, // right1 missing: a copy of right2
  kConst, // both constant: the constant c1 + c2
  kBias1, // right1 constant: a copy of right2 with c1 added to its bias
  kBias2, // right2 constant: a copy of right1 with c2 added to its bias
  kAdd,   // an add node
};

SumCase classify(ModWire* r1, ModWire* r2) {
  if (!r1 && !r2)
    return SumCase::kNone;
  if (!r2)
    return SumCase::kOnly1;
  if (!r1)
    return SumCase::kOnly2;
  if (!r1->wire() && !r2->wire())
    return SumCase::kConst;
  if (!r1->wire())
    return SumCase::kBias1;
  if (!r2->wire())
    return SumCase::kBias2;
  if (width0(r1) && width0(r2))
    return SumCase::kConst;
  if (width0(r1))
    return SumCase::kBias1;
  if (width0(r2))
    return SumCase::kBias2;
  return SumCase::kAdd;
}

void add_node(Module& m, Wire* left, ModWire* r1, bool neg1, ModWire* r2, bool neg2, bool certain) {
  ModWire* a = m.dup(r1);
  ModWire* b = m.dup(r2);
  if (neg1)
    a->invert_neg();
  if (neg2)
    b->invert_neg();
  // A sum whose range leaves 64 bits cannot be sized: reported (the compile fails) rather
  // than wrapped into a range that claims other values. In this order, so that the
  // messages are too.
  const int64_t minimum = Uty::add_val(a->minimum(), b->minimum(), &m);
  const int64_t maximum = Uty::add_val(a->maximum(), b->maximum(), &m);
  const int64_t bias = Uty::add_val(a->bias(), b->bias(), &m);
  left->set_prop(certain, minimum, maximum, bias);
  m.mod_node(kOpeAdd, left, a, b);
}

} // namespace

Wire* Module::add_sub(Wire* left, ModWire* right1, bool neg1, ModWire* right2, bool neg2) {
  if (!left)
    left = tmp_wire();
  SumCase what = classify(right1, right2);
  if (what == SumCase::kNone) {
    left->set_prop(true, 0, 0, 0);
    return left;
  }
  if (what == SumCase::kOnly1)
    return let(left, right1, neg1);
  if (what == SumCase::kOnly2)
    return let(left, right2, neg2);
  bool certain = right1->certain() && right2->certain();
  int64_t c1 = const_part(right1, neg1);
  int64_t c2 = const_part(right2, neg2);
  switch (what) {
  case SumCase::kConst:
    left->set_prop(certain, 0, 0, Uty::wadd(c1, c2));
    break;
  case SumCase::kBias1:
  case SumCase::kBias2: {
    bool first = what == SumCase::kBias1;
    let(left, first ? right2 : right1, first ? neg2 : neg1);
    left->certain = certain;
    left->bias = Uty::wadd(left->bias, first ? c1 : c2);
    break;
  }
  default:
    add_node(*this, left, right1, neg1, right2, neg2, certain);
    break;
  }
  return left;
}

Wire* Module::add_sub(const std::string& name, ModWire* right1, bool neg1, ModWire* right2,
                      bool neg2) {
  SumCase what = classify(right1, right2);
  // A copy under `name`: the operand's own wire when nothing changes, a constant wire for
  // a constant operand.
  auto named_let = [&](ModWire* mw, bool neg, bool certain) -> Wire* {
    if (!mw->wire())
      return let(name, mw, neg);
    return let(name, mw, neg, certain);
  };
  if (what == SumCase::kNone)
    return nullptr;
  if (what == SumCase::kOnly1)
    return named_let(right1, neg1, right1->certain());
  if (what == SumCase::kOnly2)
    return named_let(right2, neg2, right2->certain());
  bool certain = right1->certain() && right2->certain();
  int64_t c1 = const_part(right1, neg1);
  int64_t c2 = const_part(right2, neg2);
  switch (what) {
  case SumCase::kConst:
    return new_wire(name, certain, 0, 0, Uty::wadd(c1, c2));
  case SumCase::kBias1:
  case SumCase::kBias2: {
    bool first = what == SumCase::kBias1;
    ModWire* other = first ? right2 : right1;
    bool neg = first ? neg2 : neg1;
    int64_t c = first ? c1 : c2;
    if (c == 0)
      return named_let(other, neg, certain);
    Wire* w = let(name, other, neg);
    if (w) {
      w->certain = certain;
      w->bias = Uty::wadd(w->bias, c);
    }
    return w;
  }
  default: {
    Wire* left = new_wire(name);
    add_node(*this, left, right1, neg1, right2, neg2, certain);
    return left;
  }
  }
}

Wire* Module::add(Wire* left, ModWire* a, ModWire* b) {
  return add_sub(left, a, false, b, false);
}
Wire* Module::add(const std::string& name, ModWire* a, ModWire* b) {
  return add_sub(name, a, false, b, false);
}
Wire* Module::sub(Wire* left, ModWire* a, ModWire* b) {
  return add_sub(left, a, false, b, true);
}
Wire* Module::sub(const std::string& name, ModWire* a, ModWire* b) {
  return add_sub(name, a, false, b, true);
}
Wire* Module::neg_sub(Wire* left, ModWire* a, ModWire* b) {
  return add_sub(left, a, true, b, true);
}

} // namespace vlm
