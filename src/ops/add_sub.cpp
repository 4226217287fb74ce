// Link-level add and subtract: in1 + in2, in1 - in2, in2 - in1 (neg_add) and -in1 - in2
// (neg_sub) of links that carry a mantissa, an optional exponent and optional overflow,
// underflow and not-a-number flags. The exponents are aligned first; the result exponent
// follows the certainty of the operands:
//   both certain    the smaller exponent; the other mantissa is shifted left (exact);
//   both uncertain  the larger exponent; the other mantissa loses low bits;
//   mixed           add/sub: the uncertain operand's exponent; neg_add/neg_sub: the
//                   certain operand's; the other mantissa is shifted either way.
// Constant exponents are aligned inline (add_smpl, sub_smpl); variable ones, and flags that
// can make a not-a-number, are built in a child module of their own by the coders.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>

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

bool nan_wire(const Module& m) {
  return m._eiviron ? m._eiviron->nan_wire : true;
}

bool is_const0(const Wire* w) {
  return w->width() == 0 && w->bias == 0;
}

// A flag that the link has and that is not the constant 0.
bool present(const Wire* w) {
  return w && !is_const0(w);
}

bool known_nonzero(const Wire* w) {
  return w->s_min() > 0 || w->s_max() < 0;
}

int32_t to_int32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// One result flag of an add or subtract: out.*dst = in1.*a or in2.*b, made when either
// input has its wire.
struct FlagRule {
  Wire* Link::*dst;
  const char* suffix;
  Wire* Link::*a; // of in1
  Wire* Link::*b; // of in2
};

constexpr FlagRule kAddFlags[] = {{&Link::of, "_of", &Link::of, &Link::of},
                                  {&Link::uf, "_uf", &Link::uf, &Link::uf}};
constexpr FlagRule kSubFlags[] = {{&Link::of, "_of", &Link::of, &Link::uf},
                                  {&Link::uf, "_uf", &Link::uf, &Link::of}};
constexpr FlagRule kNanFlag = {&Link::nan, "_nan", &Link::nan, &Link::nan};

void or_flag_rule(Module& m, Link* out, Link* in1, Link* in2, const FlagRule& r) {
  Wire* a = in1->*r.a;
  Wire* b = in2->*r.b;
  if (!a && !b)
    return;
  out->*r.dst = m.or_(m.new_wire(out->name() + r.suffix), a, b);
}

void or_flags(Module& m, Link* out, Link* in1, Link* in2, bool sub) {
  for (const FlagRule& r : sub ? kSubFlags : kAddFlags)
    or_flag_rule(m, out, in1, in2, r);
}

// ---- Inline add and subtract with constant exponents ----

void smpl(Module& m, Link* out, Link* in1, Link* in2, int32_t ln, bool sub) {
  if (!out) {
    if (m._errors)
      m._errors->Add(ln, "out is null");
    return;
  }
  if (!in1 || !in2 || !in1->man || !in2->man)
    return;
  if (Uty::width(in1->exp) != 0 && m._errors)
    m._errors->Add(ln, "in1_exp is not constant");
  if (Uty::width(in2->exp) != 0 && m._errors)
    m._errors->Add(ln, "in2_exp is not constant");
  or_flags(m, out, in1, in2, sub);
  or_flag_rule(m, out, in1, in2, kNanFlag);

  bool c1 = in1->certain();
  bool c2 = in2->certain();
  out->set_certain(c1 && c2);
  int64_t e1 = in1->exp ? in1->exp->bias : 0;
  int64_t e2 = in2->exp ? in2->exp->bias : 0;
  int64_t e0 = c1 && c2 ? std::min(e1, e2) : !c1 && !c2 ? std::max(e1, e2) : c1 ? e2 : e1;
  out->exp = e0 != 0 ? m.new_wire(out->name() + "_exp", true, 0, 0, e0) : nullptr;

  int64_t d1 = e1 - e0;
  int64_t d2 = e2 - e0;
  Wire* a = in1->man;
  Wire* b = in2->man;
  auto ex = [&m](int64_t v, int64_t d) { return Uty::ex_val(v, d, &m); };
  int64_t hi = 0, lo = 0, bias = 0;
  if (sub) {
    hi = Uty::wsub(ex(a->maximum, d1), ex(b->minimum, d2));
    lo = Uty::wsub(ex(a->minimum, d1), ex(b->maximum, d2));
    bias = Uty::wsub(ex(a->bias, d1), ex(b->bias, d2));
  } else {
    hi = Uty::wadd(ex(a->maximum, d1), ex(b->maximum, d2));
    lo = Uty::wadd(ex(a->minimum, d1), ex(b->minimum, d2));
    bias = Uty::wadd(ex(a->bias, d1), ex(b->bias, d2));
  }
  out->man->set_prop(lo, hi, bias);
  int64_t w1 = a->width() + d1;
  int64_t w2 = b->width() + d2;
  int64_t w = std::max({static_cast<int64_t>(out->man->width()), w1, w2});
  ModWire* r1 = shifted_ref(m, a, d1, to_int32(w - w1));
  ModWire* r2 = shifted_ref(m, b, d2, to_int32(w - w2));
  if (sub)
    m.sub(out->man, r1, r2);
  else
    m.add(out->man, r1, r2);
}

} // namespace

