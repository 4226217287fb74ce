// Products. A link product adds the exponents, multiplies the mantissas and derives the
// flags; a product of uncertain operands keeps only the bits its noise leaves informative
// and is rescaled by a normalisation. The mantissas are multiplied in one of three ways:
//   operator   one multiply node, Verilog's own product (the default);
//   logic      one multiplexed partial product per bit of the narrower operand, summed by
//              a balanced tree of adders (setting use_logic_mul, and always for "mull");
//   constant   a chain of shifted additions and subtractions per block of the constant,
//              found by the decomposition search; a constant factor never gets a
//              multiplier, and a step equal to an earlier one reuses that step's wire.
// Range arithmetic that would leave 64 bits is reported as "long long range over" and
// fails the compile instead of sizing a wire wrongly.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "ops/or_nodes.h"
#include "ops/parts.h"
#include "timing/delay_model.h"
#include "timing/timing.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

// The guaranteed bits of a product, worked out in 64 bits and kept far from the limits of
// int32_t: repeated squaring of a value whose range overflowed doubles its shortfall each
// time, and later steps add and subtract widths to it.
int32_t product_bits(int64_t bits) {
  constexpr int64_t kLimit = int64_t{1} << 24; // no width comes near
  return static_cast<int32_t>(std::clamp(bits, -kLimit, kLimit));
}

// The bits a link's mantissa lacks of being exact: its guaranteed bits less its width.
int64_t shortfall(const Link* l) {
  return int64_t{l->guaranteed_bits()} - l->man->width();
}

std::string wire_text(const Wire* w) {
  return w ? w->str() : "null";
}

bool is_const0(const Wire* w) {
  return w && w->width() == 0 && w->bias == 0;
}

// Absent or the constant 0: the operand contributes a zero factor.
bool zero_factor(const Wire* w) {
  return !w || is_const0(w);
}

bool use_logic_mul(const Module& m) {
  return m._eiviron && m._eiviron->use_logic_mul;
}

// "12.35 ns"
std::string ns_text(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ns", ns);
  return text;
}

// Whether the product of a and b is built from logic: always with the setting; with a
// clock target, when a multiplier of these widths alone takes longer than the clock period
// by the target's delay model, as a logic multiplier can be cut into stages and a multiply
// node cannot. The log says which products were built from logic, and why.
bool logic_product_for(const Module& m, const Wire* a, const Wire* b) {
  if (use_logic_mul(m))
    return true;
  const DeviceDelays* device = m._eiviron ? clock_device(*m._eiviron) : nullptr;
  if (!device || !a || !b)
    return false;
  const DelayModel model(*device);
  const double ns = device->stage + model.product_ns(a->width(), b->width());
  const double period = clock_period_ns(*m._eiviron);
  if (ns <= period)
    return false;
  m.add_log("multiply(" + std::to_string(a->width()) + " bits * " + std::to_string(b->width()) +
            " bits) alone takes " + ns_text(ns) + ", more than the clock period " +
            ns_text(period) + ": built from logic so that it can be pipelined");
  return true;
}

bool trans_max(const Module& m) {
  return m._eiviron && m._eiviron->trans_max;
}

bool nan_wire(const Module& m) {
  return m._eiviron ? m._eiviron->nan_wire : true;
}

bool certain_of(const Wire* w) {
  return !w || w->certain;
}

void make_const(Wire* w, bool certain, int64_t value) {
  w->set_prop(certain, 0, 0, value);
}

// An optional wire of a link that is the constant 0 stands for nothing.
void drop_const0(Link* l, Wire* Link::*field) {
  if (is_const0(l->*field))
    l->*field = nullptr;
}

int64_t wmin(int64_t a, int64_t b) {
  return a < b ? a : b;
}
int64_t wmax(int64_t a, int64_t b) {
  return a > b ? a : b;
}

