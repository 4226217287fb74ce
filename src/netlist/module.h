// Nodes, port pairs and modules of the netlist, and the builders through which every
// generator creates wires, references, nodes and ports. Builders never stop on a bad
// operand: they log the problem and substitute a temporary, a constant 0 or nothing.
//
// The Module class is large because every generator family adds its builders to it.
// Declarations are grouped by family; each family is implemented in its own file:
//   netlist/module.cpp        construction, temporaries, bias-free forms, references, nodes
//   netlist/node_str.cpp      the text form of a node (needs the Verilog expression printer)
//   netlist/module_let.cpp    the let (copy) builders
//   netlist/module_ports.cpp  port builders
//   netlist/derived.cpp       derived signals of wires and links
//   ops/flags.cpp             flag logic, OR-of-terms, multiplexers, sign selection
//   ops/sums.cpp              wire-level sums
//   ops/shift.cpp             shifters and exponent aligners
//   ops/add_sub.cpp           link-level add and subtract
//   ops/compare.cpp           comparison
//   ops/norm.cpp              normalisation
//   ops/convert.cpp           extreme values of a link (saturation)
//   ops/mul.cpp               products: link level, multipliers, squares, flags
//   ops/div.cpp               division
//   ops/sqrt.cpp              square root
//   ops/convert.cpp           extreme values of a link (saturation)
//   ops/power.cpp             power (coders only: built from products, roots and the divider)
#pragma once

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "netlist/mod_wire.h"
#include "netlist/pointer_map.h"
#include "netlist/wire.h"
#include "workbench/arena.h"

namespace vlm {

class Link;
class Eiviron;
class Errors;
class IndentedList;
class OrNodes;
class Parts;

// Node operation codes.
enum NodeOpe : int32_t {
  kOpeLet = 1,
  kOpeAdd = 2,
  kOpeSub = 3,
  kOpeMul = 4,
  kOpeAnd = 5,
  kOpeOr = 6,
  kOpeExor = 7,
  kOpeMpx = 8,
  kOpeConcat = 9,
};

// The operands of a node, held in the node itself: the builders make nodes of one to three
// operands, and a netlist of a million nodes then needs no allocation per operand list and
// a walk finds a node's operands on the node's own cache line.
class NodeOperands {
public:
  static constexpr size_t kMax = 3;

  NodeOperands() = default;
  NodeOperands(const std::vector<ModWire*>& operands) { assign(operands.data(), operands.size()); }
  NodeOperands(ModWire* const* operands, size_t n) { assign(operands, n); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  ModWire* operator[](size_t i) const { return items_[i]; }
  ModWire* const* data() const { return items_; }
  ModWire* const* begin() const { return items_; }
  ModWire* const* end() const { return items_ + size_; }

private:
  void assign(ModWire* const* operands, size_t n) {
    assert(n <= kMax && "a node has at most three operands");
    size_ = static_cast<uint8_t>(std::min(n, kMax));
    std::copy(operands, operands + size_, items_);
  }

  ModWire* items_[kMax] = {};
  uint8_t size_ = 0;
};

class Node {
public:
  // Both set the left wire's src to the new node.
  Node(Wire* left_wire, int32_t ope, NodeOperands right_wires);
  Node(Wire* left_wire, int32_t ope);

  Wire* _left_wire = nullptr;
  int32_t _ope = 0;
  // The entry of this node in the table of the pass that met it last (netlist/slot_table.h).
  mutable uint32_t pass_slot = 0;
  NodeOperands _right_wires;
  double _logic_delay = 0.0;
  bool _done = false;
  bool _erase = false;

