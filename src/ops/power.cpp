// Powers x ^ y: the standard functions "pow" and "_pow" (the operator ^) and "pow2", which
// adds four outputs with intermediate results, built in a child module "_power" from the
// squarer and multiplier sub-modules, the square root and the divider:
//   integer part of |y|     x, x^2, x^4, ... by repeated squaring, multiplied together for
//                           the set bits;
//   fractional part of |y|  x^(1/2), x^(1/4), ... by repeated roots, multiplied together for
//                           the set bits;
//   negative y              the reciprocal 1 / x^|y| (of an exact 0: not-a-number; of an
//                           overflow: 0).
// A constant y builds only the factors its set bits need, with exact products. A variable y
// builds every factor and chooses it per bit with link multiplexers; its products and roots
// are limited in width unless x is certain and y a non-negative integer. The uncertainty
// and the flags of y are ignored (with a warning each).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/or_nodes.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

// The links of one power: the "_power" module with its in-links x (i1) and y (i2) and its
// result "out" (o), and the constant links it makes on first use.
class PowerBuild {
public:
  PowerBuild(Module& parent, Link* x, Link* y, int32_t ln)
      : m(*parent.arena().make<Module>("_power", &parent, parent._list, parent._eiviron,
                                       parent._errors, ln)),
        ln(ln) {
    i1 = m.make_inlink("in1", x);
    i2 = m.make_inlink("in2", y);
    o = Link::create("out", &m);
  }

  Module& m;
  int32_t ln;
  Link* i1 = nullptr;
  Link* i2 = nullptr;
  Link* o = nullptr;

  Link* link(const std::string& name) { return Link::create(name, &m); }
  Link* link(const std::string& name, int64_t k) { return link(name + "_" + std::to_string(k)); }

  // A constant link: its mantissa the certain constant `value`, no exponent.
  Link* constant(const std::string& name, int64_t value) {
    Link* l = link(name);
    l->man->set_prop(true, 0, 0, value);
    l->specified = true;
    return l;
  }

  bool nan_wire() const { return m._eiviron ? m._eiviron->nan_wire : true; }

  // out = 1 / r. The reciprocal of an overflow is 0, of an exact 0 (or of a
  // not-a-number) not-a-number; `nz_name` names the divider's result when the overflow
  // has to be masked.
  void reciprocal(Link* out, Link* r, const std::string& nz_name) {
    const bool overflows = r->of || r->uf;
    Link* d = overflows ? link(nz_name) : out;
    m.mdiv_ps(d, nullptr, constant("const_1", 1), r);
    if (overflows) {
      Link* zero = constant("const_0", 0); // before the overflow test: one order everywhere
      m.mpx(out, m.over(r), 0, zero, d);
      if (d->exp)
        out->exp = m.let(m.new_wire(out->name() + "_exp"), m.mod_wire(d->exp));
    }
    // An exact 0: a zero mantissa that is no overflow (whose reciprocal is 0 above).
    OrNodes not_a_number;
    not_a_number.Add(m.zero(r));
    not_a_number.Add(r->nan);
    if (nan_wire()) {
      out->nan = m.ors(out->name() + "_nan", not_a_number);
    } else {
      // Without a nan wire r is not-a-number with both overflows set.
      not_a_number.Add(r->of, r->uf);
      out->of = m.ors(out->name() + "_of", not_a_number);
      out->uf = m.let(m.new_wire(out->name() + "_uf"), m.mod_wire(out->of));
    }
  }

  // The running product acc times factor: factor itself while acc is absent, else an exact
  // product into a link named name_k.
  Link* times(Link* acc, Link* factor, const char* name, int64_t k) {
    if (!acc)
      return factor;
    Link* t = link(name, k);
    m.mmul(t, acc, factor, ln);
    return t;
  }

  void constant_exponent();
  // The variable exponent; the links of the intermediate results "pow2" shows (nullptr:
  // none) are returned through `shown`.
  void variable_exponent(Link* shown[4]);
};

// The bit length of n > 0.
int32_t bit_length(uint64_t n) {
  int32_t b = 0;
  while (n >> b)
    ++b;
  return b;
}