// The represented values of a + b (the adder checks the bias-free range and the bias of a sum
// of two signals). The sum terms of a multiplier can overflow even when the product itself
// fits (a signed operand makes a difference step span both signs), so the multiplier checks
// them and reports instead of sizing wrongly.
void check_sum_range(Module& m, ModWire* a, ModWire* b) {
  Uty::add_val(a->s_min(), b->s_min(), &m);
  Uty::add_val(a->s_max(), b->s_max(), &m);
}

// A term of a sum aligned down to position fp.
ModWire* aligned(Module& m, const FPWire& t, int32_t fp, bool use_neg) {
  ModWire* mw = m.mod_wire(t.wire, t.fp - fp);
  if (mw && use_neg && t.neg)
    mw->invert_neg();
  return mw;
}

// left = ±right1 ± right2, aligned on the lower position; the adder only when `gem`.
void fp_sum(Module& m, FPWire& left, const FPWire& right1, const FPWire& right2, bool gem,
            bool use_neg, bool sub) {
  left.fp = std::min(right1.fp, right2.fp);
  left.neg = false;
  if (!gem)
    return;
  ModWire* a = aligned(m, right1, left.fp, use_neg);
  ModWire* b = aligned(m, right2, left.fp, use_neg);
  if (a && b) {
    ModWire* nb = m.dup(b);
    if (sub)
      nb->invert_neg();
    check_sum_range(m, a, nb);
  }
  left.wire = sub ? m.sub(left.wire, a, b) : m.add(left.wire, a, b);
}

} // namespace

// ---- Wire level ----

Wire* Module::force_sd(Wire* in1) {
  if (!in1 || in1->sd())
    return in1;
  Wire* t = let(tmp_wire(), mod_wire(in1));
  drive_constant(t); // a bias-free form of one value: the copy folded it
  t->minimum = -1;
  return t;
}

namespace {

// The products that need no multiplier: a zero factor, two constants, one constant factor
// (the constant multiplier, given the variable operand's certainty when
// `variable_certainty`, else the constant's). False when both operands are variables.
bool product_without_multiplier(Module& m, Wire* out, Wire* in1, Wire* in2, bool variable_certainty,
                                int32_t ln) {
  const bool certain = certain_of(in1) && certain_of(in2);
  if (zero_factor(in1) || zero_factor(in2)) {
    make_const(out, certain, 0);
  } else if (in1->width() == 0 && in2->width() == 0) {
    make_const(out, certain, Uty::mul_val(in1->bias, in2->bias, &m));
  } else if (in1->width() == 0 || in2->width() == 0) {
    Wire* k = in1->width() == 0 ? in1 : in2;
    Wire* x = k == in1 ? in2 : in1;
    m.mulc(out, x, k->bias, false, variable_certainty ? x->certain : k->certain, ln);
  } else {
    return false;
  }
  return true;
}

// The square of a zero or a constant; false for a variable.
bool square_without_multiplier(Module& m, Wire* out, Wire* in1) {
  if (zero_factor(in1))
    make_const(out, certain_of(in1), 0);
  else if (in1->width() == 0)
    make_const(out, in1->certain, Uty::mul_val(in1->bias, in1->bias, &m));
  else
    return false;
  return true;
}

} // namespace

void Module::mul(Wire* out, Wire* in1, Wire* in2, int32_t ln) {
  if (!out) {
    add_log("*** error(mul): out is null. in1(" + wire_text(in1) + "), in2(" + wire_text(in2) +
            ")");
    return;
  }
  if (product_without_multiplier(*this, out, in1, in2, true, ln))
    return;
  if (logic_product_for(*this, in1, in2))
    mull(out, in1, in2, ln);
  else
    mulv(out, in1, in2, ln);
}