  // Right-hand side for a left wire of `width` bits and signedness `sd`.
  std::string eq_str(int32_t width, bool sd, const Eiviron* eiviron, IndentedList* list) const;
  // The same text appended to `out`.
  void append_eq(std::string& out, int32_t width, bool sd, const Eiviron* eiviron,
                 IndentedList* list) const;
  std::string str() const; // text form used in messages
};

class WirePair {
public:
  explicit WirePair(bool io) : _io(io) {}
  Wire* _external = nullptr;
  Wire* _local = nullptr;
  bool _io = true; // true: input pair (external drives local)
};

// The port pairs a walk has crossed, so that a malformed cycle of pairs cannot make it
// loop: in a list while few, in a set beyond that, so that an input feeding thousands of
// sub-modules is walked in linear time.
class CrossedPairs {
public:
  // True the first time `pair` is met.
  bool first(const WirePair* pair) {
    if (crossed_)
      return crossed_->insert(pair);
    if (std::find(listed_.begin(), listed_.end(), pair) != listed_.end())
      return false;
    listed_.push_back(pair);
    if (listed_.size() > kListed) {
      crossed_.emplace(4 * kListed);
      for (const WirePair* listed : listed_)
        crossed_->insert(listed);
    }
    return true;
  }
  // Forgets every pair. A set that was used is dropped rather than cleared: clearing
  // would wipe all of its slots again on every later walk, however small.
  void clear() {
    listed_.clear();
    crossed_.reset();
  }

private:
  static constexpr size_t kListed = 32;
  std::vector<const WirePair*> listed_;
  std::optional<PointerSet<const WirePair*>> crossed_; // made when the list grows too long
};

// Walks the port pairs reachable from `start` depth first, handing each (from, to) step to
// `step`; a pair is crossed at most once.
template <class Step> void walk_pairs(Wire* start, Step step) {
  std::vector<Wire*> work{start};
  CrossedPairs crossed;
  while (!work.empty()) {
    Wire* w = work.back();
    work.pop_back();
    for (WirePair* pair : w->outports) {
      if (!pair)
        continue;
      Wire* target = pair->_external == w ? pair->_local
                     : pair->_local == w  ? pair->_external
                                          : nullptr;
      if (!target || !crossed.first(pair))
        continue;
      step(w, target);
      work.push_back(target);
    }
  }
}

// A fixed-point operand: wire value * 2^fp, optionally negated; or a constant.
struct FPWire {
  FPWire(int64_t value, bool neg) : neg(neg), value(value) {}
  FPWire(Wire* wire, int32_t fp, bool neg) : wire(wire), fp(fp), neg(neg) {}
  Wire* wire = nullptr;
  int32_t fp = 0;
  bool neg = false;
  int64_t value = 0;
  void invert_neg() { neg = !neg; }
  void copy_negnot(const FPWire& src) { neg = src.neg; }
  bool certain() const;
};

// True when mw refers to a wire that is unsigned or mw is a part-select.
bool need_signed(const ModWire* mw);

class Module {
public:
  // Takes the next module number; appends itself to the parent's modules. The arena is
  // the parent's; a module without parent (the root holder) must be given one.
  Module(const std::string& name, Module* parent, IndentedList* list, Eiviron* eiviron,
         Errors* errors, int32_t ln, Arena* arena = nullptr);

  std::string _name;
  int32_t _id = 0;
  int32_t _tmp_idx = 0;
  std::string _description;
  std::vector<WirePair*> _inports;
  std::vector<WirePair*> _outports;
  std::vector<Node*> _nodes;
  std::vector<Module*> _modules;
  bool _users = false;
  bool _sync = false;
  // The names the Verilog text gives this module's clock port and its instance in the
  // parent; they step aside from names the design already uses (backend/names.cpp).
  std::string _clock_name = "clock";
  std::string _instance_name; // "" : "u" followed by the module number
  // The registers the timing pass split into the bits it keeps and a copy that appends the
  // constant ones (timing/register_bits.cpp), so that a later run can put them back first:
  // the register copy node, the kept register's node and the new copy node.
  struct RegisterSplit {
    Node* whole = nullptr;
    Node* kept = nullptr;
    Node* copy = nullptr;
  };
  std::vector<RegisterSplit> _register_splits;
  IndentedList* _list = nullptr;
  Eiviron* _eiviron = nullptr;
  Errors* _errors = nullptr;
  int32_t ln = -1;
  Module* _parent = nullptr;
  Arena* _arena = nullptr;

