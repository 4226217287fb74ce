// Square roots: the standard functions "sqrt" and "sqrt2" and the builder `Module::sqrt`
// that the power uses for fractional exponents, each in a child module "_sqrt".
//
// The root is taken digit by digit, top bit first, by restoring: step j tries root bit j
// with one subtraction from the remainder and keeps the old remainder and a 0 bit when the
// difference goes negative, else the difference and a 1 bit (two multiplexers). The integer
// bits come first; every fractional bit scales the remainder by 4. The root of x is therefore
// x's root truncated to the lowest bit built:
//   `Module::sqrt` with a width n   n + 1 root bits, weights 2^(n/2 - 1) .. 2^(n/2 - 1 - n),
//                                   moved up as far as a wider radicand's root needs
//   `Module::sqrt`                  n = width of the aligned mantissa + 1
//   "sqrt" of a certain value       n = its guaranteed bits (at least its width) + 3, the top
//                                   n root bits kept
//   "sqrt" of an uncertain value    n = width + 1; unless maximum widths are transferred, a
//                                   leading-zero count of the input drops that many low
//                                   bits of the root (plus one) and adds them to the exponent
//   "sqrt2"                         n = the constant second input
// The exponent is halved by floor; an odd exponent first doubles the mantissa so that the
// halving is exact. A negative input is not-a-number. The result is always uncertain.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "ops/or_nodes.h"
#include "ops/shift_ref.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"

namespace vlm {

namespace {

bool nan_wire(const Module& m) {
  return m._eiviron ? m._eiviron->nan_wire : true;
}

// "p3", "p0", "m1", "m5": the root bit position j of a step.
std::string step_suffix(int32_t j) {
  std::string suffix = j >= 0 ? "p" : "m";
  suffix += std::to_string(j >= 0 ? static_cast<int64_t>(j) : -static_cast<int64_t>(j));
  return suffix;
}

// v * 2^k as an operand, rounded down for k < 0; a constant for a constant wire.
ModWire* times_pow2(Module& m, Wire* v, int32_t k) {
  if (v->width() == 0)
    return m.mod_wire(k >= 0 ? Uty::shl(v->bias, k) : Uty::sar(v->bias, -k), v->certain);
  return shifted_ref(m, v, k, 0);
}

// A new wire `name` = (r << k) + 1 (k >= 1): the root so far with k bits appended, the
// last of them 1. The bits are appended, not added: a constant for a constant (or absent)
// r, otherwise a concatenation.
Wire* append_one(Module& m, const std::string& name, Wire* r, int32_t k) {
  if (!r || r->width() == 0)
    return m.new_wire(name, !r || r->certain, 0, 0, Uty::shl(r ? r->bias : 0, k) + 1);
  return m.concat_flag(name, m.mod_wire(r, 0, k - 1), nullptr, true);
}

// The remainder after step j cannot exceed 2^M with M = |j| + 1 + ceil(L / 2) (L the bit
// length of the largest radicand; for fractional steps the remainder is counted in units of
// 4^j). Its declared range is narrowed to that, so that the following subtractors stay
// narrow. A constant, a biased wire or a range the bound cannot hold are left alone.
void narrow_remainder(Wire* x, int32_t j, int32_t radicand_bits) {
  int64_t bound_bits =
      static_cast<int64_t>(j < 0 ? -static_cast<int64_t>(j) : j) + 1 + (radicand_bits + 1) / 2;
  if (x->width() == 0 || x->bias != 0 || bound_bits >= 62)
    return;
  int64_t mx = std::min(x->maximum, Uty::exp2(bound_bits));
  int64_t mn = std::max(x->minimum, 1 - mx);
  if (mn > mx)
    return;
  x->set_prop(x->certain, mn, mx, 0);
}

// The leading-zero counter that runs alongside the root steps of an uncertain radicand: one
// stage per step, counting the leading zeros (leading sign copies when signed) of a copy of
// the radicand and stopping at its first significant bit.
struct ZeroCounter {
  Wire* sx = nullptr;  // the copy, shifted left once per zero counted
  Wire* cnt = nullptr; // the count so far (absent: 0)
  int32_t t = 0;