void Module::mulv(Wire* out, Wire* in1, Wire* in2, int32_t /*ln*/) {
  if (!out) {
    add_log("*** error(mulv): out is null. in1(" + wire_text(in1) + "), in2(" + wire_text(in2) +
            ")");
    return;
  }
  if (!in1 || !in2) {
    make_const(out, certain_of(in1) && certain_of(in2), 0);
    return;
  }
  Wire* a = simple(in1);
  Wire* b = simple(in2);
  // Verilog multiplies signed only when both operands are signed.
  Wire* sa = b->sd() ? force_sd(a) : a;
  Wire* sb = a->sd() ? force_sd(b) : b;
  const int64_t corners[4] = {
      Uty::mul_val(sa->minimum, sb->minimum, this), Uty::mul_val(sa->minimum, sb->maximum, this),
      Uty::mul_val(sa->maximum, sb->minimum, this), Uty::mul_val(sa->maximum, sb->maximum, this)};
  int64_t lo = 0, hi = 0;
  for (int64_t p : corners) {
    lo = wmin(lo, p);
    hi = wmax(hi, p);
  }
  out->set_prop(sa->certain && sb->certain, lo, hi, 0);
  mod_node(kOpeMul, out, mod_wire(sa), mod_wire(sb));
}

namespace {

// The logic multiplier proper: x multiplies y bit by bit.
void logic_product(Module& m, Wire* out, Wire* x, Wire* y) {
  std::vector<FPWire> terms;
  const int32_t w = x->width();
  for (int32_t i = 0; i < w; ++i) {
    Wire* pp = m.mpx("", m.mod_bit(x, i), m.mod_wire(y), m.mod_wire(0));
    // The top bit of a signed multiplier weighs -2^i.
    terms.push_back(m.fp_wire(pp, i, x->sd() && i == w - 1));
  }
  m.let(out, m.sum_up(terms));
}

} // namespace

void Module::mull(Wire* out, Wire* in1, Wire* in2, int32_t ln) {
  if (!out) {
    add_log("*** error(mull): out is null. in1(" + wire_text(in1) + "), in2(" + wire_text(in2) +
            ")");
    return;
  }
  if (product_without_multiplier(*this, out, in1, in2, false, ln))
    return;
  Wire* a = simple(in1);
  Wire* b = simple(in2);
  bool a_narrower = a->width() <= b->width();
  logic_product(*this, out, a_narrower ? a : b, a_narrower ? b : a);
}

void Module::mul_sq(Wire* out, Wire* in1, int32_t ln) {
  if (!out) {
    add_log("*** error(mul): out is null. in1(" + wire_text(in1) + ")");
    return;
  }
  if (square_without_multiplier(*this, out, in1))
    return;
  if (logic_product_for(*this, in1, in1))
    mull_sq(out, in1, ln);
  else
    mulv_sq(out, in1, ln);
}

void Module::mulv_sq(Wire* out, Wire* in1, int32_t /*ln*/) {
  if (!out) {
    add_log("*** error(mulv_sq): out is null. in1(" + wire_text(in1) + ")");
    return;
  }
  if (!in1) {
    make_const(out, true, 0);
    return;
  }
  Wire* a = simple(in1);
  int64_t q1 = Uty::mul_val(a->minimum, a->minimum, this);
  int64_t q2 = Uty::mul_val(a->maximum, a->maximum, this);
  out->set_prop(a->certain, wmin(wmin(q1, q2), 0), wmax(wmax(q1, q2), 0), 0);
  mod_node(kOpeMul, out, mod_wire(a), mod_wire(a));
}

void Module::mull_sq(Wire* out, Wire* in1, int32_t /*ln*/) {
  if (!out) {
    add_log("*** error(mull): out is null. in1(" + wire_text(in1) + ")");
    return;
  }
  if (square_without_multiplier(*this, out, in1))
    return;
  Wire* a = simple(in1);
  logic_product(*this, out, a, a);
}

ModWire* Module::sum_up(std::vector<FPWire> terms) {
  if (terms.empty())
    return nullptr;
  while (terms.size() > 1) {
    std::vector<FPWire> next;
    size_t i = 0;
    for (; i + 1 < terms.size(); i += 2)
      next.push_back(fp_add("", terms[i], terms[i + 1]));
    if (i < terms.size())
      next.push_back(terms[i]);
    terms = std::move(next);
  }
  return mod_wire(terms.front());
}

