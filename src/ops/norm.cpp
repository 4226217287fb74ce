// Normalisation: rescale a link (mantissa times 2^exponent) by a power of two chosen per
// value, moving the exponent by the same count so that the represented value stays. Each
// generator is a logarithmic shifter of two-way multiplexer stages, largest step first;
// stage s moves by 2^s when its test says so and writes fresh wires named with s, the last
// stage writes the result's own wires. The tests:
//   norm, normn  right, while the mantissa does not fit the target width (norm in a
//                sub-module "_norm", normn in place with a sign-aware test);
//   norms        right, by the bit length of an error coefficient (the noise of an
//                uncertain product);
//   norm_us      left, while the top bits carry no information (exact), optionally
//                counting the shift down in a count wire;
//   shift_out    right, while a variable error magnitude is not 0.
// A right shift drops low bits (rounding towards minus infinity); a left shift is exact.
// The exponent offsets are constants kept in the bias of a copy, so the exponent costs no
// adder of two signals. The flags of the input mark the same value and go to the result
// unchanged. An exponent that ends as the constant 0 is removed.
#include <algorithm>
#include <cstdint>
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "ops/shift_ref.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

bool is_const0(const Wire* w) {
  return w && w->width() == 0 && w->bias == 0;
}

void drop_const0_exp(Link* l) {
  if (is_const0(l->exp))
    l->exp = nullptr;
}

std::string stage_name(const std::string& prefix, const std::string& pattern, int32_t s) {
  return prefix + pattern + std::to_string(s);
}

// Bits a down to b of the bias-free wire x as an operand: top bits dropped, or the vector
// extended (sign-extended when signed) when a reaches above its top.
ModWire* slice(Module& m, Wire* x, int32_t a, int32_t b) {
  if (x->width() == 0)
    return m.mod_wire(int64_t{0}, x->certain);
  return m.mod_wire(x, a + 1 - x->width(), -b);
}

// The and- or or-reduction of x[a:b], one bit.
ModWire* reduced(Module& m, Wire* x, int32_t a, int32_t b, int32_t ope) {
  ModWire* r = slice(m, x, a, b);
  if (ope == kOpeAnd)
    r->set_redand();
  else
    r->set_redor();
  return r;
}

// x >> k (k >= 0) rounding towards minus infinity; a signed value shifted out entirely
// reads as its sign.
ModWire* shr_ref(Module& m, Wire* x, int32_t k) {
  return shifted_ref(m, x, -static_cast<int64_t>(k), 0);
}

// e + c as a wire named `name` (a temporary when empty): a copy with c in its bias, the
// constant c when e is absent.
Wire* offset(Module& m, const std::string& name, Wire* e, int64_t c) {
  return m.add(name, m.mod_wire(e), m.mod_wire(c));
}

// The result's wire for a flag the input has: a new one named after the result, or the
// result's own when nothing drives it yet (a caller that already drives it keeps it).
void carry_flags(Module& m, Link* out, const Link* in) {
  for (const LinkOptionalWire& f : kLinkOptionalWires) {
    if (!f.is_flag)
      continue;
    Wire* src = in->*f.field;
    Wire*& dst = out->*f.field;
    if (!src || is_const0(src) || dst == src)
      continue;
    if (!dst)
      dst = m.new_wire(out->name() + f.suffix);
    else if (dst->src || dst->inport)
      continue;
    m.let(dst, m.mod_wire(src));
  }
}

// ---- Right normalisation to a width (norm, normn) ----

// The two selector references of a stage that keeps K bits: set when the value of the
// bias-free mantissa x does not fit K bits (signed: K two's-complement bits). Both are
// nullptr when the width of x already fits.
struct Selectors {
  ModWire* man = nullptr;
  ModWire* exp = nullptr;
};

