// Compiling the recorded cycle into a flat program, and running it over chunks of rows.
//
// Transformations: none on the netlist. The build reads the structure (nodes, operands,
// port pairs, widths) and the values the recorded cycle left; write_back stores the values
// of the last evaluated row into the wires, as the row-by-row cycles leave them.
//
// The symbolic cycle follows the steps of the recorded one exactly: the inputs stored with
// their port walks, then each step of the plan (an evaluation stores its wrapped result
// into the left wire and walks its ports; a carry copies a value across a pair and walks
// the target's ports), then the clock step over every node (register takes the input value,
// then its port walk). Each wire's in_value and reg_value is tracked as a reference: a
// column of this row, or "what it was when the cycle began". The latter is resolved at the
// end through what the cycle leaves in that field: a column (read one row back), or the
// field itself (a value the cycle never changes: a constant column).
#include "checker/flat_cycle.h"

#include <algorithm>
#include <bit>
#include <unordered_map>

#include "checker/eval.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/uty.h"
#include "netlist/wire.h"

namespace vlm {
namespace {

enum Kind : uint8_t {
  kZero,
  kLet,
  kAdd,
  kSub,
  kMul,
  kAnd,
  kOr,
  kExor,
  kMpx,
  kConcat,
  kSlow, // evaluated by the node itself: it writes messages to the log
};

uint64_t low_bits(int64_t n) {
  if (n <= 0)
    return 0;
  if (n >= 64)
    return ~uint64_t{0};
  return (uint64_t{1} << n) - 1;
}

// The size of the columns of one chunk, in values: small enough to stay in the caches.
constexpr int64_t kChunkValues = int64_t{1} << 18;
constexpr int32_t kMaxChunkRows = 256;

using Operand = FlatCycle::Operand;
using Read = FlatCycle::Read;

// The value a wire field holds during the symbolic cycle: column `col` of this row, or
// (col < 0) field `kind` (0 in_value, 1 reg_value) of slot `slot` as the cycle began.
struct Ref {
  int32_t col = -1;
  int32_t slot = 0;
  int32_t kind = 0;
  bool operator==(const Ref&) const = default;
};

// The modification of ModWire::eval, decoded once; `src` is set by the caller.
Operand decode(const ModWire* mw) {
  Operand op;
  if (!mw)
    return op; // the constant 0
  if (!mw->_wire) {
    op.add = mw->_value;
    return op;
  }
  const int32_t wire_width = mw->_wire->width();
  if (wire_width == 0)
    return op;
  int64_t n = wire_width;
  bool is_signed = mw->_wire->sd();
  uint64_t mask = low_bits(n);
  if (mw->_st_left != 0) {
    n -= mw->_st_left;
    mask &= low_bits(n);
  }
  if (mw->_st_right != 0) {
    n -= mw->_st_right;
    if (mw->_st_right >= 64)
      mask = 0;
    else if (mw->_st_right > 0)
      op.shr = static_cast<uint32_t>(mw->_st_right);
  }
  int32_t reduction = mw->_ope;
  if (reduction == 0 && (mw->_not || mw->_notnot))
    reduction = kOpeOr;
  if (reduction == kOpeAnd || reduction == kOpeOr || reduction == kOpeExor) {
    op.reduce = reduction == kOpeAnd ? 1 : reduction == kOpeOr ? 2 : 3;
    op.full = low_bits(n);
    n = 1;
    is_signed = false;
  }
  if (mw->_not || mw->_notnot) {
    op.logic = mw->_not ? 1 : 2;
    n = 1;
    is_signed = false;
  }
  if (mw->_lg_right > 0) {
    n += mw->_lg_right;
    if (mw->_lg_right >= 64)
      return Operand{}; // every bit pushed out: 0 whatever the value
    op.shl = static_cast<uint32_t>(mw->_lg_right);
  }
  op.mask = mask;
  if (is_signed && !mw->_force_unsigned && n > 0 && n < 64) {
    op.sbit = static_cast<uint32_t>(n - 1);
    op.sval = uint64_t{1} << n;
  }
  if (mw->_neg)
    op.negm = ~uint64_t{0};
  return op;
}

inline int64_t apply(const Operand& op, int64_t v) {
  uint64_t x = (static_cast<uint64_t>(v) & op.mask) >> op.shr;
  if (op.reduce)
    x = op.reduce == 1   ? (x == op.full ? 1 : 0)
        : op.reduce == 2 ? (x != 0 ? 1 : 0)
                         : static_cast<uint64_t>(std::popcount(x) & 1);
  if (op.logic)
    x = (op.logic == 1) == (x == 0) ? 1 : 0;
  x <<= op.shl;
  x -= ((x >> op.sbit) & 1) * op.sval;
  return static_cast<int64_t>(((x ^ op.negm) - op.negm) + static_cast<uint64_t>(op.add));
}

int32_t width_of(ModWire* mw) {
  return mw ? mw->mod_width() : 0;
}

// Whether evaluating the node writes messages (the checks eval_node makes on widths).
bool writes_messages(Node* node) {
  ModWire* r0 = node->_right_wires.size() > 0 ? node->_right_wires[0] : nullptr;
  ModWire* r1 = node->_right_wires.size() > 1 ? node->_right_wires[1] : nullptr;
  switch (node->_ope) {
  case 0:
    return true;
  case kOpeAnd:
  case kOpeOr:
  case kOpeExor:
    return width_of(r0) != 1 || width_of(r1) != 1;
  case kOpeMpx:
    return width_of(r0) != 1;
  default:
    return false;
  }
}

Kind kind_of(int32_t ope) {
  switch (ope) {
  case kOpeLet:
    return kLet;
  case kOpeAdd:
    return kAdd;
  case kOpeSub:
    return kSub;
  case kOpeMul:
    return kMul;
  case kOpeAnd:
    return kAnd;
  case kOpeOr:
    return kOr;
  case kOpeExor:
    return kExor;
  case kOpeMpx:
    return kMpx;
  case kOpeConcat:
    return kConcat;
  default:
    return kZero;
  }
}

// The symbolic cycle: which column each wire field holds.
class Symbolic {
public:
  int32_t slot(Wire* w) {
    auto [it, added] = slots_.try_emplace(w, static_cast<int32_t>(wires.size()));
    if (added) {
      const int32_t s = it->second;
      wires.push_back(w);
      in.push_back({-1, s, 0});
      reg.push_back({-1, s, 1});
    }
    return it->second;
  }
  Ref value(Wire* w) {
    const int32_t s = slot(w);
    return w->registered ? reg[s] : in[s];
  }
  // store_value: the field, then the port walk when the wire has ports.
  void store(Wire* w, Ref r) {
    in[slot(w)] = r;
    if (!w->outports.empty())
      walk(w);
  }
  // Wire::trans_value: each reachable pair crossed once, in the same order.
  void walk(Wire* start) {
    std::vector<Wire*> work{start};
    std::vector<const WirePair*> seen;
    while (!work.empty()) {
      Wire* w = work.back();
      work.pop_back();
      for (WirePair* pair : w->outports) {
        if (!pair)
          continue;
        Wire* target = pair->_external == w ? pair->_local
                       : pair->_local == w  ? pair->_external
                                            : nullptr;
        if (!target || std::find(seen.begin(), seen.end(), pair) != seen.end())
          continue;
        seen.push_back(pair);
        in[slot(target)] = value(w);
        work.push_back(target);
      }
    }
  }
  void clock(Module* module) {
    for (Node* node : module->_nodes) {
      Wire* left = node->_left_wire;
      if (!left)
        continue;
      const int32_t s = slot(left);
      reg[s] = in[s];
      if (!left->outports.empty())
        walk(left);
    }
    for (Module* sub : module->_modules)
      clock(sub);
  }

