// Node delays in nanoseconds and their sum along a path (see delay_model.h).
#include "timing/delay_model.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm {

namespace {

// The built-in families. "ice40-hx" is fitted to the place and route results of
// data/fpga/ice40-hx.csv (the fit: data/fpga/ice40-hx.fit), its routing allowance to the
// whole designs of data/fpga/ice40-hx-designs.csv; "generic" is a LUT4 device of
// no particular make: the iCE40 HX figures rounded up, so that a clock met on it is met on
// the slowest family measured (see data/fpga/README.md).
constexpr std::array<DeviceDelays, 2> kFamilies{{
    {
        .name = "ice40-hx",
        .stage = 1.596,
        .carry_fixed = 0.088,
        .carry_bit = 0.1527,
        .sub_extra = 0.903,
        .chained_fixed = 1.333,
        .level = 1.059,
        .select_bit = 0.0110,
        .mul_fixed = -1.357,
        .mul_sum_bit = 0.1653,
        .mul_min_log2 = 2.1899,
        .route = 0.777,
    },
    {
        .name = "generic",
        .stage = 1.6,
        .carry_fixed = 0.1,
        .carry_bit = 0.16,
        .sub_extra = 0.95,
        .chained_fixed = 1.35,
        .level = 1.1,
        .select_bit = 0.012,
        .mul_fixed = -1.35,
        .mul_sum_bit = 0.17,
        .mul_min_log2 = 2.2,
        .route = 1.0,
    },
}};

// log4 of the inputs of a function of one result bit: its share of a LUT4 level.
double log4(double inputs) {
  return inputs <= 1.0 ? 0.0 : std::log2(inputs) / 2.0;
}

// The width of the bits an operand selects from its wire.
int32_t selected_width(const ModWire& mw) {
  if (!mw._wire)
    return 0;
  return std::max(0, mw._wire->width() - mw._st_left - mw._st_right);
}

// The width the operand has in the expression: its selected bits with those it appends.
int32_t operand_width(const ModWire& mw) {
  if (!mw._wire) {
    const int64_t v = mw._value;
    return Uty::width(std::min<int64_t>(0, v), std::max<int64_t>(0, v));
  }
  if (mw._ope != 0 || mw._not || mw._notnot)
    return 1;
  return selected_width(mw) + mw._lg_left + mw._lg_right;
}

// Low bits of an operand that are known zeros: appended zeros, or the trailing zero bits
// of a constant (all of them for the constant 0).
int32_t zero_low_bits(const ModWire& mw, int32_t width) {
  if (mw._wire)
    return mw._ope != 0 || mw._not || mw._notnot ? 0 : mw._lg_right;
  if (mw._value == 0)
    return width;
  return std::countr_zero(static_cast<uint64_t>(mw._value));
}

bool is_timed(const ModWire* mw) {
  return mw && mw->_wire && mw->_wire->width() != 0;
}

} // namespace

std::span<const DeviceDelays> device_families() {
  return kFamilies;
}

const DeviceDelays* find_device(std::string_view name) {
  for (const DeviceDelays& d : kFamilies)
    if (d.name == name)
      return &d;
  return nullptr;
}

double DelayModel::levels_ns(double levels) const {
  // A path that merged exactly n levels pays n, whatever rounding the sum met on the way.
  constexpr double kSlack = 1e-9;
  return levels <= kSlack ? 0.0 : std::ceil(levels - kSlack) * d_.level;
}

double DelayModel::settled_ns(const PathDelay& at) const {
  return at.ns + levels_ns(at.levels);
}

double DelayModel::stage_ns(const PathDelay& at) const {
  // The flip-flop of a logic cell is fed by the cell's own LUT (a plain copy passes through
  // it), so the stage cost already holds one LUT level: the last level of logic in front
  // of the register is free.
  const double levels = std::max(0.0, at.levels - 1.0);
  return d_.stage + at.ns + levels_ns(levels);
}

PathDelay DelayModel::later(const PathDelay& a, const PathDelay& b) const {
  const double ta = settled_ns(a);
  const double tb = settled_ns(b);
  if (ta != tb)
    return ta > tb ? a : b;
  // Equal so far: the one with more unsettled levels may cost more once logic follows.
  return a.levels >= b.levels ? a : b;
}

double DelayModel::adder_ns(int32_t carry_bits, bool subtract, int32_t after) const {
  const int32_t bits = std::max(1, carry_bits);
  const double fresh = d_.carry_fixed + d_.carry_bit * bits + (subtract ? d_.sub_extra : 0.0);
  // Overlapping on the carry chain never makes an adder slower than one that starts when its
  // operand has settled (which is how a narrow adder behaves after another).
  if (after > 0)
    return std::min(fresh, d_.chained_fixed + d_.route + d_.carry_bit * std::max(0, bits - after));
  return fresh;
}

double DelayModel::product_ns(int32_t width_a, int32_t width_b) const {
  const int32_t a = std::max(1, width_a);
  const int32_t b = std::max(1, width_b);
  const double ns = d_.mul_fixed + d_.mul_sum_bit * (a + b) +
                    d_.mul_min_log2 * std::log2(static_cast<double>(std::min(a, b)));
  return std::max(0.0, ns);
}

