// One-bit builders shared by every generator: flag logic (and, or, exclusive or, copy,
// select) that folds whatever the value ranges already decide, the OR-of-terms builder
// `ors`, the multiplexers of wires and links, the sign-controlled selector `if_sgn`, the
// one-bit append `concat_flag` and the sign OR `make_or_sgn`.
//
// A flag is a certain 0..1 wire or a constant; a missing flag is never set. Each flag
// operand comes with an inversion bit; an operand the ranges decide becomes a constant
// (no node), any other one is or-reduced to one bit and inverted by a logical not.
#include <algorithm>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/or_nodes.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

void log(Module& m, const std::string& msg) {
  if (m._list)
    m._list->Add(msg);
}

int32_t noise_bits(const Module& m) {
  return m._eiviron ? m._eiviron->noise_bits : 0;
}

std::string mw_text(Module& m, ModWire* mw) {
  return mw ? mw->fstr(m._list) : "null";
}
std::string wire_text(const Wire* w) {
  return w ? w->str() : "null";
}

bool is_const0(const Wire* w) {
  return w && w->width() == 0 && w->bias == 0;
}

// The truth of a wire as a flag operand; a missing wire is never true.
ModWire* truth(Module& m, Wire* w) {
  return w ? m.mod_true(w) : nullptr;
}

// The one-bit reads of two operands. Reading a biased wire builds its bias-free copy, so the
// second operand is read first: the copies come out in one order whatever the compiler.
struct Truths {
  ModWire* a;
  ModWire* b;
};

Truths truths(Module& m, Wire* a, Wire* b) {
  ModWire* tb = truth(m, b);
  return {truth(m, a), tb};
}

// What the ranges decide about a flag operand read with inversion `inv`.
struct Decided {
  bool ever = false;  // always 1
  bool never = false; // always 0
};

Decided decide(Module& m, ModWire* r, bool inv) {
  bool ever = r && r->ever(noise_bits(m), m._list);
  bool never = !r || r->never(noise_bits(m), m._list);
  return inv ? Decided{never, ever} : Decided{ever, never};
}

// A copy of the operand reduced to one bit and inverted when `inv`.
ModWire* one_bit(Module& m, ModWire* r, bool inv) {
  ModWire* c = m.dup(r);
  if (c->_ope == 0 && !c->_not && !c->_notnot)
    c->set_redor();
  if (inv)
    c->invert_not();
  return c;
}

void make_const(Wire* w, int64_t value) {
  w->set_prop(true, 0, 0, value);
}

void flag_node(Module& m, int32_t ope, Wire* out, ModWire* r1, bool inv1, ModWire* r2, bool inv2) {
  out->set_prop(true, 0, 1, 0);
  m.mod_node(ope, out, one_bit(m, r1, inv1), one_bit(m, r2, inv2));
}

// How a two-input flag builder resolves its operands, in the order each builder tests.
enum class FlagCase { kConst0, kConst1, kCopy1, kCopy2, kNode };
struct FlagPlan {
  FlagCase what = FlagCase::kNode;
  bool inv = false; // inversion of the copied operand
};

FlagPlan plan_flag(int32_t ope, const Decided& d1, bool inv1, const Decided& d2, bool inv2) {
  switch (ope) {
  case kOpeAnd:
    if (d1.ever && d2.ever)
      return {FlagCase::kConst1};
    if (d1.never || d2.never)
      return {FlagCase::kConst0};
    if (d1.ever)
      return {FlagCase::kCopy2, inv2};
    if (d2.ever)
      return {FlagCase::kCopy1, inv1};
    break;
  case kOpeOr:
    if (d1.never && d2.never)
      return {FlagCase::kConst0};
    if (d1.ever || d2.ever)
      return {FlagCase::kConst1};
    if (d1.never)
      return {FlagCase::kCopy2, inv2};
    if (d2.never)
      return {FlagCase::kCopy1, inv1};
    break;
  default: // exclusive or
    if ((d1.never && d2.never) || (d1.ever && d2.ever))
      return {FlagCase::kConst0};
    if ((d1.ever && d2.never) || (d1.never && d2.ever))
      return {FlagCase::kConst1};
    if (d1.never)
      return {FlagCase::kCopy2, inv2};
    if (d2.never)
      return {FlagCase::kCopy1, inv1};
    if (d1.ever)
      return {FlagCase::kCopy2, !inv2};
    if (d2.ever)
      return {FlagCase::kCopy1, !inv1};
    break;
  }
  return {FlagCase::kNode};
}