AlignedMantissas align_mantissas(Module& m, Link* in1, Link* in2, Wire* exp) {
  const bool c1 = in1->certain();
  const bool c2 = in2->certain();
  AlignedMantissas adj{in1->man, in2->man};
  if (c1 == c2) {
    adj.man1 = m.new_wire("adj1");
    adj.man2 = m.new_wire("adj2");
    if (c1) {
      if (exp)
        m.shl_gt(adj.man1, exp, in1->man, in1->exp, in2->exp, "_1");
      else
        m.shl_gt(adj.man1, in1->man, in1->exp, in2->exp, "_1");
      m.shl_gt(adj.man2, in2->man, in2->exp, in1->exp, "_2");
    } else {
      if (exp)
        m.shr_lt(adj.man1, exp, in1->man, in1->exp, in2->exp, "_1");
      else
        m.shr_lt(adj.man1, in1->man, in1->exp, in2->exp, "_1");
      m.shr_lt(adj.man2, in2->man, in2->exp, in1->exp, "_2");
    }
  } else {
    Wire* dexp = m.sub("dexp", m.mod_wire(in1->exp), m.mod_wire(in2->exp));
    if (c1) {
      adj.man1 = m.new_wire("adj1");
      m.shl_all(adj.man1, in1->man, dexp, "w");
    } else {
      adj.man2 = m.new_wire("adj2");
      m.shr_all(adj.man2, in2->man, dexp, "w");
    }
    if (exp)
      m.let(exp, m.mod_wire(c1 ? in2->exp : in1->exp));
  }
  return adj;
}

