// The reference evaluator of netlists for the tests: written from the meaning of nodes and
// operands, not from the product's checker, so that builders and coders are checked
// against plain arithmetic rather than against the code under test.
//
//  - operand_value: the vector value an operand delivers (field selection, reduction,
//    not, sign or zero extension, appended low bits, negation).
//  - run(m): every node of one module once, in creation order; inputs are what the test
//    set on the module's own wires (set_input), port pairs are not crossed.
//  - evaluate(top): the whole module tree until the values settle; port pairs carry
//    values into sub-modules and back out, so inputs may be set on external wires too.
//  - set_input / value_of: represented values (vector value plus bias) in and out.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm::test {

// The low `bits` bits set: none for bits <= 0, all 64 for bits >= 64.
inline uint64_t low_mask(int32_t bits) {
  if (bits <= 0)
    return 0;
  return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// Wraps v into a vector of `width` bits, read signed or unsigned.
inline int64_t wrap_to(int64_t v, int32_t width, bool sd) {
  if (width <= 0)
    return 0;
  uint64_t bits = static_cast<uint64_t>(v) & low_mask(width);
  if (sd && width < 64 && (bits >> (width - 1)) & 1)
    bits |= ~low_mask(width);
  return static_cast<int64_t>(bits);
}

// The vector value an operand stands for. A constant is its value; a wire without bits
// delivers 0.
inline int64_t operand_value(const ModWire* mw) {
  const Wire* w = mw->_wire;
  if (!w)
    return mw->_value;
  const int32_t wd = w->width();
  if (wd == 0)
    return 0;
  const uint64_t x = static_cast<uint64_t>(w->value()) & low_mask(wd);
  const int32_t f = wd - mw->_st_left - mw->_st_right;
  const uint64_t field = mw->_st_right >= 64 ? 0 : (x >> mw->_st_right) & low_mask(f);
  // not and notnot read the field as a truth value, like an or-reduction.
  const int32_t r = mw->_ope != 0 ? mw->_ope : (mw->_not || mw->_notnot) ? kOpeOr : 0;
  int64_t val = 0;
  if (r != 0) {
    const bool bit = r == kOpeAnd  ? field == low_mask(f)
                     : r == kOpeOr ? field != 0
                                   : (std::popcount(field) & 1) != 0;
    val = (mw->_not ? !bit : bit) ? 1 : 0;
  } else {
    val = wrap_to(static_cast<int64_t>(field), f, w->sd() && !mw->_force_unsigned);
  }
  val = static_cast<int64_t>(static_cast<uint64_t>(val) << mw->_lg_right);
  return mw->_neg ? -val : val;
}

// The value a node gives its left wire (before wrapping to the wire's width), or nothing
// for an operation code the evaluator does not know. Logic operations combine the low
// bits of their one-bit operands; a multiplexer chooses the second operand when the
// first is not zero.
inline std::optional<int64_t> node_value(const Node* n) {
  std::vector<int64_t> v;
  for (const ModWire* r : n->_right_wires)
    v.push_back(r ? operand_value(r) : 0);
  v.resize(std::max<size_t>(v.size(), 3), 0);
  switch (n->_ope) {
  case kOpeLet:
    return v[0];
  case kOpeAdd:
    return v[0] + v[1];
  case kOpeSub:
    return v[0] - v[1];
  case kOpeMul:
    return v[0] * v[1];
  case kOpeAnd:
    return v[0] & v[1] & 1;
  case kOpeOr:
    return (v[0] | v[1]) & 1;
  case kOpeExor:
    return (v[0] ^ v[1]) & 1;
  case kOpeMpx:
    return v[0] != 0 ? v[1] : v[2];
  case kOpeConcat: {
    const int32_t wb =
        n->_right_wires.size() > 1 && n->_right_wires[1] ? n->_right_wires[1]->mod_width() : 0;
    const uint64_t upper = wb >= 64 ? 0 : static_cast<uint64_t>(v[0]) << wb;
    return static_cast<int64_t>(upper | (static_cast<uint64_t>(v[1]) & low_mask(wb)));
  }
  default:
    return std::nullopt;
  }
}

// Sets the represented value of an input wire.
inline void set_input(Wire* w, int64_t represented) {
  w->in_value = wrap_to(represented - w->bias, w->width(), w->sd());
}

// The represented value of a wire; a missing wire is the flag that is never set.
inline int64_t value_of(const Wire* w) {
  return w ? w->value() + w->bias : 0;
}

// Computes one node into its left wire; false for an unknown operation code (the left
// wire keeps its value then).
inline bool run_node(const Node* n) {
  std::optional<int64_t> v = node_value(n);
  if (!v || !n->_left_wire)
    return false;
  Wire* left = n->_left_wire;
  left->in_value = wrap_to(*v, left->width(), left->sd());
  return true;
}

// Runs every node of the module once, in order; false when a node has an unknown code.
inline bool run(Module* m) {
  bool known = true;
  for (const Node* n : m->_nodes)
    known = run_node(n) && known;
  return known;
}

// Copies a value across a port pair, from the driving side to the driven one; true when
// that changed the driven wire.
inline bool carry(WirePair* p) {
  if (!p->_external || !p->_local)
    return false;
  Wire* from = p->_io ? p->_external : p->_local;
  Wire* to = p->_io ? p->_local : p->_external;
  const int64_t before = to->in_value;
  to->in_value = from->value();
  return to->in_value != before;
}

// Evaluates the module tree below and including `top` until no value changes: the
// input pairs of each module, its nodes in order, its sub-modules, then its output
// pairs. False when a node has an unknown code or the values do not settle.
inline bool evaluate(Module* top) {
  std::vector<Module*> order{top}; // parents before their sub-modules
  size_t nodes = 0, pairs = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    nodes += order[i]->_nodes.size();
    pairs += order[i]->_inports.size() + order[i]->_outports.size();
    for (Module* c : order[i]->_modules)
      order.push_back(c);
  }
  // Every sweep settles at least one more wire of an acyclic netlist.
  for (size_t sweep = 0; sweep <= nodes + pairs + 1; ++sweep) {
    bool changed = false;
    for (Module* m : order) {
      for (WirePair* p : m->_inports)
        changed = carry(p) || changed;
      for (const Node* n : m->_nodes) {
        const int64_t before = n->_left_wire ? n->_left_wire->in_value : 0;
        if (!run_node(n))
          return false;
        changed = changed || n->_left_wire->in_value != before;
      }
    }
    // Outputs after every module ran, innermost first.
    for (size_t i = order.size(); i-- > 0;)
      for (WirePair* p : order[i]->_outports)
        changed = carry(p) || changed;
    if (!changed)
      return true;
  }
  return false;
}

} // namespace vlm::test