  Arena& arena() const { return *_arena; }
  void finish() {}
  // Appends a line to the module log (nothing when the module has no log).
  void add_log(std::string msg) const;
  // Name of a wire derived from `wire`: prefix + the wire's name. A constant made from a
  // number text is named after its digits ("-5", "3D2"), which is no Verilog identifier,
  // and one text may stand for several constants of a module; a declared wire derived
  // from such a wire takes a fresh temporary's name instead.
  std::string derived_name(const std::string& prefix, const Wire* wire);
  // Definedness report of this module and its sub-modules ("" when in order).
  std::string use_defined() const;

  // ---- Temporaries ----
  Wire* tmp_wire();
  Wire* tmp_wire(bool certain, int64_t minimum, int64_t maximum, int64_t bias);
  Wire* tmp_flag();
  Wire* tmp_flag(bool value);
  Link* tmp_link();
  Wire* new_wire(const std::string& name);
  Wire* new_wire(const std::string& name, bool certain, int64_t minimum, int64_t maximum,
                 int64_t bias);
  Wire* new_flag(const std::string& name);
  Wire* ever_flag(const std::string& name);

  // ---- Bias-free forms ----
  Wire* simple(Wire* wire);
  Wire* simple(const std::string& name, Wire* wire, int64_t adj);
  Link* simple(Link* link);

  // ---- References ----
  ModWire* mod_wire(Wire* wire, int32_t d_left, int32_t d_right);
  ModWire* mod_wire(Wire* wire);
  ModWire* mod_wire(Wire* wire, int32_t d_right);
  ModWire* mod_wire(int64_t const_val);
  // So that mod_wire(0) means the constant, not an absent wire.
  ModWire* mod_wire(int const_val) { return mod_wire(static_cast<int64_t>(const_val)); }
  ModWire* mod_wire(int64_t const_val, bool certain);
  ModWire* mod_wire(const FPWire& fw);
  ModWire* mod_s_wire(Wire* wire, int32_t d_left, int32_t d_right);
  ModWire* mod_s_wire(Wire* wire);
  ModWire* mod_s_wire(Wire* wire, int32_t d_right);
  ModWire* mod_s_wire(int64_t const_val, bool certain);
  ModWire* mod_sgn(Wire* wire);
  ModWire* mod_bit(Wire* wire, int32_t bit);
  ModWire* mod_wire_bit(Wire* wire, int32_t bit);
  ModWire* mod_true(Wire* wire);
  ModWire* mod_true(Wire* m_in, int32_t st_left, int32_t st_right);
  ModWire* dup(const ModWire* mw);
  ModWire* unify(ModWire* mw);

  FPWire fp_wire(Wire* wire, int32_t fp = 0, bool neg = false);
  FPWire fp_wire(int64_t value, bool neg);
  FPWire fp_wire(const FPWire& fw, int32_t adj);

  // ---- Nodes ----
  Node* mod_node(int32_t ope, Wire* left, ModWire* mw1);
  Node* mod_node(int32_t ope, Wire* left, ModWire* mw1, ModWire* mw2);
  Node* mod_node(int32_t ope, Wire* left, ModWire* mw1, ModWire* mw2, ModWire* mw3);
  void set_prop(Wire* wire, bool certain, int64_t minimum, int64_t maximum, int64_t bias);

  // ---- Copies (let builders); the forms with a left wire return it ----
  Wire* let(Wire* left, ModWire* mw, bool neg, bool certain);              // form 1
  Wire* let(const std::string& name, ModWire* mw, bool neg, bool certain); // form 2
  Wire* let(Wire* left, ModWire* right1, bool neg1 = false);               // form 3
  Wire* let_neg(Wire* left, ModWire* right1);                              // form 3
  Wire* let(const std::string& name, ModWire* right1, bool neg1 = false);  // form 4
  void let(Link* left, Link* right);                                       // form 5
  void let_neg(Link* left, Link* right1);                                  // form 5
  // A wire that a copy folded into a constant (no node, no port drives it) gets a copy
  // node of its value, so that a range declared on it afterwards leaves it driven.
  void drive_constant(Wire* wire);

