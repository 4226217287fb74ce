// Derived signals of wires and links: negation, unsigned form, absolute value, logical
// not, sign, zero and truth tests (tolerant of noise on uncertain values), and the
// overflow, not-a-number, true and false flags of a link. Each signal is built at most
// once and cached on the wire or link it derives from; whatever the value range already
// decides becomes a constant, so no logic is generated for it.
#include <algorithm>
#include <string>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

bool is_const0(const Wire* w) {
  return w->width() == 0 && w->bias == 0;
}
bool known_nonzero(const Wire* w) {
  return w->s_max() < 0 || w->s_min() > 0;
}
// A link flag counts when the link has the wire and it is not the constant 0.
bool present(const Wire* flag) {
  return flag && !is_const0(flag);
}

int32_t noise_bits(const Module& m) {
  return m._eiviron ? m._eiviron->noise_bits : 0;
}
int64_t near_zero(const Module& m) {
  return m._eiviron ? m._eiviron->near_zero : 1;
}
bool nan_wire(const Module& m) {
  return m._eiviron ? m._eiviron->nan_wire : true;
}
int32_t nan_result(const Module& m) {
  return m._eiviron ? m._eiviron->nan_result : -1;
}

// A new certain constant wire.
Wire* const_wire(Module& m, const std::string& name, int64_t value) {
  return m.new_wire(name, true, 0, 0, value);
}

// The flag `flag` assigned by an or node of two flags.
Wire* or_node(Module& m, const std::string& name, Wire* a, Wire* b) {
  Wire* flag = m.new_flag(name);
  m.mod_node(kOpeOr, flag, m.mod_wire(a), m.mod_wire(b));
  return flag;
}

} // namespace

// ---- Arithmetic derivations ----

Wire::Derived& Module::derived(Wire* wire) {
  if (!wire->derived)
    wire->derived = arena().make<Wire::Derived>();
  return *wire->derived;
}

Wire* Module::neg(Wire* wire) {
  if (!wire)
    return nullptr;
  if (Wire* cached = wire->cached(&Wire::Derived::neg))
    return cached;
  Wire* n = new_wire("neg_" + wire->name, wire->certain, Uty::wneg(wire->maximum),
                     Uty::wneg(wire->minimum), Uty::wneg(wire->bias));
  if (wire->width() != 0) {
    ModWire* m = mod_wire(wire);
    m->invert_neg();
    let(n, m);
  }
  derived(wire).neg = n;
  derived(n).neg = wire;
  return n;
}

Wire* Module::unsig(Wire* wire) {
  if (!wire)
    return nullptr;
  if (wire->minimum == 0)
    return wire;
  if (Wire* cached = wire->cached(&Wire::Derived::unsig))
    return cached;
  Wire* u = new_wire("u_" + wire->name, wire->certain, 0, Uty::wsub(wire->maximum, wire->minimum),
                     Uty::wadd(wire->bias, wire->minimum));
  if (wire->width() != 0)
    mod_node(kOpeSub, u, mod_wire(wire), mod_wire(wire->minimum));
  derived(wire).unsig = u;
  return u;
}

Wire* Module::abs(Wire* wire) {
  Wire* s = simple(wire);
  if (!s)
    return nullptr;
  if (!s->sd())
    return s;
  if (Wire* cached = wire->cached(&Wire::Derived::abs))
    return cached;
  if (Wire* cached = s->cached(&Wire::Derived::abs))
    return cached;
  int64_t m = std::max(Uty::wabs(s->maximum), Uty::wabs(s->minimum));
  Wire* a = new_wire(derived_name("a_", wire), wire->certain, 0, m, 0);
  ModWire* negated = mod_wire(s);
  negated->invert_neg();
  mod_node(kOpeMpx, a, mod_wire(s, 0, 1 - s->width()), negated, mod_wire(s));
  derived(wire).abs = a;
  derived(s).abs = a;
  return a;
}

// ---- Flags of a wire ----

