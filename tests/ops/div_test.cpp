// Division: the builders are swept over every value of small operands and compared with a
// reference model written from the arithmetic: an integer quotient is
// q = sign(d) * floor(n / |d|) with the remainder r = n - q * d in [0, |d|); a quotient
// that is not an integer must lie within one unit of its last bit of n / d. Structure
// tests pin the choice of path, the step names and the folded cases; the test designs
// prove the generated Verilog against the checker and against mathematics.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"
#include "support/crosscheck.h"

namespace vlm::test {
namespace {

// The integer division the hardware must compute.
struct QR {
  int64_t q, r;
};

QR euclid(int64_t n, int64_t d) {
  const int64_t ad = d < 0 ? -d : d;
  int64_t f = n / ad;
  if (n % ad != 0 && n < 0)
    --f;
  const int64_t q = d < 0 ? -f : f;
  return {q, n - q * d};
}

TEST(DivReference, TheWorkedExamples) {
  const struct {
    int64_t n, d, q, r;
  } cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -3, 1}, {-7, -2, 4, 1}, {6, -3, -2, 0}};
  for (const auto& c : cases) {
    QR v = euclid(c.n, c.d);
    EXPECT_EQ(v.q, c.q) << c.n << "/" << c.d;
    EXPECT_EQ(v.r, c.r) << c.n << "/" << c.d;
  }
}

// An operand: a represented mantissa range (a constant when lo == hi and `constant`), its
// certainty and an optional exponent range.
struct Operand {
  int64_t lo, hi;
  bool constant = false;
  bool certain = true;
  bool has_exp = false;
  int64_t elo = 0, ehi = 0;
};

std::string text(const Operand& o) {
  std::string s = o.constant ? "const " + std::to_string(o.lo)
                             : std::to_string(o.lo) + ".." + std::to_string(o.hi);
  if (!o.certain)
    s += " unc";
  if (o.has_exp)
    s += " exp " + std::to_string(o.elo) + ".." + std::to_string(o.ehi);
  return s;
}

Link* make_link(OpsTest& t, Module* mm, const std::string& name, const Operand& o) {
  Link* l = o.constant ? t.link(mm, name, o.lo, o.lo, o.lo, o.certain)
                       : t.link(mm, name, o.lo, o.hi, 0, o.certain);
  if (o.has_exp)
    l->exp = o.elo == o.ehi ? mm->new_wire(name + "_exp", true, 0, 0, o.elo)
                            : mm->new_wire(name + "_exp", true, o.elo, o.ehi, 0);
  return l;
}

std::vector<int64_t> operand_values(const Operand& o) {
  return o.constant ? std::vector<int64_t>{o.lo} : values(o.lo, o.hi);
}

std::vector<int64_t> exp_values(const Operand& o) {
  return o.has_exp ? values(o.elo, o.ehi) : std::vector<int64_t>{0};
}

void set_operand(Link* l, int64_t v, int64_t e) {
  if (l->man->width() > 0)
    set_input(l->man, v);
  if (l->exp && l->exp->width() > 0)
    set_input(l->exp, e);
}

// Every value pair of two certain operands through div with a remainder: the quotient and
// remainder of the reference model, the exponents en - ed and en, and a not-a-number
// exactly for a nonzero numerator over 0.
void sweep_div2(OpsTest& t, const Operand& a, const Operand& b) {
  SCOPED_TRACE(text(a) + " / " + text(b));
  Module* mm = t.fresh();
  Link* n = make_link(t, mm, "n", a);
  Link* d = make_link(t, mm, "d", b);
  Link* out = Link::create("out", mm);
  Link* res = Link::create("res", mm);
  mm->div(out, res, n, d);
  EXPECT_TRUE(out->certain());
  for (int64_t x : operand_values(a))
    for (int64_t y : operand_values(b))
      for (int64_t en : exp_values(a))
        for (int64_t ed : exp_values(b)) {
          set_operand(n, x, en);
          set_operand(d, y, ed);
          ASSERT_TRUE(evaluate(mm));
          const std::string at = std::to_string(x) + "/" + std::to_string(y);
          if (y == 0) {
            ASSERT_EQ(value_of(out->nan), x != 0 ? 1 : 0) << at;
            if (x == 0) {
              ASSERT_EQ(value_of(out->man), 0) << at;
            }
            continue;
          }
          QR want = euclid(x, y);
          ASSERT_EQ(value_of(out->man), want.q) << at;
          ASSERT_EQ(value_of(res->man), want.r) << at;
          ASSERT_EQ(value_of(out->exp), en - ed) << at;
          ASSERT_EQ(value_of(res->exp), en) << at;
          ASSERT_EQ(value_of(out->nan), 0) << at;
          ASSERT_LE(out->man->s_min(), want.q) << at;
          ASSERT_GE(out->man->s_max(), want.q) << at;
          ASSERT_LE(res->man->s_min(), want.r) << at;
          ASSERT_GE(res->man->s_max(), want.r) << at;
        }
}

Operand var(int64_t lo, int64_t hi) {
  return {lo, hi};
}
Operand constant(int64_t v) {
  return {v, v, true};
}

const Operand kNumerators[] = {var(0, 15), var(-8, 7), var(-13, -2),
                               var(3, 11), var(-1, 0), var(0, 1)};

