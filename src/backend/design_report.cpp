// The design report. Registers and operations are counted over exactly what the Verilog
// writer prints: the modules written as modules (one without variable outputs is a comment
// block, and hides its sub-modules) and in them the nodes whose left wire is live and has
// bits. A registered left wire is one `reg` of its width. Operations are counted by the
// operator the text shows: an add printed as "a - b" (its second operand negated or a
// negative constant) is a subtractor, and a negated operand elsewhere is a negation.
// Copies and concatenations are wiring and not counted.
//
// The longest combinational path uses the delays of the timing command (the settings'
// delay per operation, a negated operand costing at least an add, an inverted one at least
// an and-or). A path starts at an entry input (with the logic delay given to the input)
// or at a register, and ends at an entry output or at a register's input. Arrival times
// are computed with an explicit work list, so a deep netlist cannot exhaust the stack.
#include "backend/design_report.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "backend/verilog.h"
#include "netlist/module.h"
#include "netlist/pointer_map.h"
#include "netlist/slot_table.h"
#include "netlist/wire.h"
#include "timing/critical_path.h"
#include "timing/delay_model.h"
#include "timing/timing.h"
#include "workbench/eiviron.h"
#include "workbench/number_text.h"

namespace vlm {
namespace {

// A figure with two decimals: "6.31".
std::string fixed2(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

bool written_node(const Node* node) {
  const Wire* left = node ? node->_left_wire : nullptr;
  return left && left->active && left->width() != 0;
}

// The modules the Verilog text writes as modules, in text order.
std::vector<const Module*> written_modules(const Module* top) {
  std::vector<const Module*> written;
  for_each_module(top, [&written](const Module* m) {
    if (!has_variable_output(m))
      return false;
    written.push_back(m);
    return true;
  });
  return written;
}

// Calls visit(module, node) for every node the Verilog text prints, in text order.
template <class Visit>
void for_each_written_node(const std::vector<const Module*>& written, Visit visit) {
  for (const Module* m : written)
    for (const Node* node : m->_nodes)
      if (written_node(node))
        visit(m, node);
}

bool timed_operand(const ModWire* mw) {
  return mw && mw->_wire && mw->_wire->width() != 0;
}

const char* operation_name(const Node* node) {
  const bool flips = flips_operator(node);
  switch (node->_ope) {
  case kOpeLet: {
    const ModWire* mw = node->_right_wires.empty() ? nullptr : node->_right_wires[0];
    return mw && mw->_neg ? "negation" : "copy";
  }
  case kOpeAdd:
    return flips ? "subtract" : "add";
  case kOpeSub:
    return flips ? "add" : "subtract";
  case kOpeMul:
    return "multiply";
  case kOpeAnd:
    return "and";
  case kOpeOr:
    return "or";
  case kOpeExor:
    return "exclusive or";
  case kOpeMpx:
    return "select";
  case kOpeConcat:
    return "concatenate";
  default:
    return "other";
  }
}

// The arrival time of the logic delay at a wire, with the wire it came from.
struct Arrival {
  double delay = 0.0;
  const Wire* from = nullptr; // the wire the latest signal came from; null at a start
  bool known = false;
  bool visiting = false;
};

// What the report keeps of a wire: the module declaring it (the left wires of printed nodes
// and the local wires of inputs of written modules; null for the other wires), whether it
// is the left wire of the printed node its `src` names, its arrival, and whether the longest
// path has been walked through it.
struct WireFacts {
  const Module* home = nullptr;
  Arrival arrival;
  bool printed_src = false;
  bool on_path = false; // met on the walk back along the longest path
};
using WireTable = SlotTable<Wire, WireFacts>;
// The printed nodes whose left wire names another node as its `src` (none in the netlists
// the compile makes): their left wires cannot tell that they are printed.
using OddPrintedNodes = PointerSet<const Node*>;

// Arrival times of the logic delay at wires.
class Arrivals {
public:
  Arrivals(const Eiviron& eiviron, WireTable& wires, const OddPrintedNodes& odd)
      : eiviron_(eiviron), wires_(wires), odd_(odd) {}

  // The arrival at `w`, computed first for the wires in front of it that are not known
  // yet. A call made while computing a wire finds its operands known (or, in a loop,
  // visiting) and returns at once; the work list is shared, each call working above the
  // entries it found.
  Arrival at(const Wire* w) {
    const size_t base = work_.size();
    work_.push_back({w, false});
    while (work_.size() > base) {
      auto [wire, expanded] = work_.back();
      work_.pop_back();
      WireFacts& facts = *wires_.try_emplace(wire).first;
      Arrival& a = facts.arrival;
      if (a.known)
        continue;
      const Node* node = driver(wire, facts);
      if (!expanded) {
        if (a.visiting)
          continue; // a loop: the wire counts as a start
        a.visiting = true;
        work_.push_back({wire, true});
        for_each_predecessor(wire, node, [this](const Wire* p) {
          const Arrival& pa = memo(p);
          if (!pa.known && !pa.visiting)
            work_.push_back({p, false});
        });
        continue;
      }
      compute(wire, node);
    }
    return memo(w);
  }

  // The latest arrival over the node's operands plus the node's own delay.
  Arrival through(const Node* node) {
    return latest(node, [this](const Wire* w) { return at(w); });
  }

  // The printed node driving `w` (the node its `src` names, when printed), or nullptr.
  const Node* driver(const Wire* w) {
    const WireFacts* facts = wires_.find(w);
    return facts ? driver(w, *facts) : driver(w, WireFacts());
  }
  const Node* driver(const Wire* w, const WireFacts& facts) {
    const Node* node = w->src;
    if (!node)
      return nullptr;
    const Wire* left = node->_left_wire;
    if (left == w && left->src == node)
      return facts.printed_src ? node : nullptr;
    if (left && left->src == node) { // w was the node's left wire before a copy was removed
      const WireFacts* left_facts = wires_.find(left);
      return left_facts && left_facts->printed_src ? node : nullptr;
    }
    return odd_.contains(node) ? node : nullptr;
  }

private:
  // The latest of the operands' arrivals (`arrival` of each operand wire) plus the node's
  // own delay.
  template <class ArrivalOf> Arrival latest(const Node* node, ArrivalOf arrival) {
    Arrival result;
    result.known = true;
    bool any = false;
    for (const ModWire* mw : node->_right_wires) {
      if (!timed_operand(mw))
        continue;
      const Arrival a = arrival(mw->_wire);
      if (!any || a.delay > result.delay) {
        result.delay = a.delay;
        result.from = mw->_wire;
        any = true;
      }
    }
    result.delay += placed_delay(node, eiviron_);
    return result;
  }

  // `node`: the printed node driving w, or nullptr.
  template <class Visit>
  void for_each_predecessor(const Wire* w, const Node* node, Visit visit) const {
    if (w->width() == 0 || w->registered)
      return;
    if (node) {
      for (const ModWire* mw : node->_right_wires)
        if (timed_operand(mw))
          visit(mw->_wire);
    } else if (const Wire* across = port_driver(w)) {
      visit(across);
    }
  }

  static const Wire* port_driver(const Wire* w) {
    if (!w->inport)
      return nullptr;
    return w->inport->_io ? w->inport->_external : w->inport->_local;
  }

  // The arrival at `w` (driven by the printed `node`, or nullptr) from those in front of
  // it, all of which are known by now (or, in a loop, being visited: a start). The entry
  // is looked up again at the end, as the lookups may add entries to the table.
  void compute(const Wire* w, const Node* node) {
    Arrival result;
    if (w->width() == 0 || w->registered) {
      // A constant or a register output: nothing combinational in front of it.
    } else if (node) {
      Arrival through_node = latest(node, [this](const Wire* p) { return memo(p); });
      result.delay = through_node.delay;
      result.from = through_node.from;
    } else if (const Wire* across = port_driver(w)) {
      result.delay = memo(across).delay;
      result.from = across;
    } else {
      result.delay = w->logic_delay; // an entry input arrives with the delay given to it
    }
    result.known = true;
    result.visiting = false;
    memo(w) = result;
  }

  Arrival& memo(const Wire* w) { return wires_.try_emplace(w).first->arrival; }

  const Eiviron& eiviron_;
  WireTable& wires_;
  const OddPrintedNodes& odd_;
  std::vector<std::pair<const Wire*, bool>> work_;
};

// The module in which `w` is declared, or nullptr.
const Module* home_of(const WireTable& wires, const Wire* w) {
  const WireFacts* facts = wires.find(w);
  return facts ? facts->home : nullptr;
}

std::string signal_name(const Wire* w, const Module* home, const Module* top) {
  if (!home || home == top)
    return w->name;
  return home->_name + "." + w->name;
}

// The steps of the path ending at `end` (an arrival), inside the written modules.
std::vector<PathStep> path_steps(Arrivals& arrivals, const Wire* end, WireTable& wires,
                                 const Module* top) {
  std::vector<const Wire*> chain;
  for (const Wire* w = end; w; w = arrivals.at(w).from) {
    WireFacts* facts = wires.try_emplace(w).first;
    if (facts->on_path)
      break; // a loop ends the walk
    facts->on_path = true;
    chain.push_back(w);
  }
  std::reverse(chain.begin(), chain.end());
  std::vector<PathStep> steps;
  for (const Wire* w : chain) {
    const Module* home = home_of(wires, w);
    if (!home)
      continue; // the entry's external input wires: the path starts at the module's port
    const Node* node = arrivals.driver(w);
    const std::string name = signal_name(w, home, top);
    if (steps.empty()) {
      const char* start = w->registered ? "register" : node ? operation_name(node) : "input";
      steps.push_back({name, start, arrivals.at(w).delay});
    } else if (node && !w->registered) {
      steps.push_back({name, operation_name(node), arrivals.at(w).delay});
    }
  }
  return steps;
}

std::string pad(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

} // namespace

// Left-aligned columns, two spaces apart, each line indented by two spaces.
std::string text_table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<size_t> widths;
  for (const auto& row : rows)
    for (size_t i = 0; i < row.size(); ++i) {
      if (widths.size() <= i)
        widths.push_back(0);
      widths[i] = std::max(widths[i], row[i].size());
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line = " ";
    for (size_t i = 0; i < row.size(); ++i)
      line += " " + (i + 1 < row.size() ? pad(row[i], widths[i]) + " " : row[i]);
    out += line + "\r\n";
  }
  return out;
}

const char* operator_kind_name(OperatorKind kind) {
  switch (kind) {
  case OperatorKind::kAdder:
    return "adder";
  case OperatorKind::kSubtractor:
    return "subtractor";
  case OperatorKind::kNegation:
    return "negation";
  case OperatorKind::kMultiplier:
    return "multiplier";
  case OperatorKind::kMultiplexer:
    return "multiplexer";
  case OperatorKind::kAnd:
    return "and";
  case OperatorKind::kOr:
    return "or";
  case OperatorKind::kExor:
    return "exclusive or";
  }
  return "";
}

DesignFigures design_figures(const Module* top, const Eiviron& eiviron) {
  DesignFigures f;
  if (!top)
    return f;
  for (const WirePair* pair : top->_outports)
    if (pair && pair->_local)
      f.outputs.push_back({pair->_local->name, pair->_local->width(), pair->_local->clock_delay});

  WireTable wires;
  OddPrintedNodes odd_printed;
  auto declare = [&wires](const Wire* w, const Module* m) {
    WireFacts* facts = wires.try_emplace(w).first;
    if (!facts->home)
      facts->home = m;
  };
  const std::vector<const Module*> written = written_modules(top);
  std::vector<const Node*> registers; // the registered printed nodes, in text order
  for (const Module* m : written)
    for (const WirePair* pair : m->_inports)
      if (pair && pair->_local)
        declare(pair->_local, m);
  for_each_written_node(written, [&](const Module* m, const Node* node) {
    declare(node->_left_wire, m);
    const Wire* left = node->_left_wire;
    if (left->src == node)
      wires.try_emplace(left).first->printed_src = true;
    else
      odd_printed.insert(node);
    const int32_t width = left->width();
    if (left->registered) {
      registers.push_back(node);
      ++f.registers;
      f.register_bits += width;
    }
    auto count = [&](OperatorKind kind) { ++f.operations[{kind, width}]; };
    const bool flips = flips_operator(node);
    switch (node->_ope) {
    case kOpeAdd:
      count(flips ? OperatorKind::kSubtractor : OperatorKind::kAdder);
      break;
    case kOpeSub:
      count(flips ? OperatorKind::kAdder : OperatorKind::kSubtractor);
      break;
    case kOpeMul:
      count(OperatorKind::kMultiplier);
      break;
    case kOpeMpx:
      count(OperatorKind::kMultiplexer);
      break;
    case kOpeAnd:
      count(OperatorKind::kAnd);
      break;
    case kOpeOr:
      count(OperatorKind::kOr);
      break;
    case kOpeExor:
      count(OperatorKind::kExor);
      break;
    default:
      break;
    }
    for (size_t i = 0; i < node->_right_wires.size(); ++i) {
      const ModWire* mw = node->_right_wires[i];
      if (mw && mw->_neg && !(i == 1 && flips))
        count(OperatorKind::kNegation);
    }
  });

  // Path ends: every register input, then every entry output.
  Arrivals arrivals(eiviron, wires, odd_printed);
  const Wire* end_wire = nullptr;
  const Node* end_register = nullptr;
  bool found = false;
  auto consider = [&](double delay, const Wire* wire, const Node* reg) {
    if (!found || delay > f.path_delay) {
      f.path_delay = delay;
      end_wire = wire;
      end_register = reg;
      found = true;
    }
  };
  for (const Node* node : registers) {
    Arrival d = arrivals.through(node);
    consider(d.delay, d.from, node);
  }
  for (const WirePair* pair : top->_outports) {
    const Wire* w = pair ? pair->_local : nullptr;
    if (w && w->width() != 0 && !w->registered)
      consider(arrivals.at(w).delay, w, nullptr);
  }
  if (!found)
    return f;
  if (end_wire)
    f.path = path_steps(arrivals, end_wire, wires, top);
  if (end_register) {
    const Wire* reg = end_register->_left_wire;
    f.path.push_back({signal_name(reg, home_of(wires, reg), top), "register input", f.path_delay});
  }
  return f;
}

std::string design_report(const Module* top, const Eiviron& eiviron, bool timed, double limit) {
  if (!top)
    return "no module made\r\n";
  DesignFigures f = design_figures(top, eiviron);
  std::string out = "design " + top->_name + "\r\n";
  const DeviceDelays* clock = clock_device(eiviron);
  if (timed && clock)
    out += "pipelined to the clock " + fixed2(eiviron.clock_mhz) + " MHz (period " +
           fixed2(clock_period_ns(eiviron)) + " ns, device " + std::string(clock->name) + ")\r\n";
  else if (timed)
    out += "pipelined with the logic-delay limit " + general_format(limit) + "\r\n";
  else
    out += "not pipelined (the timing command has not run; its logic-delay limit is " +
           general_format(eiviron.limit_delay) + ")\r\n";
  out += "clock: " + std::string(top->_sync ? "yes" : "no") + "\r\n\r\n";

  std::vector<std::vector<std::string>> rows{{"output", "bits", "latency (clock cycles)"}};
  for (const DesignFigures::Output& o : f.outputs)
    rows.push_back({o.name, o.width == 0 ? "constant" : std::to_string(o.width),
                    o.width == 0 ? "-" : std::to_string(o.latency)});
  out += text_table(rows) + "\r\n";

  out += "registers: " + std::to_string(f.registers) + " (" + std::to_string(f.register_bits) +
         " bits)\r\n";
  // The delay model's estimate, on the device of the clock target (or the settings' device,
  // the generic one unless chosen), the design's inputs and outputs counted as registered.
  const DeviceDelays* device = clock ? clock : find_device(eiviron.device);
  if (!device)
    device = find_device("generic");
  const CriticalPath path = critical_path(top, DelayModel(*device));
  if (path.ns > 0.0)
    out += "estimated critical path: " + fixed2(path.ns) + " ns (device " +
           std::string(device->name) + ", ending at " + path.where +
           ")\r\nestimated clock: " + fixed2(path.mhz()) + " MHz\r\n";
  out += "\r\n";

  rows = {{"operation", "bits", "count"}};
  for (const auto& [key, count] : f.operations)
    rows.push_back(
        {operator_kind_name(key.first), std::to_string(key.second), std::to_string(count)});
  if (rows.size() == 1)
    out += "operations: none\r\n\r\n";
  else
    out += text_table(rows) + "\r\n";

  if (f.path.empty()) {
    out += "longest combinational path: none\r\n";
    return out;
  }
  out += "longest combinational path: delay " + general_format(f.path_delay) + "\r\n";
  rows = {{"delay", "signal", "operation"}};
  for (const PathStep& s : f.path)
    rows.push_back({general_format(s.delay), s.signal, s.operation});
  out += text_table(rows);
  return out;
}

} // namespace vlm
