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
#include <array>
#include <bit>
#include <type_traits>
#include <unordered_map>

#include "checker/eval.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/slot_table.h"
#include "netlist/uty.h"
#include "netlist/wire.h"
#include "workbench/messages.h"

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

// The size of the columns of one chunk, in values: small enough to stay in the caches.
constexpr int64_t kChunkValues = int64_t{1} << 18;
constexpr int32_t kMaxChunkRows = 1024;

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

// The modification of ModWire::eval as bit counts; `col` and `off` are set by the caller.
// False for a constant operand: its value is `constant` then.
bool decode(const ModWire* mw, Operand& op, int64_t& constant) {
  op = Operand{};
  op.mask_bits = 64; // a constant column is read as it is
  constant = 0;
  if (!mw)
    return false;
  if (!mw->_wire) {
    constant = mw->_value;
    return false;
  }
  const int32_t wire_width = mw->_wire->width();
  if (wire_width == 0)
    return false;
  int64_t n = wire_width;
  bool is_signed = mw->_wire->sd();
  int64_t kept = std::min<int64_t>(n, 64);
  if (mw->_st_left != 0) {
    n -= mw->_st_left;
    kept = std::min(kept, std::clamp<int64_t>(n, 0, 64));
  }
  if (mw->_st_right != 0) {
    n -= mw->_st_right;
    if (mw->_st_right >= 64)
      kept = 0;
    else if (mw->_st_right > 0)
      op.shr = static_cast<uint8_t>(mw->_st_right);
  }
  int32_t reduction = mw->_ope;
  if (reduction == 0 && (mw->_not || mw->_notnot))
    reduction = kOpeOr;
  if (reduction == kOpeAnd || reduction == kOpeOr || reduction == kOpeExor) {
    op.reduce = reduction == kOpeAnd ? 1 : reduction == kOpeOr ? 2 : 3;
    op.full_bits = static_cast<uint8_t>(std::clamp<int64_t>(n, 0, 64));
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
      return false; // every bit pushed out: 0 whatever the value
    op.shl = static_cast<uint8_t>(mw->_lg_right);
  }
  op.mask_bits = static_cast<uint8_t>(kept);
  if (is_signed && !mw->_force_unsigned && n > 0 && n < 64)
    op.sign_bits = static_cast<uint8_t>(n);
  op.neg = mw->_neg ? 1 : 0;
  // A reduction of a one-bit field is the bit itself.
  if (op.reduce != 0 && op.logic == 0 && op.full_bits == 1 && op.mask_bits == op.shr + 1)
    op.reduce = 0;
  return true;
}

// Operands as the row loops read them. A plain operand is a column read as it is; the
// others are worked out into a scratch column first, one loop per form.
enum OperandForm : int {
  kFieldXor, // an exclusive-or reduction (and what follows it): branches per row
  kTested,   // a field with an and/or reduction or a logical not
  kField,    // a field: mask, shift, sign and negation
  kNegated,  // the column's value, negated
  kPlain,    // the column's value as it is
};

OperandForm form_of(const Operand& op) {
  if (op.whole)
    return op.neg ? kNegated : kPlain;
  if (op.reduce == 3)
    return kFieldXor;
  return op.reduce != 0 || op.logic != 0 ? kTested : kField;
}

// The lanes of one row loop: values of type T, worked in the unsigned type W (at least 32
// bits, so that nothing is promoted to a signed int on the way). Every value a narrow
// program holds fits its lanes, and additions, subtractions and products modulo 2^bits
// agree with the 64-bit ones in every bit the wrap keeps.
template <class T> struct Lanes {
  using U = std::make_unsigned_t<T>;
  using W = std::conditional_t<(sizeof(T) < 4), uint32_t, U>;
  static T put(W x) { return static_cast<T>(static_cast<U>(x)); }
  static W get(T x) { return static_cast<U>(x); }
};

// An operand with its masks spelled out, held in registers while a row loop runs.
template <class T> struct Expanded {
  using W = typename Lanes<T>::W;
  const T* src;
  W mask, full, half, negm;
  W test, cmp, inv; // a reduction or logical not: x = (x == cmp) ^ inv
  uint32_t shr, shl, reduce, logic;
  OperandForm form;
};

template <class T> Expanded<T> expand(const Operand& op, const T* base, size_t stride) {
  using W = typename Lanes<T>::W;
  Expanded<T> e;
  e.src = base + static_cast<size_t>(op.col) * stride + 1 - op.off;
  e.mask = static_cast<W>(low_bits(op.mask_bits));
  e.full = static_cast<W>(low_bits(op.full_bits));
  e.half = op.sign_bits > 0 ? W{1} << (op.sign_bits - 1) : 0;
  e.negm = op.neg ? static_cast<W>(~W{0}) : 0;
  e.shr = op.shr;
  e.shl = op.shl;
  e.reduce = op.reduce;
  e.logic = op.logic;
  e.form = form_of(op);
  // and: x == full; or: x != 0; then not inverts, notnot keeps the bit.
  e.test = op.reduce != 0 || op.logic != 0 ? static_cast<W>(~W{0}) : 0;
  e.cmp = op.reduce == 1 ? e.full : 0;
  e.inv = (op.reduce == 2 ? 1u : 0u) ^ (op.logic == 1 ? 1u : 0u);
  return e;
}