TEST_F(OpsTest, IntegerDivisionByAVariable) {
  const Operand dens[] = {var(1, 7), var(0, 5), var(-4, 3), var(-8, -1), var(2, 9), var(-3, -2)};
  for (const Operand& a : kNumerators)
    for (const Operand& b : dens)
      sweep_div2(*this, a, b);
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, IntegerDivisionByConstants) {
  // Powers of two are shifts, the others a divider on the constant.
  for (int64_t c : {1, -1, 2, -2, 4, -4, 8, -8, 32, 3, -3, 5, -6, 7, 12, -17})
    for (const Operand& a : kNumerators)
      sweep_div2(*this, a, constant(c));
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, IntegerDivisionOfAConstant) {
  for (int64_t c : {0, 1, 7, -7, 13, -16})
    for (const Operand& b : {var(1, 7), var(-4, 3), var(-8, -1), var(0, 3)})
      sweep_div2(*this, constant(c), b);
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, IntegerDivisionWithExponents) {
  Operand a = var(-8, 7);
  a.has_exp = true;
  a.elo = -1;
  a.ehi = 2;
  Operand b = var(-3, 5);
  b.has_exp = true;
  b.elo = 0;
  b.ehi = 1;
  sweep_div2(*this, a, b);
  Operand k = constant(-4);
  k.has_exp = true;
  k.elo = k.ehi = 2;
  sweep_div2(*this, a, k);
  Operand c = constant(6);
  c.has_exp = true;
  c.elo = c.ehi = -3;
  sweep_div2(*this, a, c);
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, ConstantQuotientAndRemainderAreConstants) {
  const struct {
    int64_t n, d, q, r;
  } cases[] = {{7, 2, 3, 1}, {-7, 2, -4, 1}, {7, -2, -3, 1}, {-7, -2, 4, 1}, {0, 5, 0, 0}};
  for (const auto& c : cases) {
    Module* mm = fresh();
    Link* out = Link::create("out", mm);
    Link* res = Link::create("res", mm);
    mm->div(out, res, link(mm, "n", c.n, c.n, c.n), link(mm, "d", c.d, c.d, c.d));
    EXPECT_EQ(out->man->width(), 0);
    EXPECT_EQ(out->man->bias, c.q) << c.n << "/" << c.d;
    EXPECT_EQ(res->man->width(), 0);
    EXPECT_EQ(res->man->bias, c.r) << c.n << "/" << c.d;
    EXPECT_EQ(out->nan, nullptr);
    EXPECT_TRUE(mm->_modules.empty());
  }
}

TEST_F(OpsTest, PowerOfTwoDivisorIsWiring) {
  for (int64_t c : {8, -8}) {
    Module* mm = fresh();
    Link* out = Link::create("out", mm);
    Link* res = Link::create("res", mm);
    mm->div(out, res, link(mm, "x", 0, 255), link(mm, "d", c, c, c));
    EXPECT_EQ(count_ope(mm, kOpeAdd), 0);
    EXPECT_EQ(count_ope(mm, kOpeSub), 0);
    Node* q = node_driving(mm, "out_nf");
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->_right_wires[0]->_st_right, 3);
    EXPECT_EQ(q->_right_wires[0]->_neg, c < 0);
    EXPECT_EQ(res->man->width(), 3);
  }
}

TEST_F(OpsTest, IntegerDividerStepsAndTheirNames) {
  // Unsigned operands: a plain subtraction first, no quotient sign.
  Link* out = Link::create("out", m);
  Link* res = Link::create("res", m);
  m->div_cc(out, res, link(m, "n", 0, 15), link(m, "d", 1, 7));
  for (const char* name : {"num_0", "num_1", "num_2", "num_3", "q_1", "q_2", "q_3", "sum_r"})
    EXPECT_NE(driven(m, name), nullptr) << name;
  EXPECT_EQ(driven(m, "q_0"), nullptr);
  EXPECT_EQ(driven(m, "cond_0"), nullptr);
  EXPECT_EQ(node_driving(m, "num_0")->_ope, kOpeAdd); // an add with the negated divisor
  // A signed divisor: the sign head, the last-bit correction and the remainder adjustment.
  Module* mm = fresh();
  Link* o2 = Link::create("out", mm);
  Link* r2 = Link::create("res", mm);
  mm->div_cc(o2, r2, link(mm, "n", 0, 15), link(mm, "d", -4, 3));
  for (const char* name : {"q_0", "cond_0", "dif_0", "sum_0", "cond_4", "q_4", "dif_r", "adj_r"})
    EXPECT_NE(driven(mm, name), nullptr) << name;
  EXPECT_EQ(driven(mm, "q_0")->minimum, -1);
  EXPECT_EQ(driven(mm, "q_0")->maximum, 0);
  EXPECT_EQ(r2->man->minimum, 0);
  EXPECT_EQ(r2->man->maximum, 3);
}

// ---- Division by the constant 0 ----

TEST_F(OpsTest, DivisionByConstantZeroBuildsNoDivider) {
  const struct {
    const char* what;
    Operand num;
    bool remainder;
    int want_nan; // -1: the numerator's truth
  } cases[] = {
      {"0 / 0", constant(0), true, 0},
      {"0 / 0 no remainder", constant(0), false, 0},
      {"5 / 0", constant(5), true, 1},
      {"5 / 0 no remainder", constant(5), false, 1},
      {"x / 0", var(-3, 4), true, -1},
      {"x / 0 no remainder", var(-3, 4), false, -1},
      {"uncertain x / 0", {-3, 4, false, false}, false, 1},
      {"uncertain x / 0 with remainder", {-3, 4, false, false}, true, 1},
  };
  for (bool nan_wire : {true, false})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (nan_wire ? "" : ", no nan wire"));
      env.nan_wire = nan_wire;
      Module* mm = fresh();
      Link* n = make_link(*this, mm, "n", c.num);
      Link* out = Link::create("out", mm);
      Link* res = c.remainder ? Link::create("res", mm) : nullptr;
      mm->div(out, res, n, link(mm, "d", 0, 0, 0));
      EXPECT_EQ(count_ope(mm, kOpeAdd) + count_ope(mm, kOpeSub), 0);
      EXPECT_EQ(out->man->width(), 0);
      EXPECT_EQ(out->man->bias, 0);
      if (res) {
        EXPECT_EQ(res->man->width(), 0);
        EXPECT_EQ(res->man->bias, 0);
      }
      for (int64_t x : operand_values(c.num)) {
        set_operand(n, x, 0);
        ASSERT_TRUE(evaluate(mm));
        const int64_t want = c.want_nan < 0 ? (x != 0 ? 1 : 0) : c.want_nan;
        if (nan_wire) {
          EXPECT_EQ(value_of(out->nan), want) << x;
          EXPECT_EQ(out->of, nullptr);
        } else {
          // Without a nan wire a not-a-number is an overflow and an underflow together.
          EXPECT_EQ(out->nan, nullptr);
          EXPECT_EQ(value_of(out->of), want) << x;
          EXPECT_EQ(value_of(out->uf), want) << x;
        }
      }
    }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, DivisionByZeroOfANumeratorThatIsNotANumberIsNotANumber) {
  Link* n = link(m, "n", 0, 3);
  n->nan = flag(m, "n_nan");
  n->of = flag(m, "n_of");
  Link* out = Link::create("out", m);
  m->div(out, nullptr, n, link(m, "d", 0, 0, 0));
  for (int bits = 0; bits < 16; ++bits) {
    const int64_t x = bits & 3;
    set_input(n->man, x);
    set_input(n->nan, (bits >> 2) & 1);
    set_input(n->of, (bits >> 3) & 1);
    ASSERT_TRUE(evaluate(m));
    EXPECT_EQ(value_of(out->nan), x != 0 || (bits >> 2) != 0 ? 1 : 0) << bits;
  }
}