Selectors fit_selectors(Module& m, Wire* x, int32_t K, int32_t s, bool by_sign_bit) {
  const int32_t w = x->width();
  if (w <= K)
    return {};
  if (!x->sd())
    return {reduced(m, x, w - 1, K, kOpeOr), reduced(m, x, w - 1, K, kOpeOr)};
  const std::string name = "cond_" + std::to_string(s);
  Wire* cond = nullptr;
  if (by_sign_bit) {
    // Below the sign bit only: negative values must have all ones there, others zeros.
    cond = m.mpx_flag(name, m.mod_sgn(x), reduced(m, x, w - 2, K - 1, kOpeAnd), true,
                      reduced(m, x, w - 2, K - 1, kOpeOr), false);
  } else {
    // The bits from K-1 to the top neither all 0 nor all 1.
    cond = m.and_flag(name, reduced(m, x, w - 1, K - 1, kOpeOr), false,
                      reduced(m, x, w - 1, K - 1, kOpeAnd), true);
  }
  return {m.mod_true(cond), m.mod_true(cond)};
}

// Stages s = L-1 .. 0 of an excess of up to 2^L - 1 bits: stage s keeps K = width + 2^s - 1
// bits and takes in at most K + 2^s, so that stage 0 leaves `width` bits.
void right_chain(Module& m, Wire* man, Wire* e, int32_t width, int32_t excess, Wire* out_man,
                 Wire* out_exp, bool by_sign_bit) {
  for (int32_t s = Uty::log2(excess) - 1; s >= 0; --s) {
    const int32_t k = int32_t{1} << s;
    const int32_t K = width + k - 1;
    const int32_t T = K + k;
    man = m.simple(man);
    Selectors sel = fit_selectors(m, man, K, s, by_sign_bit);
    Wire* man_s = s > 0 ? m.new_wire("man_" + std::to_string(s)) : out_man;
    m.mpx(man_s, sel.man, sel.man ? slice(m, man, T - 1, k) : nullptr, slice(m, man, K - 1, 0));
    Wire* exp_s = s > 0 ? m.new_wire("exp_" + std::to_string(s)) : out_exp;
    Wire* ep = offset(m, "", e, k);
    m.mpx(exp_s, sel.exp, m.mod_wire(ep), m.mod_wire(e));
    man = man_s;
    e = exp_s;
  }
}

// The target width, at least one bit.
int32_t checked_width(Module& m, const char* tag, int32_t width) {
  if (width >= 1)
    return width;
  m.add_log(std::string("*** error(") + tag + "): width(" + std::to_string(width) + ") < 1");
  return 1;
}

// ---- Noise normalisation (norms) ----

// out = prod shifted right by the bit length of the coefficient c minus 1, the exponent
// grown by as much; the mantissa is then declared `width` bits. A coefficient of 0 (no
// noise to drop) leaves the product as it is.
void noise_chain(Module& m, Link* out, Link* prod, Wire* c, int32_t width) {
  Wire* p = prod->man;
  Wire* e = prod->exp;
  if (!out->exp)
    out->exp = m.new_wire(out->name() + "_exp");
  if (!c || is_const0(c)) {
    m.let(out->man, m.mod_wire(p));
    m.let(out->exp, m.mod_wire(e));
  } else {
    c = m.simple(c);
    const int32_t wc = c->width();
    for (int32_t s = Uty::log2(wc) - 1; s >= 0; --s) {
      const int32_t k = int32_t{1} << s;
      c = m.simple(c);
      ModWire* sel = nullptr;
      ModWire* cs = nullptr;
      if (wc - 1 >= k) {
        cs = shr_ref(m, c, k);
        sel = m.sense_high(c, k);
      } else {
        cs = m.mod_wire(int64_t{0});
      }
      Wire* coef_s = m.mpx("coef_" + std::to_string(s), sel, cs, slice(m, c, k - 1, 0));
      Wire* p_s = s > 0 ? m.new_wire("p_" + std::to_string(s)) : out->man;
      m.mpx(p_s, m.dup(sel), shr_ref(m, p, k), m.mod_wire(p));
      Wire* ep = offset(m, "epa_" + std::to_string(s), e, k);
      Wire* e_s = s > 0 ? m.new_wire("e_" + std::to_string(s)) : out->exp;
      m.mpx(e_s, m.dup(sel), m.mod_wire(ep), m.mod_wire(e));
      p = p_s;
      e = e_s;
      c = coef_s;
    }
  }
  // A constant product (a certain 0 times the noise) ends as a folded constant; the mantissa
  // is declared `width` bits below.
  m.drive_constant(out->man);
  drop_const0_exp(out);
  const bool certain = prod->man->certain;
  if (prod->man->ssd())
    m.set_prop(out->man, certain, Uty::sigmin(width), Uty::sigmax(width), 0);
  else
    m.set_prop(out->man, certain, 0, Uty::unsmax(width), 0);
  carry_flags(m, out, prod);
}

