// Modules and nodes: construction and numbering, temporaries, the bias-free forms of
// wires and links, operand references, fixed-point operands and node creation. These are
// the elementary builders on which every generator rests; they log bad input to the
// module log and carry on with a substitute.
#include "netlist/module.h"

#include <cassert>
#include <cctype>
#include <initializer_list>
#include <utility>

#include "graph/link.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

// ---- Node, FPWire ----

Node::Node(Wire* left_wire, int32_t ope, NodeOperands right_wires)
    : _left_wire(left_wire), _ope(ope), _right_wires(right_wires) {
  // Setting the left wire's src records this node as its driver; a null left wire is accepted and
  // simply gets no driver.
  if (_left_wire)
    _left_wire->src = this;
}

// Delegates with an empty operand list, so the left wire's src is set here too.
Node::Node(Wire* left_wire, int32_t ope) : Node(left_wire, ope, {}) {}

bool FPWire::certain() const {
  // The constant form has no wire and counts as certain.
  return wire ? wire->certain : true;
}

// ---- Module ----

Module::Module(const std::string& name, Module* parent, IndentedList* list, Eiviron* eiviron,
               Errors* errors, int32_t ln, Arena* arena)
    : _id(Uty::unique_module_id()), _list(list), _eiviron(eiviron), _errors(errors), ln(ln),
      _parent(parent), _arena(arena) {
  // The unique module number makes the name distinct, e.g. "add" with number 7 becomes "add_7".
  _name = name + "_" + std::to_string(_id);
  if (!_arena && parent)
    _arena = parent->_arena;
  assert(_arena && "a module needs an arena: its parent's or one given");
  if (parent)
    parent->_modules.push_back(this);
}

void Module::add_log(std::string msg) const {
  if (_list)
    _list->Add(std::move(msg));
}

std::string Module::derived_name(const std::string& prefix, const Wire* wire) {
  const std::string& n = wire->name;
  // A name is used as it stands only when it starts with a letter or underscore; "-5" fails and
  // yields prefix + "tmp" + a fresh number, which takes a slot of the same counter as the
  // temporaries.
  bool identifier = !n.empty() && (std::isalpha(static_cast<unsigned char>(n[0])) || n[0] == '_');
  if (identifier)
    return prefix + n;
  return prefix + "tmp" + std::to_string(_tmp_idx++);
}

// ---- Temporaries ----

Wire* Module::tmp_wire() {
  // Every temporary, flag, link and derived name draws from the one counter _tmp_idx, so each call
  // moves the numbering of all later temporaries.
  std::string name = "tmp" + std::to_string(_tmp_idx++);
  return arena().make<Wire>(std::move(name), this);
}

Wire* Module::tmp_wire(bool certain, int64_t minimum, int64_t maximum, int64_t bias) {
  Wire* w = tmp_wire();
  w->set_prop(certain, minimum, maximum, bias);
  return w;
}

Wire* Module::tmp_flag() {
  std::string name = "tmp" + std::to_string(_tmp_idx++);
  // The Wire arguments after the name are certain, minimum, maximum and bias, as in set_prop: a
  // certain one-bit range 0..1 without bias.
  return arena().make<Wire>(std::move(name), true, 0, 1, 0, this);
}

Wire* Module::tmp_flag(bool value) {
  std::string name = "tmp" + std::to_string(_tmp_idx++);
  // A constant flag has the range 0..0 and carries its value as the bias.
  return arena().make<Wire>(std::move(name), true, 0, 0, value ? 1 : 0, this);
}

Link* Module::tmp_link() {
  return Link::create("tmp" + std::to_string(_tmp_idx++), this);
}

Wire* Module::new_wire(const std::string& name) {
  if (name.empty())
    return tmp_wire();
  return arena().make<Wire>(name, this);
}

Wire* Module::new_wire(const std::string& name, bool certain, int64_t minimum, int64_t maximum,
                       int64_t bias) {
  if (name.empty())
    return tmp_wire(certain, minimum, maximum, bias);
  Wire* w = arena().make<Wire>(name, this);
  w->set_prop(certain, minimum, maximum, bias);
  return w;
}