// ---- Flags ----

struct FlagBits {
  int of1, uf1, nan1, of2, uf2, nan2;
};

struct Flags {
  int of, uf, nan;
};

// The flags of a quotient from the truth of its operands: z1, z2 exact zeros, s2 the sign
// of the denominator; a certain exact-zero numerator clears them all.
Flags want_flags(const FlagBits& f, bool z1, bool z2, bool s2, bool masked, bool nan_wire) {
  int nan = (z2 ? 1 : 0) | f.nan1 | f.nan2 | (f.of1 & f.of2) | (f.of1 & f.uf2) | (f.uf1 & f.of2) |
            (f.uf1 & f.uf2) | (f.of1 & f.uf1) | (f.of2 & f.uf2);
  int of = (f.uf1 & (s2 ? 1 : 0)) | (f.of1 & (s2 ? 0 : 1));
  int uf = (f.of1 & (s2 ? 1 : 0)) | (f.uf1 & (s2 ? 0 : 1));
  if (masked && z1)
    nan = of = uf = 0;
  if (!nan_wire) {
    of |= nan;
    uf |= nan;
    nan = 0;
  }
  return {of, uf, nan};
}

TEST_F(OpsTest, QuotientFlagsFollowTheirTruthTable) {
  for (bool nan_wire : {true, false})
    for (bool certain : {true, false}) {
      SCOPED_TRACE(std::string(nan_wire ? "nan wire" : "no nan wire") +
                   (certain ? ", certain numerator" : ", uncertain numerator"));
      env.nan_wire = nan_wire;
      Module* mm = fresh();
      Link* in1 = link(mm, "a", 0, 1, 0, certain);
      Link* in2 = link(mm, "b", -1, 1);
      for (Link* l : {in1, in2}) {
        l->of = flag(mm, l->name() + "_of");
        l->uf = flag(mm, l->name() + "_uf");
        l->nan = flag(mm, l->name() + "_nan");
      }
      Link* val = link(mm, "v", 0, 7);
      Link* out = Link::create("out", mm);
      mm->div_flags(out, val, in1, in2);
      for (int bits = 0; bits < 64 * 6; ++bits) {
        const int64_t a = bits & 1;
        const int64_t b = ((bits >> 1) % 3) - 1;
        const int fl = bits / 6;
        FlagBits f{fl & 1,        (fl >> 1) & 1, (fl >> 2) & 1,
                   (fl >> 3) & 1, (fl >> 4) & 1, (fl >> 5) & 1};
        set_input(in1->man, a);
        set_input(in2->man, b);
        set_input(in1->of, f.of1);
        set_input(in1->uf, f.uf1);
        set_input(in1->nan, f.nan1);
        set_input(in2->of, f.of2);
        set_input(in2->uf, f.uf2);
        set_input(in2->nan, f.nan2);
        set_input(val->man, 5);
        ASSERT_TRUE(evaluate(mm));
        // A link is an exact zero when its mantissa is 0 and no flag is set.
        const bool z1 = a == 0 && !f.of1 && !f.uf1 && !(nan_wire && f.nan1);
        const bool z2 = b == 0 && !f.of2 && !f.uf2 && !(nan_wire && f.nan2);
        Flags want = want_flags(f, z1, z2, b < 0, certain, nan_wire);
        ASSERT_EQ(value_of(out->of), want.of) << bits;
        ASSERT_EQ(value_of(out->uf), want.uf) << bits;
        ASSERT_EQ(value_of(out->nan), want.nan) << bits;
        ASSERT_EQ(value_of(out->man), certain && z1 ? 0 : 5) << bits;
      }
    }
}

TEST_F(OpsTest, FlagsThatCannotBeSetAreNoWires) {
  Link* out = Link::create("q", m);
  m->div_flags(out, link(m, "v", 0, 7), link(m, "a", 0, 3), link(m, "b", 1, 3));
  EXPECT_EQ(out->of, nullptr);
  EXPECT_EQ(out->uf, nullptr);
  EXPECT_EQ(out->nan, nullptr);
  Link* o2 = Link::create("q2", m);
  m->div_flags(o2, link(m, "v2", 0, 7), link(m, "a2", 0, 3), link(m, "b2", 0, 3));
  ASSERT_NE(o2->nan, nullptr);
  EXPECT_EQ(o2->nan->name, "q2_nan");
}

// ---- reduce, sel_max, sel_min ----

TEST_F(OpsTest, VariableReduceShiftsByTheCountIntoTheExponent) {
  const struct {
    int64_t lo, hi, bias;
  } counts[] = {{0, 7, 0}, {-4, 3, 0}, {2, 5, 2}, {-3, -1, 0}, {3, 3, 3}};
  for (const auto& c : counts)
    for (bool with_exp : {false, true}) {
      Module* mm = fresh();
      Link* in = link(mm, "x", -20, 100);
      if (with_exp)
        in->exp = mm->new_wire("x_exp", true, -2, 1, 0);
      Wire* cnt = mm->new_wire("c", true, c.lo - c.bias, c.hi - c.bias, c.bias);
      Link* out = Link::create("out", mm);
      mm->reduce(out, in, cnt, "r");
      for (int64_t x : {-20, -7, -1, 0, 1, 5, 63, 100})
        for (int64_t n : values(c.lo, c.hi))
          for (int64_t e : with_exp ? values(-2, 1) : std::vector<int64_t>{0}) {
            set_input(in->man, x);
            if (cnt->width() > 0)
              set_input(cnt, n);
            if (in->exp)
              set_input(in->exp, e);
            ASSERT_TRUE(evaluate(mm));
            ASSERT_EQ(value_of(out->man), shift_value(x, -n)) << x << " >> " << n;
            ASSERT_EQ(value_of(out->exp), e + n) << x << " >> " << n;
          }
    }
}

