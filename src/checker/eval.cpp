// Netlist evaluation for the checker.
//
// Transformations: none on the structure. Per cycle it writes the evaluation fields of
// the wires (in_value, reg_value, done) and the done flag of the nodes.
//
// The operand rule mirrors the Verilog operand text: select the field, reduce it, append
// zero bits, read it as signed when the wire is signed and nothing made it unsigned, and
// negate. Shifts and products wrap as 64-bit two's complement; shift counts of 64 or more
// push every bit out.
#include "checker/eval.h"

#include <algorithm>
#include <bit>
#include <queue>
#include <string>

#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/pointer_map.h"
#include "netlist/slot_table.h"
#include "netlist/uty.h"
#include "netlist/wire.h"
#include "workbench/messages.h"

namespace vlm {
namespace {

uint64_t shift_left(uint64_t x, int64_t n) {
  return n >= 64 ? 0 : x << n;
}
uint64_t shift_right(uint64_t x, int64_t n) {
  return n >= 64 ? 0 : x >> n;
}

int64_t wrap_add(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrap_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrap_mul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// Operand i of a node, or nullptr when the node has fewer.
ModWire* operand(const Node* node, size_t i) {
  return i < node->_right_wires.size() ? node->_right_wires[i] : nullptr;
}

int64_t operand_value(ModWire* mw, IndentedList* list) {
  return mw ? mw->eval(list) : 0;
}
int32_t operand_width(ModWire* mw) {
  return mw ? mw->mod_width() : 0;
}

void add_log(IndentedList* list, std::string text) {
  if (list)
    list->Add(std::move(text));
}

// The one-bit operands of and, or and exor: messages name the operand's wire.
struct LogicCheck {
  int32_t ope;
  const char* tag;
};
constexpr LogicCheck kLogicChecks[] = {{kOpeAnd, "and"}, {kOpeOr, "or"}, {kOpeExor, "exor"}};

void check_one_bit(const char* tag, int index, ModWire* mw, int32_t width, IndentedList* list) {
  if (width == 1)
    return;
  std::string wire_text;
  if (mw && mw->wire())
    wire_text = mw->wire()->str();
  else if (mw)
    wire_text = mw->fstr(list);
  add_log(list, "*** error(eval_node." + std::string(tag) + std::to_string(index) +
                    "): right wire(" + wire_text + ") width(" + std::to_string(width) + ") != 1");
}

// The port pair's other side: the external wire of an input pair, the local wire of an
// output pair.
Wire* driving_side(const WirePair* pair) {
  return pair->_io ? pair->_external : pair->_local;
}

// Stores a value on a wire; crossing port pairs only when there are any, so that the
// common case of an internal wire costs no more than the store.
void store_value(Wire* wire, int64_t v) {
  wire->in_value = v;
  if (!wire->outports.empty())
    wire->trans_value();
}

} // namespace

int64_t ModWire::eval(IndentedList* /*list*/) {
  if (!_wire)
    return _value;
  const int32_t wire_width = _wire->width();
  if (wire_width == 0)
    return 0;
  int64_t n = wire_width;
  bool is_signed = _wire->sd();
  uint64_t x = static_cast<uint64_t>(_wire->value()) & low_bits(n);
  if (_st_left != 0) {
    n -= _st_left;
    x &= low_bits(n);
  }
  if (_st_right != 0) {
    n -= _st_right;
    x = _st_right > 0 ? shift_right(x, _st_right) : x;
  }
  int32_t reduction = _ope;
  if (reduction == 0 && (_not || _notnot))
    reduction = kOpeOr;
  if (reduction == kOpeAnd || reduction == kOpeOr || reduction == kOpeExor) {
    if (reduction == kOpeAnd)
      x = x == low_bits(n) ? 1 : 0;
    else if (reduction == kOpeOr)
      x = x != 0 ? 1 : 0;
    else
      x = static_cast<uint64_t>(std::popcount(x) & 1);
    n = 1;
    is_signed = false;
  }
  if (_not) {
    x = x == 0 ? 1 : 0;
    n = 1;
    is_signed = false;
  } else if (_notnot) {
    x = x != 0 ? 1 : 0;
    n = 1;
    is_signed = false;
  }
  if (_lg_right > 0) {
    n += _lg_right;
    x = shift_left(x, _lg_right);
  }
  // Read the field as signed: subtract 2^n when its top bit is set (for n >= 64 the
  // 64-bit pattern already is the signed value).
  if (is_signed && !_force_unsigned && n > 0 && n < 64 && ((x >> (n - 1)) & 1) != 0)
    x -= uint64_t{1} << n;
  int64_t result = static_cast<int64_t>(x);
  if (_neg)
    result = wrap_sub(0, result);
  return result;
}

int64_t eval_node(Node* node, IndentedList* list, Module* holder) {
  ModWire* r0 = operand(node, 0);
  ModWire* r1 = operand(node, 1);
  ModWire* r2 = operand(node, 2);
  switch (node->_ope) {
  case 0:
    add_log(list, "*** error(eval_node): old form node");
    return 0;
  case kOpeLet:
    return operand_value(r0, list);
  case kOpeAdd:
    return wrap_add(operand_value(r0, list), operand_value(r1, list));
  case kOpeSub:
    return wrap_sub(operand_value(r0, list), operand_value(r1, list));
  case kOpeMul:
    return wrap_mul(operand_value(r0, list), operand_value(r1, list));
  case kOpeAnd:
  case kOpeOr:
  case kOpeExor: {
    const char* tag = "";
    for (const LogicCheck& c : kLogicChecks)
      if (c.ope == node->_ope)
        tag = c.tag;
    check_one_bit(tag, 1, r0, operand_width(r0), list);
    check_one_bit(tag, 2, r1, operand_width(r1), list);
    bool a = operand_value(r0, list) != 0;
    bool b = operand_value(r1, list) != 0;
    bool result = node->_ope == kOpeAnd ? (a && b) : node->_ope == kOpeOr ? (a || b) : (a != b);
    return result ? 1 : 0;
  }
  case kOpeMpx: {
    int32_t w0 = operand_width(r0);
    if (w0 != 1) {
      add_log(list, "*** error(eval_node.if): right wire(" + (r0 ? r0->fstr(list) : "") +
                        ") width(" + std::to_string(w0) + ") != 1");
      add_log(list, "");
    }
    return operand_value(r0, list) != 0 ? operand_value(r1, list) : operand_value(r2, list);
  }
  case kOpeConcat: {
    int32_t w1 = operand_width(r1);
    int64_t upper = Uty::mul_val(operand_value(r0, list), Uty::exp2(w1), holder);
    int64_t lower = static_cast<int64_t>(static_cast<uint64_t>(operand_value(r1, list)) &
                                         static_cast<uint64_t>(mask(w1)));
    return wrap_add(upper, lower);
  }
  default:
    return 0;
  }
}

bool set_wire_done(Wire* wire, IndentedList* /*list*/) {
  // Follows the port pairs that drive the wire. A chain of pairs is at most as long as
  // the module tree is deep; the bound only keeps a malformed loop of pairs finite.
  for (int hops = 0; hops < (1 << 20); ++hops) {
    if (!wire || wire->width() == 0 || wire->done)
      return true;
    if (!wire->inport)
      return wire->src && wire->src->_done;
    wire = driving_side(wire->inport);
  }
  return false;
}

bool test_wire_value(Node* node, IndentedList* list, Module* holder) {
  Wire* left = node->_left_wire;
  if (node->_done || !left)
    return false;
  for (ModWire* mw : node->_right_wires) {
    Wire* w = mw ? mw->wire() : nullptr;
    if (w && w->width() != 0 && !set_wire_done(w, list))
      return false;
  }
  let_wire_value(left, eval_node(node, list, holder));
  node->_done = true;
  left->done = true;
  return true;
}

bool test_wire_value(Module* module, IndentedList* list, Module* holder) {
  for (WirePair* pair : module->_inports) {
    Wire* external = pair->_external;
    Wire* local = pair->_local;
    if (external && local && external->done) {
      store_value(local, external->value());
      local->done = true;
    }
  }
  bool progress = false;
  for (Node* node : module->_nodes)
    progress |= test_wire_value(node, list, holder);
  for (Module* sub : module->_modules)
    progress |= test_wire_value(sub, list, holder);
  for (WirePair* pair : module->_outports) {
    Wire* external = pair->_external;
    Wire* local = pair->_local;
    if (external && local && local->done) {
      store_value(external, local->value());
      external->done = true;
    }
  }
  return progress;
}

void evaluate_cycle(Module* module, IndentedList* list, Module* holder) {
  // Every pass that makes progress evaluates at least one more node, so the loop ends.
  while (test_wire_value(module, list, holder)) {
  }
}

namespace {

// test_wire_value over a module, noting in `plan` the first time each carry runs and each
// evaluation (a carry that runs again in a later pass stores the same value again).
bool record_pass(Module* module, IndentedList* list, Module* holder, CyclePlan& plan,
                 PointerSet<const WirePair*>& carried) {
  // Carries a ready value across a port pair, noting the first carry of each pair.
  auto carry = [&](WirePair* pair, Wire* from, Wire* to, auto kind) {
    if (!from || !to || !from->done)
      return;
    store_value(to, from->value());
    to->done = true;
    if (carried.insert(pair))
      plan.steps.push_back({kind, pair});
  };
  for (WirePair* pair : module->_inports)
    carry(pair, pair->_external, pair->_local, CyclePlan::kCarryIn);
  bool progress = false;
  for (Node* node : module->_nodes)
    if (test_wire_value(node, list, holder)) {
      plan.steps.push_back({CyclePlan::kEvaluate, node});
      progress = true;
    }
  for (Module* sub : module->_modules)
    progress |= record_pass(sub, list, holder, plan, carried);
  for (WirePair* pair : module->_outports)
    carry(pair, pair->_local, pair->_external, CyclePlan::kCarryOut);
  return progress;
}

} // namespace

void record_cycle(Module* module, IndentedList* list, Module* holder, CyclePlan& plan) {
  plan.steps.clear();
  PointerSet<const WirePair*> carried;
  while (record_pass(module, list, holder, plan, carried)) {
  }
  plan.recorded = true;
}

namespace {

// The event sweep of plan_cycle. A time is pass * stride + place + 1 (time 0: the cycle
// start, before the first pass); an item (carry or node) at place q runs at the first visit
// after the time its condition came true.
class CyclePlanner {
public:
  explicit CyclePlanner(Module* module) { collect(module); }

