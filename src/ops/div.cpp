// Division: the quotient of two links ("div") and quotient with remainder ("div2"). The
// builder chooses by the kinds of operands:
//   denominator the constant 0   no divider: quotient 0, not-a-number unless the numerator
//                                is an exact 0;
//   both constants               exact quotient and remainder, or a rounded constant;
//   denominator +-2^k            a shift by k, the remainder the k low bits;
//   other constant denominator   a non-restoring integer divider (remainder wanted, both
//                                certain) or a multiplication by a scaled reciprocal;
//   variable denominator         a non-restoring integer divider (remainder wanted, both
//                                certain) or a divider on left-normalised mantissas.
// Integer quotients follow q = sign(d) * floor(n / |d|) with 0 <= r < |d|, so that
// n = q * d + r always holds; the other paths approximate n / d to the precision of the
// operands. Dividers are built from adders and multiplexers, one step per quotient bit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "ops/or_nodes.h"
#include "ops/shift_ref.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

bool nan_wire(const Module& m) {
  return m._eiviron ? m._eiviron->nan_wire : true;
}

bool trans_max(const Module& m) {
  return m._eiviron ? m._eiviron->trans_max : false;
}

bool is_const(const Wire* w) {
  return !w || w->width() == 0;
}

bool is_const0(const Wire* w) {
  return !w || (w->width() == 0 && w->bias == 0);
}

// A wire that is the constant 0 is no wire at all.
void drop_const0(Wire*& w) {
  if (w && is_const0(w))
    w = nullptr;
}

// The magnitude width of a mantissa: its width without the sign bit.
int32_t magnitude_width(const Wire* w) {
  return Uty::width(w) - (Uty::sd(w) ? 1 : 0);
}

// A fresh wire `name` = e + c for a possibly absent e; absent when it is the constant 0.
Wire* exp_plus(Module& m, const std::string& name, Wire* e, int64_t c) {
  Wire* w = nullptr;
  if (e) {
    w = m.let(m.new_wire(name), m.mod_wire(e));
    w->bias = Uty::wadd(w->bias, c);
  } else if (c != 0) {
    w = m.new_wire(name, true, 0, 0, c);
  }
  drop_const0(w);
  return w;
}

// A fresh wire `name` = a - b + c of two possibly absent exponents; absent when it is
// the constant 0.
Wire* exp_quotient(Module& m, const std::string& name, Wire* a, Wire* b, int64_t c) {
  if (!b)
    return exp_plus(m, name, a, c);
  Wire* w = m.sub(name, m.mod_wire(a), m.mod_wire(b));
  if (w == a) // b is the constant 0: the difference is a itself
    return exp_plus(m, name, a, c);
  w->bias = Uty::wadd(w->bias, c);
  drop_const0(w);
  return w;
}

// The one-bit signed quotient head: -1 when the flag is set, else 0.
Wire* sign_head(Module& m, const std::string& name, Wire* cond, bool certain) {
  if (is_const(cond))
    return m.new_wire(name, true, 0, 0, cond && cond->bias != 0 ? -1 : 0);
  Wire* q = m.let(m.new_wire(name), m.mod_wire(cond));
  q->set_prop(certain, -1, 0, 0);
  return q;
}

// Appends the bit NOT cond to the quotient q (absent: the bit alone).
Wire* next_bit(Module& m, const std::string& name, Wire* q, Wire* cond) {
  return m.concat_flag(name, q ? m.mod_wire(q) : nullptr, cond, true);
}

Wire* sign_xor(Module& m, const std::string& name, Wire* a, Wire* b) {
  return m.exor_flag(name, m.mod_sgn(a), false, m.mod_sgn(b), false);
}

// The truth of a flag wire as a selector (absent when it is never set).
ModWire* sel_of(Module& m, Wire* flag) {
  return flag ? m.mod_true(flag) : nullptr;
}

std::string step_name(const std::string& prefix, const char* what, int32_t i) {
  return prefix + what + std::to_string(i);
}