TEST_F(OpsTest, VariableReduceStagesFollowTheCountBits) {
  Link* in = link(m, "x", 0, 255);
  Wire* cnt = m->new_wire("c", true, 0, 7, 0);
  Link* out = Link::create("out", m);
  m->reduce(out, in, cnt, "r");
  for (const char* name : {"rm2", "rm1", "re2", "re1"})
    EXPECT_NE(driven(m, name), nullptr) << name;
  ASSERT_NE(out->exp, nullptr);
  EXPECT_EQ(out->exp->name, "out_exp");
  set_input(in->man, 200);
  set_input(cnt, 5); // stages 4 and 1
  ASSERT_TRUE(evaluate(m));
  EXPECT_EQ(value_of(driven(m, "rm2")), 200 >> 4);
  EXPECT_EQ(value_of(driven(m, "rm1")), 200 >> 4);
  EXPECT_EQ(value_of(out->man), 200 >> 5);
  EXPECT_EQ(value_of(out->exp), 5);
  // A constant 0 count is a copy; the static form drops cnt bits.
  Module* mm = fresh();
  Link* o2 = Link::create("o2", mm);
  Link* x2 = link(mm, "x2", -8, 7);
  mm->reduce(o2, x2, static_cast<Wire*>(nullptr), "r");
  EXPECT_EQ(o2->exp, nullptr);
  Link* o3 = Link::create("o3", mm);
  mm->reduce(o3, x2, 2);
  ASSERT_NE(o3->exp, nullptr);
  EXPECT_EQ(o3->exp->bias, 2);
  for (int64_t x : values(-8, 7)) {
    set_input(x2->man, x);
    ASSERT_TRUE(evaluate(mm));
    EXPECT_EQ(value_of(o2->man), x);
    EXPECT_EQ(value_of(o3->man), shift_value(x, -2));
  }
}

TEST_F(OpsTest, SelMaxAndSelMin) {
  Wire* a = m->new_wire("a", true, 0, 3, 0);
  Wire* b = m->new_wire("b", true, 5, 9, 0);
  EXPECT_EQ(m->sel_max("mx", a, b), b);
  EXPECT_EQ(m->sel_min("mn", a, b), a);
  EXPECT_EQ(m->sel_max("mx", b, a), b);
  EXPECT_TRUE(m->_nodes.empty());
  Wire* c = m->new_wire("c", true, -4, 5, 0);
  Wire* d = m->new_wire("d", true, 0, 2, 1);
  Wire* mx = m->sel_max("mx", c, d);
  Wire* mn = m->sel_min("mn", c, d);
  EXPECT_EQ(mx->name, "mx");
  EXPECT_NE(driven(m, "mx_chk"), nullptr);
  for (int64_t x : values(-4, 5))
    for (int64_t y : values(1, 3)) {
      set_input(c, x);
      set_input(d, y);
      ASSERT_TRUE(evaluate(m));
      EXPECT_EQ(value_of(mx), std::max(x, y));
      EXPECT_EQ(value_of(mn), std::min(x, y));
    }
}

// ---- The divider on normalised mantissas ----

// floor(x / y) of integers, y > 0.
int64_t floor_div(int64_t x, int64_t y) {
  int64_t f = x / y;
  return (x % y != 0 && x < 0) ? f - 1 : f;
}

// The quotient the divider must give: sign(d) * floor(n * 2^s / |d|), s = qw - 1 - delta.
int64_t scaled_quotient(int64_t n, int64_t d, int32_t s) {
  const int64_t ad = d < 0 ? -d : d;
  const int64_t f = s >= 0 ? floor_div(n * (int64_t{1} << s), ad) : floor_div(n, ad << -s);
  return d < 0 ? -f : f;
}

TEST_F(OpsTest, NormalisedDividerComputesTheScaledQuotient) {
  const Operand nums[] = {var(8, 15), var(4, 15), var(-16, 15), var(0, 7), var(16, 31)};
  const Operand dens[] = {var(4, 7), var(8, 15), var(-8, 7), var(2, 3), var(-4, -1)};
  for (const Operand& a : nums)
    for (const Operand& b : dens)
      for (int32_t qw : {1, 3, 5, 7}) {
        SCOPED_TRACE(text(a) + " / " + text(b) + " steps " + std::to_string(qw));
        Module* mm = fresh();
        Link* n = make_link(*this, mm, "n", a);
        Link* d = make_link(*this, mm, "d", b);
        Link* out = Link::create("out", mm);
        Link* res = Link::create("res", mm);
        mm->div_ps_calc(out, res, n, d, qw, "p");
        const int32_t wn = n->man->width() - (n->man->sd() ? 1 : 0);
        const int32_t wd = d->man->width() - (d->man->sd() ? 1 : 0);
        const int32_t an = std::max(wn, wd) - wn, ad = std::max(wn, wd) - wd;
        const int32_t s = qw - 1 - (ad - an);
        for (int64_t x : operand_values(a))
          for (int64_t y : operand_values(b)) {
            // Normalised operands: the aligned quotient is below 2.
            if (y == 0 || std::abs(x) << an >= 2 * (std::abs(y) << ad))
              continue;
            set_operand(n, x, 0);
            set_operand(d, y, 0);
            ASSERT_TRUE(evaluate(mm));
            const int64_t q = scaled_quotient(x, y, s);
            ASSERT_EQ(value_of(out->man), q) << x << "/" << y;
            ASSERT_EQ(value_of(out->exp), -s) << x << "/" << y;
            if (s >= 0) { // the remainder in units of the numerator scaled by 2^s
              ASSERT_EQ(value_of(res->man), x * (int64_t{1} << s) - q * y) << x << "/" << y;
              ASSERT_EQ(value_of(res->exp), -s);
            }
          }
      }
}

// ---- Division by a variable on normalised operands ----