  void plan(CyclePlan& out) {
    stride_ = static_cast<int64_t>(items_.size()) + 1;
    // Operands: each waits for the first wire of its chain of port pairs to be done, or
    // for the node driving the chain's end.
    std::vector<int32_t> at_once; // operands ready whatever the flags
    for (size_t i = 0; i < items_.size(); ++i) {
      Item& item = items_[i];
      if (item.node == nullptr)
        continue;
      for (ModWire* mw : item.node->_right_wires) {
        Wire* w = mw ? mw->wire() : nullptr;
        if (!w || w->width() == 0)
          continue;
        const int32_t operand = static_cast<int32_t>(operands_.size());
        operands_.push_back({static_cast<int32_t>(i), false});
        ++item.pending;
        for (int hops = 0; hops < (1 << 20); ++hops) {
          if (!w || w->width() == 0) {
            at_once.push_back(operand);
            break;
          }
          info(w).watchers.push_back(operand);
          if (!w->inport) {
            if (w->src)
              src_watchers_.try_emplace(w->src).first->push_back(operand);
            break;
          }
          w = driving_side(w->inport);
        }
      }
    }
    for (int32_t operand : at_once)
      ready(operand, 0);
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].node && items_[i].pending == 0)
        schedule(static_cast<int32_t>(i), 0);
    // The flags as the cycle starts.
    for (auto& [w, winfo] : wires_)
      if (w->done)
        done(const_cast<Wire*>(w), 0);