void PowerBuild::constant_exponent() {
  const int64_t c = i2->man->bias;
  const int64_t e = i2->exp ? i2->exp->bias : 0;
  const bool neg = c < 0;
  const uint64_t mag = static_cast<uint64_t>(Uty::wabs(c));
  // The integer part of |y| (at most 2^62: larger powers overflow long before) and the
  // fractional part, a fraction of -e bits.
  const double whole = std::ldexp(
      static_cast<double>(mag), static_cast<int>(std::max<int64_t>(std::min<int64_t>(e, 64), -64)));
  const uint64_t n =
      whole >= std::ldexp(1.0, 62) ? uint64_t{1} << 62 : static_cast<uint64_t>(whole);
  const int64_t frac_bits = e < 0 ? std::min<int64_t>(-e, 63) : 0;
  const uint64_t f = frac_bits > 0 ? mag & ((uint64_t{1} << frac_bits) - 1) : 0;

  // x^(2^k) by squaring, multiplied in for the set bits of n.
  Link* s = i1;
  Link* p = (n & 1) ? i1 : nullptr;
  for (int32_t k = 1; k < bit_length(n); ++k) {
    Link* sq = link("sq", k);
    m.mmul_sq(sq, s, ln);
    s = sq;
    if ((n >> k) & 1)
      p = times(p, sq, "int", k);
  }

  // x^(2^-(k+1)) by roots, down to the lowest set bit of f, multiplied in for the set bits.
  Link* q = nullptr;
  if (f != 0) {
    s = i1;
    const int64_t lowest = std::countr_zero(f);
    for (int64_t k = 0; k < frac_bits - lowest; ++k) {
      Link* rt = link("rt", k);
      m.sqrt(rt, s, ln);
      s = rt;
      if ((f >> (frac_bits - 1 - k)) & 1)
        q = times(q, rt, "frac", k);
    }
  }

  if (!neg || (!p && !q)) {
    if (p && q)
      m.mmul(o, p, q, ln);
    else if (p || q)
      m.let(o, p ? p : q);
    else
      o->man->set_prop(true, 0, 0, 1); // x^0 = 1
    return;
  }
  Link* r = p ? p : q;
  if (p && q) {
    r = link("res");
    m.mmul(r, p, q, ln);
  }
  reciprocal(o, r, "out_nz");
}

void PowerBuild::variable_exponent(Link* shown[4]) {
  // y = a * 2^e0 with a = |y|'s mantissa shifted by the exponent above its smallest value.
  Wire* ys = m.simple(i2->man);
  Wire* a = m.abs(ys);
  Wire* sgn_in2 = ys->sd() ? m.let("sgn_in2", m.mod_sgn(ys)) : nullptr;
  Wire* ue = i2->exp ? m.unsig(i2->exp) : nullptr;
  for (int32_t t = 0; ue && t < ue->width(); ++t) {
    const int64_t sh = int64_t{1} << std::min(t, 62);
    Wire* shifted = m.tmp_wire(true, 0, Uty::shl(a->maximum, sh), 0);
    m.mpx(shifted, m.mod_wire_bit(ue, t), m.mod_wire(a, 0, static_cast<int32_t>(sh)),
          m.mod_wire(a));
    a = shifted;
  }
  const int64_t e0 = ue ? ue->bias : 0;
  const int32_t wa = a->width();

  // Chains that can grow without bound are cut to wl bits: one more than x carries (a
  // certain x is exact to its guaranteed bits, and never to fewer than its width).
  int32_t wl = -1;
  if (!i1->certain() || e0 < 0 || sgn_in2) {
    const int32_t width = i1->man->swidth();
    int32_t w0 = (i1->certain() ? std::max(i1->guaranteed_bits(), width) : width) + 1;
    wl = w0 + (wa - 1) / 2;
  }

  // Integer part: x^(2^k) for the bit of a that weighs 2^k.
  Link* p = constant("int1", 1);
  Link* s = i1;
  const int64_t last = wa - 1 + e0;
  for (int64_t k = 0; k <= last; ++k) {
    Link* sq = nullptr;
    if (k < last) {
      sq = link("sq", k);
      m.mmul_sq(sq, s, wl, ln);
    }
    const int64_t b = k - e0;
    if (b >= 0 && b < wa) {
      Link* ip = link("ip", k);
      if (k == 0) {
        m.mpx(ip, a, static_cast<int32_t>(b), s, constant("link_1", 1));
      } else {
        Link* ipt = link("ipt", k);
        m.mmul(ipt, p, s, wl, ln);
        m.mpx(ip, a, static_cast<int32_t>(b), ipt, p);
      }
      p = ip;
    }
    if (k == 0) {
      shown[0] = sq;
      shown[1] = p;
    } else if (k == 1) {
      shown[2] = p;
    }
    s = sq;
  }
  shown[3] = p;

  // Fractional part: x^(2^k) for k = -1 down to e0.
  Link* q = constant("frac1", 1);
  s = i1;
  for (int64_t k = -1; k >= e0; --k) {
    Link* rt = link("rt", -k);
    m.sqrt(rt, s, wl, ln);
    const int64_t b = k - e0;
    if (b < wa) {
      Link* fp = link("fp", -k);
      if (k == -1) {
        m.mpx(fp, a, static_cast<int32_t>(b), rt, q);
      } else {
        Link* fpt = link("fpt", -k);
        m.mmul(fpt, q, rt, wl, ln);
        m.mpx(fp, a, static_cast<int32_t>(b), fpt, q);
      }
      q = fp;
    }
    s = rt;
  }

  // The product of the two parts is limited like every other product of the chains: the
  // noise rescaling of a plain product would read the exact 1 that a zero fractional bit
  // selects as a one-bit noisy value and keep a single bit of x^1.
  auto product = [&](Link* out) {
    if (wl > 0)
      m.mmul(out, p, q, wl, ln);
    else
      m.mmul(out, p, q, ln);
  };
  if (!sgn_in2) {
    product(o);
    return;
  }
  Link* r = link("res");
  product(r);
  Link* ri = link("res_inv");
  reciprocal(ri, r, "res_inv_nz");
  m.mpx(o, sgn_in2, 0, ri, r);
}

