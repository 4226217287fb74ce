// The ideal evaluation of the entry's function graph: what each output of the design is in
// the mathematics the source states, on given input values, before any hardware rounding.
//
// The graph is walked once into a program: the standard-function instances of every
// procedure instance, in an order in which each reads only what is computed before it (the
// "inport" and "outport" instances carry values across procedure boundaries), with every
// constant read from its number text. The program then runs once per input vector.
//
// What each family of functions means here (ideal.cpp holds the table):
// - Arithmetic (add, sub, neg_add, neg_sub, neg, mul, mull, _link_mul, div, sqrt, sqrt2, pow)
//   is exact mathematics: rationals, and correctly rounded reals for roots and fractional
//   powers. "div2" of certain operands is a division with remainder whose quotient is an
//   integer in the unit 2^(e1 - e2) of the operands' exponents (the integers for operands
//   without exponent), with 0 <= remainder < |divisor|; of an uncertain operand it is the
//   quotient with the remainder 0, as the hardware defines it. The precision operands of
//   "norm" and "sqrt2" change nothing.
// - Representation changes that keep the value (let, inport/outport, full_fix, norm,
//   norm_us, reduce, reduce2, to_certain, to_uncertain) are the identity: the bits they drop
//   show as the hardware's error.
// - Conversions that round on purpose follow the source's own definition on the ideal
//   value: to_int and to_int2 round down to an integer; to_fix rounds down to the template's
//   last bit and overflows beyond the template's range; the shifts are integer shifts,
//   floor(x * 2^k) for the count k each one defines; clip gives an overflow the largest
//   (smallest) value of its operand's range and not-a-number 0.
// - Comparisons, selections and logic follow the ideal values; a not-a-number condition
//   counts as the setting "value of nan" says (false, true, or not-a-number), as in the
//   hardware; "nan", "of" and "uf" read the ideal value's state.
// - "mod" works on the bits of a hardware mantissa and the extra outputs of "pow2" on
//   intermediate hardware results: nothing computed from them has an ideal value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graph/ideal_value.h"
#include "netlist/pointer_map.h"

namespace vlm {

class Func;
class Link;

struct IdealSettings {
  int32_t nan_result = -1; // the value of a not-a-number condition: -1 false, 0 nan, 1 true
  bool nan_wire = true;    // false: a not-a-number is its overflow and underflow together
};

class IdealProgram {
public:
  // The program of the entry instance `top`; its inputs are top's in-port links, its
  // outputs top's out-port links.
  IdealProgram(const Func* top, const IdealSettings& settings);
  ~IdealProgram();
  IdealProgram(const IdealProgram&) = delete;
  IdealProgram& operator=(const IdealProgram&) = delete;

  size_t input_count() const { return inputs_.size(); }
  size_t output_count() const { return outputs_.size(); }

  // Input i (of the entry's in-ports, in order) takes no value in any run: nothing computed
  // from it has an ideal value, for the reason given. Call before the runs.
  void input_unknown(size_t i, const std::string& reason);
  // Why output j has no ideal value in any run ("" when it has one).
  const std::string& output_reason(size_t j) const;

  // The value of input i for the next run.
  IdealValue& input(size_t i);
  // Evaluates the program on the inputs set.
  void run();
  // Output j after the last run.
  const IdealValue& output(size_t j) const;

  // The ideal value of a constant link's number text, as the compile reads it ("12", "1.5",
  // "3D2", "43B-8"); undefined when it is no number.
  static IdealValue constant(const std::string& text);

  enum class Op : uint8_t;
  struct Step;

private:
  int32_t slot(const Link* link);
  void collect(const Func* func, std::vector<const Func*>& out) const;
  void order_steps(const std::vector<Step>& unordered);
  void propagate_reasons();
  void run_step(const Step& step);

  IdealSettings settings_;
  std::vector<const Link*> links_;         // the link of each slot
  std::vector<IdealValue> values_;         // the value of each slot
  std::vector<std::string> reasons_;       // why a slot never has a value ("" when it can)
  std::vector<bool> produced_;             // a step or an input sets the slot
  std::vector<Step> steps_;                // in the order they run
  std::vector<IdealValue> step_constants_; // ranges and formats the steps read
  std::vector<int32_t> inputs_, outputs_;  // slots (-1: the port has no link)
  PointerMap<const Link*, int32_t> slot_of_;
  IdealValue undefined_;
  IdealValue scratch_[2]; // results of a step whose output port has no link
  IdealValue negated_;    // an operand negated within a step
};

} // namespace vlm