    int64_t last_progress = 0;
    PointerSet<const WirePair*> carried;
    while (!queue_.empty()) {
      const auto [t, index] = queue_.top();
      queue_.pop();
      const int64_t pass = t / stride_;
      if (pass > last_progress + 1)
        break; // the passes stopped before
      Item& item = items_[static_cast<size_t>(index)];
      if (item.node) {
        last_progress = pass;
        out.steps.push_back({CyclePlan::kEvaluate, item.node});
        Wire* left = item.node->_left_wire;
        stored(left, t);
        if (const std::vector<int32_t>* watchers = src_watchers_.find(item.node))
          for (int32_t operand : *watchers)
            ready(operand, t);
      } else {
        if (carried.insert(item.pair))
          out.steps.push_back({item.kind, item.pair});
        stored(item.to, t);
      }
    }
    out.recorded = true;
  }

private:
  struct Item {
    Node* node = nullptr; // an evaluation, or a carry:
    WirePair* pair = nullptr;
    CyclePlan::Kind kind = CyclePlan::kEvaluate;
    Wire* to = nullptr;
    int32_t pending = 0; // operands not yet ready
    bool scheduled = false;
  };
  struct WireInfo {
    bool done = false;
    std::vector<int32_t> watchers; // operands
    std::vector<int32_t> carries;  // carries from the wire
  };
  struct Operand {
    int32_t item;
    bool ready;
  };

  WireInfo& info(const Wire* w) { return *wires_.try_emplace(w).first; }

  // record_pass's order: carries in, nodes, sub-modules, carries out.
  void collect(Module* module) {
    auto carry = [&](WirePair* pair, Wire* from, Wire* to, CyclePlan::Kind kind) {
      if (!from || !to)
        return;
      info(from).carries.push_back(static_cast<int32_t>(items_.size()));
      Item item;
      item.pair = pair;
      item.kind = kind;
      item.to = to;
      items_.push_back(item);
    };
    for (WirePair* pair : module->_inports)
      carry(pair, pair->_external, pair->_local, CyclePlan::kCarryIn);
    for (Node* node : module->_nodes)
      if (node->_left_wire) {
        Item item;
        item.node = node;
        items_.push_back(item);
      }
    for (Module* sub : module->_modules)
      collect(sub);
    for (WirePair* pair : module->_outports)
      carry(pair, pair->_local, pair->_external, CyclePlan::kCarryOut);
  }