// The field is below 2^n (n the field width at the end), so reading it as signed is
// (x ^ 2^(n-1)) - 2^(n-1). All but the exclusive-or reduction take no branch: their row
// loops vectorise.
template <class T, int Form>
[[gnu::always_inline]] inline void operand_form_rows(const Expanded<T>& op, T* out, int32_t rows) {
  using L = Lanes<T>;
  using W = typename L::W;
  for (int32_t r = 0; r < rows; ++r) {
    W x = L::get(op.src[r]);
    if constexpr (Form != kNegated) {
      x = (x & op.mask) >> op.shr;
      if constexpr (Form == kTested) {
        const W t = static_cast<W>(x == op.cmp) ^ op.inv;
        x = (t & op.test) | (x & ~op.test);
      } else if constexpr (Form == kFieldXor) {
        x = static_cast<W>(std::popcount(x) & 1);
        if (op.logic)
          x = (op.logic == 1) == (x == 0) ? 1 : 0;
      }
      x <<= op.shl;
      x = (x ^ op.half) - op.half;
    }
    out[r] = L::put((x ^ op.negm) - op.negm);
  }
}

template <class T>
[[gnu::always_inline]] inline void operand_rows_of(const Expanded<T>& op, T* out, int32_t rows) {
  switch (op.form) {
  case kFieldXor:
    return operand_form_rows<T, kFieldXor>(op, out, rows);
  case kTested:
    return operand_form_rows<T, kTested>(op, out, rows);
  case kField:
    return operand_form_rows<T, kField>(op, out, rows);
  default:
    return operand_form_rows<T, kNegated>(op, out, rows);
  }
}

// The row loop of an evaluation without side effects over plain operand columns. The
// operands an evaluation only tests for 0 (a selection's condition, both operands of the
// logic operators) are tested through a mask: `a_bits` and `b_bits` (all ones for a plain
// operand, the field's bits for a field read in place).
template <class T>
[[gnu::always_inline]] inline void
kind_rows_of(uint8_t kind, const T* a, const T* b, const T* c, T* out, int32_t rows,
             typename Lanes<T>::W wmask, typename Lanes<T>::W wsign, typename Lanes<T>::W a_bits,
             typename Lanes<T>::W b_bits) {
  using L = Lanes<T>;
  using W = typename L::W;
  auto wrap = [wmask, wsign](W v) { return L::put(((v & wmask) ^ wsign) - wsign); };
  auto a_set = [a, a_bits](int32_t r) { return static_cast<W>((L::get(a[r]) & a_bits) != 0); };
  auto b_set = [b, b_bits](int32_t r) { return static_cast<W>((L::get(b[r]) & b_bits) != 0); };
  switch (kind) {
  case kLet:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(L::get(a[r]));
    break;
  case kAdd:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(L::get(a[r]) + L::get(b[r]));
    break;
  case kSub:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(L::get(a[r]) - L::get(b[r]));
    break;
  case kMul:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(L::get(a[r]) * L::get(b[r]));
    break;
  case kAnd:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(a_set(r) & b_set(r));
    break;
  case kOr:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(a_set(r) | b_set(r));
    break;
  case kExor:
    for (int32_t r = 0; r < rows; ++r)
      out[r] = wrap(a_set(r) ^ b_set(r));
    break;
  case kMpx:
    for (int32_t r = 0; r < rows; ++r) { // both read, one chosen by a mask: no branch
      const W pick = W{0} - a_set(r);
      out[r] = wrap((L::get(b[r]) & pick) | (L::get(c[r]) & ~pick));
    }
    break;
  default: // kZero
    for (int32_t r = 0; r < rows; ++r)
      out[r] = 0;
    break;
  }
}

// Compiled once more for processors with wider vectors, chosen when the program starts (the
// row loops have no branches and vectorise).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VLM_ROW_CLONES __attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#else
#define VLM_ROW_CLONES
#endif

#define VLM_ROW_LOOPS(T)                                                                           \
  VLM_ROW_CLONES void operand_rows(const Expanded<T>& op, T* out, int32_t rows) {                  \
    operand_rows_of<T>(op, out, rows);                                                             \
  }                                                                                                \
  VLM_ROW_CLONES void kind_rows(uint8_t kind, const T* a, const T* b, const T* c, T* out,          \
                                int32_t rows, Lanes<T>::W wmask, Lanes<T>::W wsign,                \
                                Lanes<T>::W a_bits, Lanes<T>::W b_bits) {                          \
    kind_rows_of<T>(kind, a, b, c, out, rows, wmask, wsign, a_bits, b_bits);                       \
  }
VLM_ROW_LOOPS(int16_t)
VLM_ROW_LOOPS(int32_t)
VLM_ROW_LOOPS(int64_t)
#undef VLM_ROW_LOOPS

// The bits an operand's value spans before its sign is read: the field's, or the one bit
// of a reduction or logical not, shifted up.
int32_t field_bits(const Operand& op) {
  return (op.reduce || op.logic ? 1 : op.mask_bits - op.shr) + op.shl;
}

// How many operands an evaluation reads.
int operands_of(uint8_t kind) {
  return kind == kZero ? 0 : kind == kLet ? 1 : kind == kMpx ? 3 : 2;
}

// How many of its first operands an evaluation only tests for 0.
int tested_operands_of(uint8_t kind) {
  return kind == kMpx ? 1 : kind == kAnd || kind == kOr || kind == kExor ? 2 : 0;
}

// An operand tested for 0 that can be tested on its column through `bits`: a negated value
// is 0 when the value is; a field is 0 when its bits are (shifted up, it stays within the
// lanes).
template <class T> bool tested_in_place(const Operand& op, typename Lanes<T>::W& bits) {
  using W = typename Lanes<T>::W;
  const OperandForm form = form_of(op);
  if (form == kNegated || form == kPlain) {
    bits = static_cast<W>(~W{0});
    return true;
  }
  if (form != kField || field_bits(op) > static_cast<int>(8 * sizeof(T)))
    return false;
  bits = static_cast<W>(low_bits(op.mask_bits) & ~low_bits(op.shr));
  return true;
}

// A value of `bits` bits (signed or not) keeps its value when wrapped to `to_bits`
// (64: not wrapped) with the sign `to_signed`.
bool wrap_keeps(int32_t bits, bool is_signed, int32_t to_bits, bool to_signed) {
  if (to_bits >= 64)
    return true;
  if (bits >= 64)
    return false;
  if (is_signed)
    return to_signed && to_bits >= bits;
  return to_signed ? to_bits > bits : to_bits >= bits;
}