// ---- Left normalisation (norm_us) ----

struct LeftNames {
  const char* man;
  const char* exp;
  const char* exp_offset;
  const char* flag;
  const char* count_offset;
  const char* count;
};
constexpr LeftNames kPlainLeft = {"ma", "ea", "ia", "ca", "", ""};
constexpr LeftNames kCountedLeft = {"mb", "eb", "ib", "ob", "jb", "cb"};

Wire* left_chain(Module& m, Link* out, Link* in, Wire* cnt, const std::string& str,
                 const LeftNames& names) {
  if (!out || !in || !in->man) {
    m.add_log("*** error(norm_us): link is null. module(" + m._name + ")");
    return cnt;
  }
  if (!out->exp)
    out->exp = m.new_wire(out->name() + "_exp");
  Wire* x = m.simple(in->man);
  Wire* e = in->exp;
  const int32_t stages = x->width() <= 1 ? 0 : Uty::log2(x->width() - 1);
  if (stages == 0) {
    m.let(out->man, m.mod_wire(in->man));
    m.let(out->exp, m.mod_wire(in->exp));
  }
  for (int32_t s = stages - 1; s >= 0; --s) {
    const int32_t k = int32_t{1} << s;
    x = m.simple(x);
    const int32_t w = x->width();
    Wire* man_s = s > 0 ? m.new_wire(stage_name(str, names.man, s)) : out->man;
    Wire* exp_s = s > 0 ? m.new_wire(stage_name(str, names.exp, s)) : out->exp;
    Wire* em = offset(m, stage_name(str, names.exp_offset, s), e, -k);
    Wire* cm = nullptr;
    Wire* cnt_s = nullptr;
    if (cnt) {
      cm = offset(m, stage_name(str, names.count_offset, s), cnt, -k);
      cnt_s = m.new_wire(stage_name(str, names.count, s));
    }
    // A stage moves fewer bits than the value has (a signed one keeps its sign bit); a
    // narrower value passes unchanged.
    const bool fits = x->sd() ? w >= k + 1 : w > k;
    Wire* flag = nullptr;
    if (fits && x->sd())
      flag = m.and_flag(stage_name(str, names.flag, s), reduced(m, x, w - 1, w - k - 1, kOpeOr),
                        false, reduced(m, x, w - 1, w - k - 1, kOpeAnd), true);
    // Set when the top bits already carry information: the value stays. A signed flag that
    // is never set (absent) means the top bits are always equal: the value always moves.
    auto keep = [&]() -> ModWire* {
      if (!fits)
        return m.mod_wire(int64_t{1});
      if (x->sd())
        return m.mod_true(flag);
      return reduced(m, x, w - 1, w - k, kOpeOr);
    };
    m.mpx(man_s, keep(), m.mod_wire(x), fits ? m.mod_wire(x, -k, k) : nullptr);
    m.mpx(exp_s, keep(), m.mod_wire(e), m.mod_wire(em));
    if (cnt)
      m.mpx(cnt_s, keep(), m.mod_wire(cnt), m.mod_wire(cm));
    x = man_s;
    e = exp_s;
    if (cnt)
      cnt = cnt_s;
  }
  drop_const0_exp(out);
  carry_flags(m, out, in);
  return cnt;
}

} // namespace

