// Conversions and range operators: they change how a value is represented rather than
// compute with it.
//   to_int, to_int2   man * 2^exp as a plain integer (rounded down), no exponent;
//   to_fix            the value in a template's fixed-point format: shifted to the template
//                     exponent, cut to the template's width, of/uf set when it does not fit;
//   full_fix          the variable exponent moved into the mantissa: exponent = its minimum;
//   clip              saturation: a not-a-number becomes 0, an overflow the largest value
//                     and an underflow the smallest value the input's ranges allow;
//   reduce, reduce2   low mantissa bits dropped into the exponent (rounded down);
//   of, uf            a flag read as a one-bit value;
//   to_certain, to_uncertain  the same wires under the other certainty mark;
//   mod               the bit-level modifiers of an operand reference applied to a wire.
// Bits are dropped only where the result says so (reduce, to_fix's cut, mod); a value that
// does not fit its new format is never wrapped without its overflow flag.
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
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

Link* in_link(const Func* func, size_t i) {
  return func->inports[i]->link;
}

bool is_const0(const Wire* w) {
  return !w || (w->width() == 0 && w->bias == 0);
}

// A flag whose range lies wholly above or below 0: set for every input.
bool always_set(const Wire* w) {
  return w && (w->s_min() > 0 || w->s_max() < 0);
}

// A new wire `name` made a copy of `src`; nullptr when there is no `src`.
Wire* copy_of(Module& m, const std::string& name, Wire* src) {
  if (!src)
    return nullptr;
  return m.let(m.new_wire(name), m.mod_wire(src));
}

// The flags of `in` copied into new wires named after `out`; flags `in` lacks are removed.
void copy_flags(Module& m, Link* out, Link* in) {
  for (const LinkOptionalWire& o : kLinkOptionalWires)
    if (o.is_flag)
      out->*o.field = copy_of(m, out->name() + o.suffix, in->*o.field);
}

void drop_optional_wires(Link* out) {
  for (const LinkOptionalWire& o : kLinkOptionalWires)
    out->*o.field = nullptr;
}

// One extreme value of a link: a mantissa value with the exponent that makes it extreme.
struct Extreme {
  int64_t man;
  int64_t exp;
};

// The largest value: the largest mantissa with the largest exponent when it is at least
// 0, else with the smallest one. The smallest value likewise.
Extreme extreme(const Link* l, bool largest) {
  Extreme x{largest ? l->man->s_max() : l->man->s_min(), 0};
  if (l->exp) {
    bool with_max_exp = largest ? x.man >= 0 : x.man <= 0;
    x.exp = with_max_exp ? l->exp->s_max() : l->exp->s_min();
  }
  return x;
}

void set_extreme(Module& m, Link* out, Link* in, bool largest) {
  if (!out || !in || !in->man)
    return;
  Extreme x = extreme(in, largest);
  out->man->set_prop(in->certain(), 0, 0, x.man);
  out->exp = in->exp ? m.new_wire(out->name() + "_exp", true, 0, 0, x.exp) : nullptr;
}

void set_extreme_if(Module& m, Link* out, Wire* out_man, Wire* cond, Link* in, bool largest) {
  if (!out || !in || !in->man)
    return;
  Extreme x = extreme(in, largest);
  m.mpx(out_man ? out_man : out->man, m.mod_true(cond), m.mod_wire(x.man, in->certain()),
        m.mod_wire(in->man));
  if (in->exp)
    out->exp =
        m.mpx(out->name() + "_exp", m.mod_true(cond), m.mod_wire(x.exp, true), m.mod_wire(in->exp));
  else
    out->exp = nullptr;
}

} // namespace

// ---- Extreme values of a link ----

void Module::set_max(Link* out, Link* in1) {
  set_extreme(*this, out, in1, true);
}
void Module::set_min(Link* out, Link* in1) {
  set_extreme(*this, out, in1, false);
}
void Module::set_max_if(Link* out, Wire* out_man, Wire* cond, Link* in1) {
  set_extreme_if(*this, out, out_man, cond, in1, true);
}
void Module::set_min_if(Link* out, Wire* out_man, Wire* cond, Link* in1) {
  set_extreme_if(*this, out, out_man, cond, in1, false);
}

// ---- Integer conversions ----