Wire* Module::new_flag(const std::string& name) {
  if (name.empty())
    return tmp_flag();
  return arena().make<Wire>(name, true, 0, 1, 0, this);
}

Wire* Module::ever_flag(const std::string& name) {
  Wire* w = new_wire(name);
  // Range 0..0 with bias 1: a certain wire whose value is always 1.
  w->set_prop(true, 0, 0, 1);
  return w;
}

// ---- Bias-free forms ----

Wire* Module::simple(Wire* wire) {
  if (!wire) {
    add_log("*** error(simple): wire is null. module(" + _name + ")");
    return nullptr;
  }
  // A wire without bias is its own bias-free form; nothing is built.
  if (wire->bias == 0)
    return wire;
  // The bias-free form is made once per wire and then taken from the wire's derived cache.
  if (Wire* cached = wire->cached(&Wire::Derived::simple))
    return cached;
  Wire* s;
  // A zero-width wire's value is just its bias, so the form is a copy of that constant; otherwise
  // an add node sums the raw wire and the bias over the range s_min..s_max.
  if (wire->width() == 0) {
    s = arena().make<Wire>(derived_name("s_", wire), wire->certain, wire->bias, wire->bias, 0,
                           this);
    mod_node(kOpeLet, s, mod_wire(wire->bias, wire->certain));
  } else {
    s = arena().make<Wire>("s_" + wire->name, wire->certain, wire->s_min(), wire->s_max(), 0, this);
    mod_node(kOpeAdd, s, mod_wire(wire), mod_wire(wire->bias, wire->certain));
  }
  derived(wire).simple = s;
  return s;
}

Wire* Module::simple(const std::string& name, Wire* wire, int64_t adj) {
  // With adj 0 the name is unused and the shared bias-free form is returned.
  if (adj == 0)
    return simple(wire);
  Wire* w = new_wire(name);
  if (!wire) {
    w->set_prop(true, adj, adj, 0);
    mod_node(kOpeLet, w, mod_wire(adj));
    return w;
  }
  // The total offset b adds the wire's bias and adj, e.g. bias 3 and adj -3 give b = 0.
  int64_t b = Uty::wadd(wire->bias, adj);
  if (wire->width() == 0) {
    // A zero-width wire whose offset cancels to 0 gives nullptr, not the named wire.
    if (b == 0)
      return nullptr;
    w->set_prop(wire->certain, b, b, 0);
    mod_node(kOpeLet, w, mod_wire(b, wire->certain));
  } else if (b == 0) {
    w->set_prop(wire->certain, wire->minimum, wire->maximum, 0);
    mod_node(kOpeLet, w, mod_wire(wire));
  } else {
    // Example: s range -2..5 with adj 4 gives 2..9, built as raw value plus b.
    w->set_prop(wire->certain, Uty::wadd(wire->s_min(), adj), Uty::wadd(wire->s_max(), adj), 0);
    mod_node(kOpeAdd, w, mod_wire(wire), mod_wire(b, wire->certain));
  }
  return w;
}

Link* Module::simple(Link* link) {
  // A link without mantissa or with an unbiased mantissa is returned itself.
  if (!link || !link->man || link->man->bias == 0)
    return link;
  // The new link shares exponent and flags with the old one; only the mantissa is replaced by its
  // bias-free form.
  Link* s = arena().make<Link>();
  s->arena = &arena();
  s->man = simple(link->man); // named "s_" followed by the link's name
  s->exp = link->exp;
  s->of = link->of;
  s->uf = link->uf;
  s->nan = link->nan;
  return s;
}

// ---- References ----

ModWire* Module::mod_wire(Wire* wire, int32_t d_left, int32_t d_right) {
  if (!wire)
    return nullptr;
  // An unmodified zero-width wire becomes the constant of its bias.
  if (d_left == 0 && d_right == 0 && wire->width() == 0)
    return mod_wire(wire->bias, wire->certain);
  Wire* w = wire;
  // Bits are dropped or appended on the bias-free wire; an unmodified reference keeps the biased
  // wire.
  if (wire->bias != 0 && (d_left != 0 || d_right != 0))
    w = simple(wire);
  return arena().make<ModWire>(w, d_left, d_right, this);
}