// ---- Builders ----

void Module::norm(Link* out, Link* in1, int32_t width, int32_t ln) {
  if (!out || !in1 || !in1->man) {
    add_log("*** error(norm): link is null. module(" + _name + ")");
    return;
  }
  width = checked_width(*this, "norm", width);
  const int32_t excess = in1->man->swidth() - width;
  if (excess <= 0) {
    let(out, in1);
    return;
  }
  Module* sub = arena().make<Module>("_norm", this, _list, _eiviron, _errors, ln);
  Link* i = sub->make_inlink("in1", in1);
  Link* o = Link::create("out", sub);
  o->exp = sub->new_wire("out_exp");
  right_chain(*sub, sub->simple(i->man), i->exp, width, excess, o->man, o->exp, false);
  drop_const0_exp(o);
  carry_flags(*sub, o, i);
  sub->set_outlink(out, o, _list);
}

void Module::normn(Link* out, Link* in1, int32_t width, int32_t /*ln*/) {
  if (!out || !in1 || !in1->man) {
    add_log("*** error(normn): link is null. module(" + _name + ")");
    return;
  }
  width = checked_width(*this, "normn", width);
  const int32_t excess = in1->man->swidth() - width;
  if (excess <= 0) {
    let(out, in1);
    return;
  }
  if (!out->exp)
    out->exp = new_wire(out->name() + "_exp");
  right_chain(*this, simple(in1->man), in1->exp, width, excess, out->man, out->exp, true);
  drop_const0_exp(out);
  carry_flags(*this, out, in1);
}

void Module::norms(Link* out, Link* prod, Wire* in1, Wire* in2, int32_t width) {
  if (!in1 && !in2) {
    if (_errors)
      _errors->Add(-1, "norms called w/o wires");
    return;
  }
  if (!in1 || !in2) {
    norms(out, prod, in1 ? in1 : in2, width);
    return;
  }
  if (!out) {
    add_log("*** error(norms): out is null");
    return;
  }
  if (!prod || !prod->man) {
    add_log("*** error(norms): prod is null");
    return;
  }
  if (in1->certain && in2->certain) {
    let(out, prod);
    return;
  }
  // The noise of one operand is multiplied by the other's magnitude.
  Wire* c = nullptr;
  if (!in1->certain && !in2->certain) {
    Wire* a2 = abs(in2); // first: the two magnitudes come out in one order on every compiler
    c = add("coef", mod_wire(abs(in1)), mod_wire(a2));
  } else
    c = abs(in1->certain ? in1 : in2);
  noise_chain(*this, out, prod, c, width);
}

void Module::norms(Link* out, Link* prod, Wire* in1, int32_t width) {
  if (!in1) {
    if (_errors)
      _errors->Add(-1, "norms called w/o wires");
    return;
  }
  if (!out) {
    add_log("*** error(norms): out is null");
    return;
  }
  if (!prod || !prod->man) {
    add_log("*** error(norms): prod is null");
    return;
  }
  if (in1->certain) {
    let(out, prod);
    return;
  }
  // The noise of x^2 is 2|x| times that of x.
  noise_chain(*this, out, prod, doubler("coef", abs(in1)), width);
}

void Module::norm_us(Link* out, Link* in, const std::string& str) {
  left_chain(*this, out, in, nullptr, str, kPlainLeft);
}

Wire* Module::norm_us(Link* out, Link* in1, Wire* cnt, const std::string& str) {
  return left_chain(*this, out, in1, cnt, str, kCountedLeft);
}

