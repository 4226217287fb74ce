// Delayed copies of values shared across the modules of a netlist, for the register
// insertion of the timing pass.
//
// The same value can sit on the wires of many modules: port pairs carry it into sub-modules
// and out of them, plain copies (let nodes of a whole wire) repeat it, and procedure calls
// compute it again from the same inputs (every call of a procedure that negates a shared
// input computes the same negation). Readers in any of those modules may need the value
// some clocks late: a procedure called many times reads a shared input at every call, each
// call at a later stage.
//
// Transformations:
//   - the wires of the netlist are numbered by the value they hold: a wire driven through a
//     pair or by a plain copy holds the value of the wire before it; a node's wire holds the
//     value of its operation over the values of its operands (with the operands' bit
//     selections, extensions, negations and inversions, and the wire's own range). Two
//     wires of one number hold the same value at every clock;
//   - the registers that delay a value form one chain in the value's home, the innermost
//     module that holds all the live wires of that value: the value one clock later, two
//     clocks later, and so on, each register a copy of the one before ("{0}_t{1}a" after
//     the wire the chain starts from). The chain starts from the value's wire in the home,
//     or, when no wire of the home holds it yet, from a wire of a module below that passes
//     it up through new output ports;
//   - a reader in a module below the home gets the register of the stage it needs (a tap)
//     through a new input port at each module boundary on the way down. Each module
//     receives a tap once, whatever the number of its readers; the wire that carries it is
//     named as the reader's own copy would have been ("{0}_t{1}a" after the reader's wire);
//   - at the end of a run, the taps, registers and passed-up values of the run that nothing
//     reads any more (a reader took a tap and then needed the value one clock later still)
//     are taken out again: their port pairs leave the modules and their copy nodes the
//     lists.
// Two registers holding the same value at the same stage are thus one register, and a
// module keeps only the stages its readers read.
//
// The entry module's own ports never change: values reach it and leave it as before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/pointer_map.h"

namespace vlm {

class Module;
class Wire;
class WirePair;

// The name of a copy of `like` of generation `gen`: "{0}_t{1}" + suffix, after like's name
// without its own copy suffix.
std::string copy_name(const Wire* like, int32_t gen, const char* suffix);
// A copy of `w` one clock later in `module`, driven by a new let node appended to the
// module's nodes and named "{0}_t{1}" + suffix after w; w's `delaied_wire` becomes the copy.
// The copy is placed (done) and carries w's delays one stage later.
Wire* make_register_copy(Wire* w, Module* module, const char* suffix);
// A plain copy of `w` in `module` at w's stage, named `name` with the generation `gen`,
// driven by a new let node appended to the module's nodes (placed): a wire of its own for a
// reader that needs one, such as an output port.
Wire* make_plain_copy(Wire* w, Module* module, const std::string& name, int32_t gen);

class DelayChains {
public:
  // Starts a run over the module tree of `entry`: numbers the live wires by value. Without
  // an entry no wire is numbered and nothing is shared.
  void start(Module* entry);
  // The module where w's value is delayed; nullptr for a wire the chains do not cover (not
  // live, or of a form the compile does not make): its copies are made where it is read.
  Module* home(const Wire* w) const;
  // Whether a request for w read in `module` takes w's own copy one clock later, as it
  // would without sharing (w is the value's wire that the chain starts from, or a register
  // of the chain, in the home).
  bool takes_own_copy(const Wire* w, const Module* module) const;
  // The wire of `module` that holds w's value `stages` (>= 1) clocks later: a register of
  // the home's chain, or a tap of one. `made` tells whether that wire is new. Only for a
  // wire with a home.
  Wire* delayed(Wire* w, Module* module, int32_t stages, const char* suffix, bool* made);
  // w, a wire of `module`, was made a register in place: it holds a value of its own now.
  void clocked(const Wire* w, Module* module);
  // Takes out what this run made and nothing reads: needs every wire's readers up to date.
  void drop_unread();

private:
  // One value: its home, the wires of the chain that delays it there (the first holds the
  // value itself; empty until the first request), and the first of its wires met in the
  // home (nullptr: none).
  struct Value {
    Module* home = nullptr;
    const Wire* home_wire = nullptr;
    std::vector<Wire*> chain;
  };
  // A wire of a value: its number and how many clocks it is late.
  struct At {
    uint32_t value;
    int32_t stage;
  };
  // A register, tap or passed-up value of this run, with the module whose lists hold its
  // node or pair.
  struct Made {
    Wire* wire;
    Module* module;
  };
  struct TapKey {
    const Module* module;
    const Wire* chain_wire;
    bool operator==(const TapKey&) const = default;
  };
  struct TapKeyHash {
    size_t operator()(const TapKey& k) const;
  };

  // The number of w's value, computed with those of the wires it depends on.
  uint32_t number(const Wire* w);
  // The number of w's value once the numbers of what it depends on are known; false when
  // one of them is still missing (`missing` then names it).
  bool try_number(const Wire* w, const Wire** missing);
  uint32_t value_of_key();
  void add_to_home(uint32_t value, const Wire* w, Module* module);
  // The wire of the value's home that its chain starts from, found (or passed up) for the
  // first request, from w, a wire of `module` that holds the value.
  Wire* chain_start(Value& v, Wire* w, Module* module);
  // The wire of `home` that w (a wire of `module`, below the home, holding `value`) reaches
  // through output pairs. Without `make` only through pairs that exist (nullptr when they do
  // not reach the home); with it, through new ones where none exists.
  Wire* carried_up(Wire* w, Module* module, const Module* home, uint32_t value, bool make);
  // The chain's wire `stage` clocks late, made as needed.
  Wire* chain_wire(uint32_t value, int32_t stage, const char* suffix, bool* made);
  // A new wire of `to` holding `from`'s value through a new pair with `from_module` (parent
  // or child of `to`), named `name` with generation `gen`, with the properties of `like`.
  Wire* pass(Wire* from, Module* from_module, Module* to, const std::string& name, int32_t gen,
             const Wire* like);
  Module* parent_of(const Module* m) const;
  int32_t depth_of(const Module* m) const;

  Module* entry_ = nullptr;
  // The pairs of the modules below the entry, each with the module whose list holds it.
  PointerMap<const WirePair*, Module*> pair_child_;
  PointerMap<const Module*, int32_t> depth_;
  PointerMap<const Wire*, At> at_;
  std::vector<Value> values_;
  // The keys of the operations numbered so far: the key of value v at
  // key_data_[key_start_[v] .. key_start_[v + 1]), found through its hash in an open-
  // addressed table of (hash, value + 1) slots (0: empty), doubled at half load.
  std::vector<std::pair<uint64_t, uint32_t>> key_slots_;
  size_t keyed_ = 0;
  std::vector<int64_t> key_data_;
  std::vector<size_t> key_start_;
  std::vector<int64_t> key_; // the key being built
  std::unordered_map<TapKey, Wire*, TapKeyHash> taps_;
  std::vector<Made> made_;
  std::vector<Module*> path_; // the modules from a reader's up to the home
};

} // namespace vlm