// What the program computes, as a key: two instructions with equal keys give equal values
// in every row.
struct InstrKey {
  std::array<uint64_t, 7> words{};
  bool operator==(const InstrKey&) const = default;
};
struct InstrKeyHash {
  size_t operator()(const InstrKey& k) const {
    uint64_t h = 0x9e3779b97f4a7c15ull;
    for (uint64_t w : k.words)
      h = (h ^ w) * 0x100000001b3ull + (h >> 29);
    return static_cast<size_t>(h);
  }
};

InstrKey key_of(const FlatCycle::Instr& in, const std::vector<bool>& constant) {
  InstrKey k;
  k.words[0] = uint64_t{in.kind} | uint64_t{in.wrap_bits} << 8 | uint64_t{in.wrap_signed} << 16;
  size_t i = 1;
  for (const Operand* op : {&in.a, &in.b, &in.c}) {
    // A constant column holds its value in every row, the row before included.
    const uint64_t off = constant[static_cast<size_t>(op->col)] ? 0 : op->off;
    k.words[i++] = static_cast<uint32_t>(op->col) | off << 32;
    k.words[i++] = uint64_t{op->mask_bits} | uint64_t{op->shr} << 8 | uint64_t{op->shl} << 16 |
                   uint64_t{op->sign_bits} << 24 | uint64_t{op->reduce} << 32 |
                   uint64_t{op->full_bits} << 40 | uint64_t{op->logic} << 48 |
                   uint64_t{op->neg} << 56;
  }
  return k;
}

struct Simplified {
  std::vector<FlatCycle::Instr> program; // operands on root columns
  std::vector<int32_t> alias;            // virtual column -> the root column of its value
  std::vector<int32_t> newly_carried;    // roots now read one row back
};