  void step(Module& m) {
    const std::string k = std::to_string(t++);
    Wire* v = m.simple(sx);
    int32_t w = v->width();
    ModWire* test = nullptr;
    if (v->sd() && w >= 2) {
      test = m.mod_wire(v, 0, -(w - 2));
      test->set_redexor();
    } else {
      test = m.mod_bit(v, w - 1);
    }
    Wire* inc = m.add("inc_" + k, m.mod_wire(cnt), m.mod_wire(1));
    Wire* next_cnt = m.mpx(m.new_wire("cnt_" + k), test, m.mod_wire(cnt), m.mod_wire(inc));
    // Shifted left by one within its width (a one-bit copy shifts out to 0).
    ModWire* shifted = w > 1 ? m.mod_wire(v, -1, 1) : w == 1 ? m.mod_wire(0) : m.mod_wire(v);
    Wire* next_sx = m.mpx(m.new_wire("sx_" + k), m.dup(test), m.mod_wire(v), shifted);
    cnt = next_cnt;
    sx = next_sx;
  }
};

// The root steps j = top .. bottom of the radicand x_in (n + 1 root bits). The last root bit
// is written into `last` when given (the result mantissa); otherwise the last step writes a
// wire "z_" like the others. Returns the root.
Wire* root_steps(Module& m, Wire* x_in, int32_t top, int32_t bottom, Wire* last,
                 ZeroCounter* counter) {
  const int32_t radicand_bits = Uty::log2(x_in->s_max());
  Wire* x = x_in; // the remainder
  Wire* r = nullptr;
  for (int32_t j = top; j >= bottom; --j) {
    if (counter)
      counter->step(m);
    const std::string s = step_suffix(j);
    Wire* w = append_one(m, "w_" + s, r, 2); // the trial term 4r + 1
    Wire* d = nullptr;
    if (j >= 0) {
      ModWire* term = times_pow2(m, w, 2 * j); // before x's bias-free copy: one order everywhere
      d = m.sub("d_" + s, m.mod_s_wire(x), term);
    } else {
      d = m.sub("d_" + s, m.mod_s_wire(x, 0, 2), m.mod_wire(w));
    }
    Wire* next_x = nullptr;
    if (j > bottom) {
      next_x = m.new_wire("x_" + s);
      m.mpx(next_x, m.mod_sgn(d), j >= 0 ? m.mod_s_wire(x) : m.mod_s_wire(x, 0, 2), m.mod_wire(d));
      narrow_remainder(next_x, j, radicand_bits);
    }
    Wire* y = append_one(m, "y_" + s, r, 1);
    Wire* z = j == bottom && last ? last : m.new_wire("z_" + s);
    m.mpx(z, m.mod_sgn(d), r ? times_pow2(m, r, 1) : nullptr, m.mod_wire(y));
    x = next_x;
    r = z;
  }
  return r;
}

// floor(e / 2) of the input's exponent e as an operand; nullptr without exponent. A
// variable exponent loses its low bit; one that is a single bit wide halves to 0 when it is
// unsigned (0 or 1) and to itself when it is signed (-1 or 0).
ModWire* halved_exp(Module& m, Link* i) {
  Wire* e = i->exp;
  if (!e)
    return nullptr;
  if (e->width() == 0) {
    int64_t c = e->bias;
    return m.mod_wire((c - (Uty::wabs(c) & 1)) / 2, e->certain);
  }
  Wire* v = m.simple(e);
  if (v->width() == 1)
    return v->sd() ? m.mod_wire(v) : m.mod_wire(int64_t{0}, e->certain);
  return m.mod_wire(v, 0, -1);
}

// The "_sqrt" child module with its in-link "in1" (i), its result link "out" (o) and the
// radicand "x_in": the mantissa, doubled when the exponent is odd.
struct RootModule {
  Module* m = nullptr;
  Link* i = nullptr;
  Link* o = nullptr;
  Wire* x_in = nullptr;
};

RootModule open_root(Module& parent, Link* in1, int32_t ln) {
  RootModule rm;
  rm.m = parent.arena().make<Module>("_sqrt", &parent, parent._list, parent._eiviron,
                                     parent._errors, ln);
  Module& m = *rm.m;
  rm.i = m.make_inlink("in1", in1);
  rm.o = Link::create("out", &m);
  if (!rm.i)
    return rm;
  Wire* man = rm.i->man;
  Wire* e = rm.i->exp;
  rm.x_in = m.new_wire("x_in");
  if (e && e->width() > 0)
    m.mpx(rm.x_in, m.mod_bit(e, 0), m.mod_s_wire(man, 0, 1), m.mod_s_wire(man));
  else if (e && (Uty::wabs(e->bias) & 1))
    m.let(rm.x_in, m.mod_s_wire(man, 0, 1));
  else
    m.let(rm.x_in, m.mod_s_wire(man));
  return rm;
}

// Not-a-number for a negative, negatively overflowed or not-a-number input, then the
// link closed: uncertain and connected to the caller's output.
void close_root(RootModule& rm, Link* out) {
  Module& m = *rm.m;
  Link* i = rm.i;
  Link* o = rm.o;
  Wire* neg1 = m.let("neg1", m.mod_sgn(i->man));
  OrNodes u;
  u.Add(i->uf);
  u.Add(i->nan);
  u.Add(neg1);
  if (nan_wire(m))
    o->nan = m.ors(o->name() + "_nan", u);
  else
    o->uf = m.ors(o->name() + "_uf", u);
  // Without a nan wire a negative input sets both overflows: not-a-number.
  o->of = m.or_(m.new_flag(o->name() + "_of"), i->of, o->uf);
  o->set_certain(false);
  m.set_outlink(out, o, m._list);
}

// Top and bottom root bit positions of n + 1 root bits: the top at n / 2 - 1, but never
// below the top bit of the radicand's root, so that a root width too small for the radicand
// drops low root bits instead of losing the top ones.
struct RootSpan {
  int32_t top, bottom;
};
RootSpan root_span(int32_t n, const Wire* x_in) {
  int32_t top = std::max(n / 2 - 1, (Uty::log2(x_in->s_max()) + 1) / 2 - 1);
  return {top, top - n};
}

// A step count the builders can carry out: at least one root bit, and remainders and roots
// that stay inside 64-bit ranges.
int32_t usable_steps(int32_t n) {
  return std::clamp(n, 0, 56);
}

// The root of `Module::sqrt`: n = sqrt_width, or without one the aligned mantissa's width
// plus one; the last root bit is the result's.
void plain_root(Module& parent, Link* out, Link* in1, std::optional<int32_t> sqrt_width,
                int32_t ln) {
  RootModule rm = open_root(parent, in1, ln);
  if (!rm.i)
    return;
  Module& m = *rm.m;
  Link* o = rm.o;
  RootSpan span =
      root_span(usable_steps(sqrt_width ? *sqrt_width : m.simple(rm.x_in)->width() + 1), rm.x_in);
  root_steps(m, rm.x_in, span.top, span.bottom, o->man, nullptr);
  o->exp = m.let(m.new_wire(o->name() + "_exp"), halved_exp(m, rm.i));
  o->exp->bias = Uty::wadd(o->exp->bias, span.bottom);
  close_root(rm, out);
}

} // namespace

void Module::sqrt(Link* out, Link* in1, int32_t sqrt_width, int32_t ln) {
  plain_root(*this, out, in1, sqrt_width, ln);
}

void Module::sqrt(Link* out, Link* in1, int32_t ln) {
  plain_root(*this, out, in1, std::nullopt, ln);
}

bool Coders::sqrt_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors) {
  if (!io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* out = out_link(module, func);
  RootModule rm = open_root(*module, func->inports[0]->link, func->ln);
  if (!rm.i)
    return coded(func, out);
  Module& m = *rm.m;
  Link* i = rm.i;
  Link* o = rm.o;
  // A certain value is exact to its guaranteed bits, and never to fewer than its width.
  int32_t width = m.simple(rm.x_in)->width();
  int32_t n =
      i->certain() ? std::max(i->guaranteed_bits(), m.simple(i->man)->width()) + 3 : width + 1;
  RootSpan span = root_span(usable_steps(n), rm.x_in);
  bool count_zeros = !i->certain() && !(eiviron && eiviron->trans_max);
  ZeroCounter counter{rm.x_in};
  Wire* r =
      root_steps(m, rm.x_in, span.top, span.bottom, nullptr, count_zeros ? &counter : nullptr);
  o->exp = m.new_wire(o->name() + "_exp");
  if (count_zeros) {
    Wire* cntp1 = m.add("cntp1", m.mod_wire(counter.cnt), m.mod_wire(1));
    m.shr(o->man, r, cntp1, "");
    m.add(o->exp, halved_exp(m, i), m.mod_wire(counter.cnt));
  } else {
    m.let(o->man, times_pow2(m, r, -1));
    m.let(o->exp, halved_exp(m, i));
  }
  o->exp->bias = Uty::wadd(o->exp->bias, span.bottom + 1);
  close_root(rm, out);
  return coded(func, out);
}

bool Coders::sqrt2_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                         Errors* coder_errors) {
  if (!io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* out = out_link(module, func);
  Link* steps = func->inports[1]->link;
  int32_t n = steps->man ? static_cast<int32_t>(steps->man->bias) : 0;
  module->sqrt(out, func->inports[0]->link, n, func->ln);
  out->set_certain(false);
  return coded(func, out);
}

} // namespace vlm