// The link bound to out-port i, made when the port has none.
Link* port_link(Module* module, Func* func, size_t i) {
  Link*& l = func->outports[i]->link;
  if (!l)
    l = Link::create(i == 0 ? "out" : "out" + std::to_string(i + 1), module);
  return l;
}

// The uncertainty and flags of y play no part; each is named in a warning.
void warn_about_exponent(Errors* errors, int32_t ln, const Link* y) {
  if (!errors)
    return;
  const std::string name = y->name();
  const std::string head = "*** warning(power_coder): " + name;
  if (!y->certain())
    errors->add_warning(ln, head + " assumed as certain value");
  if (y->nan)
    errors->add_warning(ln, head + "_nan ignored");
  if (y->of)
    errors->add_warning(ln, head + "_of ignored");
  if (y->uf)
    errors->add_warning(ln, head + "_uf ignored");
}

bool power(Module* module, Func* func, IndentedList* list, Eiviron* eiviron, Errors* coder_errors,
           int32_t outputs) {
  if (!Coders::io_check(func, 2, outputs, list, eiviron, coder_errors))
    return false;
  Link* x = func->inports[0]->link;
  Link* y = func->inports[1]->link;
  PowerBuild pb(*module, x, y, func->ln);
  warn_about_exponent(coder_errors, func->ln, y);
  Link* shown[4] = {nullptr, nullptr, nullptr, nullptr};
  if (pb.i1 && pb.i2) {
    const bool constant = y->man->width() == 0 && Uty::width(y->exp) == 0;
    if (constant)
      pb.constant_exponent();
    else
      pb.variable_exponent(shown);
  }
  pb.m.set_outlink(port_link(module, func, 0), pb.o, list);
  static const char* const kShownNames[4] = {"chk", "chk2", "chk3", "chk4"};
  for (int32_t i = 1; i < outputs; ++i) {
    Link* out = port_link(module, func, static_cast<size_t>(i));
    if (Link* from = shown[i - 1]) {
      Link* chk = pb.link(kShownNames[i - 1]);
      pb.m.let(chk, from);
      pb.m.set_outlink(out, chk, list);
    }
    out->specified = true;
  }
  func->done = true;
  port_link(module, func, 0)->specified = true;
  return true;
}

} // namespace

bool Coders::power_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                         Errors* coder_errors) {
  return power(module, func, list, eiviron, coder_errors, 1);
}

bool Coders::power2_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                          Errors* coder_errors) {
  return power(module, func, list, eiviron, coder_errors, 5);
}

} // namespace vlm
