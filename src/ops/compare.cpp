// Comparison of two links: the difference of the mantissas at a common exponent, and a
// one-bit result that folds in the overflow flags (an overflowed value is above or below
// every representable one) and the not-a-number condition as the setting `nan_result`
// says: -1 a not-a-number compares false, 1 true, 0 the condition is passed on as a flag
// of its own. The six operators reduce to four: gt(a, b) is lt(b, a), le(a, b) is ge(b, a).
#include <algorithm>
#include <cstdint>
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/exponent_align.h"
#include "ops/op_coder.h"
#include "ops/or_nodes.h"
#include "ops/shift_ref.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

// in1 - in2 at a common exponent, chosen as the addition chooses it.
Wire* difference(Module& m, Link* in1, Link* in2) {
  Wire* e1 = in1->exp;
  Wire* e2 = in2->exp;
  bool c1 = in1->certain();
  bool c2 = in2->certain();
  if (Uty::width(e1) != 0 || Uty::width(e2) != 0) {
    AlignedMantissas adj = align_mantissas(m, in1, in2, nullptr);
    return m.sub("dman", m.mod_wire(adj.man1), m.mod_wire(adj.man2));
  }
  // Constant exponents: shift one mantissa (or both) by the difference.
  int64_t x1 = e1 ? e1->bias : 0;
  int64_t x2 = e2 ? e2->bias : 0;
  int64_t k1 = 0; // shift of in1's mantissa (left when positive)
  int64_t k2 = 0; // shift of in2's mantissa
  if (c1 && c2) {
    if (x1 - x2 > 0)
      k1 = x1 - x2;
    else
      k2 = x2 - x1;
  } else if (!c1 && !c2) {
    if (x1 > x2)
      k2 = x2 - x1;
    else
      k1 = x1 - x2;
  } else if (c1) {
    k1 = x1 - x2;
  } else {
    k2 = x2 - x1;
  }
  Wire* a = in1->man;
  Wire* b = in2->man;
  bool certain = c1 && c2;
  if (k1 == 0 && k2 == 0) {
    Wire* d = m.tmp_wire(certain, Uty::wsub(a->minimum, b->maximum),
                         Uty::wsub(a->maximum, b->minimum), Uty::wsub(a->bias, b->bias));
    m.sub(d, m.mod_wire(a), m.mod_wire(b));
    return d;
  }
  auto ex = [&m](int64_t v, int64_t k) { return Uty::ex_val(v, k, &m); };
  Wire* d = m.tmp_wire(certain, Uty::wsub(ex(a->s_min(), k1), ex(b->s_max(), k2)),
                       Uty::wsub(ex(a->s_max(), k1), ex(b->s_min(), k2)), 0);
  int64_t w = d->width();
  auto operand = [&](Wire* man, int64_t k) {
    Wire* s = m.simple(man);
    int64_t ext = std::max<int64_t>(0, w - (s->width() + k));
    return shifted_ref(m, s, k, static_cast<int32_t>(std::min<int64_t>(ext, INT32_MAX)));
  };
  m.sub(d, operand(a, k1), operand(b, k2));
  return d;
}

bool nan_wire(const Module& m) {
  return m._eiviron ? m._eiviron->nan_wire : true;
}
int32_t nan_result(const Module& m) {
  return m._eiviron ? m._eiviron->nan_result : -1;
}

} // namespace

// `inverted` is the `not` of the interface: ge, le and ne are the negations of lt and eq.
void Module::compare(Link* out, Link* in1, Link* in2, bool inverted, bool eq) {
  if (!out || !in1 || !in2 || !in1->man || !in2->man)
    return;
  Wire* d = difference(*this, in1, in2);

  // The not-a-number condition: like overflows meet, or an operand is one already.
  OrNodes nan_terms;
  nan_terms.Add(in1->of, in2->of);
  nan_terms.Add(in1->uf, in2->uf);
  nan_terms.Add(in1->of, in1->uf);
  nan_terms.Add(in2->of, in2->uf);
  nan_terms.Add(in1->nan);
  nan_terms.Add(in2->nan);
  Wire* n = nullptr;
  if (nan_wire(*this)) {
    out->nan = ors(out->name() + "_nan", nan_terms);
    n = out->nan;
  } else {
    out->of = ors(out->name() + "_of", nan_terms);
    out->uf = let(new_wire(out->name() + "_uf"), mod_wire(out->of));
    n = out->of;
  }

  // An overflowed operand lies above (of) or below (uf) every value of the other.
  OrNodes r;
  if (inverted && eq) { // ne
    r.Add(is_true(d));
    for (Wire* f : {in1->of, in1->uf, in2->of, in2->uf})
      r.Add(f);
  } else if (eq) {
    r.Add(not_(is_true(d)));
    for (Wire* f : {in1->of, in1->uf, in2->of, in2->uf})
      r.Sub(f);
  } else if (inverted) { // ge
    r.Add(not_(sgn(d)));
    r.Add(in1->of);
    r.Add(in2->uf);
    r.Sub(in1->uf);
    r.Sub(in2->of);
  } else { // lt
    r.Add(sgn(d));
    r.Add(in1->uf);
    r.Add(in2->of);
    r.Sub(in1->of);
    r.Sub(in2->uf);
  }
  if (nan_result(*this) == 1 && !r.unflag_never && n && !(n->width() == 0 && n->bias == 0)) {
    // A not-a-number counts as true. Added as one more term it would still be cleared by
    // the subtracted flags, which are set exactly when the not-a-number comes from an
    // overflow and an underflow meeting; so it is or'ed onto the finished result.
    or_(out->man, ors(r), n);
  } else {
    if (nan_result(*this) == 1)
      r.Add(n);
    else if (nan_result(*this) == -1)
      r.Sub(n);
    ors(out->man, r);
  }
  out->set_certain(true);
}

// ---- Comparison coders ----

namespace {

bool has_extras(const Link* l) {
  return l->exp || l->of || l->uf || l->nan;
}

} // namespace

bool Coders::cmp_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors, const std::string& ope) {
  if (!io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  bool inverted = ope == "ge" || ope == "le" || ope == "ne";
  bool eq = ope == "eq" || ope == "ne";
  bool exchange = ope == "gt" || ope == "le";
  if (!has_extras(in1) && !has_extras(in2)) {
    module->compare(out, exchange ? in2 : in1, exchange ? in1 : in2, inverted, eq);
    return coded(func, out);
  }
  Module* child = child_module(module, "_" + ope, func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in1);
  Link* l2 = child->make_inlink("in2", in2);
  Link* local = Link::create("out", child);
  child->compare(local, exchange ? l2 : l1, exchange ? l1 : l2, inverted, eq);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

bool Coders::ge_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return cmp_coder(module, func, list, eiviron, coder_errors, "ge");
}
bool Coders::lt_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return cmp_coder(module, func, list, eiviron, coder_errors, "lt");
}
bool Coders::ne_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return cmp_coder(module, func, list, eiviron, coder_errors, "ne");
}
bool Coders::eq_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return cmp_coder(module, func, list, eiviron, coder_errors, "eq");
}
bool Coders::le_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return cmp_coder(module, func, list, eiviron, coder_errors, "le");
}
bool Coders::gt_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return cmp_coder(module, func, list, eiviron, coder_errors, "gt");
}

} // namespace vlm