// The program without the work that does not change what it leaves: constants of equal
// value share one column; an evaluation equal to an earlier one (same operation on the same
// columns, modified alike), or a copy that its wrap leaves unchanged, is replaced by the
// column it repeats; evaluations whose values nothing reads (no later evaluation, no
// observer, no row after, no message) are dropped. A value read one row back may only share
// a column whose row before the first is the same.
Simplified simplify(const std::vector<FlatCycle::Instr>& program,
                    const std::vector<int32_t>& producer,
                    const std::vector<FlatCycle::Extra>& extras,
                    const std::vector<std::pair<int32_t, int64_t>>& constants,
                    std::vector<bool>& carried, std::vector<int64_t>& initial,
                    const std::vector<Read>& observed) {
  const size_t columns = producer.size();
  Simplified out;
  out.alias.resize(columns);
  for (size_t c = 0; c < columns; ++c)
    out.alias[c] = static_cast<int32_t>(c);
  auto root = [&](int32_t c) {
    while (out.alias[static_cast<size_t>(c)] != c)
      c = out.alias[static_cast<size_t>(c)];
    return c;
  };
  auto share = [&](int32_t d, int32_t c) {
    const size_t dv = static_cast<size_t>(d), cv = static_cast<size_t>(c);
    if (carried[dv]) {
      if (carried[cv] && initial[cv] != initial[dv])
        return false;
      if (!carried[cv]) {
        carried[cv] = true;
        initial[cv] = initial[dv];
        out.newly_carried.push_back(c);
      }
    }
    out.alias[dv] = c;
    return true;
  };

  std::vector<bool> constant(columns, false);
  constant[0] = true;
  std::unordered_map<int64_t, int32_t> by_value{{0, 0}};
  for (auto [c, v] : constants) {
    constant[static_cast<size_t>(c)] = true;
    auto [it, added] = by_value.try_emplace(v, c);
    if (!added)
      out.alias[static_cast<size_t>(c)] = it->second;
  }

  std::unordered_map<InstrKey, int32_t, InstrKeyHash> seen;
  std::vector<FlatCycle::Instr> kept;
  kept.reserve(program.size());
  std::vector<int32_t> kept_by(columns, -1); // root column -> the kept copy that writes it
  auto new_column = [&] {
    const int32_t c = static_cast<int32_t>(out.alias.size());
    out.alias.push_back(c);
    constant.push_back(false);
    kept_by.push_back(-1);
    carried.push_back(false);
    initial.push_back(0);
    return c;
  };
  // A field of an input, worked out once per row into a column of its own (shared by every
  // reader of the same field), read as it is.
  auto hoisted = [&](Operand op) {
    const bool negated = op.neg != 0;
    op.neg = 0;
    FlatCycle::Instr let;
    let.kind = kLet;
    let.a = op;
    const int32_t bits = op.sign_bits > 0 ? op.sign_bits : field_bits(op);
    if (bits > 0 && bits < 64) {
      let.wrap_bits = static_cast<uint8_t>(bits);
      let.wrap_signed = op.sign_bits > 0 ? 1 : 0;
    }
    auto [it, added] = seen.try_emplace(key_of(let, constant), -1);
    if (added) {
      let.dst = new_column();
      it->second = let.dst;
      kept_by[static_cast<size_t>(let.dst)] = static_cast<int32_t>(kept.size());
      kept.push_back(let);
    }
    Operand whole;
    whole.col = it->second;
    whole.mask_bits = let.wrap_bits;
    whole.sign_bits = let.wrap_signed ? let.wrap_bits : 0;
    whole.neg = negated ? 1 : 0;
    whole.whole = 1;
    return whole;
  };
  for (const FlatCycle::Instr& original : program) {
    FlatCycle::Instr in = original;
    for (Operand* op : {&in.a, &in.b, &in.c})
      op->col = root(op->col);
    // An operand that is only tested for 0 reads through a copy that keeps every bit of
    // its field: the field is 0 exactly when the copy is.
    auto test_through_copy = [&](Operand& op) {
      const int32_t i = kept_by[static_cast<size_t>(op.col)];
      if (!op.whole || op.off != 0 || i < 0)
        return;
      const FlatCycle::Instr& copy = kept[static_cast<size_t>(i)];
      const Operand& from = copy.a;
      const int32_t field = field_bits(from);
      if (copy.kind == kLet && copy.extra < 0 && !from.neg && field > 0 &&
          (copy.wrap_bits >= 64 || copy.wrap_bits >= field))
        op = from;
    };
    if (in.kind == kMpx)
      test_through_copy(in.a);
    if (in.kind == kAnd || in.kind == kOr || in.kind == kExor) {
      test_through_copy(in.a);
      test_through_copy(in.b);
    }
    // a + (-b) is a - b, a - (-b) is a + b and (-a) + b is b - a: the operand is read as
    // it is.
    if (in.kind == kAdd || in.kind == kSub) {
      if (in.b.neg) {
        in.b.neg = 0;
        in.kind = in.kind == kAdd ? kSub : kAdd;
      } else if (in.kind == kAdd && in.a.neg) {
        in.a.neg = 0;
        std::swap(in.a, in.b);
        in.kind = kSub;
      }
    }
    if (in.kind != kLet && in.extra < 0) {
      Operand* ops[] = {&in.a, &in.b, &in.c};
      for (int k = 0; k < operands_of(in.kind); ++k) {
        const size_t c = static_cast<size_t>(ops[k]->col);
        if (!ops[k]->whole && !constant[c] && c < columns && producer[c] < 0)
          *ops[k] = hoisted(*ops[k]);
      }
    }
    if (in.extra < 0) {
      const Operand& a = original.a;
      const int32_t from = producer[static_cast<size_t>(a.col)];
      if (in.kind == kLet && a.whole && !a.neg && a.off == 0 && from >= 0) {
        const FlatCycle::Instr& p = program[static_cast<size_t>(from)];
        if (wrap_keeps(p.wrap_bits, p.wrap_signed, in.wrap_bits, in.wrap_signed) &&
            share(in.dst, in.a.col))
          continue;
      }
      auto [it, added] = seen.try_emplace(key_of(in, constant), in.dst);
      if (!added && share(in.dst, it->second))
        continue;
    }
    kept_by[static_cast<size_t>(in.dst)] = static_cast<int32_t>(kept.size());
    kept.push_back(in);
  }
  for (size_t c = 0; c < out.alias.size(); ++c)
    out.alias[c] = root(static_cast<int32_t>(c));

  // What is alive: the observed values, the values read one row back, the evaluations
  // that write messages or reports, and whatever they read.
  std::vector<int32_t> made_by(out.alias.size(), -1);
  for (size_t i = 0; i < kept.size(); ++i)
    made_by[static_cast<size_t>(kept[i].dst)] = static_cast<int32_t>(i);
  std::vector<bool> live(kept.size(), false);
  std::vector<size_t> work;
  auto need = [&](int32_t c) {
    const int32_t i = made_by[static_cast<size_t>(out.alias[static_cast<size_t>(c)])];
    if (i >= 0 && !live[static_cast<size_t>(i)]) {
      live[static_cast<size_t>(i)] = true;
      work.push_back(static_cast<size_t>(i));
    }
  };
  for (Read r : observed)
    need(r.col);
  for (size_t c = 0; c < carried.size(); ++c)
    if (carried[c])
      need(static_cast<int32_t>(c));
  for (size_t i = 0; i < kept.size(); ++i)
    if (kept[i].extra >= 0 && !live[i]) {
      live[i] = true;
      work.push_back(i);
    }
  while (!work.empty()) {
    const FlatCycle::Instr& in = kept[work.back()];
    work.pop_back();
    need(in.a.col);
    need(in.b.col);
    need(in.c.col);
    if (in.extra >= 0)
      for (const auto& wr : extras[static_cast<size_t>(in.extra)].wires)
        need(wr.second.col);
  }
  for (size_t i = 0; i < kept.size(); ++i)
    if (live[i])
      out.program.push_back(kept[i]);
  return out;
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
    auto [found, added] = slots_.try_emplace(w, static_cast<int32_t>(wires.size()));
    const int32_t s = *found;
    if (added) {
      wires.push_back(w);
      in.push_back({-1, s, 0});
      reg.push_back({-1, s, 1});
    }
    return s;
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
    walk_pairs(start, [&](Wire* from, Wire* target) { in[slot(target)] = value(from); });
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
  SlotTable<Wire, int32_t> slots_;
};

} // namespace