Wire* Module::not_(Wire* wire) {
  if (!wire)
    return nullptr;
  if (Wire* cached = wire->cached(&Wire::Derived::not_))
    return cached;
  if (wire->width() > 1 && _list)
    _list->Add("*** warning(not): width > 1");
  Wire* n = nullptr;
  std::string name = "not_" + wire->name;
  if (is_const0(wire)) {
    n = new_wire(name, wire->certain, 0, 0, 1);
  } else if (known_nonzero(wire)) {
    n = new_wire(name, wire->certain, 0, 0, 0);
  } else {
    n = new_wire(name);
    ModWire* m = mod_wire(wire);
    m->invert_not();
    let(n, m);
  }
  derived(wire).not_ = n;
  derived(n).not_ = wire;
  return n;
}

Wire* Module::sgn(Wire* wire) {
  if (!wire)
    return nullptr;
  if (Wire* cached = wire->cached(&Wire::Derived::sgn))
    return cached;
  std::string name = "sgn_" + wire->name;
  if (wire->s_min() >= 0)
    return const_wire(*this, name, 0);
  if (wire->s_max() < 0)
    return const_wire(*this, name, 1);
  Wire* s = simple(wire);
  Wire* flag = new_wire(name);
  let(flag, mod_wire(s, 0, 1 - s->width()));
  flag->set_prop(0, 1, 0);
  derived(wire).sgn = flag;
  return flag;
}

Wire* Module::zero(Wire* wire) {
  if (!wire)
    return nullptr;
  if (Wire* cached = wire->cached(&Wire::Derived::zero))
    return cached;
  std::string name = "z_" + wire->name;
  // Also a wire whose range holds only 0 (one value, cancelled by the bias): its bias-free
  // form is a constant, which the negated or-reduction below cannot be made of.
  if (is_const0(wire) || (wire->s_min() == 0 && wire->s_max() == 0))
    return const_wire(*this, name, 1);
  if (known_nonzero(wire))
    return const_wire(*this, name, 0);
  Wire* flag = new_wire(name);
  ModWire* m = mod_wire(simple(wire), 0, 0);
  m->set_redor();
  m->invert_not();
  let(flag, m);
  flag->set_prop(0, 1, 0);
  derived(wire).zero = flag;
  return flag;
}

Wire* Module::is_true(Wire* wire) {
  if (!wire || is_const0(wire))
    return tmp_flag(false);
  if (Wire* cached = wire->cached(&Wire::Derived::is_true))
    return cached;
  int64_t t = wire->certain ? 0 : near_zero(*this) - 1;
  if (wire->s_max() < -t || wire->s_min() > t)
    return tmp_flag(true);
  if (-t <= wire->s_min() && wire->s_max() <= t)
    return tmp_flag(false);
  int32_t nb = noise_bits(*this);
  ModWire* m =
      (nb == 0 || wire->certain) ? mod_wire(simple(wire), 0, 0) : mod_wire(abs(wire), 0, -nb);
  m->set_redor();
  Wire* flag = new_flag("t_" + wire->name);
  let(flag, m);
  flag->set_prop(true, 0, 1, 0);
  derived(wire).is_true = flag;
  if (Wire* s = wire->cached(&Wire::Derived::simple))
    derived(s).is_true = flag;
  return flag;
}

bool Module::never_true(Wire* wire) {
  if (!wire)
    return true;
  int64_t t = wire->certain ? 0 : Uty::exp2(noise_bits(*this)) - 1;
  return -t <= wire->s_min() && wire->s_max() <= t;
}

// ---- Flags of a link ----

Wire* Module::over(Link* link) {
  if (!link)
    return nullptr;
  if (link->_over)
    return link->_over;
  bool of = present(link->of);
  bool uf = present(link->uf);
  Wire* res = nullptr;
  if (!of && !uf)
    return nullptr;
  if (!uf)
    res = link->of;
  else if (!of)
    res = link->uf;
  else if (link->of->bias != 0)
    res = link->of;
  else if (link->uf->bias != 0)
    res = link->uf;
  else
    res = or_node(*this, "ov_" + link->name(), link->of, link->uf);
  link->_over = res;
  return res;
}