namespace {

// ---- General add and subtract, built in the coder's child module ----

void in_module(Module& m, Link* out, Link* in1, Link* in2, bool sub) {
  if (!out || !in1 || !in2 || !in1->man || !in2->man)
    return;
  or_flags(m, out, in1, in2, sub);
  if (nan_wire(m)) {
    // The pairs that make a not-a-number: opposite overflows meeting in the operation, or
    // one operand already both overflowed and underflowed.
    using Pair = std::pair<Wire*, Wire*>;
    const std::array<Pair, 4> pairs =
        sub ? std::array<Pair, 4>{Pair{in1->of, in2->of}, Pair{in1->uf, in2->uf},
                                  Pair{in1->of, in1->uf}, Pair{in2->of, in2->uf}}
            : std::array<Pair, 4>{Pair{in1->of, in2->uf}, Pair{in1->uf, in2->of},
                                  Pair{in1->of, in1->uf}, Pair{in2->uf, in2->of}};
    bool any = in1->nan || in2->nan;
    if (sub) {
      for (const Pair& p : pairs)
        any = any || (p.first && p.second);
    } else {
      any = any || ((in1->of || in2->of) && (in1->uf || in2->uf));
    }
    if (any) {
      OrNodes terms;
      terms.Add(in1->nan);
      terms.Add(in2->nan);
      for (const Pair& p : pairs)
        terms.Add(p.first, p.second);
      out->nan = m.ors(out->name() + "_nan", terms);
    }
  }

  bool c1 = in1->certain();
  bool c2 = in2->certain();
  if (!out->exp)
    out->exp = m.new_wire(out->name() + "_exp");
  AlignedMantissas adj = align_mantissas(m, in1, in2, out->exp);
  if (c1 == c2 && is_const0(out->exp))
    out->exp = nullptr;
  if (sub)
    m.sub(out->man, m.mod_wire(adj.man1), m.mod_wire(adj.man2));
  else
    m.add(out->man, m.mod_wire(adj.man1), m.mod_wire(adj.man2));
  out->set_certain(c1 && c2);
}

// ---- Negated add (in2 - in1) and negated subtract (-in1 - in2) ----

struct Range {
  int64_t lo, hi;
};

Range range_of(const Wire* e) {
  return e ? Range{e->s_min(), e->s_max()} : Range{0, 0};
}

Link* negated(Module& m, const std::string& name, Link* in1, Link* in2, bool is_sub) {
  Link* out = Link::create(name, &m);
  if (!in1 || !in2 || !in1->man || !in2->man)
    return out;
  Wire* e1 = in1->exp;
  Wire* e2 = in2->exp;
  Range r1 = range_of(e1);
  Range r2 = range_of(e2);
  bool c1 = in1->certain();
  bool c2 = in2->certain();
  // neg_sub hands the bias-free mantissas to the shifters, neg_add the mantissas as they are.
  Wire* data1 = is_sub ? m.simple(in1->man) : in1->man;
  Wire* data2 = is_sub ? m.simple(in2->man) : in2->man;
  Wire* a1 = in1->man;
  Wire* a2 = in2->man;
  auto diff = [&m](const char* dname, Wire* x, Wire* y) {
    return m.sub(dname, m.mod_wire(x), m.mod_wire(y));
  };
  // The result takes exponent e: a copy when it is there and not the constant 0.
  auto copy_exp = [&](Wire* e, const std::string& exp_name) {
    if (!e || is_const0(e))
      return;
    out->exp = m.new_wire(exp_name, e->certain, e->minimum, e->maximum, e->bias);
    m.let(out->exp, m.mod_wire(e));
  };
  const std::string exp_name = name + "_exp";

  if (Wire::eq(e1, e2)) {
    copy_exp(e1, is_sub ? exp_name : in1->name() + "_exp");
  } else if (c1 && c2) {
    if (r1.lo >= r2.hi) {
      a1 = m.shift_left("adj1", "1", data1, diff("dexp1", e1, e2));
      copy_exp(e2, exp_name);
    } else if (r2.lo >= r1.hi) {
      a2 = m.shift_left("adj2", "2", data2, diff("dexp2", e2, e1));
      copy_exp(e1, exp_name);
    } else {
      Wire* dexp1 = diff("dexp1", e1, e2);
      Wire* adj1 = m.shift_left("adj1", "1", data1, dexp1);
      Wire* dexp2 = diff("dexp2", e2, e1);
      Wire* adj2 = m.shift_left("adj2", "2", data2, dexp2);
      // The shifted mantissa for the operand with the larger exponent, the plain one for
      // the smaller.
      if (is_sub) {
        a1 = m.if_sgn("adj1s", dexp1, in1->man, adj1);
        a2 = m.if_sgn("adj2s", dexp2, in2->man, adj2);
      } else {
        a1 = m.if_sgn("adj1s", dexp2, adj1, in1->man);
        a2 = m.if_sgn("adj2s", dexp1, adj2, in2->man);
      }
      out->exp = m.if_sgn(exp_name, dexp2, e2, e1); // the smaller exponent
    }
  } else if (!c1 && !c2 && !is_sub) {
    if (r1.hi <= r2.lo) {
      a1 = m.shift_right("adj1", "1", data1, diff("dexp1", e2, e1));
      copy_exp(e2, exp_name);
    } else if (r2.hi <= r1.lo) {
      a2 = m.shift_right("adj2", "2", data2, diff("dexp2", e1, e2));
      copy_exp(e1, exp_name);
    } else {
      Wire* dexp1 = diff("dexp1", e2, e1);
      Wire* adj1 = m.shift_right("adj1", "1", data1, dexp1);
      Wire* dexp2 = diff("dexp2", e1, e2);
      Wire* adj2 = m.shift_right("adj2", "2", data2, dexp2);
      a1 = m.if_sgn("adj1s", dexp2, adj1, in1->man);
      a2 = m.if_sgn("adj2s", dexp1, adj2, in2->man);
      out->exp = m.if_sgn(exp_name, dexp2, e2, e1); // the larger exponent
    }
  } else if (!c1 && !c2) {
    // A negative count makes the right shifter shift left, so the result stays exact when
    // e1 turns out to be the larger after all.
    if (r1.lo <= r2.hi) {
      a1 = m.shift_right("adj1", "1", data1, diff("dexp1", e2, e1));
      copy_exp(e2, exp_name);
    } else {
      a2 = m.shift_right("adj2", "2", data2, diff("dexp2", e1, e2));
      copy_exp(e1, exp_name);
    }
  } else if (c1) {
    a2 = m.shift_left("adj2", "2", data2, diff("dexp2", e2, e1));
    copy_exp(e1, exp_name);
  } else {
    a1 = m.shift_left("adj1", "1", data1, diff("dexp1", e1, e2));
    copy_exp(e2, exp_name);
  }
  if (is_sub)
    m.neg_sub(out->man, m.mod_wire(a1), m.mod_wire(a2));
  else
    m.sub(out->man, m.mod_wire(a2), m.mod_wire(a1));

  // Flags: negating an operand exchanges its overflow and underflow.
  struct NegFlag {
    Wire* Link::*dst;
    const char* suffix;
    Wire* a;
    Wire* b;
  };
  const NegFlag flags[] = {
      {&Link::of, "_of", in1->uf, is_sub ? in2->uf : in2->of},
      {&Link::uf, "_uf", in1->of, is_sub ? in2->of : in2->uf},
  };
  for (const NegFlag& f : flags) {
    Wire* a = present(f.a) ? f.a : nullptr;
    Wire* b = present(f.b) ? f.b : nullptr;
    if (!a && !b)
      continue;
    std::string flag_name = name + f.suffix;
    if ((a && known_nonzero(a)) || (b && known_nonzero(b))) {
      out->*f.dst = m.ever_flag(flag_name);
    } else {
      Wire* flag = m.new_flag(flag_name);
      m.or_(flag, a, b);
      out->*f.dst = flag;
    }
  }
  if (nan_wire(m)) {
    OrNodes terms;
    terms.Add(in1->nan);
    terms.Add(in2->nan);
    terms.Add(out->of, out->uf);
    out->nan = m.ors(name + "_nan", terms);
  }
  return out;
}

} // namespace