// The precision of an operand in bits: the guaranteed bits of a certain value (at least
// the bit length of its magnitude, so that a constant counts with its digits), the
// magnitude width of an uncertain one.
int32_t precision(Link* l, Wire* s) {
  if (!l->certain())
    return s->awidth();
  return std::max(l->guaranteed_bits(), s->awidth());
}

// The flags of a result that is not a number (the division by the constant 0): a
// separate wire, or overflow and underflow together without one.
void set_nan(Module& m, Link* out, Wire* flag) {
  if (!flag || is_const0(flag))
    return;
  if (nan_wire(m)) {
    out->nan = flag;
    return;
  }
  out->of = flag;
  out->uf = m.let(m.new_wire(out->name() + "_uf"), m.mod_wire(flag));
}

// Which flags the division by the constant 0 gives.
enum class ZeroDivisor {
  kNone,         // not a division by the constant 0
  kZero,         // 0 / 0 of certain operands: 0 without flags
  kAlwaysNan,    // always not a number
  kNanIfNonzero, // not a number unless the numerator is 0
};

// ---- Integer non-restoring divider of certain operands ----

// One step: r -/+ the divisor shifted to `pos`, chosen by the signs of r and D. Returns
// the new partial remainder and the condition (signs differ).
struct Step {
  Wire* r = nullptr;
  Wire* cond = nullptr;
};

Step cc_step(Module& m, int32_t i, Wire* r, Wire* d, int32_t pos) {
  Wire* dif = m.sub(step_name("", "dif_", i), m.mod_wire(r), m.mod_wire(d, pos));
  Wire* sum = m.add(step_name("", "sum_", i), m.mod_wire(r), m.mod_wire(d, pos));
  Wire* cond = sign_xor(m, step_name("", "cond_", i), r, d);
  Wire* next = m.mpx(step_name("", "num_", i), sel_of(m, cond), m.mod_wire(sum), m.mod_wire(dif));
  return {next, cond};
}

// The last quotient bit and the correction of a signed divisor (shared by both dividers):
// a signed D adds its sign to the quotient, an unsigned one appends NOT sign(r).
Wire* last_bit(Module& m, Wire* left, Wire* q, Wire* r, Wire* d, const std::string& cond_name,
               const std::string& q_name) {
  if (!Uty::sd(d))
    return m.concat_flag(left, q ? m.mod_wire(q) : nullptr, m.sgn(r), true);
  Wire* cond = sign_xor(m, cond_name, r, d);
  Wire* qn = next_bit(m, q_name, q, cond);
  m.add(left, m.mod_wire(qn), m.mod_sgn(d));
  return qn;
}

// The remainder made non-negative: r + |D| when r < 0.
void fix_remainder(Module& m, Wire* left, Wire* r, Wire* d, const std::string& prefix,
                   const std::string& adj_name) {
  Wire* sum = m.add(prefix + "sum_r", m.mod_wire(r), m.mod_wire(d));
  Wire* pos = sum;
  if (Uty::sd(d)) {
    Wire* dif = m.sub(prefix + "dif_r", m.mod_wire(r), m.mod_wire(d));
    pos = m.mpx(adj_name, m.mod_sgn(d), m.mod_wire(dif), m.mod_wire(sum));
  }
  m.mpx(left, m.mod_sgn(r), m.mod_wire(pos), m.mod_wire(r));
}

} // namespace