const char* ope_tag(int32_t ope) {
  switch (ope) {
  case kOpeAnd:
    return "and_flag";
  case kOpeOr:
    return "or_flag";
  default:
    return "exor_flag";
  }
}

Wire* drive_flag(Module& m, int32_t ope, Wire* out, ModWire* r1, bool inv1, ModWire* r2,
                 bool inv2) {
  if (!out) {
    log(m, std::string("*** error(") + ope_tag(ope) + "): out is null. right1(" + mw_text(m, r1) +
               "), rignt2(" + mw_text(m, r2) + ")");
    return nullptr;
  }
  const Decided d2 = decide(m, r2, inv2); // read (and any report) in one fixed order
  FlagPlan p = plan_flag(ope, decide(m, r1, inv1), inv1, d2, inv2);
  switch (p.what) {
  case FlagCase::kConst0:
    make_const(out, 0);
    break;
  case FlagCase::kConst1:
    make_const(out, 1);
    break;
  case FlagCase::kCopy1:
    m.let_flag(out, r1, p.inv);
    break;
  case FlagCase::kCopy2:
    m.let_flag(out, r2, p.inv);
    break;
  case FlagCase::kNode:
    flag_node(m, ope, out, r1, inv1, r2, inv2);
    break;
  }
  return out;
}

Wire* named_flag(Module& m, int32_t ope, const std::string& name, ModWire* r1, bool inv1,
                 ModWire* r2, bool inv2) {
  const Decided d2 = decide(m, r2, inv2); // read (and any report) in one fixed order
  FlagPlan p = plan_flag(ope, decide(m, r1, inv1), inv1, d2, inv2);
  switch (p.what) {
  case FlagCase::kConst0:
    // A flag that is never set is the missing flag; only the exclusive or names its zero.
    return ope == kOpeExor ? m.new_wire(name, true, 0, 0, 0) : nullptr;
  case FlagCase::kConst1:
    return m.new_wire(name, true, 0, 0, 1);
  case FlagCase::kCopy1:
    return m.let_flag(name, r1, p.inv);
  case FlagCase::kCopy2:
    return m.let_flag(name, r2, p.inv);
  case FlagCase::kNode:
    break;
  }
  Wire* out = m.new_flag(name);
  flag_node(m, ope, out, r1, inv1, r2, inv2);
  return out;
}

// ---- OR-of-terms ----

bool known_nonzero(const Wire* w) {
  return w->s_max() < 0 || w->s_min() > 0;
}

// A term side is always 0 / always 1 by its range alone.
bool always0(const Wire* w, bool inv) {
  if (!w || is_const0(w))
    return !inv;
  return inv && known_nonzero(w);
}
bool always1(const Wire* w, bool inv) {
  if (!w || is_const0(w))
    return inv;
  return !inv && known_nonzero(w);
}

void add_single(std::vector<FlagNode>& nodes, bool& ever, bool& never, Wire* w) {
  if (ever || always0(w, false))
    return;
  if (always1(w, false)) {
    ever = true;
    never = false;
    return;
  }
  nodes.push_back(FlagNode{w, false, nullptr, false, "in1"});
  never = false;
}

