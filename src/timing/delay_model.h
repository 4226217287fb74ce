// Delays of netlist nodes in nanoseconds on a device family, from each node's operation and
// widths, and how they add up along a combinational path between two registers.
//
// The model follows how the nodes become LUT4 logic with carry chains:
//   - an add or subtract is a ripple adder: a fixed part plus a part per carry bit (the
//     operand a subtract inverts passes a LUT first, which its paths pay on top). An adder whose
//     latest operand is itself the sum of an adder overlaps with it on the carry chain (bit i of
//     the second needs only bit i of the first), so it costs a fixed part and only the carry bits
//     it has beyond the adder before it;
//   - selections and logic operations cost LUT levels: a k-input function of one result bit
//     is log4(k) of a LUT4 level (a two-input and 0.5, a selection log4(3)), and a reduction
//     of n bits log4(n). Consecutive logic merges into the same LUTs, so a path carries its
//     levels as a fraction and pays whole levels (rounded up) where an adder, a product or
//     the end of the path follows;
//   - a product is built from logic: its delay grows with the sum of the operand widths
//     (the final carry chain) and with the levels of its tree of partial products (log2 of
//     the narrower operand);
//   - copies and concatenations are wiring and cost nothing;
//   - in a full design, an adder overlapping with the one before it also pays a routing
//     allowance: the placer spreads what the compact calibration chains keep side by side;
//   - every register-to-register path also pays the stage cost: the register's
//     clock-to-out and setup times, one routing hop and the LUT of the register's own logic
//     cell (which a plain copy passes through), so logic right in front of a register
//     pays one LUT level less.
//
// The figures of a device come from placing and routing small designs of each operation
// (scripts/fpga/calibrate.sh; the raw results and the fit are in data/fpga/).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vlm {

class ModWire;
class Node;

// The delays of one device family, in nanoseconds.
struct DeviceDelays {
  std::string_view name;
  double stage = 0.0;         // clock-to-out + setup + a hop + the register's own LUT
  double carry_fixed = 0.0;   // ripple add or subtract: fixed part
  double carry_bit = 0.0;     // ... and per carry bit
  double sub_extra = 0.0;     // ... and on the path of the operand a subtract inverts
  double chained_fixed = 0.0; // an adder fed by an adder's sum: fixed part (and carry_bit per
                              // bit beyond the adder before it)
  double level = 0.0;         // one LUT4 level with its routing
  double select_bit = 0.0;    // a selection: per bit of its width (the select's fanout)
  double mul_fixed = 0.0;     // product of an a-bit and a b-bit operand: fixed part,
  double mul_sum_bit = 0.0;   //   per bit of a + b,
  double mul_min_log2 = 0.0;  //   per doubling of min(a, b); never below 0 in all
  // Routing allowance of a chained adder in a full design: the calibration's chains are
  // compact, each adder beside the one it reads; in a whole design the placer spreads them
  // and the overlap is smaller. Fitted to whole designs.
  double route = 0.0;
};

// The built-in device families ("ice40-hx", "generic").
std::span<const DeviceDelays> device_families();
// The family of that name; nullptr when there is none.
const DeviceDelays* find_device(std::string_view name);

// The delay accumulated at a wire since the last register.
struct PathDelay {
  double ns = 0.0;     // settled delay
  double levels = 0.0; // logic not settled yet, in (fractions of) LUT4 levels
  int32_t carry = 0;   // the value is the sum of a ripple adder of that many carry bits,
                       // with nothing costly since (0: it is not)

  friend bool operator==(const PathDelay&, const PathDelay&) = default;
};

class DelayModel {
public:
  explicit DelayModel(const DeviceDelays& device) : d_(device) {}
  const DeviceDelays& device() const { return d_; }

  // The delay at the node's left wire from the delays at its operands, one per operand in
  // order (an operand that is a constant or a wire of width 0 is read at PathDelay{}).
  // `operands` shorter than the node's operand list reads the missing ones at PathDelay{}.
  PathDelay through(const Node& node, std::span<const PathDelay> operands) const;
  // The delay of the node alone between two registers, less the stage cost.
  double node_ns(const Node& node) const;
  // The delay of a path that arrives at a register with `at`: the stage cost, the settled
  // part and its logic levels rounded up, less the one level that shares the register's
  // logic cell.
  double stage_ns(const PathDelay& at) const;
  // The path's delay without the stage cost: the settled part and the logic levels.
  double settled_ns(const PathDelay& at) const;
  // The latest of two arrivals (by settled delay).
  PathDelay later(const PathDelay& a, const PathDelay& b) const;

  // Elementary costs.
  // An adder of `carry_bits`; `after` the carry bits of the adder whose sum it reads
  // (0: none, no overlap).
  double adder_ns(int32_t carry_bits, bool subtract, int32_t after = 0) const;
  double product_ns(int32_t width_a, int32_t width_b) const;
  double select_ns(int32_t width) const; // the select's fanout to `width` bits
  double levels_ns(double levels) const; // whole LUT levels, rounded up

  // The ripple length of an add or subtract node: its result's width less the low bits that
  // an operand passes through because the other has zeros there (an operand shifted left,
  // or a constant with trailing zero bits) and does not enter inverted. At least 1 for a
  // result of nonzero width.
  static int32_t carry_bits(const Node& node);
  // Whether an add or subtract node is written as a subtract (an add of a negated wire, a
  // subtract of a wire that is not negated): its carry chain starts at 1.
  static bool subtracts(const Node& node);
  // Whether operand i of an add or subtract node enters the adder inverted (the wire that
  // is subtracted): it passes a LUT before the carry chain, which costs `sub_extra` on
  // the paths through it only.
  static bool inverted(const Node& node, size_t i);
  // The LUT levels an operand's own modifications add (a reduction, a logical not): log4 of
  // the bits it reduces; 0 for a plain reference.
  static double operand_levels(const ModWire& mw);
  // The LUT levels of a selection or logic node's own function, log4 of its inputs per
  // result bit: 0 for the other operations.
  static double node_levels(const Node& node);

private:
  const DeviceDelays& d_;
};

} // namespace vlm