void Module::shift_out(Link* out, Link* in1, Wire* in2, const std::string& name) {
  if (!out || !in1 || !in1->man) {
    add_log("*** error(shift_out): link is null. module(" + _name + ")");
    return;
  }
  Link* l = simple(in1);
  Wire* a = in2 ? abs(in2) : nullptr;
  bool built = false;
  for (int32_t s = Uty::log2(Uty::width(a)) - 1; s >= 0; --s) {
    const int32_t k = int32_t{1} << s;
    const int32_t wa = Uty::width(a);
    if (k >= wa)
      continue;
    Link* o = s > 0 ? Link::create(stage_name("l_", name, s), this) : out;
    if (!o->exp)
      o->exp = new_wire(o->name() + "_exp");
    ModWire* sel = mod_true(a, wa - k, 0); // a != 0
    Wire* a_s = mpx(stage_name("m_", name, s), sel, shr_ref(*this, a, k), mod_wire(a));
    mpx(o->man, dup(sel), shr_ref(*this, l->man, k), mod_wire(l->man));
    Wire* ep = offset(*this, stage_name("a_", name, s), l->exp, k);
    mpx(o->exp, dup(sel), mod_wire(ep), mod_wire(l->exp));
    a = a_s;
    l = o;
    built = true;
  }
  if (!built) {
    let(out->man, mod_wire(l->man));
    if (l->exp) {
      if (!out->exp)
        out->exp = new_wire(out->name() + "_exp");
      let(out->exp, mod_wire(l->exp));
    }
  }
  drop_const0_exp(out);
  carry_flags(*this, out, in1);
}

ModWire* Module::sense_high(Wire* wire, int32_t bit) {
  if (!wire)
    return nullptr;
  Wire* x = simple(wire);
  const int32_t w = x->width();
  if (w <= bit)
    return nullptr;
  if (!x->sd())
    return reduced(*this, x, w - 1, std::max(bit, 0), kOpeOr);
  if (bit < 1)
    return mod_wire(int64_t{1}); // no value fits zero signed bits
  Wire* f = and_flag("", reduced(*this, x, w - 1, bit - 1, kOpeOr), false,
                     reduced(*this, x, w - 1, bit - 1, kOpeAnd), true);
  return f ? mod_wire(f) : nullptr;
}

Wire* Module::doubler(const std::string& name, Wire* in1) {
  if (!in1)
    return nullptr;
  Wire* out = new_wire(name);
  doubler(out, in1);
  return out;
}

void Module::doubler(Wire* out, Wire* in1) {
  if (!out) {
    add_log("*** error(doubler): out is null. module(" + _name + ")");
    return;
  }
  if (!in1) {
    out->set_prop(true, 0, 0, 0);
    return;
  }
  if (in1->width() == 0) {
    out->set_prop(in1->certain, 0, 0, Uty::ex_val(in1->bias, 1, this));
    return;
  }
  out->set_prop(in1->certain, Uty::ex_val(in1->s_min(), 1, this),
                Uty::ex_val(in1->s_max(), 1, this), 0);
  mod_node(kOpeLet, out, mod_wire(simple(in1), 0, 1));
}

// ---- Coders ----

bool Coders::norm_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors) {
  if (!io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  // The width is the value of the second input, a constant integer of at least 1.
  const Wire* w = in2->man;
  const bool constant =
      w && w->width() == 0 && Uty::width(in2->exp) == 0 && (!in2->exp || in2->exp->bias == 0);
  const auto width = static_cast<int32_t>(w ? w->bias : 0);
  if (!constant && coder_errors)
    coder_errors->Add(func->ln, "norm: width(" + in2->name() + ") is not a constant");
  else if (width < 1 && coder_errors)
    coder_errors->Add(func->ln, "norm: width(" + std::to_string(width) + ") < 1");
  module->norm(out, in1, width, func->ln);
  return coded(func, out);
}

bool Coders::norm_us_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  if (!io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* out = out_link(module, func);
  // The stage wires have fixed names, so every call gets a module of its own.
  Module* child = child_module(module, "_norm_us", func, list, eiviron, coder_errors);
  Link* local = Link::create("out", child);
  child->norm_us(local, child->make_inlink("in1", func->inports[0]->link), "");
  child->set_outlink(out, local, list);
  return coded(func, out);
}

} // namespace vlm