FPWire Module::fp_add(FPWire& left, const FPWire& right1, const FPWire& right2) {
  fp_sum(*this, left, right1, right2, true, true, false);
  return left;
}

FPWire Module::fp_add(const std::string& name, const FPWire& right1, const FPWire& right2) {
  FPWire left = fp_wire(new_wire(name), 0, false);
  return fp_add(left, right1, right2);
}

void Module::fp_add(FPWire& left, const FPWire& right1, const FPWire& right2, bool gem) {
  fp_sum(*this, left, right1, right2, gem, false, false);
}

void Module::fp_sub(FPWire& left, const FPWire& right1, const FPWire& right2, bool gem) {
  fp_sum(*this, left, right1, right2, gem, false, true);
}

void Module::mod_parts(Parts* parts) {
  if (!parts)
    return;
  Wire* w = parts->_alt_parts ? parts->_alt_parts->_fp_wire.wire : tmp_wire();
  parts->_fp_wire = fp_wire(w, 0, false);
}

void Module::mulc(Wire* out, Wire* in1, int64_t const_val, bool neg_val, bool certain,
                  int32_t /*ln*/) {
  if (!out) {
    add_log("*** error(mulc): out is null. in1(" + wire_text(in1) + "), const_val(" +
            std::to_string(const_val) + ")");
    return;
  }
  if (!in1) {
    make_const(out, certain, 0);
    return;
  }
  // The product must fit 64 bits; every range below follows from it.
  Uty::mul_val(in1->s_min(), const_val, this);
  Uty::mul_val(in1->s_max(), const_val, this);
  // |const_val| as an unsigned magnitude: -2^63 is the power of two 2^63.
  uint64_t c = static_cast<uint64_t>(const_val);
  if (const_val < 0) {
    c = 0 - c;
    neg_val = !neg_val;
  }
  const bool neg = neg_val;
  if (c == 0) {
    make_const(out, certain, 0);
    return;
  }
  if ((c & (c - 1)) == 0) {
    int32_t k = std::countr_zero(c);
    let(out, k == 0 ? mod_wire(in1) : mod_wire(in1, k), neg);
  } else {
    std::vector<PartsBox> boxes = PartsBox::generate(static_cast<int64_t>(c), _list, _eiviron);
    PartsBox::remove_dup(boxes);
    std::vector<FPWire> blocks;
    Wire* x = simple(in1);
    for (PartsBox& box : boxes) {
      const size_t n = box.box.size();
      for (size_t j = 0; j < n; ++j) {
        Parts* p = box.box[j];
        mod_parts(p);
        const int32_t ps = j + 1 == n ? p->_pre_shift : 0;
        if (j == 0) {
          p->_fp_wire = fp_wire(x, ps, false);
        } else {
          const bool gem = !p->_alt_parts;
          FPWire a = fp_wire(p->_cur_parts->_fp_wire, ps);
          FPWire b = fp_wire(p->_curs_parts->_fp_wire, p->_s_cnt + ps);
          if (!p->_use_diff)
            fp_add(p->_fp_wire, a, b, gem);
          else if (p->_cur_parts->get_value() >= Uty::shl(p->_curs_parts->get_value(), p->_s_cnt))
            fp_sub(p->_fp_wire, a, b, gem);
          else
            fp_sub(p->_fp_wire, b, a, gem);
        }
        if (j + 1 == n)
          blocks.push_back(p->_fp_wire);
      }
    }
    let(out, sum_up(blocks), neg);
  }
  out->certain = in1->certain && certain;
}
// ---- Link level ----