ModWire* Module::mod_wire(Wire* wire) {
  return mod_wire(wire, 0, 0);
}

ModWire* Module::mod_wire(Wire* wire, int32_t d_right) {
  return mod_wire(wire, 0, d_right);
}

ModWire* Module::mod_wire(int64_t const_val) {
  return mod_wire(const_val, true);
}

ModWire* Module::mod_wire(int64_t const_val, bool certain) {
  return arena().make<ModWire>(ModWire::Const{}, const_val, certain, this);
}

ModWire* Module::mod_wire(const FPWire& fw) {
  // The constant form (no generator makes one) stands for its value.
  ModWire* mw = fw.wire ? mod_wire(fw.wire, fw.fp) : mod_wire(fw.value);
  if (mw && fw.neg)
    mw->invert_neg();
  return mw;
}

ModWire* Module::mod_s_wire(Wire* wire, int32_t d_left, int32_t d_right) {
  if (!wire)
    return nullptr;
  // Unlike mod_wire, the bias-free form is used even when nothing is modified.
  return mod_wire(simple(wire), d_left, d_right);
}

ModWire* Module::mod_s_wire(Wire* wire) {
  return mod_s_wire(wire, 0, 0);
}

ModWire* Module::mod_s_wire(Wire* wire, int32_t d_right) {
  return mod_s_wire(wire, 0, d_right);
}

ModWire* Module::mod_s_wire(int64_t const_val, bool certain) {
  // Each call makes a temporary of range 0..0 with the constant as bias and then its bias-free
  // copy, so the reference is to a driven wire.
  return mod_wire(simple(tmp_wire(certain, 0, 0, const_val)));
}

ModWire* Module::mod_sgn(Wire* wire) {
  // A wire that is never negative, or an absent one, has the sign bit constant 0.
  if (!wire || wire->s_min() >= 0)
    return mod_wire(0, wire ? wire->certain : true);
  if (wire->s_max() < 0)
    return mod_wire(1, wire->certain);
  // Otherwise the sign is the top bit of the bias-free form, read as unsigned.
  Wire* s = simple(wire);
  ModWire* mw = mod_bit(s, s->width() - 1);
  mw->set_unsigned();
  return mw;
}

ModWire* Module::mod_bit(Wire* wire, int32_t bit) {
  Wire* w = simple(wire);
  // Example: width 8, bit 3 gives d_left = 3+1-8 = -4 and d_right = -3, leaving only bit 3. An
  // absent wire or out-of-range bit gives the constant 0.
  if (w && bit >= 0 && bit < w->width())
    return mod_wire(w, bit + 1 - w->width(), -bit)->set_flag_range();
  tmp_flag(false); // takes a temporary number, as a made constant-0 flag would
  return mod_wire(0);
}

ModWire* Module::mod_wire_bit(Wire* wire, int32_t bit) {
  // Refers to the raw vector directly, without going through the bias-free form.
  return arena().make<ModWire>(ModWire::Bit{}, wire, bit, this);
}

ModWire* Module::mod_true(Wire* wire) {
  if (!wire)
    return nullptr;
  // Uncertain wires tolerate noise_bits of noise; certain ones, or a module without environment,
  // none.
  int32_t nb = wire->certain || !_eiviron ? 0 : _eiviron->noise_bits;
  // Example: nb = 3 gives t = 7; a range entirely above 7 or below -7 is always true (constant 1),
  // one inside -7..7 is never true (nullptr), else an OR over the bits above the low 3.
  int64_t t = Uty::wsub(Uty::exp2(nb), 1);
  if (wire->s_min() > t || wire->s_max() < -t)
    return mod_wire(1, true);
  if (-t <= wire->s_min() && wire->s_max() <= t)
    return nullptr;
  ModWire* mw = arena().make<ModWire>(simple(wire), 0, -nb, this);
  mw->set_redor();
  mw->set_wire_values();
  return mw;
}