  // The first visit of item `index` after time t.
  void schedule(int32_t index, int64_t t) {
    Item& item = items_[static_cast<size_t>(index)];
    if (item.scheduled)
      return;
    item.scheduled = true;
    const int64_t place = index + 1;
    int64_t pass = t / stride_;
    if (place <= t % stride_ || pass == 0)
      ++pass;
    queue_.push({pass * stride_ + place, index});
  }

  void ready(int32_t operand, int64_t t) {
    Operand& o = operands_[static_cast<size_t>(operand)];
    if (o.ready)
      return;
    o.ready = true;
    if (--items_[static_cast<size_t>(o.item)].pending == 0)
      schedule(o.item, t);
  }

  void done(Wire* w, int64_t t) {
    WireInfo& winfo = info(w);
    if (winfo.done)
      return;
    winfo.done = true;
    for (int32_t operand : winfo.watchers)
      ready(operand, t);
    for (int32_t carry : winfo.carries)
      schedule(carry, t);
  }

  // store_value: the wire is done, and so is every wire its port walk reaches.
  void stored(Wire* start, int64_t t) {
    done(start, t);
    if (!start->outports.empty())
      walk_pairs(start, [&](Wire*, Wire* target) { done(target, t); });
  }

  int64_t stride_ = 1;
  std::vector<Item> items_;
  std::vector<Operand> operands_;
  SlotTable<Wire, WireInfo> wires_;
  SlotTable<Node, std::vector<int32_t>> src_watchers_;
  std::priority_queue<std::pair<int64_t, int32_t>, std::vector<std::pair<int64_t, int32_t>>,
                      std::greater<>>
      queue_;
};

} // namespace

void plan_cycle(Module* module, CyclePlan& plan) {
  plan.steps.clear();
  plan.recorded = false;
  if (module)
    CyclePlanner(module).plan(plan);
}

void replay_cycle(const CyclePlan& plan, IndentedList* list, Module* holder) {
  for (const CyclePlan::Step& step : plan.steps) {
    if (step.kind == CyclePlan::kEvaluate) {
      Node* node = static_cast<Node*>(step.item);
      Wire* left = node->_left_wire;
      let_wire_value(left, eval_node(node, list, holder));
      node->_done = true;
      left->done = true;
      continue;
    }
    const WirePair* pair = static_cast<const WirePair*>(step.item);
    Wire* from = step.kind == CyclePlan::kCarryIn ? pair->_external : pair->_local;
    Wire* to = step.kind == CyclePlan::kCarryIn ? pair->_local : pair->_external;
    store_value(to, from->value());
    to->done = true;
  }
}

void undone_node(Node* node) {
  node->_done = false;
  if (node->_left_wire)
    node->_left_wire->done = false;
  for (ModWire* mw : node->_right_wires)
    if (mw && mw->wire())
      mw->wire()->done = false;
}

void undone_module(Module* module) {
  for (const auto* pairs : {&module->_inports, &module->_outports}) {
    for (WirePair* pair : *pairs) {
      if (pair->_external)
        pair->_external->done = false;
      if (pair->_local)
        pair->_local->done = false;
    }
  }
  for (Node* node : module->_nodes)
    undone_node(node);
  for (Module* sub : module->_modules)
    undone_module(sub);
}

void clock_module(Module* module) {
  for (Node* node : module->_nodes) {
    Wire* left = node->_left_wire;
    if (!left)
      continue;
    left->reg_value = left->in_value;
    if (!left->outports.empty())
      left->trans_value();
  }
  for (Module* sub : module->_modules)
    clock_module(sub);
}

void mark_available(Wire* wire) {
  wire->done = true;
  for (WirePair* pair : wire->outports) {
    if (!pair->_io && pair->_external && pair->_external != wire)
      mark_available(pair->_external);
    else if (pair->_io && pair->_local && pair->_local != wire)
      mark_available(pair->_local);
  }
}

int32_t calc_dummy_clock(Module* module) {
  int32_t result = 0;
  for (Node* node : module->_nodes)
    if (node->_left_wire)
      result = std::max(result, node->_left_wire->clock_delay);
  for (Module* sub : module->_modules)
    result = std::max(result, calc_dummy_clock(sub));
  return result;
}

void let_wire_value(Wire* wire, int64_t v) {
  const int32_t w = wire->width();
  if (w < 64) {
    uint64_t u = static_cast<uint64_t>(v) & low_bits(w);
    if (wire->sd() && w > 0 && ((u >> (w - 1)) & 1) != 0)
      u |= ~low_bits(w);
    v = static_cast<int64_t>(u);
  }
  store_value(wire, v);
}

} // namespace vlm
