// One named integer signal of the netlist with its value range: the vector lies in
// [minimum, maximum] and stands for vector + bias. Width and signedness are derived
// from the range, never stored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netlist/reader_list.h"
#include "netlist/uty.h"

namespace vlm {

class Module;
class Node;
class ModWire;
class WirePair;

class Wire {
public:
  Wire(std::string name, bool certain, int64_t minimum, int64_t maximum, int64_t bias,
       Module* module);
  Wire(std::string name, bool certain, Module* module);
  Wire(std::string name, Module* module);

  // The fields the passes over the whole netlist read (range, drivers, readers, timing and
  // activity) lie together at the front, so a walk touches few cache lines per wire.
  int64_t minimum = 0;
  int64_t maximum = 0;
  int64_t bias = 0;
  Node* src = nullptr;             // node whose left wire this is
  WirePair* inport = nullptr;      // pair through which this wire is driven across a boundary
  ReaderList dests;                // references that read this wire
  std::vector<WirePair*> outports; // pairs through which this wire drives across a boundary
  Wire* delaied_wire = nullptr;
  double logic_delay = 0.0;
  int32_t clock_delay = 0;
  // Pipelining to a clock: the logic levels not yet settled into logic_delay and the carry
  // bits of the ripple adder whose sum the wire is (timing/delay_model.h's PathDelay).
  double logic_levels = 0.0;
  int32_t logic_carry = 0;
  bool active = false;
  bool registered = false;
  bool done = false;
  bool used = false;

  std::string name;
  Module* module = nullptr;
  bool certain = true;
  bool check_cond_set = false;
  int32_t guaranteed_bits = 0;
  double error_ratio = 0.0;
  int64_t from = 0;
  int64_t to = 0;
  int64_t step = 1;
  int32_t tim_gen = 0;
  // The entry of this wire in the table of the pass that met it last (netlist/slot_table.h);
  // the table checks that the entry is this wire's.
  mutable uint32_t pass_slot = 0;
  int64_t in_value = 0;
  int64_t reg_value = 0;

  // Caches of derived signals (`not_` because `not` is a C++ keyword). Few wires have any,
  // so they are kept apart, made in the arena on the first one (Module::derived).
  struct Derived {
    Wire* not_ = nullptr;
    Wire* neg = nullptr;
    Wire* sgn = nullptr;
    Wire* zero = nullptr;
    Wire* unsig = nullptr;
    Wire* simple = nullptr;
    Wire* abs = nullptr;
    Wire* is_true = nullptr;
  };
  Derived* derived = nullptr;
  // The cached derived signal `which`; nullptr when there is none.
  Wire* cached(Wire* Derived::*which) const { return derived ? derived->*which : nullptr; }

  int32_t width() const { return Uty::width(minimum, maximum); }
  int32_t swidth() const;
  int32_t ewidth() const;
  int32_t awidth() const;
  int64_t s_max() const { return Uty::wadd(maximum, bias); }
  int64_t s_min() const { return Uty::wadd(minimum, bias); }
  bool sd() const { return minimum < 0; }
  bool ssd() const { return s_min() < 0; }
  int64_t value() const { return registered ? reg_value : in_value; }
  void set_value(int64_t v); // sets in_value, then trans_value()
  std::string range_str() const;
  void append_range(std::string& out) const; // range_str() appended to `out`
  std::string abs_name() const;
  std::string str() const; // text form used in messages

  void set_prop(bool certain, int64_t minimum, int64_t maximum, int64_t bias);
  void set_prop(int64_t minimum, int64_t maximum, int64_t bias);
  void clear();
  void copy(const Wire* src);
  static bool eq(const Wire* in1, const Wire* in2);
  void let_value(int64_t v);
  ModWire* msb(); // nullptr for a wire outside any module (no arena to make it in)
  // Both walk the port pairs only, each reachable pair once per call.
  void trans_value();
  void trans_delay();
  void clock();
};

// Width and signedness of a possibly absent wire (absent: width 0, unsigned).
namespace Uty {
int32_t width(const Wire* wire);
bool sd(const Wire* wire);
} // namespace Uty

} // namespace vlm