  // ---- Ports ----
  WirePair* add_inport(Wire* external, Wire* local);
  WirePair* add_outport(Wire* external, Wire* local);
  Link* make_inlink(const std::string& name, Link* external);
  void set_outlink(Link* external, Link* local, IndentedList* list);
  void set_outlink(Link* external, Link* local); // division form

  // ---- Derived signals of wires and links ----
  // The wire's cache of derived signals, made on first use.
  Wire::Derived& derived(Wire* wire);
  Wire* neg(Wire* wire);
  Wire* unsig(Wire* wire);
  Wire* abs(Wire* wire);
  Wire* not_(Wire* wire);
  Wire* sgn(Wire* wire);
  Wire* zero(Wire* wire);
  Wire* is_true(Wire* wire);
  bool never_true(Wire* wire);
  Wire* over(Link* link);
  Wire* is_nan(Link* link);
  bool never_nan(Link* link);
  bool ever_nan(Link* link);
  Wire* zero(Link* link);
  Wire* true_over(Link* link);
  Wire* is_true(Link* link);
  Wire* is_false(Link* link);

  // ---- Flag logic (one-bit builders with constant folding) ----
  Wire* and_flag(Wire* out, ModWire* right1, bool inv1, ModWire* right2, bool inv2);
  Wire* or_flag(Wire* out, ModWire* right1, bool inv1, ModWire* right2, bool inv2);
  Wire* exor_flag(Wire* out, ModWire* right1, bool inv1, ModWire* right2, bool inv2);
  Wire* and_flag(const std::string& name, ModWire* right1, bool inv1, ModWire* right2, bool inv2);
  Wire* or_flag(const std::string& name, ModWire* right1, bool inv1, ModWire* right2, bool inv2);
  Wire* exor_flag(const std::string& name, ModWire* right1, bool inv1, ModWire* right2, bool inv2);
  Wire* and_flag(const std::string& name, Wire* right1, bool inv1, Wire* right2, bool inv2);
  Wire* or_flag(Wire* out, Wire* right1, bool inv1, Wire* right2, bool inv2);
  Wire* let_flag(Wire* out, ModWire* right1, bool inv1);
  Wire* let_flag(Wire* out, Wire* right1, bool inv1);
  Wire* let_flag(const std::string& name, ModWire* right1, bool inv1);
  Wire* mpx_flag(const std::string& name, ModWire* cond, ModWire* right1, bool inv1,
                 ModWire* right2, bool inv2);
  // Wire wrappers (`and_`, `or_`: `and`/`or` are C++ keywords).
  Wire* and_(Wire* out, Wire* a, Wire* b);
  Wire* and_(const std::string& name, Wire* a, Wire* b);
  Wire* or_(Wire* out, Wire* a, Wire* b);
  Wire* or_(const std::string& name, Wire* a, Wire* b);
  Wire* exor(Wire* out, Wire* a, Wire* b);
  Wire* exor(const std::string& name, Wire* a, Wire* b);
  Wire* and_not(Wire* out, Wire* a, Wire* b);
  Wire* and_not(const std::string& name, Wire* a, Wire* b);
  Wire* or_not(Wire* out, Wire* a, Wire* b);
  Wire* not_and_not(Wire* out, Wire* a, Wire* b);
  // OR-of-terms.
  Wire* ors(const std::string& name, OrNodes& terms);
  Wire* ors(OrNodes& terms);
  void ors(Wire* out, OrNodes& terms);
  // Multiplexers: left = sel ? right1 : right2.
  Wire* mpx(Wire* left, ModWire* sel, ModWire* right1, ModWire* right2);
  Wire* mpx(const std::string& name, ModWire* sel, ModWire* right1, ModWire* right2);
  void mpx(Link* left, ModWire* sel, Link* right1, Link* right2);
  void mpx(Link* left, Wire* sel, int32_t bit, Link* right1, Link* right2);
  // Sign selection: out = (cond < 0) ? x1 : x2.
  Wire* if_sgn(Wire* out, Wire* cond, Wire* in1, Wire* in2);
  Wire* if_sgn(Wire* out, Wire* cond, Wire* in1, int64_t const2);
  Wire* if_sgn(Wire* out, Wire* cond, int64_t const1, Wire* in2);
  Wire* if_sgn(Wire* out, Wire* cond, int64_t const1, int64_t const2);
  Wire* if_sgn(const std::string& name, Wire* cond, Wire* in1, Wire* in2);
  Wire* if_sgn(const std::string& name, Wire* cond, Wire* in1, int64_t const2);
  Wire* if_sgn(const std::string& name, Wire* cond, int64_t const1, Wire* in2);
  Wire* if_sgn(const std::string& name, Wire* cond, int64_t const1, int64_t const2);
  // left = right1 * 2 + bit' (bit' = truth of bit, inverted when inv).
  Wire* concat_flag(Wire* left, ModWire* right1, Wire* bit, bool inv);
  Wire* concat_flag(const std::string& name, ModWire* right1, Wire* bit, bool inv);
  Wire* make_or_sgn(Wire* out, Wire* in1, Wire* in2);