void Module::div_cc(Link* out, Link* res, Link* num, Link* den) {
  if (!out || !num || !den || !num->man || !den->man) {
    add_log("*** error(div_cc): link is null. module(" + _name + ")");
    return;
  }
  Wire* n = simple(num->man);
  Wire* d = simple(den->man);
  if (is_const0(n)) {
    // 0 / d: the quotient and remainder are 0 (a zero d is flagged by the caller).
    out->man->set_prop(true, 0, 0, 0);
    if (res)
      res->man->set_prop(true, 0, 0, 0);
  } else {
    // A numerator of one bit still takes one step.
    const int32_t wn = std::max(magnitude_width(n), 1);
    const int32_t wd = magnitude_width(d);
    Wire* q = nullptr;
    Wire* r = nullptr;
    if (!n->sd() && !d->sd()) {
      r = sub("num_0", mod_wire(n), mod_wire(d, wn - 1));
    } else {
      Step s = cc_step(*this, 0, n, d, wn - 1);
      r = s.r;
      q = sign_head(*this, "q_0", s.cond, true);
    }
    for (int32_t i = 1; i < wn; ++i) {
      Step s = cc_step(*this, i, r, d, wn - i - 1);
      q = next_bit(*this, step_name("", "q_", i), q, s.cond);
      r = s.r;
      drive_constant(r); // a numerator or divisor of one value can settle the step
      const int32_t bits = wn + wd - i + 1;
      r->set_prop(true, Uty::sigmin(bits), Uty::sigmax(bits), 0);
    }
    Wire* qn =
        last_bit(*this, out->man, q, r, d, step_name("", "cond_", wn), step_name("", "q_", wn));
    if (d->sd() && !n->sd())
      out->man->maximum = qn->maximum;
    if (res) {
      fix_remainder(*this, res->man, r, d, "", "adj_r");
      drive_constant(res->man);
      const int64_t mag = std::max(Uty::wabs(d->minimum), Uty::wabs(d->maximum));
      res->man->set_prop(true, 0, std::max<int64_t>(mag - 1, 0), 0);
    }
  }
  if (res)
    res->exp = exp_plus(*this, res->name() + "_exp", num->exp, 0);
  out->exp = exp_quotient(*this, out->name() + "_exp", num->exp, den->exp, 0);
}

// ---- Flags ----

namespace {

// The flag built from `terms` into `name`, or absent when it can never be set.
Wire* flag_of(Module& m, const std::string& name, OrNodes& terms) {
  if (terms.never || terms.unflag_ever)
    return nullptr;
  Wire* w = m.ors(name, terms);
  return is_const0(w) ? nullptr : w;
}

} // namespace

void Module::div_flags(Link* out, Link* val, Link* in1, Link* in2) {
  if (!out || !val || !in1 || !in2 || !val->man) {
    add_log("*** error(div_flags): link is null. module(" + _name + ")");
    return;
  }
  Wire* z1 = zero(in1);
  Wire* z2 = zero(in2);
  const bool masked = in1->certain();
  if (masked)
    mpx(out->man, mod_wire(z1), mod_wire(0), mod_wire(val->man));
  else
    let(out->man, mod_wire(val->man));
  if (val->exp)
    out->exp = let(new_wire(out->name() + "_exp"), mod_wire(val->exp));

  OrNodes nan, of, uf;
  nan.Add(z2);
  nan.Add(in1->nan);
  nan.Add(in2->nan);
  nan.Add(in1->of, in2->of);
  nan.Add(in1->of, in2->uf);
  nan.Add(in1->uf, in2->of);
  nan.Add(in1->uf, in2->uf);
  nan.Add(in1->of, in1->uf);
  nan.Add(in2->of, in2->uf);
  Wire* s2 = let(tmp_flag(), mod_wire(sgn(in2->man)));
  of.Add(in1->uf, s2);
  of.Add(in1->of, s2, true);
  uf.Add(in1->of, s2);
  uf.Add(in1->uf, s2, true);
  if (masked)
    for (OrNodes* terms : {&nan, &of, &uf})
      terms->Sub(z1);

  if (nan_wire(*this)) {
    out->nan = flag_of(*this, out->name() + "_nan", nan);
  } else if (Wire* t = flag_of(*this, "", nan)) {
    of.Add(t);
    uf.Add(t);
  }
  out->of = flag_of(*this, out->name() + "_of", of);
  out->uf = flag_of(*this, out->name() + "_uf", uf);
}

