// The ideal evaluation of a function graph. The table `kIdealOps` gives every standard
// function its meaning in the mathematics the source states; the header says why each
// family means what it does. The program is built once (the steps in an order in which each
// reads only what is computed before it, the constants read from their texts, the formats
// that to_fix and clip read taken from the compiled links) and runs once per input vector.
//
// Values beyond the numbers follow the hardware's flags: an overflow keeps its sign through
// sums and products (an overflow minus an overflow of the same sign, or times 0, is
// not-a-number), a quotient by 0 and the root of a negative number are not-a-number, and
// not-a-number stays so through arithmetic. An undefined value stays undefined through
// everything that reads it.
#include "graph/ideal.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "graph/graph.h"
#include "graph/int32_text.h"
#include "graph/link.h"
#include "netlist/wire.h"

namespace vlm {

enum class IdealProgram::Op : uint8_t {
  kCopy,
  kNeg,
  kAdd,
  kSub,
  kNegAdd, // in2 - in1
  kNegSub, // -in1 - in2
  kMul,
  kDiv,
  kDiv2,
  kSqrt,
  kPow,
  kGe,
  kLt,
  kNe,
  kEq,
  kGt,
  kLe,
  kIf,
  kAnd,
  kOr,
  kExor,
  kNot,
  kNotNot,
  kSigNot,
  kSigNotNot,
  kNanTest,
  kOfTest,
  kUfTest,
  kShlAll,
  kShrAll,
  kShlPos,
  kShrPos,
  kShlNeg,
  kShrNeg,
  kToInt,
  kToFix,
  kClip,
  kNoValue, // bits of the hardware, not a number of the mathematics
};

struct IdealProgram::Step {
  Op op = Op::kNoValue;
  std::string name;                      // the function, for reasons
  std::array<int32_t, 3> in{-1, -1, -1}; // the slots read
  std::array<int32_t, 5> out{-1, -1, -1, -1, -1};
  int32_t reads = 0;      // how many of `in` the step reads
  int32_t writes = 0;     // how many of `out` it writes
  int32_t values = 1;     // how many of `out` get a value (pow2: 1)
  int64_t scale = 0;      // to_fix: the template's exponent; div2: the unit's
  int32_t constants = -1; // to_fix: its low and high bound; clip: largest, smallest
  bool certain = false;   // div2: both operands certain
  std::string reason;     // not "": no output of this step has a value
  bool live = true;       // what it reads and writes can have ideal values
};

namespace {

using Op = IdealProgram::Op;
using Kind = IdealValue::Kind;

struct IdealOpRow {
  const char* name;
  Op op;
  int32_t reads; // the inputs whose values the function reads
};

// The meaning of every standard function (the names of the standard-function table).
// clang-format off
constexpr IdealOpRow kIdealOps[] = {
    {"mod", Op::kNoValue, 0},
    {"shl_all", Op::kShlAll, 2}, {"shr_all", Op::kShrAll, 2},
    {"shl_pos", Op::kShlPos, 2}, {"shr_pos", Op::kShrPos, 2},
    {"shl_neg", Op::kShlNeg, 2}, {"shr_neg", Op::kShrNeg, 2},
    {"_ge", Op::kGe, 2}, {"ge", Op::kGe, 2}, {"_lt", Op::kLt, 2}, {"lt", Op::kLt, 2},
    {"_ne", Op::kNe, 2}, {"ne", Op::kNe, 2}, {"_eq", Op::kEq, 2}, {"eq", Op::kEq, 2},
    {"_gt", Op::kGt, 2}, {"gt", Op::kGt, 2}, {"_le", Op::kLe, 2}, {"le", Op::kLe, 2},
    {"_let", Op::kCopy, 1}, {"let", Op::kCopy, 1},
    {"_neg", Op::kNeg, 1}, {"neg", Op::kNeg, 1},
    {"nan", Op::kNanTest, 1},
    {"inport", Op::kCopy, 1}, {"outport", Op::kCopy, 1},
    {"_add", Op::kAdd, 2}, {"add", Op::kAdd, 2}, {"_sub", Op::kSub, 2}, {"sub", Op::kSub, 2},
    {"_neg_add", Op::kNegAdd, 2}, {"neg_add", Op::kNegAdd, 2},
    {"_neg_sub", Op::kNegSub, 2}, {"neg_sub", Op::kNegSub, 2},
    {"_link_mul", Op::kMul, 2}, {"_mul", Op::kMul, 2}, {"mul", Op::kMul, 2},
    {"_mull", Op::kMul, 2}, {"mull", Op::kMul, 2},
    {"_div", Op::kDiv, 2}, {"div", Op::kDiv, 2}, {"_div2", Op::kDiv2, 2}, {"div2", Op::kDiv2, 2},
    {"norm_us", Op::kCopy, 1}, {"norm", Op::kCopy, 1},
    {"sqrt", Op::kSqrt, 1}, {"sqrt2", Op::kSqrt, 1},
    {"_pow", Op::kPow, 2}, {"pow", Op::kPow, 2}, {"pow2", Op::kPow, 2},
    {"to_uncertain", Op::kCopy, 1}, {"to_certain", Op::kCopy, 1}, {"full_fix", Op::kCopy, 1},
    {"to_int", Op::kToInt, 1}, {"to_int2", Op::kToInt, 1},
    {"_if", Op::kIf, 3}, {"if", Op::kIf, 3},
    {"_and", Op::kAnd, 2}, {"and", Op::kAnd, 2}, {"_or", Op::kOr, 2}, {"or", Op::kOr, 2},
    {"_exor", Op::kExor, 2}, {"exor", Op::kExor, 2},
    {"_not", Op::kNot, 1}, {"not", Op::kNot, 1}, {"_notnot", Op::kNotNot, 1},
    {"notnot", Op::kNotNot, 1}, {"_signot", Op::kSigNot, 1}, {"signot", Op::kSigNot, 1},
    {"_signotnot", Op::kSigNotNot, 1}, {"signotnot", Op::kSigNotNot, 1},
    {"of", Op::kOfTest, 1}, {"uf", Op::kUfTest, 1},
    {"reduce", Op::kCopy, 1}, {"reduce2", Op::kCopy, 1},
    {"clip", Op::kClip, 1}, {"to_fix", Op::kToFix, 1},
};
// clang-format on

const IdealOpRow* find_op(const std::string& name) {
  for (const IdealOpRow& row : kIdealOps)
    if (name == row.name)
      return &row;
  return nullptr;
}

// Shift counts, integer powers and constant exponents beyond this are past the arithmetic's
// limits (no hardware holds such a value): the result is undefined.
constexpr int64_t kLargestCount = int64_t{1} << 20;

bool is_over(const IdealValue& v) {
  return v.kind() == Kind::kPlusOver || v.kind() == Kind::kMinusOver;
}

// -1, 0 or 1 for a finite value; -1 or 1 for an overflow.
int sign_of(const IdealValue& v) {
  if (v.kind() == Kind::kPlusOver)
    return 1;
  if (v.kind() == Kind::kMinusOver)
    return -1;
  return v.sign();
}

Kind over_of_sign(int s) {
  return s > 0 ? Kind::kPlusOver : Kind::kMinusOver;
}

// Undefined before not-a-number: the first that applies of the operands, or kExact when
// both are numbers or overflows.
Kind dominant(const IdealValue& a, const IdealValue& b) {
  if (a.kind() == Kind::kUndefined || b.kind() == Kind::kUndefined)
    return Kind::kUndefined;
  if (a.kind() == Kind::kNan || b.kind() == Kind::kNan)
    return Kind::kNan;
  return Kind::kExact;
}

void add(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (Kind k = dominant(a, b); k != Kind::kExact)
    return out.set_kind(k);
  if (a.finite() && b.finite())
    return ideal_add(out, a, b);
  const int sa = is_over(a) ? sign_of(a) : 0, sb = is_over(b) ? sign_of(b) : 0;
  out.set_kind(sa != 0 && sb != 0 && sa != sb ? Kind::kNan : over_of_sign(sa != 0 ? sa : sb));
}

void sub(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (Kind k = dominant(a, b); k != Kind::kExact)
    return out.set_kind(k);
  if (a.finite() && b.finite())
    return ideal_sub(out, a, b);
  const int sa = is_over(a) ? sign_of(a) : 0, sb = is_over(b) ? -sign_of(b) : 0;
  out.set_kind(sa != 0 && sb != 0 && sa != sb ? Kind::kNan : over_of_sign(sa != 0 ? sa : sb));
}

void neg(IdealValue& out, const IdealValue& a) {
  if (a.finite())
    return ideal_neg(out, a);
  if (is_over(a))
    return out.set_kind(over_of_sign(-sign_of(a)));
  out.set_kind(a.kind());
}

void mul(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (Kind k = dominant(a, b); k != Kind::kExact)
    return out.set_kind(k);
  if (a.finite() && b.finite())
    return ideal_mul(out, a, b);
  const int s = sign_of(a) * sign_of(b);
  out.set_kind(s == 0 ? Kind::kNan : over_of_sign(s));
}

void div(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (Kind k = dominant(a, b); k != Kind::kExact)
    return out.set_kind(k);
  if (b.finite() && b.sign() == 0)
    return out.set_kind(Kind::kNan);
  if (a.finite() && b.finite())
    return ideal_div(out, a, b);
  if (is_over(a) && is_over(b))
    return out.set_kind(Kind::kNan);
  if (is_over(b))
    return out.set_int(0);
  out.set_kind(over_of_sign(sign_of(a) * sign_of(b)));
}

void square_root(IdealValue& out, const IdealValue& a) {
  if (a.kind() == Kind::kUndefined || a.kind() == Kind::kNan)
    return out.set_kind(a.kind());
  if (sign_of(a) < 0)
    return out.set_kind(Kind::kNan);
  if (is_over(a))
    return out.set_kind(Kind::kPlusOver);
  ideal_sqrt(out, a);
}

// y as a count: an integer within the limits, or nothing.
bool count_of(const IdealValue& y, int64_t& n) {
  if (!y.finite() || !y.is_integer())
    return false;
  if (y.exact()) {
    mpz_srcptr z = mpq_numref(y.rational().get_mpq_t());
    if (mpz_cmpabs_ui(z, static_cast<unsigned long>(kLargestCount)) > 0)
      return false;
    n = mpz_get_si(z);
    return true;
  }
  if (!mpfr_fits_slong_p(y.real(), MPFR_RNDN))
    return false;
  n = mpfr_get_si(y.real(), MPFR_RNDN); // an integer: exact
  return n >= -kLargestCount && n <= kLargestCount;
}

void power(IdealValue& out, const IdealValue& x, const IdealValue& y) {
  if (Kind k = dominant(x, y); k != Kind::kExact)
    return out.set_kind(k);
  if (!y.finite())
    return out.set_kind(Kind::kNan);
  if (y.sign() == 0)
    return out.set_int(1);
  int64_t n = 0;
  const bool integral = y.is_integer();
  if (integral && !count_of(y, n))
    return out.set_kind(Kind::kUndefined);
  if (is_over(x)) {
    if (y.sign() < 0)
      return out.set_int(0);
    if (x.kind() == Kind::kPlusOver)
      return out.set_kind(Kind::kPlusOver);
    if (!integral)
      return out.set_kind(Kind::kNan);
    return out.set_kind(n % 2 == 0 ? Kind::kPlusOver : Kind::kMinusOver);
  }
  if (integral) {
    if (x.sign() == 0)
      return n < 0 ? out.set_kind(Kind::kNan) : out.set_int(0);
    return ideal_pow_int(out, x, n);
  }
  if (x.sign() < 0 || (x.sign() == 0 && y.sign() < 0))
    return out.set_kind(Kind::kNan);
  if (x.sign() == 0)
    return out.set_int(0);
  ideal_pow_real(out, x, y);
}

} // namespace

IdealProgram::IdealProgram(const Func* top, const IdealSettings& settings) : settings_(settings) {
  if (!top)
    return;
  for (const Port* p : top->inports)
    inputs_.push_back(p && p->link ? slot(p->link) : -1);
  for (int32_t s : inputs_)
    if (s >= 0)
      produced_[static_cast<size_t>(s)] = true;

  std::vector<const Func*> funcs;
  collect(top, funcs);
  std::vector<Step> unordered;
  for (const Func* f : funcs) {
    Step step;
    step.name = f->name;
    const IdealOpRow* row = find_op(f->name);
    step.op = row ? row->op : Op::kNoValue;
    step.reads = row ? std::min<int32_t>(row->reads, static_cast<int32_t>(f->inports.size())) : 0;
    if (row && step.reads < row->reads)
      step.reason = "function " + f->name + " has an input missing";
    for (int32_t i = 0; i < step.reads; ++i) {
      const Port* p = f->inports[static_cast<size_t>(i)];
      step.in[static_cast<size_t>(i)] = p && p->link ? slot(p->link) : -1;
    }
    step.writes = static_cast<int32_t>(std::min<size_t>(f->outports.size(), step.out.size()));
    for (int32_t i = 0; i < step.writes; ++i) {
      const Port* p = f->outports[static_cast<size_t>(i)];
      step.out[static_cast<size_t>(i)] = p && p->link ? slot(p->link) : -1;
    }
    if (f->name == "pow2")
      step.values = 1; // its other outputs are the hardware's intermediate results
    else if (step.op == Op::kDiv2)
      step.values = 2;
    if (!row)
      step.reason = "function " + f->name + " has no ideal value";
    else if (step.op == Op::kNoValue)
      step.reason = "the bit-level function " + f->name + " has no ideal value";

    // What the step reads of the compiled links: formats and ranges.
    const Link* in1 = f->inports.size() > 0 && f->inports[0] ? f->inports[0]->link : nullptr;
    const Link* in2 = f->inports.size() > 1 && f->inports[1] ? f->inports[1]->link : nullptr;
    auto constant_exponent = [](const Link* l, int64_t& e) {
      if (!l->exp) {
        e = 0;
        return true;
      }
      e = l->exp->bias;
      return l->exp->width() == 0;
    };
    if (step.op == Op::kToFix && step.reason.empty()) {
      if (!in2 || !in2->man || !constant_exponent(in2, step.scale)) {
        step.reason = "to_fix with a template whose exponent is not a constant";
      } else {
        step.constants = static_cast<int32_t>(step_constants_.size());
        step_constants_.push_back(IdealValue::of_int(in2->man->s_min()));
        step_constants_.push_back(IdealValue::of_int(in2->man->s_max()));
      }
    } else if (step.op == Op::kClip && step.reason.empty() && in1 && in1->man) {
      // The largest value: the largest mantissa with the largest exponent when that mantissa
      // is not negative, else with the smallest; the smallest value likewise.
      const int64_t m_hi = in1->man->s_max(), m_lo = in1->man->s_min();
      const int64_t e_hi = in1->exp ? in1->exp->s_max() : 0,
                    e_lo = in1->exp ? in1->exp->s_min() : 0;
      step.constants = static_cast<int32_t>(step_constants_.size());
      step_constants_.push_back(IdealValue::dyadic(m_hi, m_hi >= 0 ? e_hi : e_lo));
      step_constants_.push_back(IdealValue::dyadic(m_lo, m_lo <= 0 ? e_hi : e_lo));
    } else if (step.op == Op::kDiv2 && step.reason.empty() && in1 && in2) {
      step.certain = in1->certain() && in2->certain();
      int64_t e1 = 0, e2 = 0;
      if (step.certain && !(constant_exponent(in1, e1) && constant_exponent(in2, e2)))
        step.reason = "div2 of an operand whose exponent is not a constant";
      // Exponents are 64-bit biases: a difference past that range is past every value too.
      if (__builtin_sub_overflow(e1, e2, &step.scale))
        step.scale = INT64_MAX;
    }
    unordered.push_back(step);
  }
  for (const Step& step : unordered)
    for (int32_t i = 0; i < step.writes; ++i)
      if (int32_t s = step.out[static_cast<size_t>(i)]; s >= 0)
        produced_[static_cast<size_t>(s)] = true;
  // A link nothing produces is a constant: its value comes from its text.
  for (size_t s = 0; s < links_.size(); ++s) {
    if (produced_[s])
      continue;
    values_[s] = constant(links_[s]->name());
    if (values_[s].kind() == Kind::kUndefined)
      reasons_[s] = "link " + links_[s]->name() + " is never computed";
  }
  for (const Port* p : top->outports)
    outputs_.push_back(p && p->link ? slot(p->link) : -1);
  order_steps(unordered);
  propagate_reasons();
}

IdealProgram::~IdealProgram() = default;

int32_t IdealProgram::slot(const Link* link) {
  // Slots are numbered in the order the links are met; the map only finds them.
  auto [found, added] = slot_of_.try_emplace(link, static_cast<int32_t>(links_.size()));
  if (added) {
    links_.push_back(link);
    values_.emplace_back();
    reasons_.emplace_back();
    produced_.push_back(false);
  }
  return *found;
}

void IdealProgram::collect(const Func* func, std::vector<const Func*>& out) const {
  for (const Func* f : func->funcs) {
    if (!f)
      continue;
    if (f->coder == procedure_coder)
      collect(f, out); // its ports are bridged by its "inport" and "outport" instances
    else
      out.push_back(f);
  }
}

void IdealProgram::order_steps(const std::vector<Step>& unordered) {
  // Passes in list order, as the coders run: a step is placed once every slot it reads is
  // an input, a constant or written by a placed step.
  // Inputs and constants are there from the start: the slots no step writes.
  std::vector<bool> available(links_.size(), true);
  for (const Step& step : unordered)
    for (int32_t k = 0; k < step.writes; ++k)
      if (int32_t s = step.out[static_cast<size_t>(k)]; s >= 0)
        available[static_cast<size_t>(s)] = false;
  for (int32_t s : inputs_)
    if (s >= 0)
      available[static_cast<size_t>(s)] = true;
  std::vector<bool> placed(unordered.size(), false);
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < unordered.size(); ++i) {
      if (placed[i])
        continue;
      const Step& step = unordered[i];
      bool ready = true;
      for (int32_t k = 0; k < step.reads; ++k) {
        const int32_t s = step.in[static_cast<size_t>(k)];
        ready = ready && (s < 0 || available[static_cast<size_t>(s)]);
      }
      if (!ready)
        continue;
      placed[i] = true;
      progress = true;
      steps_.push_back(step);
      for (int32_t k = 0; k < step.writes; ++k)
        if (int32_t s = step.out[static_cast<size_t>(k)]; s >= 0)
          available[static_cast<size_t>(s)] = true;
    }
  }
  // What is never placed reads its own results: its outputs are never computed.
  for (size_t i = 0; i < unordered.size(); ++i) {
    if (placed[i])
      continue;
    for (int32_t k = 0; k < unordered[i].writes; ++k)
      if (int32_t s = unordered[i].out[static_cast<size_t>(k)]; s >= 0)
        reasons_[static_cast<size_t>(s)] =
            "function " + unordered[i].name + " is in a loop of links that feed each other";
  }
}