void Module::add_smpl(Link* out, Link* in1, Link* in2, int32_t ln) {
  smpl(*this, out, in1, in2, ln, false);
}
void Module::sub_smpl(Link* out, Link* in1, Link* in2, int32_t ln) {
  smpl(*this, out, in1, in2, ln, true);
}
void Module::add_in_module(Link* out, Link* in1, Link* in2) {
  in_module(*this, out, in1, in2, false);
}
void Module::sub_in_module(Link* out, Link* in1, Link* in2) {
  in_module(*this, out, in1, in2, true);
}
Link* Module::neg_add(const std::string& name, Link* in1, Link* in2) {
  return negated(*this, name, in1, in2, false);
}
Link* Module::neg_sub(const std::string& name, Link* in1, Link* in2) {
  return negated(*this, name, in1, in2, true);
}

// ---- Coders ----

namespace {

bool nan_wire_on(const Eiviron* eiviron) {
  return eiviron ? eiviron->nan_wire : true;
}

// Adding +overflow to -overflow (or subtracting like overflows) makes a not-a-number,
// which only the general form builds.
bool makes_nan(const Link* in1, const Link* in2, bool sub) {
  Wire* Link::*b_of = sub ? &Link::of : &Link::uf;
  Wire* Link::*b_uf = sub ? &Link::uf : &Link::of;
  return (in1->of && in2->*b_of) || (in1->uf && in2->*b_uf);
}

bool add_sub_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                   Errors* coder_errors, bool sub) {
  if (!Coders::io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  bool constant_exps = Uty::width(in1->exp) == 0 && Uty::width(in2->exp) == 0;
  if (constant_exps && !(nan_wire_on(eiviron) && makes_nan(in1, in2, sub))) {
    if (sub)
      module->sub_smpl(out, in1, in2, func->ln);
    else
      module->add_smpl(out, in1, in2, func->ln);
    return coded(func, out);
  }
  Module* child = child_module(module, sub ? "_sub" : "_add", func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in1);
  Link* l2 = child->make_inlink("in2", in2);
  Link* local = Link::create("out", child);
  if (sub)
    child->sub_in_module(local, l1, l2);
  else
    child->add_in_module(local, l1, l2);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

// Every optional wire of the link is missing or the constant 0.
bool plain(const Link* l) {
  for (const Wire* w : {l->exp, l->of, l->uf, l->nan})
    if (w && !is_const0(w))
      return false;
  return true;
}

bool negated_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                   Errors* coder_errors, bool is_sub) {
  if (!Coders::io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = func->inports[0]->link;
  Link* in2 = func->inports[1]->link;
  Link* out = out_link(module, func);
  if (plain(in1) && plain(in2)) {
    if (is_sub)
      module->neg_sub(out->man, module->mod_wire(in1->man), module->mod_wire(in2->man));
    else
      module->sub(out->man, module->mod_wire(in2->man), module->mod_wire(in1->man));
    return coded(func, out);
  }
  Module* child =
      child_module(module, is_sub ? "_neg_sub" : "_neg_add", func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in1);
  Link* l2 = child->make_inlink("in2", in2);
  Link* local = is_sub ? child->neg_sub("out", l1, l2) : child->neg_add("out", l1, l2);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

} // namespace

bool Coders::add_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  return add_sub_coder(module, func, list, eiviron, coder_errors, false);
}
bool Coders::sub_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  return add_sub_coder(module, func, list, eiviron, coder_errors, true);
}
bool Coders::neg_add_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return negated_coder(module, func, list, eiviron, coder_errors, false);
}
bool Coders::neg_sub_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  return negated_coder(module, func, list, eiviron, coder_errors, true);
}

} // namespace vlm