// ---- Shifts of a link into its exponent ----

namespace {

// out.exp = e + c: into out's own exponent wire when it has one, else a new one.
void set_exp_plus(Module& m, Link* out, Wire* e, int64_t c) {
  if (out->exp)
    m.add(out->exp, m.mod_wire(e), m.mod_wire(c));
  else
    out->exp = exp_plus(m, out->name() + "_exp", e, c);
  drop_const0(out->exp);
}

} // namespace

void Module::reduce(Link* out, Link* in1, int32_t cnt) {
  if (!out || !in1 || !in1->man) {
    add_log("*** error(reduce): link is null. module(" + _name + ")");
    return;
  }
  const int32_t k = std::max(cnt, 0);
  let(out->man, shifted_ref(*this, simple(in1->man), -k, 0));
  set_exp_plus(*this, out, in1->exp, k);
}

void Module::reduce(Link* out, Link* in1, Wire* cnt, const std::string& name) {
  if (!out || !in1 || !in1->man) {
    add_log("*** error(reduce): link is null. module(" + _name + ")");
    return;
  }
  if (is_const0(cnt)) {
    let(out, in1);
    return;
  }
  if (cnt->width() == 0) {
    let(out->man, shifted_ref(*this, simple(in1->man), -cnt->bias, 0));
    set_exp_plus(*this, out, in1->exp, cnt->bias);
    return;
  }
  if (!out->exp)
    out->exp = new_wire(out->name() + "_exp");
  Wire* c = simple(cnt);
  Wire* m = simple(in1->man);
  Wire* e = in1->exp;
  for (int32_t i = c->width() - 1; i >= 0; --i) {
    const int64_t k = int64_t{1} << std::min(i, 30);
    const bool last = i == 0;
    Wire* mi = last ? out->man : new_wire(name + "m" + std::to_string(i));
    Wire* ei = last ? out->exp : new_wire(name + "e" + std::to_string(i));
    // The top bit of a signed count weighs -2^i: its stage shifts left.
    const int64_t by = c->sd() && i == c->width() - 1 ? -k : k;
    mpx(mi, mod_bit(c, i), shifted_ref(*this, m, -by, 0), mod_wire(m));
    const std::string a_name = name + "a" + std::to_string(i);
    Wire* ea = e ? add(a_name, mod_wire(e), mod_wire(by)) : new_wire(a_name, true, 0, 0, by);
    mpx(ei, mod_bit(c, i), mod_wire(ea), mod_wire(e));
    m = mi;
    e = ei;
  }
  drop_const0(out->exp);
}

// ---- Larger and smaller of two wires ----

namespace {

Wire* select(Module& m, const std::string& name, Wire* w1, Wire* w2, bool larger) {
  if (!w1 || !w2)
    return w1 ? w1 : w2;
  if (w1->s_min() > w2->s_max())
    return larger ? w1 : w2;
  if (w2->s_min() > w1->s_max())
    return larger ? w2 : w1;
  Wire* chk = m.sub(name + "_chk", m.mod_wire(w1), m.mod_wire(w2));
  // w1 < w2: the sign of the difference is set.
  return larger ? m.mpx(name, m.mod_sgn(chk), m.mod_wire(w2), m.mod_wire(w1))
                : m.mpx(name, m.mod_sgn(chk), m.mod_wire(w1), m.mod_wire(w2));
}

} // namespace

Wire* Module::sel_max(const std::string& name, Wire* w1, Wire* w2) {
  return select(*this, name, w1, w2, true);
}

Wire* Module::sel_min(const std::string& name, Wire* w1, Wire* w2) {
  return select(*this, name, w1, w2, false);
}

// ---- Divider on normalised mantissas ----