  // ---- Wire-level sums ----
  Wire* add_sub(Wire* left, ModWire* right1, bool neg1, ModWire* right2, bool neg2);
  Wire* add_sub(const std::string& name, ModWire* right1, bool neg1, ModWire* right2, bool neg2);
  Wire* add(Wire* left, ModWire* a, ModWire* b);
  Wire* add(const std::string& name, ModWire* a, ModWire* b);
  Wire* sub(Wire* left, ModWire* a, ModWire* b);
  Wire* sub(const std::string& name, ModWire* a, ModWire* b);
  Wire* neg_sub(Wire* left, ModWire* a, ModWire* b);

  // ---- Shifters ----
  void shl_all(Wire* out, Wire* in1, Wire* cnt, const std::string& name);
  void shr_all(Wire* out, Wire* in1, Wire* cnt, const std::string& name);
  void shl_pos(Wire* out, Wire* in1, Wire* cnt, const std::string& name);
  void shr_pos(Wire* out, Wire* in1, Wire* cnt, const std::string& name);
  void shl_neg(Wire* out, Wire* in1, Wire* cnt, const std::string& name);
  void shr_neg(Wire* out, Wire* in1, Wire* cnt, const std::string& name);
  void shl_gt(Wire* out, Wire* out_cnt, Wire* in1, Wire* cnt1, Wire* cnt2, const std::string& name);
  void shl_gt(Wire* out, Wire* in1, Wire* cnt1, Wire* cnt2, const std::string& name);
  void shr_lt(Wire* out, Wire* out_cnt, Wire* in1, Wire* cnt1, Wire* cnt2, const std::string& name);
  void shr_lt(Wire* out, Wire* in1, Wire* cnt1, Wire* cnt2, const std::string& name);
  Wire* shift_left(const std::string& name, const std::string& ext, Wire* data, Wire* count);
  Wire* shift_right(const std::string& name, const std::string& ext, Wire* data, Wire* count);
  void shift_left(Wire* out, Wire* data, Wire* count);
  void shl(Wire* out, Wire* data, Wire* count, int32_t bit);
  Wire* shl(const std::string& name, Wire* data, Wire* count, int32_t bit);
  void shr(Wire* out, Wire* data, Wire* count, int32_t bit);
  Wire* shr(const std::string& name, Wire* data, Wire* count, int32_t bit);
  void shl(Wire* out, Wire* data, Wire* count, const std::string& name);
  void shlb(Wire* out, Wire* data, Wire* count, const std::string& name);
  void shr(Wire* out, Wire* data, Wire* count, const std::string& name);
  void shrb(Wire* out, Wire* data, Wire* count, const std::string& name);
  void make_shift(Wire* out, Wire* in, Wire* cnt, bool right);
  void add_shl(Wire* wou, Wire* win, Wire* cnt, int32_t i);
  void add_shr(Wire* wou, Wire* win, Wire* cnt, int32_t i);

