// A small evaluator for the netlists the coder tests build, written from the meaning of
// nodes and operands rather than from the generator: input wires get vector values, every
// node computes its left wire from its operands, port pairs carry values across module
// boundaries, and sweeps repeat until nothing changes.
#pragma once

#include <cstdint>
#include <vector>

#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"

namespace vlm::test {

// The represented value of a wire: its vector value plus its bias.
inline int64_t represented(const Wire* w) {
  return w->value() + w->bias;
}

// The vector value an operand delivers, after bit selection, reduction, not and negation.
inline int64_t operand_value(const ModWire* mw) {
  const Wire* w = mw->_wire;
  if (!w || w->width() == 0)
    return mw->_neg ? -mw->_value : mw->_value;
  int64_t v = w->value() >> mw->_st_right;
  const int32_t sel = w->width() - mw->_st_left - mw->_st_right;
  if (sel < 64) {
    const uint64_t mask = sel <= 0 ? 0 : (~uint64_t{0} >> (64 - sel));
    uint64_t u = static_cast<uint64_t>(v) & mask;
    const bool sign_extend = w->sd() && !mw->_force_unsigned && mw->_ope == 0 && sel > 0;
    if (sign_extend && (u >> (sel - 1)) != 0)
      u |= ~mask;
    v = static_cast<int64_t>(u);
    if (mw->_ope == 5)
      v = u == mask ? 1 : 0;
    else if (mw->_ope == 6)
      v = u != 0 ? 1 : 0;
    else if (mw->_ope == 7)
      v = __builtin_popcountll(u) & 1;
  }
  if (mw->_not)
    v = v == 0 ? 1 : 0;
  else if (mw->_notnot && mw->_ope == 0)
    v = v != 0 ? 1 : 0;
  v = static_cast<int64_t>(static_cast<uint64_t>(v) << mw->_lg_right);
  return mw->_neg ? -v : v;
}

inline void collect_nodes(const Module* m, std::vector<Node*>& nodes) {
  for (Node* n : m->_nodes)
    nodes.push_back(n);
  for (const Module* c : m->_modules)
    collect_nodes(c, nodes);
}

// Evaluates every node of the module tree until the values settle. Supports the codes
// let, add, sub, mul, and, or, exor and mpx; false when a node has another code.
inline bool evaluate(const Module* top) {
  std::vector<Node*> nodes;
  collect_nodes(top, nodes);
  for (size_t sweep = 0; sweep <= nodes.size() + 1; ++sweep) {
    bool changed = false;
    for (Node* n : nodes) {
      const std::vector<ModWire*>& r = n->_right_wires;
      auto at = [&](size_t i) { return i < r.size() && r[i] ? operand_value(r[i]) : 0; };
      int64_t v = 0;
      switch (n->_ope) {
      case kOpeLet:
        v = at(0);
        break;
      case kOpeAdd:
        v = at(0) + at(1);
        break;
      case kOpeSub:
        v = at(0) - at(1);
        break;
      case kOpeMul:
        v = at(0) * at(1);
        break;
      case kOpeAnd:
        v = at(0) & at(1);
        break;
      case kOpeOr:
        v = at(0) | at(1);
        break;
      case kOpeExor:
        v = at(0) ^ at(1);
        break;
      case kOpeMpx:
        v = at(0) != 0 ? at(1) : at(2);
        break;
      default:
        return false;
      }
      Wire* left = n->_left_wire;
      const int64_t before = left->in_value;
      left->let_value(v);
      changed = changed || left->in_value != before;
    }
    if (!changed)
      return true;
  }
  return true;
}

} // namespace vlm::test
