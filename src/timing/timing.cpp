// Delay propagation of the timing pass: the command's loop, the pass over a module tree
// and the placing of one node. Register insertion is in registers.cpp, output alignment
// and clock marking in outputs.cpp.
#include "timing/timing.h"

#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "backend/cleanup.h"
#include "graph/link.h"
#include "netlist/module.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"
#include "workbench/number_text.h"

namespace vlm {

bool timed(const ModWire* mw) {
  return mw && mw->_wire && mw->_wire->width() != 0;
}

int32_t latest_stage(const Node* node) {
  int32_t stage = 0;
  bool any = false;
  for (const ModWire* mw : node->_right_wires) {
    if (!timed(mw))
      continue;
    stage = any ? std::max(stage, mw->_wire->clock_delay) : mw->_wire->clock_delay;
    any = true;
  }
  return stage;
}

void carry_timing(const Wire* from, Wire* to) {
  to->done = from->done;
  to->used = from->used;
  to->clock_delay = from->clock_delay;
  to->logic_delay = from->logic_delay;
  to->logic_levels = from->logic_levels;
  to->logic_carry = from->logic_carry;
}

namespace {

// The let node of a register copy: its left wire is the delayed copy of its operand's wire.
bool register_copy(const Node* node) {
  if (node->_ope != kOpeLet || node->_right_wires.size() != 1 || !node->_left_wire)
    return false;
  const ModWire* mw = node->_right_wires[0];
  return node->_left_wire->registered && mw && mw->_wire &&
         mw->_wire->delaied_wire == node->_left_wire;
}

} // namespace

double node_delay(const Node* node, const Eiviron& eiviron) {
  switch (node->_ope) {
  case kOpeLet:
  case kOpeConcat:
    return 0.0;
  case kOpeAdd:
  case kOpeSub:
    return eiviron.add_sub_delay;
  case kOpeMul:
    return eiviron.mul_delay;
  case kOpeAnd:
  case kOpeOr:
  case kOpeExor:
    return eiviron.and_or_delay;
  case kOpeMpx:
    return eiviron.if_delay;
  default:
    return node->_logic_delay;
  }
}

double placed_delay(const Node* node, const Eiviron& eiviron) {
  double d = node_delay(node, eiviron);
  for (const ModWire* mw : node->_right_wires) {
    if (!timed(mw))
      continue;
    if (mw->_neg)
      d = std::max(d, eiviron.add_sub_delay);
    if (mw->_not)
      d = std::max(d, eiviron.and_or_delay);
  }
  return d;
}

const DeviceDelays* clock_device(const Eiviron& eiviron) {
  return eiviron.clock_mhz > 0.0 ? find_device(eiviron.device) : nullptr;
}

double clock_period_ns(const Eiviron& eiviron) {
  return eiviron.clock_mhz > 0.0 ? 1000.0 / eiviron.clock_mhz : 0.0;
}

namespace {

// "6.72 ns", "148.81 MHz": the figures of the clock's messages.
std::string ns_text(double ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f ns", ns);
  return text;
}

std::string mhz_text(double mhz) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MHz", mhz);
  return text;
}

// Where a wire's arrival since the last register is kept while stages are cut by the model.
PathDelay path_of(const Wire* w) {
  return {w->logic_delay, w->logic_levels, w->logic_carry};
}

void set_path(Wire* w, const PathDelay& at) {
  w->logic_delay = at.ns;
  w->logic_levels = at.levels;
  w->logic_carry = at.carry;
}

} // namespace

Timing::Timing(const Eiviron& eiviron) : limit_logic_delay(eiviron.limit_delay), eiviron_(eiviron) {
  if (const DeviceDelays* device = clock_device(eiviron)) {
    model_.emplace(*device);
    limit_logic_delay = clock_period_ns(eiviron);
  }
}

double Timing::delay_of(const Node* node) const {
  return model_ ? model_->node_ns(*node) : node_delay(node, eiviron_);
}

double Timing::alone_delay(const Node* node) const {
  return model_ ? model_->stage_ns(model_->through(*node, {})) : placed_delay(node, eiviron_);
}