double DelayModel::select_ns(int32_t width) const {
  return width <= 1 ? 0.0 : d_.select_bit * width;
}

int32_t DelayModel::carry_bits(const Node& node) {
  const int32_t width = node._left_wire ? node._left_wire->width() : 0;
  if (width <= 0)
    return 0;
  // The known low zeros of one operand let the other's bits pass through, unless that other
  // operand enters inverted: its complement and the carry-in ripple up from bit 0 (the
  // minuend of {a, 6'd0} - a does not shorten the chain; the subtrahend of a - {b, 6'd0}
  // does, its complemented zeros and the carry-in folding into a carry into bit 6).
  int32_t pass = 0;
  for (size_t i = 0; i < node._right_wires.size(); ++i) {
    const ModWire* mw = node._right_wires[i];
    if (!mw)
      continue;
    bool other_inverted = false;
    for (size_t j = 0; j < node._right_wires.size(); ++j)
      other_inverted |= j != i && inverted(node, j);
    if (!other_inverted)
      pass = std::max(pass, zero_low_bits(*mw, width));
  }
  return std::max(1, width - pass);
}

bool DelayModel::inverted(const Node& node, size_t i) {
  const ModWire* mw = i < node._right_wires.size() ? node._right_wires[i] : nullptr;
  if (!mw || !mw->_wire)
    return false;
  const bool subtracted = node._ope == kOpeSub && i == 1;
  return (node._ope == kOpeAdd || node._ope == kOpeSub) && mw->_neg != subtracted;
}

bool DelayModel::subtracts(const Node& node) {
  const auto negated_wire = [&node](size_t i) {
    const ModWire* mw = i < node._right_wires.size() ? node._right_wires[i] : nullptr;
    return mw && mw->_wire && mw->_neg;
  };
  const ModWire* second = node._right_wires.size() > 1 ? node._right_wires[1] : nullptr;
  if (node._ope == kOpeSub)
    return negated_wire(0) || (second && second->_wire && !second->_neg);
  return node._ope == kOpeAdd && (negated_wire(0) || negated_wire(1));
}

double DelayModel::operand_levels(const ModWire& mw) {
  if (!is_timed(&mw))
    return 0.0;
  if (mw._ope != 0 || mw._notnot || (mw._not && selected_width(mw) > 1))
    return log4(selected_width(mw));
  // The inverter of one bit merges into the LUT it feeds.
  return mw._not ? 0.25 : 0.0;
}

double DelayModel::node_levels(const Node& node) {
  switch (node._ope) {
  case kOpeAnd:
  case kOpeOr:
  case kOpeExor:
    return log4(2);
  case kOpeMpx:
    return log4(3);
  default:
    return 0.0;
  }
}

PathDelay DelayModel::through(const Node& node, std::span<const PathDelay> operands) const {
  const int32_t width = node._left_wire ? node._left_wire->width() : 0;
  const bool adder = node._ope == kOpeAdd || node._ope == kOpeSub;
  const double own_levels = node_levels(node);
  PathDelay result;
  bool any = false;
  for (size_t i = 0; i < node._right_wires.size(); ++i) {
    const ModWire* mw = node._right_wires[i];
    if (!is_timed(mw))
      continue;
    PathDelay at = i < operands.size() ? operands[i] : PathDelay{};
    if (operand_levels(*mw) > 0.0) {
      at.levels += operand_levels(*mw);
      at.carry = 0;
    }
    // An adder overlaps with the adder whose sum it reads when nothing lies between them.
    const int32_t after = at.levels == 0.0 ? at.carry : 0;
    // A negated operand outside an adder is a subtract from zero of its own.
    if (mw->_neg && !adder) {
      const int32_t bits = operand_width(*mw);
      at = {settled_ns(at) + adder_ns(bits, true, after), 0.0, bits};
    }
    PathDelay out;
    switch (node._ope) {
    case kOpeAdd:
    case kOpeSub: {
      const int32_t bits = carry_bits(node);
      out = {settled_ns(at) + adder_ns(bits, inverted(node, i), after), 0.0, bits};
      break;
    }
    case kOpeMul: {
      const ModWire* a = node._right_wires[0];
      const ModWire* b = node._right_wires.size() > 1 ? node._right_wires[1] : nullptr;
      out = {settled_ns(at) + product_ns(a ? operand_width(*a) : 1, b ? operand_width(*b) : 1), 0.0,
             0};
      break;
    }
    case kOpeAnd:
    case kOpeOr:
    case kOpeExor:
    case kOpeMpx:
      out = {at.ns + (node._ope == kOpeMpx && i == 0 ? select_ns(width) : 0.0),
             at.levels + own_levels, 0};
      break;
    default: // copies and concatenations: wiring
      out = at;
      break;
    }
    result = any ? later(result, out) : out;
    any = true;
  }
  if (!any) {
    // Only constants: a product or an adder of constants is folded; logic of constants too.
    return PathDelay{};
  }
  return result;
}

double DelayModel::node_ns(const Node& node) const {
  return stage_ns(through(node, {})) - d_.stage;
}

} // namespace vlm
