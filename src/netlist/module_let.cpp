// The let (copy) builders: a node of code 1 that copies an operand into a wire, giving
// the wire the operand's let-range. Constant operands fold into constant wires where the
// form allows it; missing operands give the constant 0 or nothing.
#include <utility>

#include "graph/link.h"
#include "netlist/module.h"

namespace vlm {

namespace {

struct Range {
  int64_t minimum, maximum, bias;
};

// The let-range of r, read back through the range properties (which refresh a cache that a
// modification has invalidated, and leave a valid one as the let-range made it).
Range let_range(ModWire* r, IndentedList* list) {
  r->set_mod_values(list);
  int64_t minimum = r->minimum();
  int64_t maximum = r->maximum();
  return {minimum, maximum, r->bias()};
}

int32_t gb_of(const ModWire* mw, int32_t st_sign) {
  int64_t gb = static_cast<int64_t>(mw->_wire->guaranteed_bits) - mw->_lg_right +
               static_cast<int64_t>(st_sign) * mw->_st_right;
  return static_cast<int32_t>(gb);
}

} // namespace

// Form 1: left = mw (negated on request), with the certain flag given.
Wire* Module::let(Wire* left, ModWire* mw, bool neg, bool certain) {
  if (!left)
    left = tmp_wire();
  if (!mw) {
    left->set_prop(certain, 0, 0, 0);
    return left;
  }
  ModWire* r = dup(mw);
  if (neg)
    r->invert_neg();
  Range g = let_range(r, _list);
  left->set_prop(certain, g.minimum, g.maximum, g.bias);
  if (certain && mw->_wire)
    left->guaranteed_bits = gb_of(mw, -1);
  mod_node(kOpeLet, left, r);
  return left;
}

// Form 2: a new wire = mw, or mw's own wire when the copy would change nothing.
Wire* Module::let(const std::string& name, ModWire* mw, bool neg, bool certain) {
  if (!mw)
    return nullptr;
  if (mw->_wire && !mw->modified() && !neg && mw->certain() == certain)
    return mw->_wire;
  ModWire* r = dup(mw);
  if (neg)
    r->invert_neg();
  Range g = let_range(r, _list);
  Wire* w = new_wire(name, certain, g.minimum, g.maximum, g.bias);
  if (mw->_wire && mw->_wire->certain)
    w->guaranteed_bits = gb_of(mw, +1);
  mod_node(kOpeLet, w, r);
  return w;
}

// Form 3: left = right1 (negated when neg1); a constant folds into left.
Wire* Module::let(Wire* left, ModWire* right1, bool neg1) {
  if (!left)
    left = tmp_wire();
  if (!right1) {
    left->set_prop(true, 0, 0, 0);
    return left;
  }
  if (!right1->_wire) {
    int64_t v = neg1 ? Uty::wneg(right1->_value) : right1->_value;
    left->set_prop(right1->certain(), 0, 0, v);
    return left;
  }
  ModWire* r = dup(right1);
  if (neg1)
    r->invert_neg();
  Range g = let_range(r, _list);
  left->set_prop(r->certain(), g.minimum, g.maximum, g.bias);
  if (left->certain && right1->_wire)
    left->guaranteed_bits = gb_of(right1, +1);
  mod_node(kOpeLet, left, r);
  return left;
}

Wire* Module::let_neg(Wire* left, ModWire* right1) {
  return let(left, right1, true);
}

// Form 4: a new wire = right1 (negated when neg1); a constant gives a constant wire.
Wire* Module::let(const std::string& name, ModWire* right1, bool neg1) {
  if (!right1)
    return nullptr;
  if (!right1->_wire) {
    int64_t v = neg1 ? Uty::wneg(right1->_value) : right1->_value;
    return new_wire(name, right1->certain(), 0, 0, v);
  }
  ModWire* r = dup(right1);
  if (neg1)
    r->invert_neg();
  Range g = let_range(r, _list);
  Wire* w = new_wire(name, right1->certain(), g.minimum, g.maximum, g.bias);
  if (w->certain && right1->_wire)
    w->guaranteed_bits = gb_of(right1, -1);
  mod_node(kOpeLet, w, r);
  return w;
}

namespace {

// Form 5: the mantissa copied (negated on request), the exponent and flags copied into new
// wires named after the left link.
void let_link(Module* m, Link* left, Link* right, bool neg) {
  if (!left || !right)
    return;
  left->man = m->let(left->man, m->mod_wire(right->man), neg);
  for (const LinkOptionalWire& opt : kLinkOptionalWires) {
    Wire* src = right->*opt.field;
    if (!src)
      continue;
    Wire* w = m->arena().make<Wire>(left->name() + opt.suffix, m);
    left->*opt.field = w;
    m->let(w, m->mod_wire(src));
  }
}

} // namespace

void Module::let(Link* left, Link* right) {
  let_link(this, left, right, false);
}

void Module::let_neg(Link* left, Link* right1) {
  let_link(this, left, right1, true);
}

void Module::drive_constant(Wire* wire) {
  if (wire && !wire->src && !wire->inport && wire->width() == 0)
    let(wire, mod_wire(wire->bias, wire->certain), false, wire->certain);
}

} // namespace vlm