Wire* Module::is_nan(Link* link) {
  if (!link)
    return nullptr;
  if (nan_wire(*this) || link->nan)
    return link->nan;
  if (!present(link->of) || !present(link->uf))
    return nullptr;
  Wire* flag = new_flag(link->name() + "_nan");
  mod_node(kOpeAnd, flag, mod_wire(link->of), mod_wire(link->uf));
  link->nan = flag;
  return flag;
}

bool Module::never_nan(Link* link) {
  if (!link)
    return true;
  if (nan_wire(*this))
    return !present(link->nan);
  return !(present(link->of) && present(link->uf));
}

bool Module::ever_nan(Link* link) {
  if (!link)
    return false;
  if (nan_wire(*this))
    return link->nan && known_nonzero(link->nan);
  return link->of && link->uf && known_nonzero(link->of) && known_nonzero(link->uf);
}

Wire* Module::zero(Link* link) {
  if (!link)
    return nullptr;
  if (link->_zero)
    return link->_zero;
  Wire* z = zero(link->man);
  if (link->of || link->uf)
    z = and_flag("", z, false, over(link), true);
  if (nan_wire(*this) && link->nan)
    z = and_flag("", z, false, link->nan, true);
  link->_zero = z;
  return z;
}

Wire* Module::true_over(Link* link) {
  if (!link)
    return nullptr;
  if (link->_true_over)
    return link->_true_over;
  Wire* o = over(link);
  Wire* res = nullptr;
  if (!o || is_const0(o)) {
    res = is_true(link->man);
  } else if (never_true(link->man) || o->bias != 0) {
    res = o;
  } else {
    Wire* t = is_true(link->man);
    res = t->bias != 0 ? t : or_node(*this, "tv_" + link->name(), o, t);
  }
  link->_true_over = res;
  return res;
}

Wire* Module::is_true(Link* link) {
  if (!link)
    return nullptr;
  if (never_nan(link))
    return true_over(link);
  if (link->_is_true)
    return link->_is_true;
  Wire* res = nullptr;
  switch (nan_result(*this)) {
  case -1:
    res = new_wire("true_" + link->name());
    if (ever_nan(link))
      res->set_prop(true, 0, 0, 0);
    else {
      Wire* nan = is_nan(link); // first, so that the wires come out in one order
      and_not(res, true_over(link), nan);
    }
    break;
  case 0:
    res = true_over(link);
    break;
  case 1:
    res = new_wire("true_" + link->name());
    if (ever_nan(link))
      res->set_prop(true, 0, 0, 1);
    else {
      Wire* nan = is_nan(link); // first, so that the wires come out in one order
      or_(res, true_over(link), nan);
    }
    break;
  default:
    return nullptr;
  }
  link->_is_true = res;
  return res;
}

Wire* Module::is_false(Link* link) {
  if (!link)
    return nullptr;
  if (never_nan(link))
    return not_(true_over(link));
  if (link->_is_false)
    return link->_is_false;
  Wire* res = nullptr;
  switch (nan_result(*this)) {
  case -1:
    res = new_wire("false_" + link->name());
    if (ever_nan(link))
      res->set_prop(true, 0, 0, 1);
    else {
      Wire* nan = is_nan(link); // first, so that the wires come out in one order
      or_(res, not_(true_over(link)), nan);
    }
    break;
  case 0:
    res = not_(true_over(link));
    break;
  case 1:
    res = new_wire("false_" + link->name());
    if (ever_nan(link))
      res->set_prop(true, 0, 0, 0);
    else {
      Wire* nan = is_nan(link); // first, so that the wires come out in one order
      and_not(res, not_(true_over(link)), nan);
    }
    break;
  default:
    return nullptr;
  }
  link->_is_false = res;
  return res;
}

} // namespace vlm
