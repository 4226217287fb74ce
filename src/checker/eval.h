// Bit-exact evaluation of the netlist, one clock cycle at a time, by the same bit-level
// rules that the Verilog text expresses. Values are vector values (without bias) in
// 64-bit two's-complement arithmetic.
//
// A cycle is: clear the per-cycle flags (undone_module), mark the inputs available,
// repeat evaluation passes (test_wire_value over the entry module) until one makes no
// progress, then the clock step (clock_module). A register's readers see the value it
// took at the last clock step while its input is being computed.
//
// Nothing here allocates per node: a cycle over a large netlist only reads and writes
// the fields of the wires and nodes it visits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlm {

class IndentedList;
class Module;
class Node;
class WirePair;
class Wire;

// The low n bits set; all 64 for n >= 64, none for n <= 0.
inline uint64_t low_bits(int64_t n) {
  if (n <= 0)
    return 0;
  if (n >= 64)
    return ~uint64_t{0};
  return (uint64_t{1} << n) - 1;
}

// The result of a node by its operation code. Width violations and the old-form code 0
// go to `list`; a concat reports an overflowing product to `holder`'s errors (the root
// holder module of the compile; none: no report).
int64_t eval_node(Node* node, IndentedList* list, Module* holder);

// Whether the wire's value is available in this cycle.
bool set_wire_done(Wire* wire, IndentedList* list);

// Evaluates one node when its operands are available; true when it was evaluated.
bool test_wire_value(Node* node, IndentedList* list, Module* holder);
// One evaluation pass over a module and its sub-modules; true when some node was
// evaluated.
bool test_wire_value(Module* module, IndentedList* list, Module* holder);
// Passes over the module until one makes no progress.
void evaluate_cycle(Module* module, IndentedList* list, Module* holder);

// The order in which one cycle's passes took effect, as a flat list of steps: an input
// pair carried into a sub-module, a node evaluated, an output pair carried out. Which step
// can run when depends only on the netlist (widths, drivers, port pairs), never on values,
// so every cycle runs the same steps in the same order: the first cycle records them
// (`record_cycle`), every later one replays them (`replay_cycle`) without passes or
// searches, with the same values, flags and messages as the passes.
struct CyclePlan {
  enum Kind : uint8_t { kCarryIn, kEvaluate, kCarryOut };
  struct Step {
    Kind kind;
    void* item; // WirePair* for the carries, Node* for an evaluation
  };
  std::vector<Step> steps;
  bool recorded = false;
};

// evaluate_cycle, recording the steps in `plan`.
void record_cycle(Module* module, IndentedList* list, Module* holder, CyclePlan& plan);
// The steps record_cycle would record, worked out from the structure in one sweep of events
// in the order the passes would meet them (a step's time is its pass and its place in the
// pass), without running the passes. The flags must be as the cycle starts them (cleared,
// the inputs marked available); nothing is evaluated.
void plan_cycle(Module* module, CyclePlan& plan);
// The steps of a recorded plan, in order.
void replay_cycle(const CyclePlan& plan, IndentedList* list, Module* holder);

// Clear the per-cycle flags.
void undone_module(Module* module);
void undone_node(Node* node);

// The clock step: every node's left wire takes its computed value into its register.
void clock_module(Module* module);

// Marks a wire available and carries the mark across its port pairs (to the external
// side of an output pair, to the local side of an input pair).
void mark_available(Wire* wire);

// Number of flush cycles: the largest clock_delay of any node's left wire in the tree.
int32_t calc_dummy_clock(Module* module);

// Wraps v into the wire's width and sign (the rule of Wire::let_value) and stores it as
// the wire's value, propagating across its port pairs.
void let_wire_value(Wire* wire, int64_t v);

} // namespace vlm