bool FlatCycle::build(Module* top, const CyclePlan& plan, const std::vector<Wire*>& inputs,
                      const std::vector<Wire*>& observed, IndentedList* list, Module* holder) {
  list_ = list;
  holder_ = holder;
  program_.clear();
  virtual_.clear();
  extras_.clear();
  inputs_.clear();
  observed_.clear();
  carried_.clear();
  constants_.clear();
  finals_.clear();
  overflows_.clear();
  if (!top || !plan.recorded)
    return false;

  // Virtual columns: 0 holds zeros, then the inputs, then one per evaluation and constant.
  Symbolic sym;
  int32_t next_col = 1;
  for (Wire* w : inputs) {
    inputs_.push_back(next_col);
    sym.store(w, {next_col++, 0, 0});
  }
  std::unordered_map<int64_t, int32_t> constant_columns; // operand constants by value
  auto constant_column = [&](int64_t v) {
    if (v == 0)
      return 0;
    auto [it, added] = constant_columns.try_emplace(v, 0);
    if (added) {
      it->second = next_col++;
      constants_.push_back({it->second, v});
    }
    return it->second;
  };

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
      int64_t constant = 0;
      if (decode(mw, op, constant))
        ref = sym.value(mw->_wire);
      else
        ref = {constant_column(constant), 0, 0};
    };
    operand(0, in.a, p.a);
    operand(1, in.b, p.b);
    operand(2, in.c, p.c);
    in.kind = kind_of(node->_ope);
    if (writes_messages(node) || in.kind == kConcat) {
      Extra extra;
      if (in.kind == kConcat) {
        const int32_t w1 =
            width_of(node->_right_wires.size() > 1 ? node->_right_wires[1] : nullptr);
        extra.scale = Uty::exp2(w1);
        extra.low = mask(w1);
      }
      if (writes_messages(node)) {
        in.kind = kSlow;
        extra.node = node;
        loud = true;
        for (ModWire* mw : node->_right_wires)
          if (mw && mw->_wire)
            p.wires.push_back({mw->_wire, sym.value(mw->_wire)});
      }
      in.extra = static_cast<int32_t>(extras_.size());
      extras_.push_back(std::move(extra));
    }
    Wire* left = node->_left_wire;
    const int32_t w = left->width();
    if (w < 64) {
      in.wrap_bits = static_cast<uint8_t>(w);
      in.wrap_signed = left->sd() && w > 0 ? 1 : 0;
    }
    in.dst = next_col++;
    sym.store(left, {in.dst, 0, 0});
    virtual_.push_back(in);
    pending.push_back(std::move(p));
  }
  std::vector<Ref> observed_refs;
  for (Wire* w : observed)
    observed_refs.push_back(sym.value(w));
  sym.clock(top);

  // Resolution of the references against what the cycle leaves.
  std::vector<int32_t> producer(static_cast<size_t>(next_col), -1);
  for (size_t i = 0; i < virtual_.size(); ++i)
    producer[static_cast<size_t>(virtual_[i].dst)] = static_cast<int32_t>(i);
  std::unordered_map<int64_t, int32_t> unchanged;   // slot * 2 + kind -> constant column
  std::vector<std::pair<int32_t, int64_t>> initial; // carried column, its row before
  std::vector<bool> is_carried(static_cast<size_t>(next_col), false);
  const size_t limit = sym.wires.size() * 2 + 2;
  auto field = [&](int32_t slot, int32_t kind) {
    const Wire* w = sym.wires[static_cast<size_t>(slot)];
    return kind == 0 ? w->in_value : w->reg_value;
  };
  bool ok = true;
  // `in_cycle`: a read by the program, which keeps the column of a row before; false: what
  // write_back stores, which it takes from its own repetition of the last row.
  auto resolve = [&](Ref r, bool in_cycle = true) -> Read {
    if (r.col >= 0)
      return {r.col, 0};
    Ref x = r;
    for (size_t hops = 1; hops < limit; ++hops) {
      const Ref f =
          x.kind == 0 ? sym.in[static_cast<size_t>(x.slot)] : sym.reg[static_cast<size_t>(x.slot)];
      if (f.col >= 0) {
        if (hops != 1)
          break; // a value that takes more than one cycle to arrive without a node
        if (in_cycle && !is_carried[static_cast<size_t>(f.col)]) {
          is_carried[static_cast<size_t>(f.col)] = true;
          carried_.push_back(f.col);
          initial.push_back({f.col, field(x.slot, x.kind)});
        }
        return {f.col, 1};
      }
      if (f == x) { // never changed by the cycle
        if (!in_cycle)
          return {-1, 0}; // write_back leaves it
        auto [it, added] = unchanged.try_emplace(int64_t{x.slot} * 2 + x.kind, 0);
        if (added) {
          it->second = next_col++;
          constants_.push_back({it->second, field(x.slot, x.kind)});
        }
        return {it->second, 1};
      }
      x = f;
    }
    ok = false;
    return {};
  };
  auto set = [](Operand& op, Read r) {
    op.col = r.col;
    op.off = static_cast<uint8_t>(r.off);
  };

  bool feed_forward = true;
  for (size_t i = 0; i < virtual_.size(); ++i) {
    Instr& in = virtual_[i];
    Pending& p = pending[i];
    set(in.a, resolve(p.a));
    set(in.b, resolve(p.b));
    set(in.c, resolve(p.c));
    auto later = [&](int32_t col, int32_t off) {
      return off == 1 && static_cast<size_t>(col) < producer.size() &&
             producer[static_cast<size_t>(col)] >= static_cast<int32_t>(i);
    };
    for (const Operand* op : {&in.a, &in.b, &in.c})
      feed_forward = feed_forward && !later(op->col, op->off);
    for (auto& [w, ref] : p.wires) {
      const Read r = resolve(ref);
      extras_[static_cast<size_t>(in.extra)].wires.push_back({w, r});
      feed_forward = feed_forward && !later(r.col, r.off);
    }
  }
  // An operand that reads a node's value whole: the value already has the width and sign
  // the operand would give it (the node wrapped it), or is an operand constant.
  std::vector<bool> operand_constant(static_cast<size_t>(next_col), false);
  for (const auto& [value, col] : constant_columns)
    operand_constant[static_cast<size_t>(col)] = true;
  operand_constant[0] = true;
  for (Instr& in : virtual_)
    for (Operand* op : {&in.a, &in.b, &in.c}) {
      if (op->reduce || op->logic || op->shr || op->shl)
        continue;
      const size_t col = static_cast<size_t>(op->col);
      if (col < operand_constant.size() && operand_constant[col]) {
        op->whole = op->mask_bits == 64 && op->sign_bits == 0 ? 1 : 0;
        continue;
      }
      const int32_t from = col < producer.size() ? producer[col] : -1;
      if (from < 0)
        continue;
      const Instr& p = virtual_[static_cast<size_t>(from)];
      const int sign = p.wrap_bits < 64 && p.wrap_signed ? p.wrap_bits : 0;
      op->whole = op->mask_bits == p.wrap_bits && op->sign_bits == sign ? 1 : 0;
    }
  std::vector<Read> observed_virtual;
  for (Ref r : observed_refs)
    observed_virtual.push_back(resolve(r));
  for (size_t s = 0; s < sym.wires.size(); ++s) {
    const int32_t slot = static_cast<int32_t>(s);
    finals_.push_back({sym.wires[s], resolve({-1, slot, 0}, false), resolve({-1, slot, 1}, false)});
  }
  if (!ok)
    return false;
  virtual_columns_ = next_col;

  // The program that runs: the virtual one simplified (shared values, copies, dead values),
  // on the root column of every value.
  size_t vcols = static_cast<size_t>(next_col);
  producer.resize(vcols, -1); // the constants of unchanged fields came after it was made
  is_carried.resize(vcols, false);
  std::vector<int64_t> carried_initial(vcols, 0);
  for (auto [c, v] : initial)
    carried_initial[static_cast<size_t>(c)] = v;
  Simplified simple = simplify(virtual_, producer, extras_, constants_, is_carried, carried_initial,
                               observed_virtual);
  for (int32_t c : simple.newly_carried) {
    carried_.push_back(c);
    initial.push_back({c, carried_initial[static_cast<size_t>(c)]});
  }
  auto root = [&](int32_t c) { return simple.alias[static_cast<size_t>(c)]; };
  vcols = simple.alias.size(); // and the columns of the inputs' fields it works out

  // Physical columns: a value that is read neither one row later, nor after the cycle, nor
  // as an input or constant gives its column back after its last reader.
  std::vector<bool> pinned(vcols, false);
  pinned[0] = true;
  for (int32_t c : inputs_)
    pinned[static_cast<size_t>(c)] = true;
  for (auto [c, v] : constants_)
    pinned[static_cast<size_t>(root(c))] = true;
  for (int32_t c : carried_)
    pinned[static_cast<size_t>(root(c))] = true;
  for (Read r : observed_virtual)
    pinned[static_cast<size_t>(root(r.col))] = true;
  std::vector<int32_t> last_use(vcols, -1);
  auto reads = [&](const Instr& in, auto visit) {
    visit(in.a.col);
    visit(in.b.col);
    visit(in.c.col);
    if (in.extra >= 0)
      for (const auto& wr : extras_[static_cast<size_t>(in.extra)].wires)
        visit(root(wr.second.col));
  };
  program_ = std::move(simple.program);
  for (size_t i = 0; i < program_.size(); ++i)
    reads(program_[i],
          [&](int32_t c) { last_use[static_cast<size_t>(c)] = static_cast<int32_t>(i); });
  std::vector<bool> written(vcols, false);
  for (const Instr& in : program_)
    written[static_cast<size_t>(in.dst)] = true;
  physical_.assign(vcols, -1);
  int32_t next_physical = 0;
  for (size_t c = 0; c < vcols; ++c)
    if (pinned[c] && !written[c])
      physical_[c] = next_physical++; // not written by the program: a column from the start
  std::vector<int32_t> free_columns;
  std::vector<bool> released(vcols, false);
  auto release = [&](int32_t c) {
    const size_t v = static_cast<size_t>(c);
    if (!pinned[v] && !released[v] && physical_[v] >= 0) {
      free_columns.push_back(physical_[v]);
      released[v] = true;
    }
  };
  for (size_t i = 0; i < program_.size(); ++i) {
    Instr& in = program_[i];
    const Instr before = in;
    for (Operand* op : {&in.a, &in.b, &in.c})
      op->col = physical_[static_cast<size_t>(op->col)];
    reads(before, [&](int32_t c) {
      if (last_use[static_cast<size_t>(c)] == static_cast<int32_t>(i))
        release(c);
    });
    const size_t dst = static_cast<size_t>(in.dst);
    if (!pinned[dst] && !free_columns.empty()) {
      physical_[dst] = free_columns.back();
      free_columns.pop_back();
    } else {
      physical_[dst] = next_physical++;
    }
    in.dst = physical_[dst];
    if (last_use[dst] < 0)
      release(static_cast<int32_t>(dst)); // never read in the cycle
  }
  // Every value is where its root is; a value no instruction computes any more (dead) has
  // no column, and nothing that runs reads it.
  for (size_t c = 0; c < vcols; ++c)
    physical_[c] = physical_[static_cast<size_t>(root(static_cast<int32_t>(c)))];
  for (Extra& extra : extras_) {
    extra.physical = extra.wires;
    for (auto& wr : extra.physical)
      wr.second.col = physical_[static_cast<size_t>(wr.second.col)];
  }
  for (Read r : observed_virtual)
    observed_.push_back({physical_[static_cast<size_t>(r.col)], r.off});

  // The rows of a chunk: its columns, and the observed values the check reads out of it (a
  // wide design observes far more values than the few columns it computes), stay in the
  // caches.
  chunk_ = 1;
  const int64_t chunk_columns =
      std::max<int64_t>(next_physical, static_cast<int64_t>(observed_.size()));
  if (!loud && feed_forward)
    chunk_ =
        static_cast<int32_t>(std::clamp<int64_t>(kChunkValues / chunk_columns, 1, kMaxChunkRows));
  stride_ = static_cast<size_t>(chunk_) + 1;

  // Lanes: the narrowest of 16, 32 and 64 bits that holds every value of a program run a
  // chunk of rows at a time. The inputs' own values stay beside them in 64 bits (what is
  // observed or left in the wires); the program reads only fields of them that fit.
  input_index_.assign(vcols, -1);
  for (size_t k = 0; k < inputs_.size(); ++k)
    input_index_[static_cast<size_t>(inputs_[k])] = static_cast<int32_t>(k);
  lane_bits_ = 64;
  if (chunk_ > 1) {
    for (int bits : {16, 32})
      if (fits_lanes(bits, initial)) {
        lane_bits_ = bits;
        break;
      }
  }
  observed_input_.clear();
  for (Read r : observed_virtual)
    observed_input_.push_back(input_index_[static_cast<size_t>(root(r.col))]);
  const size_t values = static_cast<size_t>(next_physical) * stride_;
  values_.assign(lane_bits_ == 64 ? values : 0, 0);
  values32_.assign(lane_bits_ == 32 ? values : 0, 0);
  values16_.assign(lane_bits_ == 16 ? values : 0, 0);
  inputs_64_.assign(inputs_.size() * stride_, 0);
  scratch_rows_ = static_cast<size_t>(chunk_);
  scratch64_.assign(3 * scratch_rows_, 0);
  scratch32_.assign(lane_bits_ == 32 ? 3 * scratch_rows_ : 0, 0);
  scratch16_.assign(lane_bits_ == 16 ? 3 * scratch_rows_ : 0, 0);
  for (auto [c, v] : initial) { // the row before the first one
    set_value(physical_[static_cast<size_t>(c)], 0, v);
    if (const int32_t k = input_index_[static_cast<size_t>(c)]; k >= 0)
      inputs_64_[static_cast<size_t>(k) * stride_] = v;
  }
  for (auto [c, v] : constants_)
    for (size_t i = 0; i < stride_; ++i)
      set_value(physical_[static_cast<size_t>(c)], i, v);
  last_rows_ = 0;
  chunk_begun_ = false;
  return true;
}