// out = man * 2^exp as an integer: a left shift by the exponent (a right shift, rounding
// down, for a negative one); a variable exponent gives a shifter module. Flags pass.
bool Coders::toint_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                         Errors* coder_errors) {
  if (!io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* in = in_link(func, 0);
  Link* out = out_link(module, func);
  if (in->exp)
    module->make_shift(out->man, module->simple(in->man), in->exp, false);
  else
    module->let(out->man, module->mod_wire(in->man));
  out->exp = nullptr;
  out->set_certain(true);
  out->set_guaranteed_bits(out->man->swidth());
  copy_flags(*module, out, in);
  return coded(func, out);
}

// The mantissa alone shifted by the exponent, in a module of its own; no flags.
bool Coders::toint2_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                          Errors* coder_errors) {
  if (!io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* out = out_link(module, func);
  Module* child = child_module(module, "_toint2", func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in_link(func, 0));
  Link* local = Link::create("out", child);
  child->shift_left(local->man, l1->man, l1->exp);
  drop_optional_wires(out);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

// ---- Fixed-point formats ----

namespace {

// The overflow (`above`) or underflow flag of to_fix: the input's flag, or-ed with the
// sign of the space left between the template's bound and the result when the result can
// pass that bound; a copy of the input's flag otherwise.
Wire* fit_flag(Module& m, Link* in, Wire* result, const Wire* target, bool above) {
  Wire* Link::*field = above ? &Link::of : &Link::uf;
  const char* name = above ? "out_of" : "out_uf";
  bool can_pass = above ? result->s_max() > target->s_max() : result->s_min() < target->s_min();
  if (!can_pass)
    return copy_of(m, name, in->*field);
  ModWire* bound = m.mod_wire(above ? target->s_max() : target->s_min(), target->certain);
  Wire* space = above ? m.sub("u_space", bound, m.mod_wire(result))
                      : m.sub("l_space", m.mod_wire(result), bound);
  Wire* flag = in->*field;
  return m.or_flag(name, is_const0(flag) ? m.mod_wire(0) : m.mod_wire(flag), false,
                   m.mod_sgn(space), false);
}

} // namespace

// out = in1 in the format of the template in2: in1 shifted to the template's exponent
// (rounded down), cut to the template's mantissa width, with of/uf telling when the value
// lies beyond the template's range. A template mantissa with a bias keeps its bias: the
// output vector is the value minus that bias, so the output represents the value. A
// template with a variable exponent gets the value shifted to that exponent.
bool Coders::tofix_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                         Errors* coder_errors) {
  if (!io_check(func, 2, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = in_link(func, 0);
  Link* in2 = in_link(func, 1);
  Link* out = out_link(module, func);
  int64_t t = in2->exp ? in2->exp->bias : 0;
  Module* child = child_module(module, "_to_fix", func, list, eiviron, coder_errors);
  child->_description = "to fix: man(" + std::to_string(in2->man->minimum) + "~" +
                        std::to_string(in2->man->maximum) + ") exp(" + std::to_string(t) + ")";
  Link* l1 = child->make_inlink("in1", in1);
  Link* l2 = child->make_inlink("in2", in2);
  Link* local = Link::create("out", child);

  // The shift count: in1's exponent minus the template's.
  Wire* e1 = l1->exp;
  Wire* count = nullptr;
  if (l2->exp && l2->exp->width() != 0)
    count = child->sub("sb_in1", e1 ? child->mod_wire(e1) : child->mod_wire(0),
                       child->mod_wire(l2->exp));
  else if (!e1 || e1->width() == 0)
    count = child->new_wire("sb_in1", true, 0, 0, Uty::wsub(e1 ? e1->bias : 0, t));
  else
    count = child->simple("sb_in1", e1, -t);
  Wire* result = child->new_wire("result");
  child->make_shift(result, child->simple(l1->man), count, false);

  Wire* target = l2->man;
  local->of = fit_flag(*child, l1, result, target, true);
  local->uf = fit_flag(*child, l1, result, target, false);
  local->nan = copy_of(*child, "out_nan", l1->nan);
  local->man->set_prop(true, target->minimum, target->maximum, target->bias);
  if (target->width() != 0) {
    if (target->bias == 0)
      child->mod_node(kOpeLet, local->man, child->mod_wire(result));
    else
      child->mod_node(kOpeSub, local->man, child->mod_wire(result), child->mod_wire(target->bias));
  }
  if (l2->exp)
    local->exp = copy_of(*child, "out_exp", l2->exp);
  local->set_certain(true);
  local->set_guaranteed_bits(local->man->swidth());
  drop_optional_wires(out);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

// out = in1 with the exponent moved into the mantissa: one multiplexer stage per bit of the
// exponent above its minimum, stage i shifting left by 2^i; the exponent becomes the
// constant minimum. The value is unchanged.
bool Coders::fullfix_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors) {
  if (!io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* in1 = in_link(func, 0);
  Link* out = out_link(module, func);
  Module* child = child_module(module, "_full_fix", func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in1);
  Link* local = Link::create("out", child);
  Wire* v = child->simple(l1->man);
  if (l1->exp) {
    Wire* e = child->unsig(l1->exp);
    for (int32_t i = 0; i < e->width(); ++i) {
      int64_t p = i >= 30 ? int64_t{1} << 30 : int64_t{1} << i;
      int64_t lo = std::min<int64_t>(0, Uty::ex_val(v->minimum, p, child));
      int64_t hi = std::max(v->maximum, Uty::ex_val(v->maximum, p, child));
      Wire* stage = child->tmp_wire(true, lo, hi, 0);
      int32_t w = stage->width();
      int32_t shifted_width = static_cast<int32_t>(std::min<int64_t>(v->width() + p, w));
      child->mod_node(kOpeMpx, stage, child->mod_wire_bit(e, i),
                      shifted_ref(*child, v, p, w - shifted_width),
                      child->mod_wire(v, std::max(0, w - v->width()), 0));
      v = stage;
    }
    local->exp = child->new_wire("out_exp", true, 0, 0, e->bias);
  }
  child->let(local->man, child->mod_wire(v));
  copy_certainty(local, l1);
  copy_flags(*child, local, l1);
  drop_optional_wires(out);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

// ---- Saturation ----

namespace {

enum class FlagState { kAbsent, kVariable, kAlways };

FlagState state_of(const Wire* w) {
  if (is_const0(w))
    return FlagState::kAbsent;
  return always_set(w) ? FlagState::kAlways : FlagState::kVariable;
}

} // namespace

// out = 0 for a not-a-number, the largest value of the input's ranges for an overflow, the
// smallest for an underflow (which wins when both are set), the input otherwise. The
// ranges decide what they can: a flag that is always set gives a constant, one that is
// never set no logic. Only a plain copy (no flag to act on) keeps flags.
bool Coders::clip_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors) {
  if (!io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* in = in_link(func, 0);
  Link* out = out_link(module, func);
  Module& m = *module;
  Wire* n = m.is_nan(in);
  FlagState ns = state_of(n);
  FlagState os = state_of(in->of);
  FlagState us = state_of(in->uf);
  bool certain = in->certain();
  drop_optional_wires(out);

  // The mantissa (and exponent) of a constant extreme, 0 when not a number.
  auto extreme_or_zero = [&](bool largest) {
    Extreme x = extreme(in, largest);
    m.mpx(out->man, m.mod_true(n), m.mod_wire(0, certain), m.mod_wire(x.man, certain));
    if (in->exp)
      out->exp = m.new_wire(out->name() + "_exp", true, 0, 0, x.exp);
  };
  // The saturated value into out (its mantissa into `man` when given).
  auto saturate = [&](Wire* man) {
    if (os == FlagState::kVariable && us == FlagState::kVariable) {
      Link* t = m.tmp_link();
      m.set_max_if(t, nullptr, in->of, in);
      m.set_min_if(out, man, in->uf, t);
    } else if (os == FlagState::kVariable) {
      m.set_max_if(out, man, in->of, in);
    } else {
      m.set_min_if(out, man, in->uf, in);
    }
  };

  if (ns == FlagState::kAlways) {
    out->man->set_prop(certain, 0, 0, 0);
  } else if (os == FlagState::kAlways) {
    if (ns == FlagState::kAbsent)
      m.set_max(out, in);
    else
      extreme_or_zero(true);
  } else if (us == FlagState::kAlways) {
    if (ns == FlagState::kAbsent)
      m.set_min(out, in);
    else
      extreme_or_zero(false);
  } else if (ns == FlagState::kAbsent) {
    if (os == FlagState::kAbsent && us == FlagState::kAbsent)
      m.let(out, in);
    else
      saturate(nullptr);
  } else if (os == FlagState::kAbsent && us == FlagState::kAbsent) {
    m.mpx(out->man, m.mod_true(n), m.mod_wire(0, certain), m.mod_wire(in->man));
    if (in->exp)
      out->exp = m.mpx(out->name() + "_exp", m.mod_true(n), m.mod_wire(0), m.mod_wire(in->exp));
  } else {
    Wire* w = m.tmp_wire();
    saturate(w);
    m.mpx(out->man, m.mod_true(n), m.mod_wire(0, certain), m.mod_wire(w));
  }
  copy_certainty(out, in);
  if (certain)
    out->set_guaranteed_bits(out->man->swidth());
  return coded(func, out);
}

// ---- Dropping mantissa bits into the exponent ----

namespace {

// out = in with its k lowest mantissa bits dropped (rounding down) and k added to the
// exponent. The output mantissa takes the range of the shifted value, bias included: the
// bias-free mantissa is shifted, so a biased or odd negative mantissa is described exactly.
bool reduce_by(Module& m, Func* func, Link* in, int64_t k) {
  Link* out = out_link(&m, func);
  k = std::max<int64_t>(k, 0);
  const std::string name = out->name();
  out->exp = m.new_wire(name + "_exp");
  if (in->exp) {
    m.let(out->exp, m.mod_wire(in->exp));
    out->exp->bias = Uty::wadd(out->exp->bias, k);
  } else {
    out->exp->set_prop(true, 0, 0, k);
  }
  Wire* man = in->man;
  if (man->width() == 0)
    out->man->set_prop(man->certain, 0, 0, Uty::ex_val(man->bias, -std::min<int64_t>(k, 63), &m));
  else
    m.let(out->man, shifted_ref(m, m.simple(man), -std::min<int64_t>(k, int64_t{1} << 30), 0));
  copy_flags(m, out, in);
  copy_certainty(out, in);
  return coded(func, out);
}

bool first_input_ready(const Module* module, const Func* func) {
  return module && func && !func->done && !func->inports.empty() && func->inports[0] &&
         func->inports[0]->link && func->inports[0]->link->specified && !func->outports.empty() &&
         func->outports[0];
}

} // namespace

bool Coders::reduce_coder(Module* module, Func* func, IndentedList* /*list*/, Eiviron* /*eiviron*/,
                          Errors* /*coder_errors*/) {
  if (!first_input_ready(module, func))
    return false;
  return reduce_by(*module, func, in_link(func, 0), 1);
}

bool Coders::reduce2_coder(Module* module, Func* func, IndentedList* /*list*/, Eiviron* /*eiviron*/,
                           Errors* coder_errors) {
  if (!first_input_ready(module, func))
    return false;
  Link* count = func->inports.size() > 1 && func->inports[1] ? func->inports[1]->link : nullptr;
  if (count && !count->specified)
    return false;
  int64_t k = count && count->man ? count->man->bias : 0;
  if (count && count->man && count->man->width() != 0 && coder_errors)
    coder_errors->Add(func->ln, "2nd parameter of reduce should be constant");
  return reduce_by(*module, func, in_link(func, 0), k);
}

// ---- Flags as values ----

namespace {

bool flag_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                Errors* coder_errors, Wire* Link::*field, const char* tag) {
  if (!first_input_ready(module, func))
    return false;
  Link* in = in_link(func, 0);
  Link* out = out_link(module, func);
  drop_optional_wires(out);
  Wire* flag = in->*field;
  if (!flag || flag->width() == 0) {
    if (!flag)
      module->add_log(std::string("*** error(") + tag + "_coder): no input");
    out->man->set_prop(true, 0, 0, flag ? flag->bias : 0);
    out->set_certain(true);
    return coded(func, out);
  }
  Module* child = child_module(module, std::string("_") + tag, func, list, eiviron, coder_errors);
  Link* l1 = child->make_inlink("in1", in);
  Link* local = Link::create("out", child);
  child->let(local->man, child->mod_wire(l1->*field));
  local->set_certain(true);
  child->set_outlink(out, local, list);
  return coded(func, out);
}

} // namespace

bool Coders::of_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return flag_coder(module, func, list, eiviron, coder_errors, &Link::of, "of");
}
bool Coders::uf_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  return flag_coder(module, func, list, eiviron, coder_errors, &Link::uf, "uf");
}

// ---- Certainty marks ----

namespace {

// The wires of `in` copied under the output link's name, then marked certain (with every
// bit of the mantissa guaranteed) or uncertain (error ratio 1).
bool remark(Module* module, Func* func, IndentedList* list, Eiviron* eiviron, Errors* coder_errors,
            bool certain) {
  if (!Coders::io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  Link* in = in_link(func, 0);
  Link* out = out_link(module, func);
  module->let(out->man, module->mod_wire(in->man));
  for (const LinkOptionalWire& o : kLinkOptionalWires)
    out->*o.field = copy_of(*module, out->name() + o.suffix, in->*o.field);
  out->set_certain(certain);
  if (certain)
    out->set_guaranteed_bits(out->man->swidth());
  else
    out->set_error_ratio(1.0);
  return coded(func, out);
}

} // namespace

bool Coders::toctn_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                         Errors* coder_errors) {
  return remark(module, func, list, eiviron, coder_errors, true);
}
bool Coders::tounc_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                         Errors* coder_errors) {
  return remark(module, func, list, eiviron, coder_errors, false);
}

// ---- Wire modifiers ----

namespace {

// The modifiers of mod's inputs 2 to 9, in the order they are applied. A count input
// applies its modifier with the count (cut and drop as negative extensions); a switch
// input applies it when set. The first four change which bits are read (`bits`).
struct Modifier {
  bool bits;
  void (*apply)(ModWire* mw, int32_t n);
};

const Modifier kModifiers[] = {
    {true, [](ModWire* mw, int32_t a) { mw->ex_left(-a); }},    // 2: cut a bits on the left
    {true, [](ModWire* mw, int32_t b) { mw->ex_right(-b); }},   // 3: drop b bits on the right
    {true, [](ModWire* mw, int32_t c) { mw->ex_left(c); }},     // 4: extend c bits on the left
    {true, [](ModWire* mw, int32_t d) { mw->ex_right(d); }},    // 5: append d zero bits
    {false, [](ModWire* mw, int32_t r) { mw->set_redope(r); }}, // 6: reduction
    {false, [](ModWire* mw, int32_t) { mw->invert_neg(); }},    // 7: negate
    {false, [](ModWire* mw, int32_t) { mw->invert_not(); }},    // 8: logical not
    {false,
     [](ModWire* mw, int32_t) { // 9: logical double not (truth)
       mw->invert_not();
       mw->invert_not();
     }},
};

constexpr size_t kReductionInput = 4; // index in kModifiers

int32_t to_int32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Cutting and dropping can leave no bit of the wire; such a reference reads as 0 (as a
// reference made with nothing left does), whatever is appended to it.
bool reads_no_bit(const ModWire* mw) {
  const Wire* w = mw->wire();
  return w && w->width() > 0 &&
         static_cast<int64_t>(w->width()) - mw->_st_left - mw->_st_right <= 0;
}

} // namespace

// out = in1's mantissa read through the modifiers that inputs 2 to 9 ask for; their values
// are the biases of their mantissas (a non-constant parameter is taken by its bias). A
// reduction code other than 5, 6 or 7 is reported and not applied.
bool Coders::mod_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  if (!io_check(func, 9, 1, list, eiviron, coder_errors))
    return false;
  Link* out = out_link(module, func);
  ModWire* mw = module->mod_wire(in_link(func, 0)->man);
  bool bits_checked = false;
  for (size_t i = 0; i < std::size(kModifiers); ++i) {
    if (!kModifiers[i].bits && !bits_checked) {
      bits_checked = true;
      if (reads_no_bit(mw))
        mw = module->mod_wire(0, mw->certain());
    }
    const Wire* p = in_link(func, i + 1)->man;
    int32_t n = p ? to_int32(p->bias) : 0;
    if (n == 0)
      continue;
    if (i == kReductionInput && (n < kOpeAnd || n > kOpeExor)) {
      if (coder_errors)
        coder_errors->Add(func->ln, "reduction operator of mod should be 5, 6 or 7");
      continue;
    }
    kModifiers[i].apply(mw, n);
  }
  drop_optional_wires(out);
  module->let(out->man, mw);
  return coded(func, out);
}

} // namespace vlm