void Module::div_ps_calc(Link* out, Link* res, Link* num_b, Link* den_b, int32_t q_ewidth,
                         const std::string& name) {
  if (!out || !num_b || !den_b || !num_b->man || !den_b->man) {
    add_log("*** error(div_ps_calc): link is null. module(" + _name + ")");
    return;
  }
  Wire* n = simple(num_b->man);
  Wire* d = simple(den_b->man);
  const int32_t qw = std::max(q_ewidth, 1);
  const int32_t wn = magnitude_width(n);
  const int32_t wd = magnitude_width(d);
  const int32_t wm = std::max(wn, wd);
  const bool certain = num_b->certain() && den_b->certain();
  int32_t a = wm - wn;
  int32_t b = wm - wd;
  const int32_t delta = b - a;
  auto named = [&name](const char* what, int32_t i) { return step_name(name, what, i); };

  Wire* c = sign_xor(*this, named("c_", 0), n, d);
  Wire* q = n->sd() || d->sd() ? sign_head(*this, named("q_", 0), c, certain) : nullptr;
  Wire* sum = add(named("sum_", 0), mod_wire(n, a), mod_wire(d, b));
  Wire* dif = sub(named("dif_", 0), mod_wire(n, a), mod_wire(d, b));
  Wire* r = mpx(named("num_", 0), sel_of(*this, c), mod_wire(sum), mod_wire(dif));
  for (int32_t i = 1; i < qw; ++i) {
    c = sign_xor(*this, named("c_", i), r, d);
    q = next_bit(*this, named("q_", i), q, c);
    if (b > 0)
      --b;
    else
      a = 1;
    sum = add(named("sum_", i), mod_wire(r, a), mod_wire(d, b));
    dif = sub(named("dif_", i), mod_wire(r, a), mod_wire(d, b));
    r = mpx(named("num_", i), sel_of(*this, c), mod_wire(sum), mod_wire(dif));
    drive_constant(r); // a divisor of one value can settle the step
    r->set_prop(certain, Uty::sigmin(wm + 1), Uty::sigmax(wm + 1), 0);
  }
  Wire* qn = last_bit(*this, out->man, q, r, d, named("c_", qw), named("q_", qw));
  // The correction cannot raise the quotient of an unsigned numerator; a negative one
  // over a negative divisor rounds up and may reach one more.
  if (d->sd() && !n->sd())
    out->man->maximum = qn->maximum;
  out->man->certain = certain;
  const int64_t scale = static_cast<int64_t>(delta) - qw + 1;
  if (res) {
    fix_remainder(*this, res->man, r, d, name, name + "adj");
    res->man->certain = certain;
    res->exp = exp_plus(*this, res->name() + "_exp", num_b->exp, scale);
  }
  out->exp = exp_quotient(*this, out->name() + "_exp", num_b->exp, den_b->exp, scale);
}

// ---- Division by a constant ----