// |q * 2^e - n / d| < 2^e: the quotient is right to its last bit.
bool within_last_bit(int64_t q, int64_t e, int64_t n, int64_t d) {
  const int64_t s = std::max<int64_t>(0, -e);
  const int64_t lhs = q * d * (int64_t{1} << (e + s)) - n * (int64_t{1} << s);
  const int64_t bound = std::abs(d) * (int64_t{1} << (e + s));
  return std::abs(lhs) < bound;
}

// Bit length of |x|.
int32_t bit_length(int64_t x) {
  return Uty::log2(x);
}

// div by a variable: for every nonzero divisor the quotient is right to its last bit and,
// for an uncertain operand, keeps at least as many bits as that operand has; a zero
// divisor gives a not-a-number (unless an exact 0 is divided).
void sweep_div(OpsTest& t, const Operand& a, const Operand& b) {
  SCOPED_TRACE(text(a) + " / " + text(b));
  Module* mm = t.fresh();
  Link* n = make_link(t, mm, "n", a);
  Link* d = make_link(t, mm, "d", b);
  Link* out = Link::create("out", mm);
  mm->div(out, nullptr, n, d);
  for (int64_t x : operand_values(a))
    for (int64_t y : operand_values(b)) {
      set_operand(n, x, 0);
      set_operand(d, y, 0);
      ASSERT_TRUE(evaluate(mm));
      const std::string at = std::to_string(x) + "/" + std::to_string(y);
      const int64_t q = value_of(out->man), e = value_of(out->exp);
      if (y == 0) {
        ASSERT_EQ(value_of(out->nan), x != 0 || !a.certain ? 1 : 0) << at;
        continue;
      }
      ASSERT_EQ(value_of(out->nan), 0) << at;
      ASSERT_TRUE(within_last_bit(q, e, x, y)) << at << " gives " << q << " * 2^" << e;
      ASSERT_LE(out->man->s_min(), q) << at;
      ASSERT_GE(out->man->s_max(), q) << at;
      // The precision of the less precise uncertain operand survives.
      int32_t bits = 64;
      if (!a.certain)
        bits = std::min(bits, bit_length(x));
      if (!b.certain)
        bits = std::min(bits, bit_length(y));
      // The last bit weighs at most 2^(2 - bits) of the quotient: |d| * 2^(e + bits - 2) <= |n|.
      if (bits < 64 && x != 0) {
        const int64_t k = e + bits - 2;
        const bool fine =
            k >= 0 ? (std::abs(y) << k) <= std::abs(x) : std::abs(y) <= (std::abs(x) << -k);
        ASSERT_TRUE(fine) << at << " gives " << q << " * 2^" << e;
      }
    }
}

TEST_F(OpsTest, DivisionByAVariableIsRightToItsLastBit) {
  const Operand nums[] = {var(0, 15), var(-8, 7), var(-13, -2), var(1, 31)};
  const Operand dens[] = {var(1, 7), var(-4, 3), var(-8, -1), var(3, 12)};
  for (const Operand& a : nums)
    for (const Operand& b : dens)
      for (int certainty = 0; certainty < 4; ++certainty) {
        Operand x = a, y = b;
        x.certain = (certainty & 1) == 0;
        y.certain = (certainty & 2) == 0;
        sweep_div(*this, x, y);
      }
  // A constant numerator over a variable.
  for (int64_t c : {1, 5, -6, 100})
    for (const Operand& b : dens)
      sweep_div(*this, constant(c), b);
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, UncertainFullScaleOverOneKeepsItsBits) {
  Link* n = link(m, "n", 0, 255, 0, false);
  Link* d = link(m, "d", 1, 15);
  Link* out = Link::create("out", m);
  m->div(out, nullptr, n, d);
  for (int64_t x : {255, 200, 128, 127, 3, 1}) {
    set_input(n->man, x);
    set_input(d->man, 1);
    ASSERT_TRUE(evaluate(m));
    EXPECT_EQ(shift_value(value_of(out->man), value_of(out->exp)), x);
    EXPECT_GE(bit_length(value_of(out->man)), bit_length(x)) << x;
  }
}

TEST_F(OpsTest, NormalisedDivisionNamesItsParts) {
  Link* n = link(m, "n", 0, 255, 0, false);
  Link* d = link(m, "d", 1, 15, 0, false);
  Link* out = Link::create("out", m);
  m->div_ps(out, nullptr, n, d);
  for (const char* name : {"q_sft", "q_drop", "out_exp", "n_num", "n_den", "q"})
    EXPECT_NE(driven(m, name), nullptr) << name;
  // In a sub-module of its own, with the remainder.
  Module* mm = fresh();
  Link* o2 = Link::create("o2", mm);
  Link* r2 = Link::create("r2", mm);
  mm->mdiv_ps(o2, r2, link(mm, "a", 8, 15), link(mm, "b", 4, 7));
  ASSERT_EQ(mm->_modules.size(), 1u);
  EXPECT_EQ(mm->_modules[0]->_name.rfind("_div_", 0), 0u);
  EXPECT_NE(r2->man->inport, nullptr);
}

// ---- Division by other constants: a multiplication by a scaled reciprocal ----

// The quotient precision p of a division by a constant (bits of the magnitudes).
int32_t quotient_bits(const Operand& a, const Operand& b) {
  auto bits = [](const Operand& o) { return bit_length(std::max(std::abs(o.lo), std::abs(o.hi))); };
  const int32_t pn = bits(a), pd = bits(b);
  if (a.certain && b.certain)
    return std::max(pn, pd) + 1;
  if (!a.certain && !b.certain)
    return std::min(pn, pd) + 1;
  return (a.certain ? pd : pn) + 1;
}