bool FlatCycle::fits_lanes(int bits,
                           const std::vector<std::pair<int32_t, int64_t>>& initial) const {
  const int64_t half = int64_t{1} << (bits - 1);
  auto fits = [half](int64_t v) { return v >= -half && v < half; };
  for (auto [c, v] : constants_)
    if (!fits(v))
      return false;
  for (auto [c, v] : initial)
    if (input_index_[static_cast<size_t>(c)] < 0 && !fits(v))
      return false;
  for (const Instr& in : program_) {
    if (in.kind == kConcat || in.kind == kSlow)
      return false;
    // Every value an evaluation leaves: a signed one of up to `bits` bits, an unsigned one
    // below the sign bit.
    if (in.wrap_bits >= 64 || in.wrap_bits > bits || (!in.wrap_signed && in.wrap_bits >= bits))
      return false;
    const Operand* ops[] = {&in.a, &in.b, &in.c};
    for (int k = 0; k < operands_of(in.kind); ++k) {
      const Operand& op = *ops[k];
      if (op.whole)
        continue; // a value an evaluation left, or a constant
      if (op.mask_bits > bits || op.full_bits > bits || op.sign_bits > bits ||
          field_bits(op) > bits || op.shl >= bits || op.shr >= bits)
        return false;
    }
  }
  return true;
}