namespace {

// The precision p of a quotient by a constant: one bit more than the operands carry
// (the more precise of two certain ones, the less precise of two uncertain ones, the
// uncertain one of a mixed pair).
int32_t quotient_precision(Module& m, Link* num, Link* den) {
  const int32_t pn = precision(num, m.simple(num->man));
  const int32_t pd = precision(den, m.simple(den->man));
  const bool cn = num->certain();
  const bool cd = den->certain();
  int32_t p = cn && cd ? std::max(pn, pd) : !cn && !cd ? std::min(pn, pd) : cn ? pd : pn;
  // The rounded constant and the reciprocal are 64-bit numbers.
  return std::clamp(p + 1, 1, 62);
}

// A constant quotient rounded to p significant bits: an uncertain mantissa and an
// exponent that places it.
void constant_quotient(Module& m, Link* o, Link* num, Link* den, int32_t p) {
  const int64_t bn = num->man->bias;
  const int64_t bd = den->man->bias;
  const bool neg = (bn < 0) != (bd < 0);
  const double q = std::fabs(static_cast<double>(bn)) / std::fabs(static_cast<double>(bd));
  const int32_t e = p - Uty::flog2(q) - 1;
  const double scaled = std::trunc(std::ldexp(q, e));
  const int64_t mq = scaled >= 9.2e18 ? INT64_MAX : static_cast<int64_t>(scaled);
  o->man->set_prop(false, 0, 0, neg ? -mq : mq);
  o->exp = exp_quotient(m, o->name() + "_exp", num->exp, den->exp, -static_cast<int64_t>(e));
}

// The quotient of a variable by a constant d when no integer quotient is wanted: the
// numerator times ceil(2^k / |d|), k = floor(log2 |d|) + p, with the exponent lowered by
// k; then cut to p bits (certain operands, or `trans_max`) or shifted right by the error
// that the uncertain operands bring, and negated for a negative d. For d = +-2^j the
// factor is 2^p and the quotient keeps every bit.
void reciprocal_quotient(Module& m, Link* o, Link* num, Link* den, int32_t p) {
  const int64_t bd = den->man->bias;
  const bool neg = bd < 0;
  const double ad = std::fabs(static_cast<double>(bd));
  const int32_t k = Uty::flog2(ad) + p;
  const int64_t mult = static_cast<int64_t>(std::ceil(std::ldexp(1.0 / ad, k)));
  const bool cn = num->certain();
  const bool cd = den->certain();
  Link* qq1 = Link::create("qq1", &m);
  qq1->exp = exp_quotient(m, "qq1_exp", num->exp, den->exp, -static_cast<int64_t>(k));
  m.mulc(qq1->man, num->man, mult, false, false, -1);
  Link* qq2 = Link::create("qq2", &m);
  if (trans_max(m) || (cn && cd)) {
    Wire* w = qq1->man;
    m.reduce(qq2, qq1, w->width() - p - (w->sd() ? 1 : 0));
    if (qq2->man->width() <= 1) {
      if (neg)
        m.let_neg(o, qq2);
      else
        m.let(o, qq2);
      return;
    }
    if (!neg) {
      m.norm_us(o, qq2, "qq_");
      return;
    }
    Link* qq3 = Link::create("qq3", &m);
    m.norm_us(qq3, qq2, "qq_");
    m.let_neg(o, qq3);
    return;
  }
  // The error of qq1 in units of its last bit. Both uncertain: half the numerator's
  // magnitude plus half the multiplier (a negative numerator must not cancel the latter).
  Wire* e_bits = nullptr;
  Wire* nm = m.simple(num->man);
  if (!cn && !cd)
    e_bits = m.add("e_bits", shifted_ref(m, m.abs(nm), -1, 0), m.mod_wire((mult - 1) / 2));
  else if (!cn)
    e_bits = m.new_wire("e_bits", true, 0, 0, (mult - 1) / 2);
  else
    e_bits = m.let(m.new_wire("e_bits"), shifted_ref(m, nm, -1, 0));
  if (neg) {
    m.shift_out(qq2, qq1, m.simple(e_bits), "s");
    m.let_neg(o, qq2);
  } else {
    m.shift_out(o, qq1, m.simple(e_bits), "s");
  }
  o->man->certain = false;
}

void div_by_constant(Module& m, Link* o, Link* num, Link* den) {
  const int32_t p = quotient_precision(m, num, den);
  if (num->man->width() == 0) {
    constant_quotient(m, o, num, den, p);
    return;
  }
  reciprocal_quotient(m, o, num, den, p);
}

} // namespace

