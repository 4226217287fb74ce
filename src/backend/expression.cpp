// The right-hand side of a node as Verilog text. Printing never changes the netlist: the
// operands are read as they are (a negated or negative second operand of an add or sub
// flips the operator and is printed positive, instead of printing a minus).

#include <string>
#include <string_view>

#include "backend/text_fill.h"
#include "backend/verilog.h"
#include "netlist/module.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

bool need_signed(const ModWire* mw) {
  if (!mw || !mw->_wire)
    return false;
  return !mw->_wire->sd() || mw->_st_left != 0 || mw->_st_right != 0;
}

namespace {

// How each operation is printed: the pattern, the number of operands, and for each
// operand whether it is printed at the left wire's width (true) or at its own (false).
struct OpeFormat {
  int32_t ope;
  std::string_view pattern;
  size_t count;
  bool at_width[3];
};

constexpr OpeFormat kOpeFormats[] = {
    {kOpeLet, "{0}", 1, {true, false, false}},
    {kOpeAdd, "{0} + {1}", 2, {true, true, false}},
    {kOpeSub, "{0} - {1}", 2, {true, true, false}},
    {kOpeMul, "{0} * {1}", 2, {false, false, false}},
    {kOpeAnd, "{0} & {1}", 2, {true, true, false}},
    {kOpeOr, "{0} | {1}", 2, {true, true, false}},
    {kOpeExor, "{0} ^ {1}", 2, {true, true, false}},
    {kOpeMpx, "{0} ? {1} : {2}", 3, {false, true, true}},
    {kOpeConcat, "{{{0}, {1}}}", 2, {false, false, false}},
};

const OpeFormat* find_format(int32_t ope) {
  for (const OpeFormat& f : kOpeFormats)
    if (f.ope == ope)
      return &f;
  return nullptr;
}

bool is_negative_const(const ModWire& mw) {
  return (!mw._wire || mw._wire->width() == 0) && mw._value < 0;
}

} // namespace

bool flips_operator(const Node* node) {
  if ((node->_ope != kOpeAdd && node->_ope != kOpeSub) || node->_right_wires.size() < 2 ||
      !node->_right_wires[1])
    return false;
  const ModWire& second = *node->_right_wires[1];
  return second._neg || is_negative_const(second);
}

std::string Node::eq_str(int32_t width, bool sd, const Eiviron* eiviron, IndentedList* list) const {
  std::string text;
  append_eq(text, width, sd, eiviron, list);
  return text;
}

void Node::append_eq(std::string& out, int32_t width, bool sd, const Eiviron* eiviron,
                     IndentedList* list) const {
  const OpeFormat* format = find_format(_ope);
  if (!format) {
    out += fill("***abnormal ope({0})***", {std::to_string(_ope)});
    return;
  }

  const ModWire* r[3] = {};
  for (size_t i = 0; i < 3 && i < _right_wires.size(); ++i)
    r[i] = _right_wires[i];

  const bool signed_product = sd && eiviron && eiviron->reduce_let;
  const bool s0 = need_signed(r[0]);
  const bool s1 = need_signed(r[1]);

  std::string_view pattern = format->pattern;
  // A negated or negative second operand of an add or sub is printed positive under the
  // other operator: the operand is printed negated (a negative constant's value then
  // prints as its magnitude).
  bool neg2 = false;
  switch (_ope) {
  case kOpeAdd:
  case kOpeSub:
    if (r[1] && flips_operator(this)) {
      pattern = _ope == kOpeAdd ? "{0} - {1}" : "{0} + {1}";
      neg2 = true;
    }
    break;
  case kOpeMul:
    // A signed product needs every unsigned or part-selected operand zero-extended by one
    // bit and then taken as signed; otherwise Verilog would multiply unsigned.
    if (signed_product) {
      if (s0 && s1)
        pattern = "$signed({{1'b0, {0}}}) * $signed({{1'b0, {1}}})";
      else if (s0)
        pattern = "$signed({{1'b0, {0}}}) * {1}";
      else if (s1)
        pattern = "{0} * $signed({{1'b0, {1}}})";
    }
    break;
  case kOpeMpx:
    if (r[0]) {
      // The width check refreshes the operand's range: done on a copy, as printing never
      // changes the netlist.
      ModWire select(r[0]);
      if (select.mod_width() != 1 && list)
        list->Add(fill("eq_str: width({0}) of sel({1}) != 1",
                       {std::to_string(select.mod_width()), select.fstr(list)}));
    }
    break;
  default:
    break;
  }

  if (_right_wires.size() != format->count) {
    out += fill("***error*** code_str({0}), ope({1}), right_wires({2})",
                {pattern, std::to_string(_ope), std::to_string(_right_wires.size())});
    return;
  }

  // A missing operand prints as the constant 0.
  static const ModWire kZero(ModWire::Const{}, 0, true, nullptr);
  append_fill(out, pattern, [&](std::string& text, size_t i) {
    if (i >= 3)
      return false;
    if (i < format->count) {
      const ModWire* mw = r[i] ? r[i] : &kZero;
      mw->append_vlog(text, format->at_width[i] ? width : -1, i == 1 && neg2);
    }
    return true;
  });
}

} // namespace vlm