template <class T> T* FlatCycle::scratch(int k) const {
  T* base;
  if constexpr (std::is_same_v<T, int16_t>)
    base = scratch16_.data();
  else if constexpr (std::is_same_v<T, int32_t>)
    base = scratch32_.data();
  else
    base = scratch64_.data();
  return base + static_cast<size_t>(k) * scratch_rows_;
}

template <class Self, class F> void FlatCycle::with_lanes(Self& self, F&& f) {
  if (self.lane_bits_ == 16)
    f(self.values16_);
  else if (self.lane_bits_ == 32)
    f(self.values32_);
  else
    f(self.values_);
}

void FlatCycle::set_value(int32_t col, size_t index, int64_t v) {
  const size_t i = static_cast<size_t>(col) * stride_ + index;
  with_lanes(*this, [&](auto& values) {
    using T = typename std::remove_reference_t<decltype(values)>::value_type;
    values[i] = static_cast<T>(v);
  });
}

int64_t FlatCycle::value_at(int32_t virtual_col, size_t index) const {
  if (const int32_t k = input_index_[static_cast<size_t>(virtual_col)]; k >= 0)
    return inputs_64_[static_cast<size_t>(k) * stride_ + index];
  const size_t i =
      static_cast<size_t>(physical_[static_cast<size_t>(virtual_col)]) * stride_ + index;
  int64_t v = 0;
  with_lanes(*this, [&](const auto& values) { v = values[i]; });
  return v;
}

const int64_t* FlatCycle::observed_rows(size_t k, int32_t rows, int64_t* scratch) const {
  const Read r = observed_[k];
  const size_t first = 1 - static_cast<size_t>(r.off);
  if (observed_input_[k] >= 0)
    return inputs_64_.data() + static_cast<size_t>(observed_input_[k]) * stride_ + first;
  const size_t at = static_cast<size_t>(r.col) * stride_ + first;
  if (lane_bits_ == 64)
    return values_.data() + at;
  with_lanes(*this, [&](const auto& values) {
    const auto* from = values.data() + at;
    for (int32_t row = 0; row < rows; ++row)
      scratch[row] = from[row];
  });
  return scratch;
}

void FlatCycle::begin_chunk() {
  if (chunk_begun_)
    return;
  chunk_begun_ = true;
  // The last row of the chunk before (readable until now) is the row before of this one.
  const size_t last = static_cast<size_t>(last_rows_);
  with_lanes(*this, [&](auto& values) {
    for (int32_t c : carried_) {
      const size_t col = static_cast<size_t>(physical_[static_cast<size_t>(c)]) * stride_;
      values[col] = values[col + last];
    }
  });
  for (size_t k = 0; k < inputs_64_.size(); k += stride_)
    inputs_64_[k] = inputs_64_[k + last];
}

void FlatCycle::stage_inputs(int32_t row, const std::vector<Wire*>& inputs) {
  if (row == 0)
    begin_chunk();
  for (size_t k = 0; k < inputs_.size(); ++k)
    inputs_64_[k * stride_ + static_cast<size_t>(row) + 1] = inputs[k]->in_value;
}