// Reduces a list of read-inverted flags to one entry by OR-ing neighbours pairwise, which
// gives a balanced tree: a, b, c, d, e become ((a | b) | (c | d)) | e.
FlagWire or_tree(Module& m, std::vector<FlagWire> list) {
  if (list.empty())
    return {};
  while (list.size() > 1) {
    std::vector<FlagWire> next;
    for (size_t i = 0; i < list.size(); i += 2) {
      if (i + 1 == list.size()) {
        next.push_back(list[i]);
        continue;
      }
      const FlagWire& a = list[i];
      const FlagWire& b = list[i + 1];
      Wire* t = m.tmp_flag();
      if (!a.flag && !b.flag) {
        next.push_back({m.or_(t, a.wire, b.wire), false});
      } else if (!a.flag) {
        next.push_back({m.or_not(t, a.wire, b.wire), false});
      } else if (!b.flag) {
        next.push_back({m.or_not(t, b.wire, a.wire), false});
      } else {
        // not a or not b = not (a and b)
        next.push_back({m.and_(t, a.wire, b.wire), true});
      }
    }
    list = std::move(next);
  }
  return list.front();
}

std::vector<FlagWire> term_wires(Module& m, const std::vector<FlagNode>& nodes) {
  std::vector<FlagWire> out;
  for (const FlagNode& n : nodes) {
    if (n.ope == "in2") {
      out.push_back({n.wire2, n.inv2});
    } else if (n.ope == "and") {
      Wire* t = m.tmp_flag();
      if (n.inv2)
        m.and_not(t, n.wire1, n.wire2);
      else
        m.and_(t, n.wire1, n.wire2);
      out.push_back({t, false});
    } else {
      out.push_back({n.wire1, n.inv1});
    }
  }
  return out;
}

// ---- Multiplexers ----

// The value of a selector the ranges do not decide but that is a constant operand.
bool const_sel(ModWire* sel, bool& pick1) {
  if (!sel->wire()) {
    pick1 = sel->_value != 0;
    return true;
  }
  if (sel->wire()->width() == 0) {
    pick1 = sel->_value != 0;
    return true;
  }
  return false;
}

// Extra guaranteed bits an operand brings beyond its own width.
int32_t gb_extra(ModWire* u) {
  if (!u->wire())
    return 0;
  return u->wire()->guaranteed_bits - u->wire()->width() - u->_lg_right + u->_st_right;
}

// Gives `left` the range of the two data operands and builds the mpx node.
void mpx_node(Module& m, Wire* left, ModWire* sel, ModWire* u1, ModWire* u2) {
  if (sel->mod_width() != 1)
    log(m, "*** error(mpx): width of sel(" + sel->fstr(m._list) +
               ") = " + std::to_string(sel->mod_width()) + " != 1");
  u1->set_mod_values(m._list);
  u2->set_mod_values(m._list);
  int64_t mn = std::min(u1->minimum(), u2->minimum());
  int64_t mx = std::max(u1->maximum(), u2->maximum());
  bool certain = u1->certain() && u2->certain();
  left->set_prop(certain, mn, mx, 0);
  if (certain)
    left->guaranteed_bits = left->width() + std::max(gb_extra(u1), gb_extra(u2));
  m.mod_node(kOpeMpx, left, sel, u1, u2);
}

// 0: not decided, 1: right1, 2: right2.
int sel_choice(Module& m, ModWire* sel) {
  if (!sel || sel->never(noise_bits(m), m._list))
    return 2;
  if (sel->ever(noise_bits(m), m._list))
    return 1;
  bool pick1 = false;
  if (const_sel(sel, pick1))
    return pick1 ? 1 : 2;
  return 0;
}

// A named copy of an operand: its own wire when nothing changes, a constant wire for a
// constant.
Wire* named_copy(Module& m, const std::string& name, ModWire* u) {
  if (!u->wire())
    return m.let(name, u);
  return m.let(name, u, false, u->certain());
}

void copy_link(Module& m, Link* left, Link* right) {
  if (right)
    m.let(left, right);
  else
    m.let(left->man, static_cast<ModWire*>(nullptr));
}

// ---- Sign selection ----

// One data operand of if_sgn: a wire (possibly missing) or a constant.
struct SgnArg {
  Wire* wire = nullptr;
  int64_t value = 0;
  bool is_const = false;
};

