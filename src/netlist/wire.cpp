// Wires: the value-range model of one netlist signal, its texts, and the propagation of
// evaluation values and delays across module boundaries through port pairs.
#include "netlist/wire.h"

#include <charconv>
#include <utility>
#include <vector>

#include "netlist/mod_wire.h"
#include "netlist/module.h"

namespace vlm {

// An uncertain wire starts with error_ratio 1.0. from and to span the range with step 1, and
// guaranteed_bits is taken from the biased width once every field is set.
Wire::Wire(std::string name, bool certain, int64_t minimum, int64_t maximum, int64_t bias,
           Module* module)
    : minimum(minimum), maximum(maximum), bias(bias), name(std::move(name)), module(module),
      certain(certain), error_ratio(certain ? 0.0 : 1.0), from(minimum), to(maximum), step(1) {
  guaranteed_bits = swidth();
}

// The range stays 0~0 with bias 0, so the wire starts as the constant 0 of width 0.
Wire::Wire(std::string name, bool certain, Module* module)
    : name(std::move(name)), module(module), certain(certain), error_ratio(certain ? 0.0 : 1.0) {}

Wire::Wire(std::string name, Module* module) : name(std::move(name)), module(module) {}

// Width of the biased range: minimum 0, maximum 3 and bias -2 give -2~1, and Uty::width(-2, 1)
// yields 2.
int32_t Wire::swidth() const {
  return Uty::width(s_min(), s_max());
}

int32_t Wire::ewidth() const {
  return ssd() ? swidth() - 1 : swidth();
}

// Unsigned width of the larger magnitude: a biased range of -5~3 takes 5, which needs three bits.
int32_t Wire::awidth() const {
  int64_t hi = Uty::wabs(s_max());
  int64_t lo = Uty::wabs(s_min());
  return Uty::width(0, hi > lo ? hi : lo);
}

void Wire::set_value(int64_t v) {
  in_value = v;
  trans_value();
}

std::string Wire::range_str() const {
  std::string s;
  append_range(s);
  return s;
}

// 24 bytes hold any int64 in decimal. A negative bias goes through abs_str, so even the most
// negative value prints without being negated. Range -3~5 with bias -2, uncertain, reads
// "(-3~5)-2e".
void Wire::append_range(std::string& out) const {
  char buf[24];
  auto number = [&](int64_t v) {
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(res.ptr - buf));
  };
  out += '(';
  number(minimum);
  out += '~';
  number(maximum);
  out += ')';
  if (bias > 0) {
    out += '+';
    number(bias);
  } else if (bias < 0) {
    out += '-';
    out += Uty::abs_str(bias);
  }
  if (!certain)
    out += 'e';
}

// For a wire with a nonzero tim_gen, drops the last underscore suffix, so "sum_3" becomes "sum". A
// name with no underscore, or with one only in front, gets a marker instead.
std::string Wire::abs_name() const {
  if (tim_gen == 0)
    return name;
  size_t pos = name.rfind('_');
  if (pos != std::string::npos && pos != 0)
    return name.substr(0, pos);
  return name + "/*?a_n?*/";
}

std::string Wire::str() const {
  const char* done_text = done ? "(done)" : "";
  if (width() == 0)
    return name + " = const(" + std::to_string(bias) + ") " + done_text;
  std::string s = name + Uty::vect_str(width()) + " = range(" + std::to_string(minimum) + "~" +
                  std::to_string(maximum) + ")";
  if (bias != 0)
    s += " + bias(" + std::to_string(bias) + ")";
  return s + " " + done_text;
}

void Wire::set_prop(bool c, int64_t min, int64_t max, int64_t b) {
  certain = c;
  set_prop(min, max, b);
}

void Wire::set_prop(int64_t min, int64_t max, int64_t b) {
  minimum = min;
  maximum = max;
  bias = b;
}

void Wire::clear() {
  set_prop(0, 0, 0);
}

// A null source resets only the range and timing; guaranteed_bits, from, to, step and
// check_cond_set keep their values. Name, module, certainty and links are never copied.
void Wire::copy(const Wire* src) {
  if (!src) {
    clear();
    logic_delay = 0.0;
    logic_levels = 0.0;
    logic_carry = 0;
    clock_delay = 0;
    return;
  }
  minimum = src->minimum;
  maximum = src->maximum;
  bias = src->bias;
  guaranteed_bits = src->guaranteed_bits;
  from = src->from;
  to = src->to;
  step = src->step;
  check_cond_set = src->check_cond_set;
  logic_delay = src->logic_delay;
  logic_levels = src->logic_levels;
  logic_carry = src->logic_carry;
  clock_delay = src->clock_delay;
}

// Only constants compare equal. Null and the constant 0 match each other, two constants match by
// bias, and a wire of nonzero width is unequal even to itself.
bool Wire::eq(const Wire* in1, const Wire* in2) {
  auto is_zero = [](const Wire* w) { return !w || (w->width() == 0 && w->bias == 0); };
  if (is_zero(in1) && is_zero(in2))
    return true;
  if (in1 && in2 && in1->width() == 0 && in2->width() == 0)
    return in1->bias == in2->bias;
  return false;
}

void Wire::let_value(int64_t v) {
  // Wrap v into [-p/2, p/2 - 1] (signed) or [0, p - 1] (unsigned) with p = 2^width; done
  // with a mask rather than repeated subtraction so that any v takes constant time.
  int32_t w = width();
  // The wrap uses the vector range and ignores bias. Example: a signed 4-bit wire (range -8~7)
  // with v = 9 gives u = 9 with bit 3 set, so v becomes -7. A 64-bit wire keeps v unchanged.
  if (w < 64) {
    // Here w is 1..63, so the shift count stays below 64. The w == 0 case is kept apart because a
    // 64-bit shift is undefined.
    uint64_t m = w == 0 ? 0 : (~uint64_t{0} >> (64 - w));
    uint64_t u = static_cast<uint64_t>(v) & m;
    if (sd() && w > 0 && (u >> (w - 1)) != 0)
      u |= ~m; // negative half: sign-extend
    v = static_cast<int64_t>(u);
  }
  set_value(v);
}

ModWire* Wire::msb() {
  if (!module)
    return nullptr;
  return module->arena().make<ModWire>(this, 0, 1 - width(), module);
}

// Each wire reached takes the source's value(), which is reg_value for a registered source, and is
// marked done.
void Wire::trans_value() {
  walk_pairs(this, [](Wire* from_wire, Wire* to_wire) {
    to_wire->in_value = from_wire->value();
    to_wire->done = true;
  });
}

void Wire::trans_delay() {
  walk_pairs(this, [](Wire* from_wire, Wire* to_wire) {
    to_wire->logic_delay = from_wire->logic_delay;
    to_wire->logic_levels = from_wire->logic_levels;
    to_wire->logic_carry = from_wire->logic_carry;
    to_wire->clock_delay = from_wire->clock_delay;
    to_wire->done = true;
  });
}

// Latches in_value, so a registered wire's value() moves on only when clocked; the new value then
// travels across the port pairs.
void Wire::clock() {
  reg_value = in_value;
  trans_value();
}

namespace Uty {
int32_t width(const Wire* wire) {
  return wire ? wire->width() : 0;
}
bool sd(const Wire* wire) {
  return wire ? sd(wire->minimum, wire->maximum) : false;
}
} // namespace Uty

} // namespace vlm
