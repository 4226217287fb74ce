// Arrivals of the delay model at every wire since the last register, by a memoised walk
// against the direction of the signals (see critical_path.h).
#include "timing/critical_path.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/module.h"
#include "netlist/wire.h"
#include "timing/delay_model.h"

namespace vlm {

namespace {

// Caches one PathDelay per wire, so a single instance shared by every register and output computes
// each wire once.
class Arrivals {
public:
  explicit Arrivals(const DelayModel& model) : model_(model) {}

  // Iterative post-order walk: a wire is re-pushed as expanded beneath its unknown predecessors,
  // so compute() runs only after they are cached, and the depth of a long chain never reaches the
  // call stack.
  PathDelay at(const Wire* target) {
    std::vector<std::pair<const Wire*, bool>> work{{target, false}};
    while (!work.empty()) {
      auto [w, expanded] = work.back();
      work.pop_back();
      if (memo_.count(w))
        continue;
      if (!expanded) {
        work.push_back({w, true});
        for (const Wire* p : predecessors(w))
          if (!memo_.count(p))
            work.push_back({p, false});
        continue;
      }
      memo_[w] = compute(w);
    }
    // By now target is cached, either from before or from the loop.
    return memo_[target];
  }

  // The arrival at the input of a register: through its driving node.
  PathDelay into(const Node* node) {
    std::vector<PathDelay> ops;
    for (const ModWire* mw : node->_right_wires)
      ops.push_back(mw && mw->_wire ? at(mw->_wire) : PathDelay{});
    return model_.through(*node, ops);
  }

private:
  // For the receiving end of a port pair, the wire on its other side: the external one when _io is
  // set, otherwise the local one.
  static const Wire* port_driver(const Wire* w) {
    if (!w->inport)
      return nullptr;
    return w->inport->_io ? w->inport->_external : w->inport->_local;
  }
  // Constants (width 0) and register outputs begin a path, so nothing before them is walked.
  static bool starts(const Wire* w) { return w->width() == 0 || w->registered; }

  std::vector<const Wire*> predecessors(const Wire* w) const {
    std::vector<const Wire*> out;
    if (starts(w))
      return out;
    // Only the node's own output counts as driven by it; other wires fall through to the port
    // check.
    if (w->src && w->src->_left_wire == w) {
      for (const ModWire* mw : w->src->_right_wires)
        if (mw && mw->_wire)
          out.push_back(mw->_wire);
    } else if (const Wire* across = port_driver(w)) {
      out.push_back(across);
    }
    return out;
  }

  // Every wire in front of `w` is known by now (or, in a malformed loop, counts as a start).
  PathDelay compute(const Wire* w) {
    if (starts(w))
      return {};
    if (w->src && w->src->_left_wire == w) {
      std::vector<PathDelay> ops;
      for (const ModWire* mw : w->src->_right_wires) {
        // An operand not yet cached adds no delay.
        auto it = mw && mw->_wire ? memo_.find(mw->_wire) : memo_.end();
        ops.push_back(it != memo_.end() ? it->second : PathDelay{});
      }
      return model_.through(*w->src, ops);
    }
    if (const Wire* across = port_driver(w)) {
      auto it = memo_.find(across);
      return it != memo_.end() ? it->second : PathDelay{};
    }
    return {}; // an entry input: registered outside the design
  }

  const DelayModel& model_;
  std::unordered_map<const Wire*, PathDelay> memo_;
};

// Checks every register in the module tree. A register only counts when it is live, has nonzero
// width and this node is its driver.
void registers(const Module* m, Arrivals& arrivals, const DelayModel& model, CriticalPath& worst) {
  for (const Node* node : m->_nodes) {
    const Wire* left = node->_left_wire;
    if (!left || !left->active || !left->registered || left->src != node || left->width() == 0)
      continue;
    const double ns = model.stage_ns(arrivals.into(node));
    // Strictly greater, so on a tie the first one found stays.
    if (ns > worst.ns)
      worst = {ns, m->_name + "." + left->name + " (register)"};
  }
  for (const Module* sub : m->_modules)
    registers(sub, arrivals, model, worst);
}

} // namespace

CriticalPath critical_path(const Module* top, const DelayModel& model) {
  CriticalPath worst;
  if (!top)
    return worst;
  Arrivals arrivals(model);
  registers(top, arrivals, model, worst);
  for (const WirePair* pair : top->_outports) {
    const Wire* w = pair ? pair->_local : nullptr;
    // Registered outputs are skipped here because registers() already measured the path into them.
    if (!w || w->width() == 0 || w->registered)
      continue;
    const double ns = model.stage_ns(arrivals.at(w));
    if (ns > worst.ns)
      worst = {ns, top->_name + "." + w->name + " (output)"};
  }
  return worst;
}

} // namespace vlm