std::string sgn_arg_text(const SgnArg& a, const char* index) {
  if (a.is_const)
    return std::string("const") + index + "(" + std::to_string(a.value) + ")";
  return std::string("in") + index + "(" + wire_text(a.wire) + ")";
}

// A missing wire counts as the constant 0, a width-0 wire as the constant it holds.
SgnArg as_value(const SgnArg& a) {
  if (a.is_const)
    return a;
  if (!a.wire)
    return {nullptr, 0, true};
  if (a.wire->width() == 0)
    return {nullptr, a.wire->bias, true};
  return a;
}

// out (or a new wire `name` when out is null and `named`) = (cond < 0) ? a1 : a2.
Wire* if_sgn_impl(Module& m, Wire* out, const std::string& name, bool named, Wire* cond, SgnArg a1,
                  SgnArg a2) {
  if (!named && !out) {
    log(m,
        "*** error(if_sgn): out is null. " + sgn_arg_text(a1, "1") + ", " + sgn_arg_text(a2, "2"));
    return nullptr;
  }
  bool below = cond && cond->s_max() < 0;
  bool at_or_above = !cond || cond->s_min() >= 0;
  if (below || at_or_above) {
    const SgnArg& c = below ? a1 : a2;
    if (named) {
      if (c.is_const)
        return m.new_wire(std::to_string(c.value), true, 0, 0, c.value);
      return c.wire;
    }
    if (c.is_const)
      make_const(out, c.value);
    else
      m.let(out, m.mod_wire(c.wire));
    return out;
  }
  bool two_wires = !a1.is_const && !a2.is_const;
  if (two_wires && !a1.wire && !a2.wire) {
    if (named)
      return nullptr;
    make_const(out, 0);
    return out;
  }
  SgnArg v1 = as_value(a1);
  SgnArg v2 = as_value(a2);
  auto lo = [](const SgnArg& a) { return a.is_const ? a.value : a.wire->s_min(); };
  auto hi = [](const SgnArg& a) { return a.is_const ? a.value : a.wire->s_max(); };
  int64_t mn = std::min(lo(v1), lo(v2));
  int64_t mx = std::max(hi(v1), hi(v2));
  int32_t width = Uty::width(mn, mx);
  bool certain =
      cond->certain && (v1.is_const || v1.wire->certain) && (v2.is_const || v2.wire->certain);

  Wire* sc = m.simple(cond);
  ModWire* sel = m.mod_bit(sc, sc->width() - 1);
  sel->set_unsigned();
  auto operand = [&](const SgnArg& a) -> ModWire* {
    if (a.is_const)
      return m.mod_s_wire(a.value, true);
    Wire* s = m.simple(a.wire);
    return two_wires ? m.mod_wire(s, width - s->width(), 0) : m.mod_wire(s);
  };
  ModWire* m1 = operand(v1);
  ModWire* m2 = operand(v2);
  Wire* res = named ? m.mpx(name, sel, m1, m2) : m.mpx(out, sel, m1, m2);
  if (res)
    res->certain = certain;
  return res;
}

} // namespace

// ---- OrNodes ----

void OrNodes::Add(Wire* w) {
  add_single(flag_nodes, ever, never, w);
}

void OrNodes::Add(Wire* w1, Wire* w2) {
  Add(w1, w2, false);
}

void OrNodes::Add(Wire* w1, Wire* w2, bool inv2) {
  if (ever || always0(w1, false) || always0(w2, inv2))
    return;
  bool one1 = always1(w1, false);
  bool one2 = always1(w2, inv2);
  if (one1 && one2) {
    ever = true;
    never = false;
    return;
  }
  const char* ope = one2 ? "in1" : one1 ? "in2" : "and";
  flag_nodes.push_back(FlagNode{w1, false, w2, inv2, ope});
  never = false;
}

void OrNodes::Sub(Wire* w) {
  add_single(unflag_nodes, unflag_ever, unflag_never, w);
}

