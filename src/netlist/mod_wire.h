// One operand of a netlist node: a wire (or a constant) with bits dropped or appended at
// either end, an optional reduction, logical not/notnot and arithmetic negation. These
// modifications cost no logic; they are written straight into the Verilog operand text.
#pragma once

#include <cstdint>
#include <string>

namespace vlm {

class Wire;
class Node;
class Module;
class IndentedList;

class ModWire {
public:
  // The main reference (through Module::mod_wire): d_left >= 0 appends that many bits at
  // the top, d_left < 0 drops them; d_right likewise at the bottom.
  ModWire(Wire* wire, int32_t d_left, int32_t d_right, Module* module);
  // A constant.
  struct Const {};
  ModWire(Const, int64_t const_val, bool certain, Module* module);
  // One bit of the raw vector of `wire` (through Module::mod_wire_bit).
  struct Bit {};
  ModWire(Bit, Wire* wire, int32_t bit, Module* module);
  // Copy of every field except the link counter; not added to any dests. Without an
  // operand the copy is the certain constant 0 (there is no arena to make a wire in).
  explicit ModWire(const ModWire* mw);
  // The copy made in the arena of mw's module; nullptr for an absent mw (or one without
  // module: use Module::dup then).
  static ModWire* dup(const ModWire* mw);

  Wire* _wire = nullptr;
  int64_t _value = 0;
  int32_t _wire_width = 0;
  int32_t _st_left = 0;
  int32_t _st_right = 0;
  int32_t _lg_left = 0;
  int32_t _lg_right = 0;
  int32_t _ope = 0; // reduction: 0 none, 5 and, 6 or, 7 exclusive or
  int32_t _link_counter = 0;
  bool _not = false;
  bool _notnot = false;
  bool _neg = false;
  bool _force_unsigned = false;
  bool _certain = true;
  bool _valid = false;
  int64_t _minimum = 0;
  int64_t _maximum = 0;
  int64_t _bias = 0;
  Node* _node = nullptr;
  Module* _module = nullptr;

  // Properties. The range reads refresh an invalid cache first.
  Wire* wire() const { return _wire; }
  void set_wire(Wire* w); // marks the range invalid
  int64_t minimum();
  int64_t maximum();
  int64_t bias();
  int64_t s_max();
  int64_t s_min();
  bool sd() { return s_min() < 0; }
  int32_t s_width();
  int32_t mod_width();
  bool modified() const;
  bool certain() const { return _certain; }

  // Modifications (each reports a modification of a reference already taken by a node).
  void ex_left(int32_t d);
  void ex_right(int32_t d);
  void invert_value();
  void invert_neg();
  void invert_not();
  void set_redand();
  void set_redexor();
  void set_redope(int32_t ope);
  void set_redor();
  void set_unsigned() { _force_unsigned = true; }
  void set_const_value(int64_t v);
  ModWire* set_flag_range();
  void copy(const ModWire* mw);
  void lc_chk(IndentedList* list, const std::string& msg);
  void set_wire_values();                  // range refresh
  void set_mod_values(IndentedList* list); // let-range computation
  bool ever(int32_t noise_bits, IndentedList* list);
  bool never(int32_t noise_bits, IndentedList* list);

  // Verilog operand text at `width` bits (natural width when width <= 0).
  std::string vlog_str(int32_t width, bool neg2, IndentedList* list);
  // The same text appended to `out`.
  void append_vlog(std::string& out, int32_t width, bool neg2) const;
  std::string fstr(IndentedList* list);
  std::string fstr(int32_t width, IndentedList* list);

  // The operand's value for the checker (vector value semantics).
  int64_t eval(IndentedList* list);

private:
  // Reports a modification of a reference that a node already reads (it is still done).
  void check_taken(const char* tag, bool own_text);
  // A constant becomes a reference to a constant temporary holding `_value`.
  void const_to_wire();
  // A reference to a wire with bias is redirected to the wire's bias-free form.
  void to_bias_free();
  void reduce(int32_t ope, const char* tag);
  void log(std::string msg) const;
};

std::string make_body_str(const Wire* wire, int32_t st_left, int32_t st_right);
void append_body(std::string& out, const Wire* wire, int32_t st_left, int32_t st_right);

} // namespace vlm
