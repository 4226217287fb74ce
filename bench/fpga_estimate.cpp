// The delay model's estimate of a compiled design's critical path, to set beside the clock
// that place and route measures (`make fpga`). Compiles a TESSEL design, optionally runs
// the timing command at a logic-delay limit, and sums the model's node delays along every
// path from an input or register to a register or output (the FPGA flow registers the
// design's inputs and outputs, so every path is one between registers).
//
// Usage: fpga_estimate [--device NAME] [--env FILE] [--limit L] [--route NS] DESIGN.tessel
// (--route: another routing allowance than the table's, for fitting it)
// Prints "estimated critical path: T ns (device NAME)", "estimated clock: F MHz" and the
// signal where the critical path ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "netlist/module.h"
#include "netlist/wire.h"
#include "timing/delay_model.h"
#include "workbench/workbench.h"

namespace {

using vlm::DelayModel;
using vlm::Module;
using vlm::Node;
using vlm::PathDelay;
using vlm::Wire;

// The arrival at every wire since the last register, from the model.
class Arrivals {
public:
  explicit Arrivals(const DelayModel& model) : model_(model) {}

  PathDelay at(const Wire* target) {
    std::vector<std::pair<const Wire*, bool>> work{{target, false}};
    while (!work.empty()) {
      auto [w, expanded] = work.back();
      work.pop_back();
      if (memo_.count(w))
        continue;
      const std::vector<const Wire*> before = predecessors(w);
      if (!expanded) {
        work.push_back({w, true});
        for (const Wire* p : before)
          if (!memo_.count(p))
            work.push_back({p, false});
        continue;
      }
      memo_[w] = compute(w);
    }
    return memo_[target];
  }

  // The arrival at the input of a register: through its driving node.
  PathDelay into(const Node* node) {
    std::vector<PathDelay> ops;
    for (const vlm::ModWire* mw : node->_right_wires)
      ops.push_back(mw && mw->_wire ? at(mw->_wire) : PathDelay{});
    return model_.through(*node, ops);
  }

private:
  static const Wire* port_driver(const Wire* w) {
    if (!w->inport)
      return nullptr;
    return w->inport->_io ? w->inport->_external : w->inport->_local;
  }
  static bool starts(const Wire* w) { return w->width() == 0 || w->registered; }

  std::vector<const Wire*> predecessors(const Wire* w) const {
    std::vector<const Wire*> out;
    if (starts(w))
      return out;
    if (w->src && w->src->_left_wire == w) {
      for (const vlm::ModWire* mw : w->src->_right_wires)
        if (mw && mw->_wire)
          out.push_back(mw->_wire);
    } else if (const Wire* across = port_driver(w)) {
      out.push_back(across);
    }
    return out;
  }

  PathDelay compute(const Wire* w) {
    if (starts(w))
      return {};
    if (w->src && w->src->_left_wire == w) {
      std::vector<PathDelay> ops;
      for (const vlm::ModWire* mw : w->src->_right_wires)
        ops.push_back(mw && mw->_wire ? memo_[mw->_wire] : PathDelay{});
      return model_.through(*w->src, ops);
    }
    if (const Wire* across = port_driver(w))
      return memo_[across];
    return {}; // an entry input: registered by the board wrapper
  }

  const DelayModel& model_;
  std::unordered_map<const Wire*, PathDelay> memo_;
};

struct Worst {
  double ns = 0.0;
  std::string where;
};

void walk(const Module* m, Arrivals& arrivals, const DelayModel& model, Worst& worst) {
  for (const Node* node : m->_nodes) {
    const Wire* left = node->_left_wire;
    if (!left || !left->active || !left->registered || left->src != node || left->width() == 0)
      continue;
    const double ns = model.stage_ns(arrivals.into(node));
    if (ns > worst.ns)
      worst = {ns, m->_name + "." + left->name + " (register)"};
  }
  for (const Module* sub : m->_modules)
    walk(sub, arrivals, model, worst);
}

} // namespace

int main(int argc, char** argv) {
  std::string device = "ice40-hx";
  std::string env;
  std::string source;
  double limit = -1.0;
  double route = -1.0; // the table's routing allowance unless given
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--device" && i + 1 < argc)
      device = argv[++i];
    else if (arg == "--env" && i + 1 < argc)
      env = argv[++i];
    else if (arg == "--limit" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else if (arg == "--route" && i + 1 < argc)
      route = std::atof(argv[++i]);
    else if (!arg.empty() && arg[0] != '-')
      source = arg;
    else {
      std::fprintf(stderr, "usage: fpga_estimate [--device NAME] [--env FILE] [--limit L] "
                           "[--route NS] DESIGN.tessel\n");
      return 2;
    }
  }
  const vlm::DeviceDelays* delays = vlm::find_device(device);
  if (!delays || source.empty()) {
    std::fprintf(stderr, "fpga_estimate: %s\n", delays ? "no design" : "unknown device");
    return 2;
  }
  vlm::Workbench wb(nullptr, "");
  if (!env.empty())
    wb.eiviron.read(env);
  if (!wb.read_source_file(source)) {
    std::fprintf(stderr, "fpga_estimate: cannot read %s\n", source.c_str());
    return 2;
  }
  wb.compile();
  Module* top = wb.top_module();
  if (!top) {
    std::fprintf(stderr, "fpga_estimate: the compile failed\n");
    return 1;
  }
  if (limit > 0.0) {
    wb.eiviron.limit_delay = limit;
    wb.timing();
  }
  vlm::DeviceDelays table = *delays;
  if (route >= 0.0)
    table.route = route;
  const DelayModel model(table);
  Arrivals arrivals(model);
  Worst worst;
  walk(top, arrivals, model, worst);
  for (const vlm::WirePair* pair : top->_outports) {
    const Wire* w = pair ? pair->_local : nullptr;
    if (!w || w->width() == 0 || w->registered)
      continue;
    const double ns = model.stage_ns(arrivals.at(w));
    if (ns > worst.ns)
      worst = {ns, top->_name + "." + w->name + " (output)"};
  }
  std::printf("estimated critical path: %.3f ns (device %s)\n", worst.ns, device.c_str());
  std::printf("estimated clock: %.2f MHz\n", worst.ns > 0.0 ? 1000.0 / worst.ns : 0.0);
  std::printf("path end: %s\n", worst.where.c_str());
  return 0;
}
