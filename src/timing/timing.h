// The timing pass: turns the combinational netlist of a compile into a pipelined one.
//
// Transformations:
//   - double negations and inversions through a copy are folded first (negation_fold.cpp);
//   - every node gets the delay of its operation (from the settings); walking the netlist
//     in dependency order, every wire learns its clock stage (registers passed since the
//     inputs) and its logic delay (combinational delay since the last register);
//   - a node whose operands come from different stages has the earlier operands delayed
//     through register copies ("{0}_t{1}a"), and a node that would push the logic delay
//     over the limit has all its operands registered first;
//   - the copies of a value are shared: one chain of registers in the innermost module that
//     holds all the wires of the value (a value computed alike in several modules counts
//     once), from which a reader in a module below gets the stage it needs through its
//     ports (delay_chains.h);
//   - the outputs of one link (mantissa, exponent and flags) are delayed to a common stage
//     ("{0}_t{1}b" copies, or the output wire itself turned into a register), and the last
//     copy takes the name the output had before, so the port keeps its name;
//   - a register keeps only its bits that vary and are read (register_bits.cpp);
//   - modules that hold a register, or contain one that does, are marked to get the clock.
//
// The pass changes the netlist for good: a second run starts from the registers, copies
// and names of the first and only recomputes the delays. Nothing is ever freed; new wires
// and nodes are made in the arena of the module they belong to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/module.h"
#include "timing/delay_chains.h"
#include "timing/delay_model.h"

namespace vlm {

class Eiviron;
class Func;
class IndentedList;
class ModWire;
class Module;
class Node;
class WirePair;
class Wire;

// One register request: the operand `mod_wire` of `node` (in `module`) is to be read one
// clock later.
struct InsRegItem {
  InsRegItem(ModWire* mod_wire, Node* node, Module* module)
      : mod_wire(mod_wire), node(node), module(module) {}
  ModWire* mod_wire = nullptr;
  Node* node = nullptr;
  Module* module = nullptr;
};

// Operands that take part in timing: references to wires of nonzero width. Constants and
// references to width-0 wires cost nothing and are always available.
bool timed(const ModWire* mw);
// The latest clock stage among the node's timed operands (0 when it has none).
int32_t latest_stage(const Node* node);
// What a pass copies across a port pair of a sub-module: the pass flags and the delays.
void carry_timing(const Wire* from, Wire* to);

// Folds the double negations and double inversions of the module tree (a copy t = -s read
// as -t reads s instead), so that no register can land between the two; returns how many
// operands were folded (negation_fold.cpp). The values the netlist computes stay the same.
int32_t fold_double_negations(Module* module);

// Splits each register copy `r <= w` whose low bits are constant or unread: a register of
// the bits above them, and r the wire that appends the constant bits (zeros for unread
// ones) to it; returns how many register bits were taken out (register_bits.cpp). Needs
// the activity marking; every bit a reader reads keeps its value.
int64_t trim_register_bits(Module* module);
// Puts back the registers that trim_register_bits split, as the timing pass left them.
void restore_register_bits(Module* module);

// The delay of a node's operation by its code; other codes keep the delay the node has.
double node_delay(const Node* node, const Eiviron& eiviron);
// The delay a node adds to its left wire: node_delay, raised to at least the add-sub delay
// when an operand is negated and to at least the and-or delay when one is inverted.
double placed_delay(const Node* node, const Eiviron& eiviron);

// The device family whose delay model the settings pipeline to: with a clock target
// (clock_mhz above 0) the family named by `device`; nullptr without a target (unit delays
// against the logic-delay limit) or for a name no family has.
const DeviceDelays* clock_device(const Eiviron& eiviron);
// The clock period of the settings' target in nanoseconds (0 without a target).
double clock_period_ns(const Eiviron& eiviron);

class Timing {
public:
  // With a clock target in the settings (clock_device), stages are cut by the delay model
  // in nanoseconds against the clock period (`limit_logic_delay` is the period); without
  // one, by the settings' unit delays against their logic-delay limit.
  explicit Timing(const Eiviron& eiviron);

  // The whole command on the entry module: initialisation, inputs available, passes and
  // register insertion until nothing moves, output alignment, the activity marking and
  // the clock marking. `top_func` gives the entry's input links. Messages go to `list`.
  void run(Module* entry, Func* top_func, IndentedList* list);

  // Clears the pass flags of the module tree (registers, delays, copies and names stay).
  void timing_init(Module* module, IndentedList* list);
  // Marks the wire's delay known, and the wires it drives across port pairs.
  void wire_done(Wire* wire, IndentedList* list);
  // One pass over a module tree; true when something was placed or requested. Stops at the
  // first node that requests registers.
  bool timing(Module* module, std::vector<InsRegItem>& ins_regs, IndentedList* list);
  // Tries to place one node; true when it was placed or registers were requested.
  bool timing(Node* node, Module* module, std::vector<InsRegItem>& ins_regs, IndentedList* list);
  // Carries out the requests of one pass.
  void insert_reg(std::vector<InsRegItem>& ins_regs, IndentedList* list);
  // Delays the outputs of each output link of `module` to the link's latest stage.
  void sync_link(Module* module, IndentedList* list);
  // Delays one output pair by `count` register stages.
  void ins_outregs(Module* module, WirePair* outport, int32_t count, IndentedList* list);
  // Marks the modules that hold a live register or contain one that does; true for this
  // one. Needs the activity marking.
  bool set_sync(Module* module);