template <class T>
const T* FlatCycle::operand_column(const Operand& op, const T* base, size_t stride, int k,
                                   int32_t rows) const {
  if (form_of(op) == kPlain)
    return base + static_cast<size_t>(op.col) * stride + 1 - op.off;
  T* out = scratch<T>(k);
  operand_rows(expand<T>(op, base, stride), out, rows);
  return out;
}

template <class T>
void FlatCycle::run_rows(const Instr& in, T* base, size_t stride, int32_t rows) const {
  using W = typename Lanes<T>::W;
  const T* src[3] = {nullptr, nullptr, nullptr};
  W tested[2] = {static_cast<W>(~W{0}), static_cast<W>(~W{0})};
  const Operand* ops[] = {&in.a, &in.b, &in.c};
  for (int k = 0; k < operands_of(in.kind); ++k) {
    const Operand& op = *ops[k];
    if (k < tested_operands_of(in.kind) && tested_in_place<T>(op, tested[k]))
      src[k] = base + static_cast<size_t>(op.col) * stride + 1 - op.off;
    else
      src[k] = operand_column<T>(op, base, stride, k, rows);
  }
  const W wmask = static_cast<W>(low_bits(in.wrap_bits));
  const W wsign = in.wrap_signed ? W{1} << (in.wrap_bits - 1) : 0;
  kind_rows(in.kind, src[0], src[1], src[2], base + static_cast<size_t>(in.dst) * stride + 1, rows,
            wmask, wsign, tested[0], tested[1]);
}

void FlatCycle::run(const Instr& in, int64_t* base, size_t stride, int32_t rows, bool quiet) const {
  int64_t* out = base + static_cast<size_t>(in.dst) * stride + 1;
  const uint64_t wmask = low_bits(in.wrap_bits);
  const uint64_t wsign = in.wrap_signed ? uint64_t{1} << (in.wrap_bits - 1) : 0;
  auto wrap = [wmask, wsign](uint64_t v) {
    const uint64_t x = v & wmask;
    return static_cast<int64_t>((x ^ wsign) - wsign);
  };
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  switch (in.kind) {
  case kConcat: {
    const Extra& extra = extras_[static_cast<size_t>(in.extra)];
    const int64_t* a = operand_column<int64_t>(in.a, base, stride, 0, rows);
    const int64_t* b = operand_column<int64_t>(in.b, base, stride, 1, rows);
    for (int32_t r = 0; r < rows; ++r) {
      const int64_t hi = a[r];
      int64_t upper = 0;
      if (__builtin_mul_overflow(hi, extra.scale, &upper)) {
        // Reported in row order after the chunk; a chunk of one row reports at once.
        if (quiet)
          ;
        else if (chunk_ == 1)
          Uty::mul_val(hi, extra.scale, holder_);
        else
          overflows_.push_back({r, static_cast<size_t>(&in - program_.data()), hi, extra.scale});
        upper = static_cast<int64_t>(u(hi) * u(extra.scale));
      }
      out[r] = wrap(u(upper) + (u(b[r]) & u(extra.low)));
    }
    break;
  }
  case kSlow: {
    // Only in chunks of one row: the node reads its operands from the wires.
    const Extra& extra = extras_[static_cast<size_t>(in.extra)];
    IndentedList scratch;
    for (int32_t r = 0; r < rows; ++r) {
      for (const auto& [w, src] : quiet ? extra.wires : extra.physical) {
        const int64_t v = base[static_cast<size_t>(src.col) * stride + 1 - src.off + r];
        (w->registered ? w->reg_value : w->in_value) = v;
      }
      out[r] = wrap(u(eval_node(extra.node, quiet ? &scratch : list_, quiet ? nullptr : holder_)));
    }
    break;
  }
  default:
    run_rows<int64_t>(in, base, stride, rows);
    break;
  }
}

void FlatCycle::evaluate(int32_t rows) {
  // The staged inputs into their columns, in the lanes of the program.
  with_lanes(*this, [&](auto& values) {
    using T = typename std::remove_reference_t<decltype(values)>::value_type;
    for (size_t k = 0; k < inputs_.size(); ++k) {
      const int64_t* from = inputs_64_.data() + k * stride_ + 1;
      T* to = values.data() +
              static_cast<size_t>(physical_[static_cast<size_t>(inputs_[k])]) * stride_ + 1;
      for (int32_t r = 0; r < rows; ++r)
        to[r] = static_cast<T>(from[r]);
    }
  });
  chunk_begun_ = false;
  if (lane_bits_ == 16)
    for (const Instr& in : program_)
      run_rows<int16_t>(in, values16_.data(), stride_, rows);
  else if (lane_bits_ == 32)
    for (const Instr& in : program_)
      run_rows<int32_t>(in, values32_.data(), stride_, rows);
  else
    for (const Instr& in : program_)
      run(in, values_.data(), stride_, rows, false);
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
  // The last row once more on the virtual columns, where every value of the row stays:
  // entry 0 the row before it, entry 1 the row.
  const size_t stride = 2;
  std::vector<int64_t> row(static_cast<size_t>(virtual_columns_) * stride, 0);
  auto at = [&](int32_t c) { return row.data() + static_cast<size_t>(c) * stride; };
  for (auto [c, v] : constants_)
    at(c)[0] = at(c)[1] = v;
  const size_t last = static_cast<size_t>(last_rows_);
  for (int32_t c : carried_)
    at(c)[0] = value_at(c, last - 1);
  for (int32_t c : inputs_)
    at(c)[1] = value_at(c, last);
  for (const Instr& in : virtual_)
    run(in, row.data(), stride, 1, true);
  // What the cycle leaves in a field is a value of this row (or a constant).
  for (const Final& f : finals_) {
    if (f.in.col >= 0)
      f.wire->in_value = at(f.in.col)[1];
    if (f.reg.col >= 0)
      f.wire->reg_value = at(f.reg.col)[1];
  }
}

} // namespace vlm