// div by the constant c: a quotient of certain operands (or cut to p bits by trans_max)
// within two units of the p-bit full scale, |v - n / c| < max|n / c| * 2^(2 - p); one of
// uncertain operands within three units of its own last bit.
void sweep_div_const(OpsTest& t, const Operand& a, int64_t c, bool certain_c) {
  Operand b = constant(c);
  b.certain = certain_c;
  SCOPED_TRACE(text(a) + " / " + text(b));
  Module* mm = t.fresh();
  Link* n = make_link(t, mm, "n", a);
  Link* d = make_link(t, mm, "d", b);
  Link* out = Link::create("out", mm);
  mm->div(out, nullptr, n, d);
  const int32_t p = quotient_bits(a, b);
  const double full = static_cast<double>(std::max(std::abs(a.lo), std::abs(a.hi))) /
                      std::fabs(static_cast<double>(c));
  for (int64_t x : operand_values(a)) {
    set_operand(n, x, 0);
    ASSERT_TRUE(evaluate(mm));
    const double v =
        std::ldexp(static_cast<double>(value_of(out->man)), static_cast<int>(value_of(out->exp)));
    const double exact = static_cast<double>(x) / static_cast<double>(c);
    const int64_t e = value_of(out->exp);
    if ((a.certain && certain_c) || t.env.trans_max) {
      ASSERT_LT(std::fabs(v - exact), std::ldexp(full, 2 - p)) << x << " gives " << v;
    } else {
      // Cut where the noise of the uncertain operands begins: right to three units of its
      // own last bit (the cut, and the rounded reciprocal times at most twice the error
      // estimate that placed the cut), and that bit at most four p-bit units of the full
      // scale (the estimate reaches two units, the right shift by it may cut one bit more).
      ASSERT_LT(std::fabs(v - exact), std::ldexp(3.0, static_cast<int>(e))) << x << " gives " << v;
      ASSERT_LE(std::ldexp(1.0, static_cast<int>(e)), std::ldexp(full, 4 - p))
          << x << " gives " << v;
    }
    ASSERT_LE(out->man->s_min(), value_of(out->man)) << x;
    ASSERT_GE(out->man->s_max(), value_of(out->man)) << x;
    ASSERT_EQ(value_of(out->nan), 0);
  }
}