  double limit_logic_delay = 0.0;
  // The delay model the stages are cut by; nullptr: the settings' unit delays.
  const DelayModel* model() const { return model_ ? &*model_ : nullptr; }
  // The delay a node is given: by the model (its delay alone, less the stage cost) or by
  // the settings (node_delay).
  double delay_of(const Node* node) const;
  // The delay a node alone takes between two registers, to set against the limit: by the
  // model (with the stage cost) or by the settings (placed_delay).
  double alone_delay(const Node* node) const;
  Wire* start_wire = nullptr; // first wire of the output chain being delayed
  // How `run` repeats the passes: true (the default) through a schedule of the nodes that
  // are ready, which carries out the same passes without walking the design for each
  // (schedule.cpp); false walks the module tree pass after pass. Both give the same netlist.
  bool scheduled = true;
  // Set by `run`: whether the schedule carried out the passes (false: the plain passes,
  // for a netlist whose form the schedule does not cover, or none at all).
  bool ran_scheduled = false;
  // Whether `run` shares the delayed copies of a value across modules (delay_chains.h).
  // Off, a reader in a sub-module delays its own copy of the value inside its own module,
  // so a value read in many modules is registered in each of them; the outputs, their
  // latencies and their values are the same either way (the tests compare the two).
  bool share_registers = true;
  // Whether `run` takes the constant and unread low bits out of the registers
  // (register_bits.cpp); the values every reader reads are the same either way.
  bool trim_registers = true;

  // The first node (in pass order) that alone takes longer than the limit, so that no
  // register in front of it can help; nullptr when there is none.
  const Node* over_limit_node(const Module* module) const;
  // The node of the module tree that alone takes the longest (alone_delay), and that delay;
  // *slowest stays nullptr for a tree without nodes.
  void slowest_node(const Module* module, const Node** slowest, double* ns) const;
  // Whether a multiply node of the module tree alone takes longer than the limit.
  bool slow_multiply(const Module* module) const;

private:
  friend class TimingSchedule;

  // What one try at placing a node did (see timing(node, ...)).
  enum class Attempt {
    kNotReady, // an operand is not available yet (or missing): nothing changed
    kAligned,  // one operand from an earlier stage was requested for a register
    kLimited,  // the delay limit: every operand was requested for a register
    kPlaced,   // the node was placed
  };
  Attempt attempt(Node* node, Module* module, std::vector<InsRegItem>& ins_regs,
                  IndentedList* list);
  // The repeated passes of `run`, pass after pass over the module tree.
  void run_passes(Module* entry, IndentedList* list);
  // The same passes through a schedule of the ready nodes (schedule.cpp); false, with
  // nothing changed, for a netlist whose form the schedule does not cover.
  bool run_scheduled(Module* entry, IndentedList* list);
  // The reference stops reading `from` and reads `to` instead.
  void move_reader(ModWire* mw, Wire* from, Wire* to);
  // While set, move_reader leaves the reference among `from`'s readers and notes the pair
  // here, for the schedule to take out in one sweep (taking one reader out of a long list
  // at a time costs the length of the list).
  std::vector<std::pair<Wire*, ModWire*>>* stale_readers_ = nullptr;
  // The module where w's value is delayed for the node `reader` when the copies are shared
  // (delay_chains.h); nullptr when the copies are made where the node is (sharing is off,
  // the node reaches no output, or the chains do not cover w).
  Module* shared_home(const Wire* w, const Node* reader) const;
  // Whether a request for w from `reader` in `module` takes w's own copy one clock later
  // (its `delaied_wire`), as the passes without sharing do.
  bool takes_own_copy(const Wire* w, const Node* reader, const Module* module) const;
  // Carries out a request for an operand whose copies are shared: in the value's home, the
  // next register of its chain; in a module below, the tap of the stage its node reads.
  void share_reg(const InsRegItem& item, Module* home);
  // The wire that carries w one clock later for an output of `module`: w's copy, or the tap
  // of the shared chain for a value from another module (for the `last` stage one the
  // output has to itself); `made` tells whether it is new.
  Wire* next_stage(Wire* w, Module* module, bool last, bool* made);
  // Lists the nodes of the module tree still to be placed (see `pending_`).
  void collect_pending(Module* module);

  // During `run`: per module, its nodes not placed yet, in node order. A pass visits only
  // these: a placed node is skipped by a pass without effect, so leaving it out gives the
  // same passes without walking the placed part of the design again and again (register
  // copies are appended already placed). Without an entry, a pass walks all the nodes.
  struct PendingNodes {
    std::vector<Node*> nodes; // nullptr: placed since
    size_t first = 0;         // nodes before it are all placed
    size_t holes = 0;         // placed nodes from `first` on
  };
  std::unordered_map<const Module*, PendingNodes> pending_;
  // The work lists of wire_done.
  std::vector<Wire*> done_work_;
  CrossedPairs done_crossed_;
  // The operands' arrivals of the node being placed by the model (kept to reuse its room).
  std::vector<PathDelay> operand_paths_;
  // The shared chains of delay registers of a run (used while `run` shares).
  DelayChains delays_;

  const Eiviron& eiviron_;
  std::optional<DelayModel> model_;
};

} // namespace vlm