void Timing::run(Module* entry, Func* top_func, IndentedList* list) {
  if (!entry)
    return;
  // A run starts from the registers as the last one placed them, whole.
  restore_register_bits(entry);
  fold_double_negations(entry);
  timing_init(entry, list);
  if (top_func) {
    for (Port* port : top_func->inports) {
      Link* link = port ? port->link : nullptr;
      if (!link)
        continue;
      for (Wire* w : {link->man, link->exp, link->of, link->uf, link->nan})
        if (w)
          wire_done(w, list);
    }
  }
  limit_logic_delay = model_ ? clock_period_ns(eiviron_) : eiviron_.limit_delay;

  // Pipelining to a clock that a node alone cannot meet: the slowest node sets the length
  // of the stages instead, which gives the fastest pipeline the model allows, and the log
  // says so.
  if (model_) {
    const Node* slowest = nullptr;
    double ns = 0.0;
    slowest_node(entry, &slowest, &ns);
    if (slowest && ns > limit_logic_delay) {
      list->Add("*** warning(timing): node(" + slowest->str() + ") alone takes " + ns_text(ns) +
                ", more than the clock period " + ns_text(limit_logic_delay) +
                "; stages are cut at " + ns_text(ns) + " (" + mhz_text(1000.0 / ns) + ") instead");
      limit_logic_delay = ns;
    }
  }
  // A node that alone takes longer than the limit would have registers requested in front
  // of it on every pass, for ever: stop before anything is changed.
  if (const Node* node = over_limit_node(entry)) {
    list->Add("*** error(timing): node(" + node->str() + ") alone takes delay(" +
              general_format(alone_delay(node)) + "), more than limit(" +
              general_format(limit_logic_delay) + "); no register inserted");
  } else {
    if (share_registers) {
      // Which nodes reach an output: a reader that does not keeps its copies where it is
      // (they are left out of the Verilog text, and a tap would give modules ports for them).
      mark_active(entry, list);
      delays_.start(entry);
    }
    ran_scheduled = scheduled && run_scheduled(entry, list);
    if (!ran_scheduled)
      run_passes(entry, list);
    sync_link(entry, list);
    // Taps that a reader left for a later stage, and the registers only they read.
    delays_.drop_unread();
    delays_.start(nullptr);
    // Which registers are written, before their constant and unread bits are taken out.
    if (trim_registers) {
      mark_active(entry, list);
      trim_register_bits(entry);
    }
  }
  // The live signals are marked before the clock: only a register that is written to the
  // Verilog text needs one (see set_sync).
  mark_active(entry, list);
  set_sync(entry);
}

void Timing::run_passes(Module* entry, IndentedList* list) {
  std::vector<InsRegItem> ins_regs;
  collect_pending(entry);
  bool progress;
  do {
    ins_regs.clear();
    progress = timing(entry, ins_regs, list);
    if (!ins_regs.empty())
      insert_reg(ins_regs, list);
  } while (progress);
  pending_.clear();
}

void Timing::timing_init(Module* module, IndentedList* list) {
  if (!module)
    return;
  for (const auto* ports : {&module->_inports, &module->_outports}) {
    for (WirePair* pair : *ports) {
      if (!pair)
        continue;
      for (Wire* w : {pair->_external, pair->_local}) {
        if (w) {
          w->done = false;
          w->used = false;
        }
      }
    }
  }
  for (Node* node : module->_nodes) {
    node->_done = false;
    if (node->_left_wire) {
      node->_left_wire->done = false;
      node->_left_wire->used = false;
    }
  }
  for (Module* sub : module->_modules)
    timing_init(sub, list);
}