TEST_F(OpsTest, DivisionByOtherConstantsKeepsThePrecision) {
  for (bool trans : {false, true}) {
    env.trans_max = trans;
    for (int64_t c : {3, -3, 5, -6, 7, 10, -12, 100, 8, -4, 1, -1})
      for (const Operand& a : {var(0, 255), var(-128, 127), var(-50, -3), var(1, 9)})
        for (bool cn : {true, false})
          for (bool cd : {true, false}) {
            Operand x = a;
            x.certain = cn;
            sweep_div_const(*this, x, c, cd);
          }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(OpsTest, DivisionOfACertainValueByTenIsACutReciprocalProduct) {
  Link* out = Link::create("out", m);
  m->div(out, nullptr, link(m, "x", 0, 255), link(m, "d", 10, 10, 10));
  // p = 9 bits, k = 3 + 9: x * ceil(2^12 / 10) = x * 410 with the exponent lowered by 12.
  ASSERT_NE(driven(m, "qq1"), nullptr);
  ASSERT_NE(driven(m, "qq2"), nullptr);
  EXPECT_EQ(count_ope(m, kOpeMul), 0);
  EXPECT_NE(driven(m, "qq_ma1"), nullptr); // the left normalisation of the cut product
}

// ---- Coders ----

TEST_F(OpsTest, CodersBuildADivisionModule) {
  for (bool with_remainder : {false, true}) {
    Module* mm = fresh();
    Link* a = link(mm, "a", 0, 15);
    Link* b = link(mm, "b", 1, 3);
    Func* f = arena.make<Func>("div", 5);
    for (Link* l : {a, b}) {
      f->inports.push_back(arena.make<Port>("in"));
      f->inports.back()->link = l;
    }
    Link* q = Link::create("q", mm);
    Link* r = Link::create("r", mm);
    f->outports.push_back(arena.make<Port>("out1"));
    f->outports.back()->link = q;
    if (with_remainder) {
      f->outports.push_back(arena.make<Port>("out2"));
      f->outports.back()->link = r;
    }
    Coder coder = with_remainder ? &Coders::div2_coder : &Coders::div_coder;
    ASSERT_TRUE(coder(mm, f, &log, &env, &errors));
    EXPECT_FALSE(coder(mm, f, &log, &env, &errors));
    EXPECT_TRUE(q->specified);
    EXPECT_EQ(r->specified, with_remainder);
    ASSERT_EQ(mm->_modules.size(), 1u);
    Module* child = mm->_modules[0];
    EXPECT_EQ(child->_name.rfind("_div_", 0), 0u) << child->_name;
    EXPECT_EQ(child->_inports[0]->_local->name, "in1");
    if (with_remainder) {
      for (int64_t x : values(0, 15))
        for (int64_t y : values(1, 3)) {
          set_input(a->man, x);
          set_input(b->man, y);
          ASSERT_TRUE(evaluate(mm));
          EXPECT_EQ(value_of(q->man), x / y);
          EXPECT_EQ(value_of(r->man), x % y);
        }
    }
  }
  // Not before both inputs are specified.
  Module* mm = fresh();
  Link* a = link(mm, "a", 0, 3);
  a->specified = false;
  Func* f = arena.make<Func>("div", 5);
  for (Link* l : {a, link(mm, "b", 1, 3)}) {
    f->inports.push_back(arena.make<Port>("in"));
    f->inports.back()->link = l;
  }
  f->outports.push_back(arena.make<Port>("out"));
  f->outports.back()->link = Link::create("q", mm);
  EXPECT_FALSE(Coders::div_coder(mm, f, &log, &env, &errors));
}

TEST(DivTable, DivisionRowsCarryTheirCoders) {
  const std::vector<std::pair<const char*, Coder>> rows = {{"_div", &Coders::div_coder},
                                                           {"div", &Coders::div_coder},
                                                           {"_div2", &Coders::div2_coder},
                                                           {"div2", &Coders::div2_coder}};
  for (const auto& [name, coder] : rows) {
    const StdFunc* s = find_std_func(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->coder, coder) << name;
  }
}

// ---- Test designs: Verilog tools, Icarus against the CSV (plain and pipelined), the CSV
// against mathematics ----

// The design also simulates after the timing command with a tight limit.
void expect_pipelined_agreement(const std::string& name) {
  CrossCheckOptions options;
  options.timing = true;
  options.limit_delay = 2.0;
  options.seed = 5;
  CrossCheckResult r =
      cross_check(std::string(VELMORA_SOURCE_DIR) + "/tests/designs/" + name + ".tessel", options);
  ASSERT_TRUE(r.failure.empty()) << name << ": " << r.failure;
  EXPECT_TRUE(r.clocked) << name;
  EXPECT_TRUE(r.mismatches.empty()) << name << ": " << r.mismatches.size() << " mismatches, first "
                                    << (r.mismatches.empty() ? "" : r.mismatches[0].text());
}

// q, r of a by b: exact where b is not 0, a not-a-number (in the flag that stands for it)
// exactly for a nonzero a over 0, and 0 for 0 / 0.
void check_qr(const Row& r, const std::string& q, const std::string& rem, int64_t a, int64_t b,
              bool nan_wire) {
  SCOPED_TRACE(q + " of " + std::to_string(a) + " / " + std::to_string(b));
  const int64_t nan = nan_wire ? r.opt(q + "_nan") : r.opt(q + "_of") & r.opt(q + "_uf");
  if (b == 0) {
    ASSERT_EQ(nan, a != 0 ? 1 : 0);
    if (a == 0) {
      ASSERT_EQ(r[q], 0);
    }
    return;
  }
  QR want = euclid(a, b);
  ASSERT_EQ(r[q], want.q);
  ASSERT_EQ(r[rem], want.r);
  ASSERT_EQ(nan, 0);
  ASSERT_EQ(r.opt(q + "_of") | r.opt(q + "_uf"), 0);
}

TEST(DivDesigns, QuotientAndRemainderByAVariable) {
  for (const char* name : {"div2_var", "div2_var_nw0"}) {
    const bool nan_wire = std::string(name) == "div2_var";
    prove_design(name, [&](const Row& r) { check_qr(r, "q", "r", r["a"], r["b"], nan_wire); });
    expect_pipelined_agreement(name);
  }
}

TEST(DivDesigns, QuotientAndRemainderByConstants) {
  prove_design("div2_const", [](const Row& r) {
    const int64_t x = r["x"];
    check_qr(r, "q8", "r8", x, 8, true);
    check_qr(r, "qm8", "rm8", x, -8, true);
    check_qr(r, "q3", "r3", x, 3, true);
    check_qr(r, "qm6", "rm6", x, -6, true);
    check_qr(r, "c", "d", -7, 2, true);
    check_qr(r, "z", "w", x, 0, true);
    ASSERT_EQ(r["w"], 0);
    // 7 / 2 rounded to the precision of its operands: here exactly 3.5.
    ASSERT_EQ(r["k"], 14);
    ASSERT_EQ(r["k_exp"], -2);
  });
  expect_pipelined_agreement("div2_const");
}

// Numerators and divisors of a single value that are inputs, not constants.
TEST(DivDesigns, QuotientAndRemainderOfSingleValues) {
  prove_design("div2_one_value", [](const Row& r) {
    check_qr(r, "q1", "r1", 12, 3, true);
    check_qr(r, "q2", "r2", 12, -3, true);
    check_qr(r, "q3", "r3", -13, 5, true);
    check_qr(r, "q4", "r4", 12, 3, true);
    check_qr(r, "q5", "r5", 29, 29, true);
  });
}

// An input whose one value is 0 only through its bias: its products are 0, a nonzero value
// over it is not a number, and 0 over it is 0.
TEST(DivDesigns, AnInputOfTheOneValueZero) {
  prove_design("biased_zero", [](const Row& r) {
    const int64_t c = r["c"];
    ASSERT_EQ(r["p"], 0);
    ASSERT_EQ(r["u"], 0);
    ASSERT_EQ(r["y_nan"], c != 0 ? 1 : 0);
    ASSERT_EQ(r["q_nan"], c != 0 ? 1 : 0);
    ASSERT_EQ(r["r_nan"], c != 0 ? 1 : 0);
    if (c == 0) {
      ASSERT_EQ(r["y"], 0);
      ASSERT_EQ(r["q"], 0);
    }
  });
}

TEST(DivDesigns, QuotientAndRemainderWithExponents) {
  prove_design("div2_exp", [](const Row& r) {
    const int64_t ea = r["a_exp"], eb = r["b_exp"];
    if (r["b"] != 0) {
      QR want = euclid(r["a"], r["b"]);
      ASSERT_EQ(r["q"], want.q);
      ASSERT_EQ(r.opt("q_exp"), ea - eb);
      ASSERT_EQ(r["r"], want.r);
      ASSERT_EQ(r.opt("r_exp"), ea);
    }
    QR by4 = euclid(r["a"], -4);
    ASSERT_EQ(r["s"], by4.q);
    ASSERT_EQ(r.opt("s_exp"), ea);
    ASSERT_EQ(r["t"], by4.r);
    ASSERT_EQ(r.opt("t_exp"), ea);
  });
  expect_pipelined_agreement("div2_exp");
}

// The quotient flags of a / b from the port values of a row.
void check_design_flags(const Row& r, const std::string& q, bool nan_wire) {
  SCOPED_TRACE(q);
  const int64_t a = r["a"], b = r["b"];
  auto bit = [&r](const char* name) { return static_cast<int>(r.opt(name)); };
  FlagBits f{bit("a_of"), bit("a_uf"), bit("a_nan"), bit("b_of"), bit("b_uf"), bit("b_nan")};
  const bool z1 = a == 0 && !f.of1 && !f.uf1 && !f.nan1;
  const bool z2 = b == 0 && !f.of2 && !f.uf2 && !f.nan2;
  Flags want = want_flags(f, z1, z2, b < 0, true, nan_wire);
  ASSERT_EQ(r.opt(q + "_of"), want.of);
  ASSERT_EQ(r.opt(q + "_uf"), want.uf);
  ASSERT_EQ(r.opt(q + "_nan"), want.nan);
  if (z1) {
    ASSERT_EQ(r[q], 0);
  } else if (b != 0) {
    ASSERT_EQ(r[q], euclid(a, b).q);
  }
}

TEST(DivDesigns, QuotientFlags) {
  for (const char* name : {"div2_flags", "div2_flags_nw0"}) {
    const bool nan_wire = std::string(name) == "div2_flags";
    prove_design(name, [&](const Row& r) {
      check_design_flags(r, "q", nan_wire);
      // x / 0 of a certain x: not a number unless x is 0; its flags make it one too.
      const int64_t any = r["a"] != 0 || r.opt("a_of") || r.opt("a_uf") || r.opt("a_nan");
      ASSERT_EQ(nan_wire ? r.opt("s_nan") : r.opt("s_of") & r.opt("s_uf"), any ? 1 : 0);
      ASSERT_EQ(r["s"], 0);
    });
    expect_pipelined_agreement(name);
  }
}

// A quotient port q of (n * 2^en) / (d * 2^ed): right to its last bit and, with
// `bits` > 0, keeping that many bits of precision; a not-a-number for a zero divisor.
void check_quotient(const Row& r, const std::string& q, int64_t n, int64_t en, int64_t d,
                    int64_t ed, int32_t bits, bool certain_num) {
  SCOPED_TRACE(q + " of " + std::to_string(n) + "*2^" + std::to_string(en) + " / " +
               std::to_string(d) + "*2^" + std::to_string(ed));
  if (d == 0) {
    ASSERT_EQ(r.opt(q + "_nan"), n != 0 || !certain_num ? 1 : 0);
    return;
  }
  ASSERT_EQ(r.opt(q + "_nan"), 0);
  const int64_t v = r[q], e = r.opt(q + "_exp");
  // |v * 2^e * d * 2^ed - n * 2^en| < |d| * 2^(e + ed), all scaled by 2^s to integers.
  const int64_t s = std::max<int64_t>({0, -(e + ed), -en});
  const int64_t lhs = v * d * (int64_t{1} << (e + ed + s)) - n * (int64_t{1} << (en + s));
  ASSERT_LT(std::abs(lhs), std::abs(d) * (int64_t{1} << (e + ed + s))) << v << "*2^" << e;
  if (bits > 0 && n != 0) { // |d| * 2^(e + ed + bits - 2) <= |n| * 2^en
    const int64_t k = e + ed + bits - 2 - en;
    const bool fine =
        k >= 0 ? (std::abs(d) << k) <= std::abs(n) : std::abs(d) <= (std::abs(n) << -k);
    ASSERT_TRUE(fine) << v << "*2^" << e << " keeps fewer than " << bits << " bits";
  }
}

TEST(DivDesigns, QuotientsByAVariable) {
  prove_design("div_var", [](const Row& r) {
    const int64_t a = r["a"], b = r["b"], u = r["u"];
    check_quotient(r, "q", a, 0, b, 0, 0, true);
    check_quotient(r, "v", u, 0, b, 0, bit_length(u), false);
    check_quotient(r, "w", a, 0, u, 0, bit_length(u), true);
  });
  expect_pipelined_agreement("div_var");
}

TEST(DivDesigns, QuotientsWithExponentsAndFlags) {
  prove_design("div_var_exp", [](const Row& r) {
    const int64_t a = r["a"], b = r["b"];
    auto bit = [&r](const char* name) { return static_cast<int>(r.opt(name)); };
    FlagBits f{bit("a_of"), bit("a_uf"), 0, 0, 0, bit("b_nan")};
    const bool z1 = a == 0 && !f.of1 && !f.uf1;
    const bool z2 = b == 0 && !f.nan2;
    Flags want = want_flags(f, z1, z2, b < 0, true, true);
    ASSERT_EQ(r.opt("q_of"), want.of);
    ASSERT_EQ(r.opt("q_uf"), want.uf);
    ASSERT_EQ(r.opt("q_nan"), want.nan);
    if (!want.of && !want.uf && !want.nan) {
      if (z1) {
        ASSERT_EQ(r["q"], 0);
      } else {
        check_quotient(r, "q", a, r["a_exp"], b, r["b_exp"], bit_length(b), true);
      }
    }
  });
  expect_pipelined_agreement("div_var_exp");
}

// Divisors of a single value (1 and -1) that are inputs, not constants: exact quotients.
TEST(DivDesigns, QuotientsByDivisorsOfOneValue) {
  prove_design("div_one_value", [](const Row& r) {
    auto value = [&r](const std::string& n) {
      return std::ldexp(static_cast<double>(r[n]), static_cast<int>(r.opt(n + "_exp")));
    };
    ASSERT_EQ(r["p"], 1);
    ASSERT_EQ(r["m"], -1);
    ASSERT_EQ(value("a"), 3.0);
    ASSERT_EQ(value("b"), -static_cast<double>(r["n"]));
    ASSERT_EQ(value("c"), -1.0);
    ASSERT_EQ(value("d"), -0.5);
  });
}

TEST(DivDesigns, QuotientsByConstants) {
  prove_design("div_const", [](const Row& r) {
    const int64_t x = r["x"], u = r["u"];
    auto value = [&r](const std::string& n) {
      return std::ldexp(static_cast<double>(r[n]), static_cast<int>(r.opt(n + "_exp")));
    };
    // +-2^k: exact.
    ASSERT_EQ(value("a"), static_cast<double>(x) / 8);
    ASSERT_EQ(value("b"), static_cast<double>(x) / -4);
    ASSERT_EQ(value("g"), static_cast<double>(u) / 16);
    // Certain x, p = 9: within two units of the 9-bit full scale.
    ASSERT_LT(std::fabs(value("c") - static_cast<double>(x) / 10), std::ldexp(12.8, -7));
    ASSERT_LT(std::fabs(value("d") - static_cast<double>(x) / -3), std::ldexp(128.0 / 3, -7));
    // Uncertain u: within three units of its own last bit, a bit of at most four units.
    for (const auto& [q, c] : {std::pair<const char*, int64_t>{"e", 3}, {"f", -12}}) {
      SCOPED_TRACE(q);
      const double unit = std::ldexp(1.0, static_cast<int>(r.opt(std::string(q) + "_exp")));
      ASSERT_LT(std::fabs(value(q) - static_cast<double>(u) / static_cast<double>(c)), 3 * unit);
      ASSERT_LE(unit, std::ldexp(255.0 / std::abs(static_cast<double>(c)), -5));
    }
  });
  expect_pipelined_agreement("div_const");
}

} // namespace
} // namespace vlm::test