void IdealProgram::propagate_reasons() {
  for (Step& step : steps_) {
    std::string reason = step.reason;
    for (int32_t k = 0; k < step.reads && reason.empty(); ++k) {
      const int32_t s = step.in[static_cast<size_t>(k)];
      reason = s < 0 ? "function " + step.name + " has an input without link"
                     : reasons_[static_cast<size_t>(s)];
    }
    for (int32_t k = 0; k < step.writes; ++k) {
      const int32_t s = step.out[static_cast<size_t>(k)];
      if (s < 0)
        continue;
      if (k >= step.values)
        reasons_[static_cast<size_t>(s)] = "an intermediate result of " + step.name;
      else
        reasons_[static_cast<size_t>(s)] = reason;
    }
    // A step whose results have no ideal value is not run; whatever reads them is not either.
    step.live = reason.empty();
  }
}

void IdealProgram::input_unknown(size_t i, const std::string& reason) {
  if (i >= inputs_.size() || inputs_[i] < 0)
    return;
  reasons_[static_cast<size_t>(inputs_[i])] = reason;
  propagate_reasons();
}

const std::string& IdealProgram::output_reason(size_t j) const {
  static const std::string no_link = "the output has no link";
  if (j >= outputs_.size() || outputs_[j] < 0)
    return no_link;
  return reasons_[static_cast<size_t>(outputs_[j])];
}