void Module::div_ps(Link* out, Link* res, Link* num, Link* den) {
  if (!out || !num || !den || !num->man || !den->man) {
    add_log("*** error(div_ps): link is null. module(" + _name + ")");
    return;
  }
  Link* ns = simple(num);
  Link* ds = simple(den);
  const bool cn = num->certain();
  const bool cd = den->certain();
  // The bits each operand carries.
  auto bits = [](Link* l, Wire* s) {
    const int32_t w = l->certain() ? std::max(l->guaranteed_bits(), s->width()) : s->width();
    return std::max(w - (s->sd() ? 1 : 0), 0);
  };
  const int32_t bn = bits(num, ns->man);
  const int32_t bd = bits(den, ds->man);
  Wire* n_cnt = nullptr;
  Wire* d_cnt = nullptr;
  int32_t qw = 0;
  if (cn && !cd) {
    d_cnt = new_wire("d_cnt", true, 0, 0, bd);
    qw = bd + 1;
  } else if (!cn && cd) {
    n_cnt = new_wire("n_cnt", true, 0, 0, bn);
    qw = bn + 1;
  } else {
    n_cnt = new_wire("n_cnt", true, 0, 0, bn);
    d_cnt = new_wire("d_cnt", true, 0, 0, bd);
    qw = (cn ? std::max(bn, bd) : std::min(bn, bd)) + 1;
  }
  // Both operands shifted left until their top bits carry information; each count falls
  // by the shift and ends as the number of bits the value really has.
  auto normalised = [this](const char* link_name, Link* s, Wire* cnt, const char* prefix,
                           Wire*& left) {
    if (s->man->width() <= 1) {
      left = cnt;
      return s;
    }
    Link* l = Link::create(link_name, this);
    left = norm_us(l, s, cnt, prefix);
    return l;
  };
  Wire* n_left = nullptr;
  Wire* d_left = nullptr;
  Link* n_num = normalised("n_num", ns, n_cnt, "n_", n_left);
  Link* n_den = normalised("n_den", ds, d_cnt, "d_e", d_left);
  Link* q = Link::create("q", this);
  div_ps_calc(q, res, n_num, n_den, qw, "");
  if (trans_max(*this) || (cn && cd)) {
    let(out, q);
  } else {
    // An uncertain operand carries only the bits its count says: the quotient keeps as
    // many (one more at most) and the bits below them go into the exponent.
    Wire* kept = cn ? d_left : cd ? n_left : sel_min("q_sft", n_left, d_left);
    Wire* drop = sub("q_drop", mod_wire(int64_t{qw - 1}), mod_wire(kept));
    reduce(out, q, drop, "qr");
  }
  for (const LinkOptionalWire& opt : kLinkOptionalWires)
    if (opt.is_flag && q->*opt.field)
      out->*opt.field = let(new_wire(out->name() + opt.suffix), mod_wire(q->*opt.field));
}

void Module::mdiv_ps(Link* out, Link* res, Link* num, Link* den) {
  if (!out || !num || !den) {
    add_log("*** error(mdiv_ps): link is null. module(" + _name + ")");
    return;
  }
  Module* child = arena().make<Module>("_div", this, _list, _eiviron, _errors, ln);
  Link* n = child->make_inlink("num", num);
  Link* d = child->make_inlink("den", den);
  Link* o = Link::create("out", child);
  Link* r = res ? Link::create("res", child) : nullptr;
  child->div_ps(o, r, n, d);
  child->set_outlink(out, o);
  if (res)
    child->set_outlink(res, r);
}

// ---- The division ----