namespace {

// How the product of two links is built.
struct ProductPlan {
  bool logic = false;    // logic multiplier and an exponent adder in every case
  bool in_place = false; // the uncertain rescale is normn in this module (sub-module forms)
  int32_t out_width = 0; // > 0: the rescaled width is at most this (with in_place)
};

// The width an uncertain product keeps: one bit more than the informative bits of the
// more precise uncertain operand (of the uncertain one when the other is certain), and a
// sign bit when either can be negative.
int32_t kept_width(const Wire* m1, bool c1, const Wire* m2, bool c2) {
  int32_t w1 = m1->ewidth();
  int32_t w2 = m2->ewidth();
  int32_t n = !c1 && !c2 ? std::min(w1, w2) + 1 : !c1 ? w1 + 1 : w2 + 1;
  return m1->ssd() || m2->ssd() ? n + 1 : n;
}

// Rescales the raw product t into out: normn in place for the sub-module forms, else norm
// under trans_max, else the noise normalisation (of the square of m1 when m2 is absent).
void rescale(Module& m, Link* out, Link* t, const ProductPlan& plan, int32_t width, Wire* m1,
             Wire* m2, int32_t ln) {
  if (plan.in_place) {
    if (plan.out_width > 0)
      width = std::min(width, plan.out_width);
    m.normn(out, t, width, ln);
  } else if (trans_max(m)) {
    m.norm(out, t, width, ln);
  } else if (m2) {
    m.norms(out, t, m1, m2, width);
  } else {
    m.norms(out, t, m1, width);
  }
}

void link_product(Module& m, Link* out, Link* in1, Link* in2, int32_t ln, const ProductPlan& plan) {
  if (!out || !in1 || !in2 || !in1->man || !in2->man) {
    m.add_log("*** error(mul): link is null. module(" + m._name + ")");
    return;
  }
  const bool c1 = in1->certain();
  const bool c2 = in2->certain();
  const bool uncertain = !(c1 && c2);
  Link* t = uncertain ? m.tmp_link() : out;
  t->exp = m.new_wire(t->name() + "_exp");
  if (plan.logic)
    m.mull(t->man, in1->man, in2->man, ln);
  else
    m.mul(t->man, in1->man, in2->man, ln);
  if (plan.logic || (in1->exp && in2->exp))
    m.add(t->exp, m.mod_wire(in1->exp), m.mod_wire(in2->exp));
  else if (in1->exp || in2->exp)
    m.let(t->exp, m.mod_wire(in1->exp ? in1->exp : in2->exp));
  else
    t->exp = nullptr;
  if (uncertain)
    rescale(m, out, t, plan, kept_width(in1->man, c1, in2->man, c2), in1->man, in2->man, ln);
  drop_const0(out, &Link::exp);
  out->set_certain(c1 && c2);
  if (c1 && c2)
    out->set_guaranteed_bits(product_bits(out->man->width() + shortfall(in1) + shortfall(in2)));
}

void link_square(Module& m, Link* out, Link* in1, int32_t ln, const ProductPlan& plan) {
  if (!out || !in1 || !in1->man) {
    m.add_log("*** error(mul): link is null. module(" + m._name + ")");
    return;
  }
  const bool c1 = in1->certain();
  Link* t = c1 ? out : m.tmp_link();
  m.mul_sq(t->man, in1->man, ln);
  t->exp = in1->exp ? m.doubler(t->name() + "_exp", in1->exp) : nullptr;
  if (!c1) {
    int32_t width = in1->man->ewidth() + 1 + (in1->man->ssd() ? 1 : 0);
    rescale(m, out, t, plan, width, in1->man, nullptr, ln);
  }
  drop_const0(out, &Link::exp);
  out->set_certain(c1);
  if (c1)
    out->set_guaranteed_bits(product_bits(out->man->width() + 2 * shortfall(in1)));
}

} // namespace

void Module::mul(Link* out, Link* in1, Link* in2, int32_t ln) {
  link_product(*this, out, in1, in2, ln, ProductPlan{});
}

void Module::mull(Link* out, Link* in1, Link* in2, int32_t ln) {
  link_product(*this, out, in1, in2, ln, ProductPlan{true, false, 0});
}