IdealValue& IdealProgram::input(size_t i) {
  if (i >= inputs_.size() || inputs_[i] < 0)
    return undefined_;
  return values_[static_cast<size_t>(inputs_[i])];
}

const IdealValue& IdealProgram::output(size_t j) const {
  if (j >= outputs_.size() || outputs_[j] < 0)
    return undefined_;
  const size_t s = static_cast<size_t>(outputs_[j]);
  return reasons_[s].empty() ? values_[s] : undefined_;
}

void IdealProgram::run() {
  undefined_.set_kind(Kind::kUndefined);
  for (const Step& step : steps_)
    if (step.live)
      run_step(step);
}

void IdealProgram::run_step(const Step& step) {
  // A live step reads only slots that have ideal values.
  auto in = [&](size_t k) -> const IdealValue& {
    const int32_t s = step.in[k];
    return s < 0 ? undefined_ : values_[static_cast<size_t>(s)];
  };
  IdealValue& out = step.out[0] >= 0 ? values_[static_cast<size_t>(step.out[0])] : scratch_[0];
  // The truth of a condition: 1, 0, or -1 for a not-a-number counted as not-a-number;
  // `undefined` when it is undefined.
  enum Truth { kFalse, kTrue, kNanTruth, kUndefinedTruth };
  auto truth = [&](const IdealValue& v) {
    switch (v.kind()) {
    case Kind::kUndefined:
      return kUndefinedTruth;
    case Kind::kNan:
      return settings_.nan_result > 0 ? kTrue : settings_.nan_result < 0 ? kFalse : kNanTruth;
    case Kind::kPlusOver:
    case Kind::kMinusOver:
      return kTrue;
    default:
      return v.sign() != 0 ? kTrue : kFalse;
    }
  };
  auto set_truth = [&](Truth t, int64_t true_value) {
    if (t == kUndefinedTruth)
      out.set_kind(Kind::kUndefined);
    else if (t == kNanTruth)
      out.set_kind(Kind::kNan);
    else
      out.set_int(t == kTrue ? true_value : 0);
  };
  // The result of a condition whose operand is not-a-number.
  auto nan_truth = [&]() {
    return settings_.nan_result > 0 ? kTrue : settings_.nan_result < 0 ? kFalse : kNanTruth;
  };

  switch (step.op) {
  case Op::kCopy:
    out = in(0);
    return;
  case Op::kNeg:
    return neg(out, in(0));
  case Op::kAdd:
    return add(out, in(0), in(1));
  case Op::kSub:
    return sub(out, in(0), in(1));
  case Op::kNegAdd:
    return sub(out, in(1), in(0));
  case Op::kNegSub:
    neg(negated_, in(0));
    return sub(out, negated_, in(1));
  case Op::kMul:
    return mul(out, in(0), in(1));
  case Op::kDiv:
    return div(out, in(0), in(1));
  case Op::kSqrt:
    return square_root(out, in(0));
  case Op::kPow:
    return power(out, in(0), in(1));
  case Op::kDiv2: {
    IdealValue& rest = step.out[1] >= 0 ? values_[static_cast<size_t>(step.out[1])] : scratch_[1];
    const IdealValue& a = in(0);
    const IdealValue& b = in(1);
    if (!step.certain) {
      div(out, a, b);
      if (out.kind() == Kind::kUndefined)
        rest.set_kind(Kind::kUndefined);
      else
        rest.set_int(0); // no remainder is built: it is 0
      return;
    }
    const Kind k = dominant(a, b);
    if (k != Kind::kExact || !a.finite() || !b.finite() || b.sign() == 0) {
      out.set_kind(k == Kind::kUndefined ? Kind::kUndefined : Kind::kNan);
      rest.set_kind(out.kind());
      return;
    }
    // q = sign(b) * floor(a / (|b| * u)) * u with the unit u = 2^scale; rest = a - q * b.
    IdealValue m, q;
    ideal_scale2(m, b, step.scale);
    if (m.sign() < 0)
      ideal_neg(m, m);
    ideal_div(q, a, m);
    ideal_floor(q, q);
    if (b.sign() < 0)
      ideal_neg(q, q);
    ideal_scale2(q, q, step.scale);
    IdealValue qb;
    ideal_mul(qb, q, b);
    ideal_sub(rest, a, qb);
    out = q;
    return;
  }
  case Op::kGe:
  case Op::kLt:
  case Op::kNe:
  case Op::kEq:
  case Op::kGt:
  case Op::kLe: {
    const IdealValue& a = in(0);
    const IdealValue& b = in(1);
    const Kind k = dominant(a, b);
    if (k == Kind::kUndefined)
      return out.set_kind(Kind::kUndefined);
    if (k == Kind::kNan || (is_over(a) && a.kind() == b.kind()))
      return set_truth(nan_truth(), 1); // overflows of one sign have no order
    int c = 0;
    if (a.finite() && b.finite())
      c = ideal_compare(a, b);
    else
      c = (is_over(a) ? sign_of(a) : 0) - (is_over(b) ? sign_of(b) : 0);
    bool r = false;
    switch (step.op) {
    case Op::kGe:
      r = c >= 0;
      break;
    case Op::kLt:
      r = c < 0;
      break;
    case Op::kNe:
      r = c != 0;
      break;
    case Op::kEq:
      r = c == 0;
      break;
    case Op::kGt:
      r = c > 0;
      break;
    default:
      r = c <= 0;
      break;
    }
    return out.set_int(r ? 1 : 0);
  }
  case Op::kIf: {
    const Truth t = truth(in(0));
    if (t == kUndefinedTruth || t == kNanTruth)
      return set_truth(t, 1);
    out = in(t == kTrue ? 1 : 2);
    return;
  }
  case Op::kAnd:
  case Op::kOr: {
    const Truth a = truth(in(0)), b = truth(in(1));
    if (a == kUndefinedTruth || b == kUndefinedTruth)
      return out.set_kind(Kind::kUndefined);
    const Truth decides = step.op == Op::kAnd ? kFalse : kTrue;
    if (a == decides || b == decides)
      return set_truth(decides, 1);
    if (a == kNanTruth || b == kNanTruth)
      return out.set_kind(Kind::kNan);
    return set_truth(decides == kFalse ? kTrue : kFalse, 1);
  }
  case Op::kExor: {
    const IdealValue& a = in(0);
    const IdealValue& b = in(1);
    if (a.kind() == Kind::kUndefined || b.kind() == Kind::kUndefined)
      return out.set_kind(Kind::kUndefined);
    if (a.kind() == Kind::kNan || b.kind() == Kind::kNan)
      return set_truth(nan_truth(), 1);
    return out.set_int(truth(a) != truth(b) ? 1 : 0);
  }
  case Op::kNot: {
    const IdealValue& a = in(0);
    if (a.kind() == Kind::kNan || a.kind() == Kind::kUndefined)
      return out.set_kind(a.kind());
    return out.set_int(truth(a) == kTrue ? 0 : 1);
  }
  case Op::kNotNot:
  case Op::kSigNot:
  case Op::kSigNotNot: {
    Truth t = truth(in(0));
    if (step.op == Op::kSigNot && (t == kTrue || t == kFalse))
      t = t == kTrue ? kFalse : kTrue;
    return set_truth(t, step.op == Op::kNotNot ? 1 : -1);
  }
  case Op::kNanTest:
  case Op::kOfTest:
  case Op::kUfTest: {
    const IdealValue& a = in(0);
    if (a.kind() == Kind::kUndefined)
      return out.set_kind(Kind::kUndefined);
    bool set = false;
    if (step.op == Op::kNanTest)
      set = a.kind() == Kind::kNan;
    else if (a.kind() == Kind::kNan)
      set = !settings_.nan_wire; // without a nan wire a not-a-number is both flags
    else
      set = a.kind() == (step.op == Op::kOfTest ? Kind::kPlusOver : Kind::kMinusOver);
    return out.set_int(set ? 1 : 0);
  }
  case Op::kShlAll:
  case Op::kShrAll:
  case Op::kShlPos:
  case Op::kShrPos:
  case Op::kShlNeg:
  case Op::kShrNeg: {
    const IdealValue& x = in(0);
    const IdealValue& c = in(1);
    if (Kind k = dominant(x, c); k != Kind::kExact)
      return out.set_kind(k);
    int64_t n = 0;
    if (!c.finite())
      return out.set_kind(Kind::kNan);
    if (!count_of(c, n))
      return out.set_kind(Kind::kUndefined);
    int64_t k = 0;
    switch (step.op) {
    case Op::kShlAll:
      k = n;
      break;
    case Op::kShrAll:
      k = -n;
      break;
    case Op::kShlPos:
      k = std::max<int64_t>(n, 0);
      break;
    case Op::kShrPos:
      k = -std::max<int64_t>(n, 0);
      break;
    case Op::kShlNeg:
      k = n < 0 ? -n : 0;
      break;
    default:
      k = std::min<int64_t>(n, 0);
      break;
    }
    if (!x.finite()) {
      out = x;
      return;
    }
    ideal_scale2(out, x, k);
    if (out.finite())
      ideal_floor(out, out);
    return;
  }
  case Op::kToInt: {
    const IdealValue& x = in(0);
    if (!x.finite()) {
      out = x;
      return;
    }
    return ideal_floor(out, x);
  }
  case Op::kToFix: {
    const IdealValue& x = in(0);
    if (!x.finite()) {
      out = x;
      return;
    }
    IdealValue r;
    ideal_scale2(r, x, step.scale == INT64_MIN ? INT64_MAX : -step.scale);
    if (r.finite())
      ideal_floor(r, r);
    if (!r.finite())
      return out.set_kind(r.kind());
    const IdealValue& lo = step_constants_[static_cast<size_t>(step.constants)];
    const IdealValue& hi = step_constants_[static_cast<size_t>(step.constants) + 1];
    if (ideal_compare(r, hi) > 0)
      return out.set_kind(Kind::kPlusOver);
    if (ideal_compare(r, lo) < 0)
      return out.set_kind(Kind::kMinusOver);
    return ideal_scale2(out, r, step.scale);
  }
  case Op::kClip: {
    const IdealValue& x = in(0);
    if (x.kind() == Kind::kNan)
      return out.set_int(0);
    if (is_over(x) && step.constants >= 0) {
      out = step_constants_[static_cast<size_t>(step.constants) +
                            (x.kind() == Kind::kPlusOver ? 0 : 1)];
      return;
    }
    out = x;
    return;
  }
  case Op::kNoValue:
    break;
  }
  out.set_kind(Kind::kUndefined);
}