  // ---- Link-level add and subtract ----
  void add_smpl(Link* out, Link* in1, Link* in2, int32_t ln);
  void sub_smpl(Link* out, Link* in1, Link* in2, int32_t ln);
  void add_in_module(Link* out, Link* in1, Link* in2);
  void sub_in_module(Link* out, Link* in1, Link* in2);
  Link* neg_add(const std::string& name, Link* in1, Link* in2);
  Link* neg_sub(const std::string& name, Link* in1, Link* in2);

  // ---- Comparison ----
  void compare(Link* out, Link* in1, Link* in2, bool not_, bool eq);

  // ---- Normalisation (ops/norm.cpp) ----
  // Each rescales a link by a power of two chosen per value and moves the exponent by the
  // same count, so the represented value stays (a right shift drops low bits).
  void norm(Link* out, Link* in1, int32_t width, int32_t ln);  // in a sub-module "_norm"
  void normn(Link* out, Link* in1, int32_t width, int32_t ln); // in this module
  void norms(Link* out, Link* prod, Wire* in1, Wire* in2, int32_t width);
  void norms(Link* out, Link* prod, Wire* in1, int32_t width); // the square of in1
  void norm_us(Link* out, Link* in, const std::string& str);
  Wire* norm_us(Link* out, Link* in1, Wire* cnt, const std::string& str); // the final count
  void shift_out(Link* out, Link* in1, Wire* in2, const std::string& name);
  // One bit: the value of wire does not fit `bit` bits; nullptr when its width says it does.
  ModWire* sense_high(Wire* wire, int32_t bit);
  Wire* doubler(const std::string& name, Wire* in1);
  void doubler(Wire* out, Wire* in1);

  // ---- Conversions (ops/convert.cpp) ----
  // out becomes the constant largest (smallest) value of in1: its largest (smallest)
  // mantissa with the exponent that makes the value extreme.
  void set_max(Link* out, Link* in1);
  void set_min(Link* out, Link* in1);
  // out's mantissa (or out_man when given) = cond ? in1's largest (smallest) mantissa :
  // in1.man; with an exponent, a new out.exp = cond ? the extreme's exponent : in1.exp.
  void set_max_if(Link* out, Wire* out_man, Wire* cond, Link* in1);
  void set_min_if(Link* out, Wire* out_man, Wire* cond, Link* in1);

  // ---- Multiplication (ops/mul.cpp) ----
  // Link level: exponents added, mantissas multiplied, an uncertain product rescaled to the
  // bits its noise leaves. mul follows use_logic_mul, mull always multiplies by logic.
  void mul(Link* out, Link* in1, Link* in2, int32_t ln);
  void mull(Link* out, Link* in1, Link* in2, int32_t ln);
  // A complete product (flags included) in a sub-module "_mul"; with out_width the
  // uncertain product is rescaled in place to at most out_width bits (when > 0).
  void mmul(Link* out, Link* in1, Link* in2, int32_t ln);
  void mmul(Link* out, Link* in1, Link* in2, int32_t out_width, int32_t ln);
  // A complete square in a sub-module "_mul_sq".
  void mmul_sq(Link* out, Link* in1, int32_t ln);
  void mmul_sq(Link* out, Link* in1, int32_t out_width, int32_t ln);
  // The flags of a product and of a square.
  void mul_flags(Link* out, Link* in1, Link* in2);
  void mul_flags(Link* out, Link* in1);
  // Wire level: out (an existing wire) receives the product.
  void mul(Wire* out, Wire* in1, Wire* in2, int32_t ln);  // constants, constant factor, else
  void mulv(Wire* out, Wire* in1, Wire* in2, int32_t ln); // one multiply node
  void mull(Wire* out, Wire* in1, Wire* in2, int32_t ln); // partial products and adders
  void mul_sq(Wire* out, Wire* in1, int32_t ln);
  void mulv_sq(Wire* out, Wire* in1, int32_t ln);
  void mull_sq(Wire* out, Wire* in1, int32_t ln);
  // out = in1 * const_val (negated when neg_val) by shifted adds; `certain` is the
  // constant's certainty.
  void mulc(Wire* out, Wire* in1, int64_t const_val, bool neg_val, bool certain, int32_t ln);
  Wire* force_sd(Wire* in1); // in1, or a signed copy of it one bit wider
  // Balanced sum of fixed-point terms; the result reference carries the position and sign.
  ModWire* sum_up(std::vector<FPWire> terms);
  // left = right1 + right2 aligned on the lower position (signs of the terms applied).
  FPWire fp_add(FPWire& left, const FPWire& right1, const FPWire& right2);
  FPWire fp_add(const std::string& name, const FPWire& right1, const FPWire& right2);
  // The constant multiplier's steps: the signs are not used, the adder (subtractor,
  // right1 - right2) is made only when gem; left's position is set in any case.
  void fp_add(FPWire& left, const FPWire& right1, const FPWire& right2, bool gem);
  void fp_sub(FPWire& left, const FPWire& right1, const FPWire& right2, bool gem);
  void mod_parts(Parts* parts); // the step's result wire: its alternative's or a new one