// ---- Flag builders ----

Wire* Module::and_flag(Wire* out, ModWire* right1, bool inv1, ModWire* right2, bool inv2) {
  return drive_flag(*this, kOpeAnd, out, right1, inv1, right2, inv2);
}
Wire* Module::or_flag(Wire* out, ModWire* right1, bool inv1, ModWire* right2, bool inv2) {
  return drive_flag(*this, kOpeOr, out, right1, inv1, right2, inv2);
}
Wire* Module::exor_flag(Wire* out, ModWire* right1, bool inv1, ModWire* right2, bool inv2) {
  return drive_flag(*this, kOpeExor, out, right1, inv1, right2, inv2);
}
Wire* Module::and_flag(const std::string& name, ModWire* right1, bool inv1, ModWire* right2,
                       bool inv2) {
  return named_flag(*this, kOpeAnd, name, right1, inv1, right2, inv2);
}
Wire* Module::or_flag(const std::string& name, ModWire* right1, bool inv1, ModWire* right2,
                      bool inv2) {
  return named_flag(*this, kOpeOr, name, right1, inv1, right2, inv2);
}
Wire* Module::exor_flag(const std::string& name, ModWire* right1, bool inv1, ModWire* right2,
                        bool inv2) {
  return named_flag(*this, kOpeExor, name, right1, inv1, right2, inv2);
}
Wire* Module::and_flag(const std::string& name, Wire* right1, bool inv1, Wire* right2, bool inv2) {
  const Truths t = truths(*this, right1, right2);
  return and_flag(name, t.a, inv1, t.b, inv2);
}
Wire* Module::or_flag(Wire* out, Wire* right1, bool inv1, Wire* right2, bool inv2) {
  const Truths t = truths(*this, right1, right2);
  return or_flag(out, t.a, inv1, t.b, inv2);
}

Wire* Module::let_flag(Wire* out, ModWire* right1, bool inv1) {
  if (!out) {
    log(*this, "*** error(let_flag): out is null. right1(" + mw_text(*this, right1) + ")");
    return nullptr;
  }
  if (!right1) {
    make_const(out, inv1 ? 1 : 0);
    return out;
  }
  out->set_prop(true, 0, 1, 0);
  mod_node(kOpeLet, out, one_bit(*this, right1, inv1));
  return out;
}

Wire* Module::let_flag(Wire* out, Wire* right1, bool inv1) {
  return let_flag(out, truth(*this, right1), inv1);
}

Wire* Module::let_flag(const std::string& name, ModWire* right1, bool inv1) {
  if (!right1)
    return inv1 ? new_wire(name, true, 0, 0, 1) : nullptr;
  return let_flag(new_flag(name), right1, inv1);
}

Wire* Module::mpx_flag(const std::string& name, ModWire* cond, ModWire* right1, bool inv1,
                       ModWire* right2, bool inv2) {
  auto side = [&](ModWire* r, bool inv) -> ModWire* {
    Decided d = decide(*this, r, inv);
    if (d.ever || d.never)
      return mod_wire(d.ever ? 1 : 0);
    return one_bit(*this, r, inv);
  };
  ModWire* s1 = side(right1, inv1);
  ModWire* s2 = side(right2, inv2);
  return mpx(name, cond, s1, s2);
}

// ---- Wire wrappers ----

Wire* Module::and_(Wire* out, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return and_flag(out, t.a, false, t.b, false);
}
Wire* Module::and_(const std::string& name, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return and_flag(name, t.a, false, t.b, false);
}
Wire* Module::or_(Wire* out, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return or_flag(out, t.a, false, t.b, false);
}
Wire* Module::or_(const std::string& name, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return or_flag(name, t.a, false, t.b, false);
}
Wire* Module::exor(Wire* out, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return exor_flag(out, t.a, false, t.b, false);
}
Wire* Module::exor(const std::string& name, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return exor_flag(name, t.a, false, t.b, false);
}
Wire* Module::and_not(Wire* out, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return and_flag(out, t.a, false, t.b, true);
}
Wire* Module::and_not(const std::string& name, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return and_flag(name, t.a, false, t.b, true);
}
Wire* Module::or_not(Wire* out, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return or_flag(out, t.a, false, t.b, true);
}
Wire* Module::not_and_not(Wire* out, Wire* a, Wire* b) {
  const Truths t = truths(*this, a, b);
  return and_flag(out, t.a, true, t.b, true);
}