namespace {

Module* product_module(Module& m, const std::string& name, int32_t ln) {
  return m.arena().make<Module>(name, &m, m._list, m._eiviron, m._errors, ln);
}

void product_in_module(Module& m, Link* out, Link* in1, Link* in2, int32_t ln,
                       const ProductPlan& plan) {
  Module* child = product_module(m, "_mul", ln);
  Link* i1 = child->make_inlink("in1", in1);
  Link* i2 = child->make_inlink("in2", in2);
  Link* o = Link::create("out", child);
  link_product(*child, o, i1, i2, ln, plan);
  if (in1 == in2)
    child->mul_flags(o, i1);
  else
    child->mul_flags(o, i1, i2);
  child->set_outlink(out, o, m._list);
}

void square_in_module(Module& m, Link* out, Link* in1, int32_t ln, const ProductPlan& plan) {
  Module* child = product_module(m, "_mul_sq", ln);
  Link* i1 = child->make_inlink("in1", in1);
  Link* o = Link::create("out", child);
  link_square(*child, o, i1, ln, plan);
  child->mul_flags(o, i1);
  child->set_outlink(out, o, m._list);
}

} // namespace

void Module::mmul(Link* out, Link* in1, Link* in2, int32_t ln) {
  product_in_module(*this, out, in1, in2, ln, ProductPlan{});
}

void Module::mmul(Link* out, Link* in1, Link* in2, int32_t out_width, int32_t ln) {
  product_in_module(*this, out, in1, in2, ln, ProductPlan{false, true, out_width});
}

void Module::mmul_sq(Link* out, Link* in1, int32_t ln) {
  square_in_module(*this, out, in1, ln, ProductPlan{});
}

void Module::mmul_sq(Link* out, Link* in1, int32_t out_width, int32_t ln) {
  square_in_module(*this, out, in1, ln, ProductPlan{false, true, out_width});
}

// ---- Flags ----

namespace {

// The flag wires of one operand of a product.
struct FactorFlags {
  Wire* of = nullptr;
  Wire* uf = nullptr;
  Wire* nan = nullptr;       // the not-a-number condition
  Wire* zero = nullptr;      // an exact zero (certain operand)
  Wire* near_zero = nullptr; // zero within its noise (uncertain operand)
  Wire* neg = nullptr;       // a finite negative value (made when the other operand can overflow)
  Wire* pos = nullptr;       // a finite non-negative value (likewise)
};

FactorFlags factor_flags(Module& m, Link* in, const std::string& k) {
  FactorFlags f{in->of, in->uf};
  Wire* ov = m.or_("ov" + k, in->of, in->uf);
  Wire* ab = nan_wire(m) ? m.or_("ab" + k, ov, in->nan) : ov;
  if (in->certain())
    f.zero = m.and_flag("z" + k, in->man, true, ab, true);
  else
    f.near_zero = m.and_flag("e" + k, in->man, true, ov, true);
  return f;
}

void sign_flags(Module& m, FactorFlags& f, Link* in, Link* other, const std::string& k) {
  if (!other->of && !other->uf)
    return;
  f.neg = m.and_flag("n" + k, m.mod_sgn(in->man), false, m.mod_true(f.of), true);
  f.pos = m.and_flag("p" + k, m.mod_sgn(in->man), true, m.mod_true(f.uf), true);
}

// The pairs of (operand 1 flag, operand 2 flag) whose product sets a result flag.
using FlagPick = Wire* FactorFlags::*;
struct FlagPair {
  FlagPick a, b;
};
constexpr FlagPair kNanPairs[] = {{&FactorFlags::of, &FactorFlags::near_zero},
                                  {&FactorFlags::uf, &FactorFlags::near_zero}};
constexpr FlagPair kOfPairs[] = {
    {&FactorFlags::of, &FactorFlags::pos}, {&FactorFlags::uf, &FactorFlags::neg},
    {&FactorFlags::pos, &FactorFlags::of}, {&FactorFlags::neg, &FactorFlags::uf},
    {&FactorFlags::of, &FactorFlags::of},  {&FactorFlags::uf, &FactorFlags::uf}};
constexpr FlagPair kUfPairs[] = {
    {&FactorFlags::uf, &FactorFlags::pos}, {&FactorFlags::of, &FactorFlags::neg},
    {&FactorFlags::neg, &FactorFlags::of}, {&FactorFlags::pos, &FactorFlags::uf},
    {&FactorFlags::uf, &FactorFlags::of},  {&FactorFlags::of, &FactorFlags::uf}};

} // namespace