  // ---- Division (ops/div.cpp) ----
  // Quotient into out, remainder into res (res may be absent).
  void div(Link* out, Link* res, Link* num, Link* den);
  // Non-restoring integer division of certain operands, with remainder.
  void div_cc(Link* out, Link* res, Link* num, Link* den);
  // Division by a variable on left-normalised operands, in this module or in a
  // sub-module "_div" of its own.
  void div_ps(Link* out, Link* res, Link* num, Link* den);
  void mdiv_ps(Link* out, Link* res, Link* num, Link* den);
  // The non-restoring divider of normalised mantissas: q_ewidth quotient steps, `name`
  // prefixed to every wire name.
  void div_ps_calc(Link* out, Link* res, Link* num_b, Link* den_b, int32_t q_ewidth,
                   const std::string& name);
  // out's mantissa and exponent from the raw quotient val, its flags from the numerator
  // in1 and the denominator in2.
  void div_flags(Link* out, Link* val, Link* in1, Link* in2);
  // Right shift of the mantissa into the exponent: by cnt bits, or by the value of cnt.
  void reduce(Link* out, Link* in1, int32_t cnt);
  void reduce(Link* out, Link* in1, Wire* cnt, const std::string& name);
  // The larger or smaller of two wires.
  Wire* sel_max(const std::string& name, Wire* w1, Wire* w2);
  Wire* sel_min(const std::string& name, Wire* w1, Wire* w2);

  // ---- Square root (ops/sqrt.cpp) ----
  // out = the root of in1 in a child module "_sqrt", truncated after sqrt_width + 1 root
  // bits (the first form) or after the aligned mantissa's width + 2 (the second form).
  void sqrt(Link* out, Link* in1, int32_t sqrt_width, int32_t ln);
  void sqrt(Link* out, Link* in1, int32_t ln);
};

// Visits `top` and every module below it, depth first: each module before its
// sub-modules, the sub-modules in list order. A visitor that returns bool skips the
// sub-modules of a module it returns false for. It walks with an explicit work list, so
// that a deep module tree cannot exhaust the stack; absent modules are passed over.
template <class M, class Visit> void for_each_module(M* top, Visit visit) {
  std::vector<M*> pending;
  if (top)
    pending.push_back(top);
  while (!pending.empty()) {
    M* m = pending.back();
    pending.pop_back();
    if constexpr (std::is_same_v<std::invoke_result_t<Visit&, M*>, bool>) {
      if (!visit(m))
        continue;
    } else {
      visit(m);
    }
    for (auto it = m->_modules.rbegin(); it != m->_modules.rend(); ++it)
      if (*it)
        pending.push_back(*it);
  }
}

} // namespace vlm