// ---- OR-of-terms ----

Wire* Module::ors(const std::string& name, OrNodes& terms) {
  Wire* res = new_flag(name);
  if (terms.unflag_ever || terms.never) {
    make_const(res, 0);
    return res;
  }
  if (terms.ever && terms.unflag_never) {
    make_const(res, 1);
    return res;
  }
  FlagWire added;
  if (!terms.ever)
    added = or_tree(*this, term_wires(*this, terms.flag_nodes));
  if (terms.unflag_never) {
    let_flag(res, added.wire, added.flag);
  } else {
    FlagWire u = or_tree(*this, term_wires(*this, terms.unflag_nodes));
    if (terms.ever)
      let_flag(res, u.wire, !u.flag);
    else if (!added.flag && !u.flag)
      and_not(res, added.wire, u.wire);
    else if (!added.flag)
      and_(res, added.wire, u.wire);
    else if (!u.flag)
      not_and_not(res, added.wire, u.wire);
    else
      and_not(res, u.wire, added.wire);
  }
  // The builders above already leave a driven result at 0..1; a result they folded into a
  // constant keeps its value instead of becoming an undriven one-bit wire.
  if (res->src)
    res->set_prop(0, 1, 0);
  return res;
}

Wire* Module::ors(OrNodes& terms) {
  return ors(std::string(), terms);
}

void Module::ors(Wire* out, OrNodes& terms) {
  if (!out)
    out = tmp_wire();
  if (terms.never || terms.unflag_ever) {
    make_const(out, 0);
    return;
  }
  let(out, mod_wire(ors(std::string(), terms)));
}

// ---- Multiplexers ----

Wire* Module::mpx(Wire* left, ModWire* sel, ModWire* right1, ModWire* right2) {
  ModWire* u1 = unify(right1);
  ModWire* u2 = unify(right2);
  if (!left)
    left = tmp_wire();
  int choice = sel_choice(*this, sel);
  if (choice != 0)
    return let(left, choice == 1 ? u1 : u2);
  mpx_node(*this, left, sel, u1, u2);
  return left;
}

Wire* Module::mpx(const std::string& name, ModWire* sel, ModWire* right1, ModWire* right2) {
  ModWire* u1 = unify(right1);
  ModWire* u2 = unify(right2);
  int choice = sel_choice(*this, sel);
  if (choice != 0)
    return named_copy(*this, name, choice == 1 ? u1 : u2);
  Wire* left = new_wire(name);
  mpx_node(*this, left, sel, u1, u2);
  return left;
}

void Module::mpx(Link* left, ModWire* sel, Link* right1, Link* right2) {
  if (!left)
    return;
  int choice = sel_choice(*this, sel);
  if (choice != 0) {
    copy_link(*this, left, choice == 1 ? right1 : right2);
    return;
  }
  auto part = [](Link* l, Wire* Link::*field) { return l ? l->*field : nullptr; };
  mpx(left->man, sel, mod_wire(part(right1, &Link::man)), mod_wire(part(right2, &Link::man)));
  for (const LinkOptionalWire& f : kLinkOptionalWires) {
    Wire* w1 = part(right1, f.field);
    Wire* w2 = part(right2, f.field);
    if (!w1 && !w2)
      continue;
    left->*f.field = mpx(left->name() + f.suffix, dup(sel), mod_wire(w1), mod_wire(w2));
  }
}