ModWire* Module::mod_true(Wire* m_in, int32_t st_left, int32_t st_right) {
  if (!m_in)
    return nullptr;
  // The OR reduction of the selected bits of the bias-free form.
  ModWire* mw = mod_wire(simple(m_in), st_left, st_right);
  if (mw)
    mw->set_redor();
  return mw;
}

ModWire* Module::dup(const ModWire* mw) {
  return mw ? arena().make<ModWire>(mw) : nullptr;
}

ModWire* Module::unify(ModWire* mw) {
  if (!mw)
    return mod_wire(0);
  // A reference already read by a node is logged but still unified.
  if (mw->_link_counter != 0)
    add_log("*** error(unify): mw(" + mw->fstr(_list) + ") already reffered");
  if (!mw->_wire || mw->_wire->bias == 0)
    return mw;
  if (mw->_wire->width() == 0)
    return mod_wire(mw->bias(), mw->certain());
  // set_wire marks the cached range invalid, so it is refreshed right after the retarget.
  ModWire* u = dup(mw);
  u->set_wire(simple(mw->_wire));
  u->set_wire_values();
  return u;
}

FPWire Module::fp_wire(Wire* wire, int32_t fp, bool neg) {
  return FPWire(wire, fp, neg);
}

FPWire Module::fp_wire(int64_t value, bool neg) {
  return FPWire(value, neg);
}

FPWire Module::fp_wire(const FPWire& fw, int32_t adj) {
  FPWire r = fw;
  // A wire operand moves its position; a constant is rescaled by adj instead.
  if (r.wire)
    r.fp = static_cast<int32_t>(static_cast<int64_t>(r.fp) + adj);
  else
    r.value = Uty::ex_val(r.value, adj, this);
  return r;
}

// ---- Nodes ----

namespace {

Node* make_node(Module* m, int32_t ope, Wire* left, std::initializer_list<ModWire*> operands) {
  // Absent operands are logged and skipped, so a node may end with fewer operands than were
  // passed.
  ModWire* present[NodeOperands::kMax];
  size_t count = 0;
  for (ModWire* mw : operands) {
    if (mw)
      present[count++] = mw;
    else
      m->add_log("*** error(mod_node): right_wire is null. module(" + m->_name + ")");
  }
  Node* node = m->arena().make<Node>(left, ope, NodeOperands(present, count));
  m->_nodes.push_back(node);
  // Each operand points back to its node; a second node taking the same reference raises its
  // counter above 1 and a warning.
  for (ModWire* mw : node->_right_wires) {
    mw->_node = node;
    if (mw->_link_counter++ != 0)
      m->add_log("*** warning: right_wire(" + mw->fstr(m->_list) +
                 ") used more than once in module(" + m->_name + ")");
  }
  return node;
}

} // namespace

Node* Module::mod_node(int32_t ope, Wire* left, ModWire* mw1) {
  return make_node(this, ope, left, {mw1});
}

Node* Module::mod_node(int32_t ope, Wire* left, ModWire* mw1, ModWire* mw2) {
  return make_node(this, ope, left, {mw1, mw2});
}

Node* Module::mod_node(int32_t ope, Wire* left, ModWire* mw1, ModWire* mw2, ModWire* mw3) {
  return make_node(this, ope, left, {mw1, mw2, mw3});
}

void Module::set_prop(Wire* wire, bool certain, int64_t minimum, int64_t maximum, int64_t bias) {
  // A null wire only logs the requested properties.
  if (!wire) {
    add_log("*** error(set_prop): wire is null. (" + std::to_string(minimum) + "~" +
            std::to_string(maximum) + "+" + std::to_string(bias) + ", " +
            (certain ? "ctn" : "unc") + ")");
    return;
  }
  wire->set_prop(certain, minimum, maximum, bias);
}

} // namespace vlm
