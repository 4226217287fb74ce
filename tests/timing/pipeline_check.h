// A static check of a pipelined netlist, from the delays the netlist records and a delay
// table of its own: every node combines operands of one clock stage, no combinational
// path between registers takes longer than the limit, the recorded delays follow from the
// operands' delays, port pairs carry the delays across module boundaries, and the outputs
// of one link (mantissa, exp, of, uf, nan) all leave the entry module at the same stage.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "netlist/module.h"
#include "workbench/eiviron.h"

namespace vlm::test {

// The logic a node adds, by its operation and the modifiers of its operands.
inline double expected_delay(const Node* node, const Eiviron& env) {
  static const struct {
    int32_t ope;
    double Eiviron::*delay; // nullptr: no logic
  } table[] = {
      {kOpeLet, nullptr},
      {kOpeConcat, nullptr},
      {kOpeAdd, &Eiviron::add_sub_delay},
      {kOpeSub, &Eiviron::add_sub_delay},
      {kOpeMul, &Eiviron::mul_delay},
      {kOpeAnd, &Eiviron::and_or_delay},
      {kOpeOr, &Eiviron::and_or_delay},
      {kOpeExor, &Eiviron::and_or_delay},
      {kOpeMpx, &Eiviron::if_delay},
  };
  double d = node->_logic_delay;
  for (const auto& row : table)
    if (row.ope == node->_ope)
      d = row.delay ? env.*row.delay : 0.0;
  for (const ModWire* mw : node->_right_wires) {
    if (!mw || !mw->_wire || mw->_wire->width() == 0)
      continue;
    if (mw->_neg)
      d = std::max(d, env.add_sub_delay);
    if (mw->_not)
      d = std::max(d, env.and_or_delay);
  }
  return d;
}

inline bool near(double a, double b) {
  return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a) + std::fabs(b));
}

inline void check_pipeline_module(const Module* m, const Eiviron& env, double limit,
                                  std::vector<std::string>& faults) {
  for (const Module* sub : m->_modules) {
    for (const auto* ports : {&sub->_inports, &sub->_outports})
      for (const WirePair* p : *ports)
        if (p->_external && p->_local && p->_local->width() != 0 &&
            (p->_external->clock_delay != p->_local->clock_delay ||
             !near(p->_external->logic_delay, p->_local->logic_delay)))
          faults.push_back("port " + p->_local->name + " of " + sub->_name +
                           " changes the delay across the boundary");
  }
  for (const Node* node : m->_nodes) {
    const Wire* left = node->_left_wire;
    if (!left)
      continue;
    const std::string where = m->_name + ": " + left->name;
    bool any = false;
    int32_t stage = 0;
    double logic = 0.0;
    for (const ModWire* mw : node->_right_wires) {
      if (!mw || !mw->_wire || mw->_wire->width() == 0)
        continue;
      const Wire* w = mw->_wire;
      if (any && w->clock_delay != stage)
        faults.push_back(where + " combines stages " + std::to_string(stage) + " and " +
                         std::to_string(w->clock_delay));
      stage = any ? std::max(stage, w->clock_delay) : w->clock_delay;
      logic = any ? std::max(logic, w->logic_delay) : w->logic_delay;
      any = true;
    }
    const double path = logic + expected_delay(node, env);
    // An input that arrives with more logic spent than the limit allows is registered
    // straight away; the path in front of that register lies outside the module.
    const bool late_input_register =
        left->registered && node->_ope == kOpeLet && node->_right_wires.size() == 1 &&
        node->_right_wires[0]->_wire && !node->_right_wires[0]->_wire->src &&
        node->_right_wires[0]->_wire->inport;
    if (path > limit + 1e-9 && !late_input_register)
      faults.push_back(where + " ends a path of " + std::to_string(path) + " over the limit " +
                       std::to_string(limit));
    if (left->registered) {
      if (left->clock_delay != stage + 1 || left->logic_delay != 0.0)
        faults.push_back(where + " is a register with wrong delays");
    } else if (left->clock_delay != stage || !near(left->logic_delay, path)) {
      faults.push_back(where + " records @(" + std::to_string(left->clock_delay) + ", " +
                       std::to_string(left->logic_delay) + ") for @(" + std::to_string(stage) +
                       ", " + std::to_string(path) + ")");
    }
  }
  for (const Module* sub : m->_modules)
    check_pipeline_module(sub, env, limit, faults);
}

// The outputs of the entry module grouped by link: a mantissa followed by its "_exp",
// "_of", "_uf" and "_nan" wires.
inline std::vector<std::vector<const Wire*>> output_links(const Module* top) {
  std::vector<std::vector<const Wire*>> links;
  std::string head;
  for (const WirePair* p : top->_outports) {
    const Wire* w = p->_local;
    if (!w)
      continue;
    bool member = false;
    for (const char* suffix : {"_exp", "_of", "_uf", "_nan"})
      member = member || (!links.empty() && w->name == head + suffix);
    if (member) {
      links.back().push_back(w);
    } else {
      links.push_back({w});
      head = w->name;
    }
  }
  return links;
}

// Every fault found, one line each; empty for a sound pipeline.
inline std::vector<std::string> pipeline_faults(const Module* top, const Eiviron& env,
                                                double limit) {
  std::vector<std::string> faults;
  check_pipeline_module(top, env, limit, faults);
  for (const auto& link : output_links(top)) {
    const Wire* first = nullptr; // constant outputs have no stage
    for (const Wire* w : link) {
      if (w->width() == 0)
        continue;
      if (!first)
        first = w;
      else if (w->clock_delay != first->clock_delay)
        faults.push_back("output " + w->name + " leaves at stage " +
                         std::to_string(w->clock_delay) + ", " + first->name + " at " +
                         std::to_string(first->clock_delay));
    }
  }
  return faults;
}

} // namespace vlm::test