void Module::mpx(Link* left, Wire* sel, int32_t bit, Link* right1, Link* right2) {
  if (!left)
    return;
  if (!sel) {
    copy_link(*this, left, right2);
    return;
  }
  if (sel->width() == 0) {
    copy_link(*this, left, sel->bias != 0 ? right1 : right2);
    return;
  }
  mpx(left, mod_bit(sel, bit), right1, right2);
}

// ---- Sign selection ----

Wire* Module::if_sgn(Wire* out, Wire* cond, Wire* in1, Wire* in2) {
  return if_sgn_impl(*this, out, "", false, cond, {in1}, {in2});
}
Wire* Module::if_sgn(Wire* out, Wire* cond, Wire* in1, int64_t const2) {
  return if_sgn_impl(*this, out, "", false, cond, {in1}, {nullptr, const2, true});
}
Wire* Module::if_sgn(Wire* out, Wire* cond, int64_t const1, Wire* in2) {
  return if_sgn_impl(*this, out, "", false, cond, {nullptr, const1, true}, {in2});
}
Wire* Module::if_sgn(Wire* out, Wire* cond, int64_t const1, int64_t const2) {
  return if_sgn_impl(*this, out, "", false, cond, {nullptr, const1, true}, {nullptr, const2, true});
}
Wire* Module::if_sgn(const std::string& name, Wire* cond, Wire* in1, Wire* in2) {
  return if_sgn_impl(*this, nullptr, name, true, cond, {in1}, {in2});
}
Wire* Module::if_sgn(const std::string& name, Wire* cond, Wire* in1, int64_t const2) {
  return if_sgn_impl(*this, nullptr, name, true, cond, {in1}, {nullptr, const2, true});
}
Wire* Module::if_sgn(const std::string& name, Wire* cond, int64_t const1, Wire* in2) {
  return if_sgn_impl(*this, nullptr, name, true, cond, {nullptr, const1, true}, {in2});
}
Wire* Module::if_sgn(const std::string& name, Wire* cond, int64_t const1, int64_t const2) {
  return if_sgn_impl(*this, nullptr, name, true, cond, {nullptr, const1, true},
                     {nullptr, const2, true});
}

// ---- One-bit append and sign OR ----

Wire* Module::concat_flag(Wire* left, ModWire* right1, Wire* bit, bool inv) {
  if (!left)
    left = tmp_wire();
  ModWire* b = nullptr;
  int64_t b_max = 1;
  if (!bit || bit->width() == 0) {
    b_max = ((bit && !is_const0(bit)) != inv) ? 1 : 0;
    b = mod_wire(b_max);
  } else {
    b = mod_true(bit, 0, 0);
    if (inv)
      b->invert_not();
  }
  bool bit_certain = !bit || bit->certain;
  bool right1_zero = !right1 || (!right1->wire() && right1->_value == 0) ||
                     (right1->wire() && is_const0(right1->wire()));
  if (right1_zero) {
    left->set_prop(bit_certain, 0, 1, 0);
    mod_node(kOpeLet, left, b);
    return left;
  }
  if (!b->wire() && b->_value == 0) {
    // A constant 0 has no bit width of its own, so a concat with it would read as right1
    // itself in evaluation while the Verilog appends a zero bit; right1 shifted up by one
    // bit is the same number in both.
    ModWire* r = dup(right1);
    r->ex_right(1);
    return let(left, r);
  }
  int64_t mn = Uty::wmul(right1->minimum(), 2);
  int64_t mx = Uty::wadd(Uty::wmul(right1->maximum(), 2), b_max);
  left->set_prop(right1->certain() && bit_certain, mn, mx, 0);
  mod_node(kOpeConcat, left, right1, b);
  return left;
}

Wire* Module::concat_flag(const std::string& name, ModWire* right1, Wire* bit, bool inv) {
  return concat_flag(new_wire(name), right1, bit, inv);
}

Wire* Module::make_or_sgn(Wire* out, Wire* in1, Wire* in2) {
  return or_flag(out, mod_sgn(in1), false, mod_sgn(in2), false);
}

} // namespace vlm