// The walk remembers the pairs it crossed, so a malformed cycle of pairs cannot loop. Its
// work list and crossed pairs are kept between calls, as nearly every placement makes one.
void Timing::wire_done(Wire* wire, IndentedList*) {
  if (!wire)
    return;
  if (wire->outports.empty()) {
    wire->done = true; // drives no pair: nothing further to mark
    return;
  }
  std::vector<Wire*>& work = done_work_;
  done_crossed_.clear();
  work.assign(1, wire);
  while (!work.empty()) {
    Wire* w = work.back();
    work.pop_back();
    if (!w)
      continue;
    w->done = true;
    for (const WirePair* pair : w->outports) {
      if (!pair || !done_crossed_.first(pair))
        continue;
      if (!pair->_io && pair->_external)
        work.push_back(pair->_external);
      else if (pair->_io && pair->_local)
        work.push_back(pair->_local);
    }
  }
}

void Timing::collect_pending(Module* module) {
  PendingNodes& pending = pending_[module];
  pending = PendingNodes();
  for (Node* node : module->_nodes)
    if (node->_left_wire && !node->_done)
      pending.nodes.push_back(node);
  for (Module* sub : module->_modules)
    collect_pending(sub);
}

bool Timing::timing(Module* module, std::vector<InsRegItem>& ins_regs, IndentedList* list) {
  bool progress = false;
  auto found = pending_.find(module);
  if (found != pending_.end()) {
    // The nodes still to place, in order; a node placed now leaves a hole, and the list is
    // compacted once it is half holes, so a pass never walks many placed nodes.
    PendingNodes& pending = found->second;
    std::vector<Node*>& nodes = pending.nodes;
    for (size_t i = pending.first; i < nodes.size(); ++i) {
      Node* node = nodes[i];
      if (!node)
        continue;
      progress |= timing(node, module, ins_regs, list);
      if (node->_done) {
        nodes[i] = nullptr;
        ++pending.holes;
      }
      if (!ins_regs.empty())
        break;
    }
    while (pending.first < nodes.size() && !nodes[pending.first]) {
      ++pending.first;
      --pending.holes;
    }
    if (pending.holes > (nodes.size() - pending.first) / 2) {
      nodes.erase(std::remove(nodes.begin() + static_cast<std::ptrdiff_t>(pending.first),
                              nodes.end(), nullptr),
                  nodes.end());
      pending.holes = 0;
    }
    if (!ins_regs.empty())
      return true;
  } else {
    for (Node* node : module->_nodes) {
      if (!node->_left_wire)
        continue;
      progress |= timing(node, module, ins_regs, list);
      if (!ins_regs.empty())
        return true;
    }
  }
  for (Module* sub : module->_modules) {
    for (WirePair* pair : sub->_inports)
      if (pair && pair->_external && pair->_local)
        carry_timing(pair->_external, pair->_local);
    progress |= timing(sub, ins_regs, list);
    for (WirePair* pair : sub->_outports)
      if (pair && pair->_external && pair->_local)
        carry_timing(pair->_local, pair->_external);
    if (!ins_regs.empty())
      return true;
  }
  return progress;
}

bool Timing::timing(Node* node, Module* module, std::vector<InsRegItem>& ins_regs,
                    IndentedList* list) {
  return attempt(node, module, ins_regs, list) != Attempt::kNotReady;
}