void Module::mul_flags(Link* out, Link* in1, Link* in2) {
  if (!out || !in1 || !in2 || !in1->man || !in2->man)
    return;
  FactorFlags f1 = factor_flags(*this, in1, "1");
  FactorFlags f2 = factor_flags(*this, in2, "2");
  Wire* z12 = or_("z12", f1.zero, f2.zero);
  sign_flags(*this, f1, in1, in2, "1");
  sign_flags(*this, f2, in2, in1, "2");
  const bool own_nan = nan_wire(*this);
  f1.nan = own_nan ? in1->nan : and_("nan1", in1->of, in1->uf);
  f2.nan = own_nan ? in2->nan : and_("nan2", in2->of, in2->uf);

  OrNodes nan_terms;
  for (const FlagPair& p : kNanPairs)
    nan_terms.Add(f1.*p.a, f2.*p.b);
  for (const FlagPair& p : kNanPairs)
    nan_terms.Add(f2.*p.a, f1.*p.b);
  nan_terms.Add(f1.nan);
  nan_terms.Add(f2.nan);
  nan_terms.Sub(z12);
  Wire* nan = nullptr;
  if (own_nan)
    out->nan = ors(out->name() + "_nan", nan_terms);
  else
    nan = ors("nan", nan_terms);

  auto result_flag = [&](const FlagPair(&pairs)[6], const char* suffix) {
    OrNodes terms;
    for (const FlagPair& p : pairs)
      terms.Add(f1.*p.a, f2.*p.b);
    terms.Add(nan);
    terms.Sub(z12);
    return ors(out->name() + suffix, terms);
  };
  out->of = result_flag(kOfPairs, "_of");
  out->uf = result_flag(kUfPairs, "_uf");
  for (Wire* Link::*field : {&Link::of, &Link::uf, &Link::nan})
    drop_const0(out, field);
}

void Module::mul_flags(Link* out, Link* in1) {
  if (!out || !in1)
    return;
  // x * x never has a negative overflow: either overflow of x is a positive one of the
  // square, and both together (a not-a-number without a wire of its own) stay both.
  if (in1->of || in1->uf) {
    Wire*& of = out->of;
    if (!of)
      of = new_flag(out->name() + "_of");
    or_(of, in1->of, in1->uf);
  }
  if (in1->of && in1->uf) {
    Wire*& uf = out->uf;
    if (!uf)
      uf = new_flag(out->name() + "_uf");
    and_(uf, in1->of, in1->uf);
  }
  if (in1->nan) {
    Wire*& nan = out->nan;
    if (!nan)
      nan = new_flag(out->name() + "_nan");
    let(nan, mod_wire(in1->nan));
  }
}

// ---- Coders ----