void Module::div(Link* out, Link* res, Link* num, Link* den) {
  if (!out || !num || !den || !num->man || !den->man) {
    add_log("*** error(div): link is null. module(" + _name + ")");
    return;
  }
  Link* o = Link::create("out_nf", this);
  Wire* nm = num->man;
  Wire* dm = den->man;
  const bool num_const = nm->width() == 0;
  const bool den_const = dm->width() == 0;
  const int64_t bn = nm->bias;
  const int64_t bd = dm->bias;
  const bool certain = num->certain() && den->certain();
  const bool den_zero = den_const && bd == 0;
  const bool num_zero = num_const && bn == 0;
  ZeroDivisor zd = ZeroDivisor::kNone;

  if (res && certain) {
    if (den_zero) {
      zd = num_zero ? ZeroDivisor::kZero
                    : (num_const ? ZeroDivisor::kAlwaysNan : ZeroDivisor::kNanIfNonzero);
    } else if (num_const && den_const) {
      o->exp = exp_quotient(*this, o->name() + "_exp", num->exp, den->exp, 0);
      int64_t q = bd == -1 ? Uty::wneg(bn) : bn / bd;
      int64_t r = Uty::wsub(bn, Uty::wmul(q, bd));
      if (r < 0) {
        r = bd >= 0 ? r + bd : r - bd;
        q = bd >= 0 ? q - 1 : q + 1;
      }
      o->man->set_prop(true, 0, 0, q);
      res->man->set_prop(true, 0, 0, r);
    } else if (den_const && Uty::is_pow2(Uty::wabs(bd))) {
      const int32_t k = Uty::log2(bd) - 1;
      o->exp = exp_quotient(*this, o->name() + "_exp", num->exp, den->exp, 0);
      Wire* n = simple(nm);
      let(o->man, shifted_ref(*this, n, -k, 0), bd < 0);
      if (k == 0) {
        res->man->set_prop(true, 0, 0, 0);
      } else {
        // The k low bits read as an unsigned number (a signed value is extended first).
        let(res->man, mod_wire(n, k - n->width(), 0));
        res->man->set_prop(true, 0, Uty::unsmax(k), 0);
      }
    } else {
      div_cc(o, res, num, den);
    }
    if (num->exp && !res->exp)
      res->exp = let(new_wire(res->name() + "_exp"), mod_wire(num->exp));
  } else if (den_zero) {
    zd = !num->certain() ? ZeroDivisor::kAlwaysNan
                         : (num_zero ? ZeroDivisor::kZero : ZeroDivisor::kNanIfNonzero);
  } else if (den_const) {
    div_by_constant(*this, o, num, den);
  } else {
    div_ps(o, nullptr, num, den);
  }

  switch (zd) {
  case ZeroDivisor::kAlwaysNan:
    out->man->set_prop(num->certain(), 0, 0, 0);
    set_nan(*this, out, new_wire(out->name() + "_nan", true, 0, 0, 1));
    break;
  case ZeroDivisor::kNanIfNonzero: {
    // A numerator that is already not a number or overflowed stays not a number.
    out->man->set_prop(true, 0, 0, 0);
    OrNodes terms;
    terms.Add(let_flag("", mod_true(nm), false));
    terms.Add(num->of);
    terms.Add(num->uf);
    terms.Add(num->nan);
    terms.Add(den->nan);
    set_nan(*this, out, flag_of(*this, out->name() + "_nan", terms));
    break;
  }
  case ZeroDivisor::kZero:
    out->man->set_prop(true, 0, 0, 0);
    [[fallthrough]];
  case ZeroDivisor::kNone:
    div_flags(out, o, num, den);
    break;
  }
  if (res && certain && out->nan)
    res->nan = let(new_wire(res->name() + "_nan", true, 0, 1, 0), mod_wire(out->nan));
}

// ---- Coders ----

namespace {

bool div_coder_impl(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                    Errors* coder_errors, bool with_remainder) {
  if (!Coders::io_check(func, 2, with_remainder ? 2 : 1, list, eiviron, coder_errors))
    return false;
  Module* child = child_module(module, "_div", func, list, eiviron, coder_errors);
  Link* i1 = child->make_inlink("in1", func->inports[0]->link);
  Link* i2 = child->make_inlink("in2", func->inports[1]->link);
  Link* out = Link::create("out", child);
  Link* res = with_remainder ? Link::create("res", child) : nullptr;
  child->div(out, res, i1, i2);
  Link* q = func->outports[0]->link;
  child->set_outlink(q, out);
  q->specified = true;
  if (res) {
    Link* r = func->outports[1]->link;
    child->set_outlink(r, res);
    r->specified = true;
  }
  func->done = true;
  return true;
}

} // namespace

bool Coders::div_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  return div_coder_impl(module, func, list, eiviron, coder_errors, false);
}

bool Coders::div2_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors) {
  return div_coder_impl(module, func, list, eiviron, coder_errors, true);
}

} // namespace vlm