IdealValue IdealProgram::constant(const std::string& text) {
  // A number text starts with a digit, a point or a sign (a folded negation: "-4", "-1.5").
  const size_t first = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (first >= text.size() ||
      !(std::isdigit(static_cast<unsigned char>(text[first])) || text[first] == '.'))
    return IdealValue();
  std::string body = text;
  for (char& c : body)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!body.empty() && body.back() == 'E')
    body.pop_back();
  int64_t d = 0, b = 0, m = 0, f = 0;
  std::string fraction;
  bool has_fraction = false, negative = false;
  for (const std::string& part : constant_parts(body)) {
    if (part.empty())
      continue;
    std::string_view rest = std::string_view(part).substr(1);
    switch (part[0]) {
    case 'D':
      d += parse_int32(rest);
      break;
    case 'B':
      b += parse_int32(rest);
      break;
    case 'P':
      has_fraction = true;
      f = static_cast<int64_t>(rest.size());
      fraction.clear();
      for (char c : rest)
        if (c >= '0' && c <= '9')
          fraction += c;
      break;
    default:
      m = parse_int32(part);
      negative = part[0] == '-';
      break;
    }
  }
  // The same number the compile reads, exactly: +-(|m| * 10^f + fraction) * 10^(d - f) * 2^b.
  mpz_class mantissa = m < 0 ? -m : m;
  if (has_fraction) {
    d -= f;
    if (f > kLargestCount)
      return IdealValue();
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(f));
    mantissa = mantissa * scale + (fraction.empty() ? mpz_class(0) : mpz_class(fraction, 10));
  }
  if (mantissa == 0)
    return IdealValue::of_int(0);
  if (negative)
    mantissa = -mantissa;
  if (d > 4096 || d < -4096 || b > kLargestCount || b < -kLargestCount)
    return IdealValue();
  mpz_class ten;
  mpz_ui_pow_ui(ten.get_mpz_t(), 10, static_cast<unsigned long>(d < 0 ? -d : d));
  mpq_class value(mantissa);
  if (d >= 0)
    value *= ten;
  else
    value /= ten;
  value.canonicalize();
  IdealValue v;
  v.set_rational(value);
  ideal_scale2(v, v, b);
  return v;
}

} // namespace vlm