namespace {

// A link whose value is a compile-time constant: constant mantissa and exponent, no flag
// wires at all.
bool pure_const(const Link* l) {
  return l->man->width() == 0 && Uty::width(l->exp) == 0 && !l->of && !l->uf && !l->nan;
}

// Every optional wire is absent or the constant 0.
bool plain(const Link* l) {
  for (const Wire* w : {l->exp, l->of, l->uf, l->nan})
    if (w && !is_const0(w))
      return false;
  return true;
}

// The product of two constant links: the uncertain side's noise scales the other factor
// down, so the product keeps no more bits than it can vouch for.
void const_product(Module& m, Link* out, Link* in1, Link* in2, bool gb_always) {
  const bool c1 = in1->certain();
  const bool c2 = in2->certain();
  const int64_t b1 = in1->man->bias;
  const int64_t b2 = in2->man->bias;
  const int64_t x1 = in1->exp ? in1->exp->bias : 0;
  const int64_t x2 = in2->exp ? in2->exp->bias : 0;
  const int64_t a = c1 ? 0 : Uty::wabs(b2);
  const int64_t b = c2 ? 0 : Uty::wabs(b1);
  const int64_t mx = std::max(a, b);
  const int64_t d = mx != 0 ? std::max<int64_t>(Uty::log2(mx) - 1, 0) : 0;
  const int64_t product = Uty::mul_val(b1, Uty::ex_val(b2, -d, &m), &m);
  out->man->set_prop(c1 && c2, 0, 0, product);
  if (gb_always || (c1 && c2))
    out->set_guaranteed_bits(
        product_bits(int64_t{in1->guaranteed_bits()} + in2->guaranteed_bits()));
  const int64_t e = Uty::wadd(Uty::wadd(x1, x2), d);
  if (e == 0) {
    out->exp = nullptr;
    return;
  }
  if (!out->exp)
    out->exp = m.new_wire(out->name() + "_exp");
  out->exp->set_prop(true, 0, 0, e);
}

bool product_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                   Errors* coder_errors, bool logic) {
  if (!Coders::io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  const int32_t ln = func->ln;
  const bool certain = in1->certain() && in2->certain();
  const bool logic_setting = eiviron && eiviron->use_logic_mul;
  if (pure_const(in1) && pure_const(in2)) {
    const_product(*module, out, in1, in2, logic);
    return coded(func, out);
  }
  if (plain(in1) && plain(in2) && certain && !logic_setting && in1->man->width() > 0 &&
      in2->man->width() > 0) {
    if (logic) {
      module->mull(out, in1, in2, ln);
    } else {
      module->mul(out, in1, in2, ln);
      out->set_guaranteed_bits(
          product_bits(int64_t{in1->guaranteed_bits()} + in2->guaranteed_bits()));
      out->set_certain(true);
      drop_const0(out, &Link::exp);
    }
    return coded(func, out);
  }
  Module* child = child_module(module, logic ? "_mull" : "_mul", func, list, eiviron, coder_errors);
  Link* i1 = child->make_inlink("in1", in1);
  Link* i2 = child->make_inlink("in2", in2);
  Link* o = Link::create("out", child);
  if (logic)
    child->mull(o, i1, i2, ln);
  else
    child->mul(o, i1, i2, ln);
  drop_const0(o, &Link::exp);
  o->set_certain(certain);
  if (certain)
    o->set_guaranteed_bits(product_bits(o->man->width() + shortfall(i1) + shortfall(i2)));
  child->mul_flags(o, i1, i2);
  if (logic)
    for (const LinkOptionalWire& opt : kLinkOptionalWires)
      drop_const0(o, opt.field);
  child->set_outlink(out, o, list);
  return coded(func, out);
}

} // namespace

bool Coders::mul_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  return product_coder(module, func, list, eiviron, coder_errors, false);
}

bool Coders::mull_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors) {
  return product_coder(module, func, list, eiviron, coder_errors, true);
}

bool Coders::link_mul_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                            Errors* coder_errors) {
  if (!Coders::io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* out = out_link(module, func);
  Module* child = child_module(module, "_link_mul", func, list, eiviron, coder_errors);
  Link* i1 = child->make_inlink("in1", func->inports[0]->link);
  Link* i2 = child->make_inlink("in2", func->inports[1]->link);
  Link* o = Link::create("out", child);
  child->mul(o, i1, i2, func->ln);
  child->set_outlink(out, o, list);
  o->specified = true;
  return coded(func, out);
}

} // namespace vlm