Timing::Attempt Timing::attempt(Node* node, Module* module, std::vector<InsRegItem>& ins_regs,
                                IndentedList* list) {
  if (node->_done || !node->_left_wire)
    return Attempt::kNotReady;
  node->_logic_delay = delay_of(node);

  for (ModWire* mw : node->_right_wires) {
    if (!mw) {
      list->Add("*** error(timing): mod_wire or mod_wire->wire is null at node(" + node->str() +
                ")");
      return Attempt::kNotReady;
    }
    if (timed(mw) && !mw->_wire->done)
      return Attempt::kNotReady;
  }

  int32_t stage = 0;  // C: the latest stage of the operands
  double logic = 0.0; // L: the longest logic delay of the operands
  bool any = false;
  for (ModWire* mw : node->_right_wires) {
    if (!timed(mw))
      continue;
    stage = any ? std::max(stage, mw->_wire->clock_delay) : mw->_wire->clock_delay;
    logic = any ? std::max(logic, mw->_wire->logic_delay) : mw->_wire->logic_delay;
    any = true;
  }

  // Stage alignment: one register for the first operand from an earlier stage.
  for (ModWire* mw : node->_right_wires) {
    if (timed(mw) && mw->_wire->clock_delay < stage) {
      ins_regs.emplace_back(mw, node, module);
      mw->_wire->used = true;
      return Attempt::kAligned;
    }
  }

  // Delay limit: the operands are registered first. The comparison uses the delay the
  // node adds when placed (a negated or inverted operand costs logic of its own), so no
  // placed wire ends up above the limit. A register copy made by an earlier run is placed
  // as it was made: a register in front of it would be the copy itself. By the model, the
  // arrival at the left wire follows from the operands' arrivals (adders overlap on the
  // carry chain, logic merges into LUTs), and the path it ends there, with the stage cost
  // of the register that will catch it, has to fit the clock period.
  const double d = model_ ? 0.0 : placed_delay(node, eiviron_);
  PathDelay at;
  if (model_) {
    std::vector<PathDelay>& ops = operand_paths_;
    ops.clear();
    for (const ModWire* mw : node->_right_wires)
      ops.push_back(timed(mw) ? path_of(mw->_wire) : PathDelay{});
    at = model_->through(*node, ops);
  }
  const bool over =
      model_ ? model_->stage_ns(at) > limit_logic_delay : logic + d > limit_logic_delay;
  if (over && !register_copy(node)) {
    std::vector<const Wire*> requested;
    for (ModWire* mw : node->_right_wires) {
      if (!timed(mw) || std::find(requested.begin(), requested.end(), mw->_wire) != requested.end())
        continue;
      requested.push_back(mw->_wire);
      ins_regs.emplace_back(mw, node, module);
      mw->_wire->used = true;
    }
    return Attempt::kLimited;
  }

  Wire* left = node->_left_wire;
  node->_done = true;
  wire_done(left, list);
  if (left->registered) {
    set_path(left, {});
    left->clock_delay = stage + 1;
  } else {
    if (model_)
      set_path(left, at);
    else
      left->logic_delay = logic + d;
    left->clock_delay = stage;
  }
  if (!left->outports.empty()) // across its pairs; a wire without any has nothing to carry
    left->trans_delay();
  for (ModWire* mw : node->_right_wires)
    if (mw->_wire)
      mw->_wire->used = true;
  return Attempt::kPlaced;
}

void Timing::slowest_node(const Module* module, const Node** slowest, double* ns) const {
  if (!module)
    return;
  for (const Node* node : module->_nodes) {
    if (!node->_left_wire || register_copy(node))
      continue;
    const double d = alone_delay(node);
    if (!*slowest || d > *ns) {
      *slowest = node;
      *ns = d;
    }
  }
  for (const Module* sub : module->_modules)
    slowest_node(sub, slowest, ns);
}

bool Timing::slow_multiply(const Module* module) const {
  if (!module)
    return false;
  for (const Node* node : module->_nodes)
    if (node->_left_wire && node->_ope == kOpeMul && alone_delay(node) > limit_logic_delay)
      return true;
  for (const Module* sub : module->_modules)
    if (slow_multiply(sub))
      return true;
  return false;
}

const Node* Timing::over_limit_node(const Module* module) const {
  if (!module)
    return nullptr;
  // A node's operands can raise its delay to the add or the and-or delay at most: with the
  // node's own delay and both of these within the limit, its operands need not be read (in
  // a large netlist they lie far apart).
  const bool operands_within = model_ || (eiviron_.add_sub_delay <= limit_logic_delay &&
                                          eiviron_.and_or_delay <= limit_logic_delay);
  for (const Node* node : module->_nodes) {
    if (!node->_left_wire)
      continue;
    if (operands_within && !model_ && node_delay(node, eiviron_) <= limit_logic_delay)
      continue;
    if (alone_delay(node) > limit_logic_delay && !register_copy(node))
      return node;
  }
  for (const Module* sub : module->_modules)
    if (const Node* node = over_limit_node(sub))
      return node;
  return nullptr;
}

} // namespace vlm