  std::vector<Wire*> wires;
  std::vector<Ref> in, reg; // during the cycle; after it: what the cycle leaves

private:
  std::unordered_map<const Wire*, int32_t> slots_;
};

} // namespace

bool FlatCycle::build(Module* top, const CyclePlan& plan, const std::vector<Wire*>& inputs,
                      const std::vector<Wire*>& observed, IndentedList* list, Module* holder) {
  list_ = list;
  holder_ = holder;
  program_.clear();
  observed_.clear();
  carried_.clear();
  finals_.clear();
  overflows_.clear();
  if (!top || !plan.recorded)
    return false;

  Symbolic sym;
  inputs_ = static_cast<int32_t>(inputs.size());
  int32_t next_col = 1 + inputs_; // column 0 holds zeros
  for (int32_t k = 0; k < inputs_; ++k)
    sym.store(inputs[k], {1 + k, 0, 0});

  struct Pending {
    Ref a, b, c;
    std::vector<std::pair<Wire*, Ref>> wires;
  };
  std::vector<Pending> pending;
  bool loud = false;
  for (const CyclePlan::Step& step : plan.steps) {
    if (step.kind != CyclePlan::kEvaluate) {
      const WirePair* pair = static_cast<const WirePair*>(step.item);
      Wire* from = step.kind == CyclePlan::kCarryIn ? pair->_external : pair->_local;
      Wire* to = step.kind == CyclePlan::kCarryIn ? pair->_local : pair->_external;
      sym.store(to, sym.value(from));
      continue;
    }
    Node* node = static_cast<Node*>(step.item);
    Instr in;
    Pending p;
    auto operand = [&](size_t i, Operand& op, Ref& ref) {
      ModWire* mw = i < node->_right_wires.size() ? node->_right_wires[i] : nullptr;
      op = decode(mw);
      ref = {0, 0, 0}; // the zero column: constants read it
      if (mw && mw->_wire && mw->_wire->width() != 0)
        ref = sym.value(mw->_wire);
    };
    operand(0, in.a, p.a);
    operand(1, in.b, p.b);
    operand(2, in.c, p.c);
    in.kind = kind_of(node->_ope);
    if (writes_messages(node)) {
      in.kind = kSlow;
      in.node = node;
      loud = true;
      for (ModWire* mw : node->_right_wires)
        if (mw && mw->_wire)
          p.wires.push_back({mw->_wire, sym.value(mw->_wire)});
    }
    if (in.kind == kConcat) {
      const int32_t w1 = width_of(node->_right_wires.size() > 1 ? node->_right_wires[1] : nullptr);
      in.scale = Uty::exp2(w1);
      in.low = mask(w1);
    }
    Wire* left = node->_left_wire;
    const int32_t w = left->width();
    if (w < 64) {
      in.wmask = low_bits(w);
      in.wsign = left->sd() && w > 0 ? uint64_t{1} << (w - 1) : 0;
    }
    in.node = node;
    in.dst = next_col++;
    sym.store(left, {in.dst, 0, 0});
    program_.push_back(std::move(in));
    pending.push_back(std::move(p));
  }
  std::vector<Ref> observed_refs;
  for (Wire* w : observed)
    observed_refs.push_back(sym.value(w));
  sym.clock(top);

  // Resolution of the references against what the cycle leaves.
  std::vector<int32_t> producer(static_cast<size_t>(next_col), -1);
  for (size_t i = 0; i < program_.size(); ++i)
    producer[static_cast<size_t>(program_[i].dst)] = static_cast<int32_t>(i);
  std::unordered_map<int64_t, int32_t> constants;   // slot * 2 + kind -> column
  std::vector<std::pair<int32_t, int64_t>> initial; // column, its entry 0 (or every entry)
  std::vector<bool> is_carried(static_cast<size_t>(next_col), false);
  const size_t limit = sym.wires.size() * 2 + 2;
  auto field = [&](int32_t slot, int32_t kind) {
    const Wire* w = sym.wires[static_cast<size_t>(slot)];
    return kind == 0 ? w->in_value : w->reg_value;
  };
  bool ok = true;
  auto resolve = [&](Ref r) -> Read {
    if (r.col >= 0)
      return {r.col, 0};
    Ref x = r;
    for (size_t hops = 1; hops < limit; ++hops) {
      const Ref f =
          x.kind == 0 ? sym.in[static_cast<size_t>(x.slot)] : sym.reg[static_cast<size_t>(x.slot)];
      if (f.col >= 0) {
        if (hops != 1)
          break; // a value that takes more than one cycle to arrive without a node
        if (!is_carried[static_cast<size_t>(f.col)]) {
          is_carried[static_cast<size_t>(f.col)] = true;
          carried_.push_back(f.col);
          initial.push_back({f.col, field(x.slot, x.kind)});
        }
        return {f.col, 1};
      }
      if (f == x) { // never changed by the cycle
        auto [it, added] = constants.try_emplace(int64_t{x.slot} * 2 + x.kind, 0);
        if (added) {
          it->second = next_col++;
          initial.push_back({it->second, field(x.slot, x.kind)});
        }
        return {it->second, 1};
      }
      x = f;
    }
    ok = false;
    return {};
  };

  bool feed_forward = true;
  for (size_t i = 0; i < program_.size(); ++i) {
    Instr& in = program_[i];
    Pending& p = pending[i];
    in.a.src = resolve(p.a);
    in.b.src = resolve(p.b);
    in.c.src = resolve(p.c);
    for (auto& [w, ref] : p.wires)
      in.wires.push_back({w, resolve(ref)});
    auto later = [&](Read r) {
      return r.off == 1 && static_cast<size_t>(r.col) < producer.size() &&
             producer[static_cast<size_t>(r.col)] >= static_cast<int32_t>(i);
    };
    if (later(in.a.src) || later(in.b.src) || later(in.c.src))
      feed_forward = false;
    for (const auto& wr : in.wires)
      feed_forward = feed_forward && !later(wr.second);
  }
  for (Ref r : observed_refs)
    observed_.push_back(resolve(r));
  for (size_t s = 0; s < sym.wires.size(); ++s) {
    const int32_t slot = static_cast<int32_t>(s);
    finals_.push_back({sym.wires[s], resolve({-1, slot, 0}), resolve({-1, slot, 1})});
  }
  if (!ok)
    return false;

  columns_ = next_col;
  chunk_ = 1;
  if (!loud && feed_forward)
    chunk_ = static_cast<int32_t>(std::clamp<int64_t>(kChunkValues / columns_, 1, kMaxChunkRows));
  stride_ = static_cast<size_t>(chunk_) + 1;
  values_.assign(static_cast<size_t>(columns_) * stride_, 0);
  for (auto [col, v] : initial) {
    if (static_cast<size_t>(col) < producer.size())
      column(col)[0] = v; // the row before the first one
    else
      std::fill_n(column(col), stride_, v); // a constant
  }
  last_rows_ = 0;
  return true;
}

void FlatCycle::stage_inputs(int32_t row, const std::vector<Wire*>& inputs) {
  // A new chunk: the last row of the one before (readable until now) is its row before.
  if (row == 0)
    for (int32_t col : carried_)
      column(col)[0] = column(col)[last_rows_];
  for (int32_t k = 0; k < inputs_; ++k)
    column(1 + k)[row + 1] = inputs[static_cast<size_t>(k)]->in_value;
}

void FlatCycle::run(const Instr& in, int32_t rows) {
  const int64_t* a = column(in.a.src.col) + 1 - in.a.src.off;
  const int64_t* b = column(in.b.src.col) + 1 - in.b.src.off;
  const int64_t* c = column(in.c.src.col) + 1 - in.c.src.off;
  int64_t* out = column(in.dst) + 1;
  const Operand& oa = in.a;
  const Operand& ob = in.b;
  const Operand& oc = in.c;
  auto wrap = [&](int64_t v) {
    const uint64_t u = static_cast<uint64_t>(v) & in.wmask;
    return static_cast<int64_t>((u ^ in.wsign) - in.wsign);
  };
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  auto s = [](uint64_t v) { return static_cast<int64_t>(v); };
  switch (in.kind) {
  case kZero:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = 0;
    break;
  case kLet:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(apply(oa, a[r]));
    break;
  case kAdd:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(s(u(apply(oa, a[r])) + u(apply(ob, b[r]))));
    break;
  case kSub:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(s(u(apply(oa, a[r])) - u(apply(ob, b[r]))));
    break;
  case kMul:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(s(u(apply(oa, a[r])) * u(apply(ob, b[r]))));
    break;
  case kAnd:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap((apply(oa, a[r]) != 0 && apply(ob, b[r]) != 0) ? 1 : 0);
    break;
  case kOr:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap((apply(oa, a[r]) != 0 || apply(ob, b[r]) != 0) ? 1 : 0);
    break;
  case kExor:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap((apply(oa, a[r]) != 0) != (apply(ob, b[r]) != 0) ? 1 : 0);
    break;
  case kMpx:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(apply(oa, a[r]) != 0 ? apply(ob, b[r]) : apply(oc, c[r]));
    break;
  case kConcat:
    for (int32_t r = 0; r < rows; ++r) {
      const int64_t hi = apply(oa, a[r]);
      const int64_t lo = apply(ob, b[r]);
      int64_t upper = 0;
      if (__builtin_mul_overflow(hi, in.scale, &upper)) {
        // Reported in row order after the chunk; a chunk of one row reports at once.
        if (chunk_ == 1)
          Uty::mul_val(hi, in.scale, holder_);
        else
          overflows_.push_back({r, static_cast<size_t>(&in - program_.data()), hi, in.scale});
        upper = s(u(hi) * u(in.scale));
      }
      out[r] = wrap(s(u(upper) + (u(lo) & u(in.low))));
    }
    break;
  case kSlow:
    // Only in chunks of one row: the node reads its operands from the wires.
    for (int32_t r = 0; r < rows; ++r) {
      for (const auto& [w, src] : in.wires) {
        const int64_t v = read(src, r);
        (w->registered ? w->reg_value : w->in_value) = v;
      }
      out[r] = wrap(eval_node(in.node, list_, holder_));
    }
    break;
  default:
    break;
  }
}

void FlatCycle::evaluate(int32_t rows) {
  for (const Instr& in : program_)
    run(in, rows);
  if (!overflows_.empty()) {
    std::stable_sort(overflows_.begin(), overflows_.end(),
                     [](const Overflow& x, const Overflow& y) {
                       return x.row != y.row ? x.row < y.row : x.instr < y.instr;
                     });
    for (const Overflow& o : overflows_)
      Uty::mul_val(o.a, o.b, holder_);
    overflows_.clear();
  }
  last_rows_ = rows;
}

void FlatCycle::write_back() const {
  if (last_rows_ == 0)
    return;
  // Read one row past the last: a reference one row back is the last row's value.
  for (const Final& f : finals_) {
    f.wire->in_value = read(f.in, last_rows_);
    f.wire->reg_value = read(f.reg, last_rows_);
  }
}

} // namespace vlm
