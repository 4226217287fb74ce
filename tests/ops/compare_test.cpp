// Comparison, selection and logic coders, run on hand-made function instances and swept
// over every value of small operands, flags and exponents under each setting of
// `nan_wire` and `nan_result`. The reference model is written from the meaning of the
// operators: values are compared at a common exponent, an overflowed operand lies beyond
// every value of the other, and a not-a-number counts as false, true or is passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"

namespace vlm::test {
namespace {

// One operand: mantissa range, certainty, optional exponent range and optional flags.
struct Shape {
  // The tests build shapes by aggregate order {lo, hi, certain, has_exp, elo, ehi}. For example,
  // {0, 3, false, true, 2, 2} is an uncertain mantissa 0..3 with the fixed exponent 2. Both ranges
  // are inclusive and are swept by all_values.
  int64_t lo, hi;
  bool certain = true;
  bool has_exp = false;
  int64_t elo = 0, ehi = 0;
  // A set flag adds a flag wire in make and doubles the sweep, because all_values tries 0 and 1
  // for it. Unset flags stay 0 in every Val.
  bool of = false, uf = false, nan = false;
};

// The values of one operand for one evaluation.
struct Val {
  // The flags are ints holding 0 or 1 so the models can combine them with & and |. exp stays 0 for
  // an operand without an exponent.
  int64_t man = 0, exp = 0;
  int of = 0, uf = 0, nan = 0;
};

// The two settings that decide how a not-a-number is handled.
struct Settings {
  // When false, no separate nan flag exists, and a not-a-number is read as of and uf both set (see
  // is_nan).
  bool nan_wire;
  // Only -1, 0 and 1 are used: -1 folds a not-a-number into false, 1 into true, and 0 leaves the
  // value's own truth and reports the not-a-number on the result's flags instead.
  int32_t nan_result;
  std::string text() const {
    return "nan_wire " + std::to_string(nan_wire) + " nan_result " + std::to_string(nan_result);
  }
};
// Every pairing of the two settings, six in all. Each sweep below runs its whole case list once
// per entry.
const Settings kSettings[] = {{true, -1},  {true, 0},  {true, 1},
                              {false, -1}, {false, 0}, {false, 1}};

// Fixture that adds the operand builders and the reference model shared by the coder sweeps. The
// model reads the settings from env, so it must be asked after fresh(st) has stored them.
class CoderOpsTest : public OpsTest {
public:
  using OpsTest::fresh;
  // A fresh module to code in under these settings.
  Module* fresh(const Settings& st) {
    // The settings are written before the module is made, so each module is coded under the
    // settings of its own loop turn.
    env.nan_wire = st.nan_wire;
    env.nan_result = st.nan_result;
    return OpsTest::fresh();
  }
  // Builds an input link from a Shape. A fixed exponent becomes a wire of range 0..0 that carries
  // elo in its last argument, while a variable one spans elo..ehi with 0 in that place.
  Link* make(Module* mm, const std::string& name, const Shape& s) {
    Link* l = Link::create(name, mm);
    l->man->set_prop(s.certain, s.lo, s.hi, 0);
    if (s.has_exp)
      l->exp = s.elo == s.ehi ? mm->new_wire(name + "_exp", true, 0, 0, s.elo)
                              : mm->new_wire(name + "_exp", true, s.elo, s.ehi, 0);
    if (s.of)
      l->of = mm->new_flag(name + "_of");
    if (s.uf)
      l->uf = mm->new_flag(name + "_uf");
    if (s.nan)
      l->nan = mm->new_flag(name + "_nan");
    l->specified = true;
    return l;
  }

  // Every value combination of the operands.
  static std::vector<Val> all_values(const Shape& s) {
    // One entry per mantissa, exponent and flag pattern. For {-1, 1} with of, uf and nan this
    // gives 3 * 1 * 8 = 24 entries.
    std::vector<Val> out;
    std::vector<int64_t> exps = s.has_exp ? values(s.elo, s.ehi) : std::vector<int64_t>{0};
    // Only the flags the shape has take bits, so the inner loop runs 2^flag_bits times.
    int flag_bits = (s.of ? 1 : 0) + (s.uf ? 1 : 0) + (s.nan ? 1 : 0);
    for (int64_t m : values(s.lo, s.hi))
      for (int64_t e : exps)
        for (int bits = 0; bits < (1 << flag_bits); ++bits) {
          Val v{m, e, 0, 0, 0};
          // Bits are handed out in the order of, uf, nan. With only uf and nan, uf reads bit 0 and
          // nan reads bit 1.
          int b = 0;
          if (s.of)
            v.of = (bits >> b++) & 1;
          if (s.uf)
            v.uf = (bits >> b++) & 1;
          if (s.nan)
            v.nan = (bits >> b++) & 1;
          out.push_back(v);
        }
    return out;
  }

  // Drives a link's inputs from one Val. Only wires that exist are set.
  static void apply(Link* l, const Val& v) {
    set_input(l->man, v.man);
    // A fixed exponent was made with range 0..0 and has no bits to drive, so only a wider exponent
    // takes v.exp.
    if (l->exp && l->exp->width() > 0)
      set_input(l->exp, v.exp);
    if (l->of)
      set_input(l->of, v.of);
    if (l->uf)
      set_input(l->uf, v.uf);
    if (l->nan)
      set_input(l->nan, v.nan);
  }

  // The not-a-number condition of a link as the settings see it.
  int is_nan(const Shape& s, const Val& v) const {
    (void)s;
    // With nan_wire this reads the nan flag. Without it, a not-a-number is the pattern of = uf =
    // 1, so a plain of or uf alone is not one.
    return env.nan_wire ? v.nan : (v.of & v.uf);
  }
  // Nonzero or overflowed.
  static int true_over(const Val& v) { return (v.man != 0) | v.of | v.uf; }
  // The truth of a link with a not-a-number folded in by nan_result.
  int truth(const Shape& s, const Val& v) const {
    int t = true_over(v), n = is_nan(s, v);
    // Worked values: with t = 1 and n = 1, nan_result -1 gives 0. With t = 0 and n = 1, nan_result
    // 1 gives 1. nan_result 0 returns t unchanged.
    return env.nan_result == -1 ? (t & !n) : env.nan_result == 1 ? (t | n) : t;
  }
};

// ---- Comparison ----

struct CmpOp {
  const char* name;
  Coder coder;
  // The model receives (y, x) for these, so gt(a, b) is checked as lt(b, a).
  bool exchange; // gt and le compare the operands the other way round
  // inverted takes the complementary relation (ge for lt, ne for eq), and eq picks equality over
  // less-than.
  bool inverted, eq;
};

// All six comparisons come from lt and eq through the exchange and inverted bits.
const CmpOp kCmpOps[] = {
    {"lt", &Coders::lt_coder, false, false, false}, {"ge", &Coders::ge_coder, false, true, false},
    {"eq", &Coders::eq_coder, false, false, true},  {"ne", &Coders::ne_coder, false, true, true},
    {"gt", &Coders::gt_coder, true, false, false},  {"le", &Coders::le_coder, true, true, false},
};

// The comparison result and its not-a-number condition for (x, y) already exchanged.
struct CmpResult {
  int value, nan;
};

// Reference result of one comparison. The caller has already applied op.exchange, so x is always
// the left operand of lt, ge, eq or ne. Of each Shape, only certain is read.
CmpResult compare_model(const CmpOp& op, const Shape& sx, const Val& x, const Shape& sy,
                        const Val& y, int nan_result, bool nan_wire) {
  // The common exponent: the smaller for certain operands, the larger for uncertain ones,
  // the uncertain operand's otherwise.
  int64_t e0 = sx.certain && sy.certain     ? std::min(x.exp, y.exp)
               : !sx.certain && !sy.certain ? std::max(x.exp, y.exp)
               : sx.certain                 ? y.exp
                                            : x.exp;
  // Example: x certain with exp 0 and y certain with exp 2 give e0 = 0, so y's mantissa 3 is
  // shifted up by 2 to 12. If y were uncertain instead, e0 would be 2 and x's mantissa would be
  // shifted down by 2.
  int64_t d = shift_value(x.man, x.exp - e0) - shift_value(y.man, y.exp - e0);
  // A not-a-number arises when both operands have of set, or both have uf set, or either operand
  // has both. In these cases neither side lies beyond the other. With nan_wire, either operand's
  // nan flag also counts.
  int n = (x.of & y.of) | (x.uf & y.uf) | (x.of & x.uf) | (y.of & y.uf) |
          (nan_wire ? (x.nan | y.nan) : 0);
  int r = 0;
  // ne is set by any flag on either side, and eq holds only when the difference is 0 and no of or
  // uf is set.
  if (op.inverted && op.eq)
    r = (d != 0) | x.of | x.uf | y.of | y.uf;
  else if (op.eq)
    r = (d == 0) & !(x.of | x.uf | y.of | y.uf);
  else if (op.inverted)
    r = ((d >= 0) | x.of | y.uf) & !(x.uf | y.of);
  else
    r = ((d < 0) | x.uf | y.of) & !(x.of | y.uf);
  // With nan_result 0, r keeps its flag-based value and the not-a-number travels only in n.
  if (nan_result == 1)
    r |= n;
  else if (nan_result == -1)
    r &= !n;
  // n is returned under every nan_result. The callers compare it with the result's nan flag, or
  // with its of and uf flags when there is no nan wire.
  return {r, n};
}

struct CmpPair {
  Shape a, b;
};

// For each setting and operator, this codes the comparison once into a new module and then
// evaluates every pair of operand values against compare_model.
void sweep_compare(CoderOpsTest& t, const CmpPair& p) {
  for (const Settings& st : kSettings)
    for (const CmpOp& op : kCmpOps) {
      // Without a separate nan wire a not-a-number is overflow and underflow together.
      if (!st.nan_wire && (p.a.nan || p.b.nan))
        continue;
      SCOPED_TRACE(std::string(op.name) + " " + st.text());
      Module* mm = t.fresh(st);
      Link* a = t.make(mm, "a", p.a);
      Link* b = t.make(mm, "b", p.b);
      Link* out = t.code(mm, op.coder, {a, b});
      // The comparison result's certainty is expected for every operand shape swept here.
      EXPECT_TRUE(out->certain());
      for (const Val& va : CoderOpsTest::all_values(p.a))
        for (const Val& vb : CoderOpsTest::all_values(p.b)) {
          CoderOpsTest::apply(a, va);
          CoderOpsTest::apply(b, vb);
          ASSERT_TRUE(evaluate(mm));
          CmpResult want = op.exchange
                               ? compare_model(op, p.b, vb, p.a, va, st.nan_result, st.nan_wire)
                               : compare_model(op, p.a, va, p.b, vb, st.nan_result, st.nan_wire);
          std::string at = "a " + std::to_string(va.man) + "e" + std::to_string(va.exp) + " f" +
                           std::to_string(va.of) + std::to_string(va.uf) + std::to_string(va.nan) +
                           ", b " + std::to_string(vb.man) + "e" + std::to_string(vb.exp) + " f" +
                           std::to_string(vb.of) + std::to_string(vb.uf) + std::to_string(vb.nan);
          ASSERT_EQ(value_of(out->man), want.value) << at;
          if (st.nan_wire) {
            ASSERT_EQ(value_of(out->nan), want.nan) << at;
          } else {
            // Without a nan wire, the condition is reported by setting both of and uf, the same
            // pattern is_nan reads as a not-a-number.
            ASSERT_EQ(value_of(out->of), want.nan) << at;
            ASSERT_EQ(value_of(out->uf), want.nan) << at;
          }
        }
    }
}

TEST_F(CoderOpsTest, ComparisonsOfPlainValues) {
  // No exponents, so e0 is 0. The second call makes both operands uncertain.
  sweep_compare(*this, {{-4, 3}, {0, 5}});
  sweep_compare(*this, {{-3, 3, false}, {-2, 2, false}});
}

TEST_F(CoderOpsTest, ComparisonsAtACommonExponent) {
  // Fixed exponents (elo == ehi) take the zero-width exponent wire; the variable ones are swept
  // over their whole range. In the last pair, b has no exponent and enters the model with exp 0.
  const CmpPair pairs[] = {
      {{0, 3, true, true, 0, 0}, {0, 3, true, true, 2, 2}},    // constants, certain
      {{0, 7, true, true, 0, 0}, {0, 3, false, true, 2, 2}},   // constants, mixed
      {{0, 7, false, true, 1, 1}, {-3, 3, false, true, 0, 0}}, // constants, uncertain
      {{-3, 3, true, true, -1, 1}, {0, 3, true, true, 0, 1}},  // variable, certain
      {{0, 7, false, true, 0, 2}, {0, 3, false, true, 1, 1}},  // variable, uncertain
      {{0, 3, true, true, 0, 1}, {-4, 3, false, true, -1, 1}}, // variable, mixed
      {{-4, 3, false, true, 0, 1}, {0, 3, true, false}},       // mixed, one without
  };
  for (const CmpPair& p : pairs)
    sweep_compare(*this, p);
}

TEST_F(CoderOpsTest, ComparisonsWithOverflowAndNotANumber) {
  // a carries all three flags and b only of and uf. Cases that need a's nan flag run only under
  // nan_wire, while b's of-and-uf pattern is a not-a-number under every setting.
  Shape a{-2, 1};
  a.of = a.uf = a.nan = true;
  Shape b{0, 2};
  b.of = b.uf = true;
  sweep_compare(*this, {a, b});
  Shape c{0, 1};
  c.nan = true;
  sweep_compare(*this, {{0, 2}, c});
  Shape d{-1, 1};
  d.of = true;
  sweep_compare(*this, {b, d});
}

TEST_F(CoderOpsTest, ComparisonStructure) {
  // An always negative difference makes lt the constant 1; the difference is still built.
  Link* a = make(m, "a", {0, 3});
  Link* b = make(m, "b", {5, 9});
  Link* out = code(m, &Coders::lt_coder, {a, b});
  // 0..3 always lies below 5..9, so lt is the zero-width constant with bias 1.
  EXPECT_EQ(out->man->width(), 0);
  EXPECT_EQ(out->man->bias, 1);
  bool has_sub = false;
  // A subtraction is recognised as an add node whose second right operand is negated.
  for (const Node* n : m->_nodes)
    has_sub = has_sub || (n->_ope == kOpeAdd && n->_right_wires[1]->_neg);
  EXPECT_TRUE(has_sub);
  EXPECT_TRUE(m->_modules.empty());

  // gt(a, b) builds what lt(b, a) builds.
  auto listing = [](const Module* mm) {
    std::string text;
    for (const Node* n : mm->_nodes) {
      text += n->_left_wire->name + " " + std::to_string(n->_ope);
      for (ModWire* r : n->_right_wires)
        text += " " + r->fstr(nullptr);
      text += "\n";
    }
    return text;
  };
  // Two new modules with identical link names, so the listings can only differ in what the coders
  // built.
  Module* m1 = fresh();
  Module* m2 = fresh();
  Link* x1 = make(m1, "x", {-4, 3});
  Link* y1 = make(m1, "y", {0, 5});
  Link* x2 = make(m2, "x", {-4, 3});
  Link* y2 = make(m2, "y", {0, 5});
  code(m1, &Coders::gt_coder, {x1, y1});
  code(m2, &Coders::lt_coder, {y2, x2});
  EXPECT_EQ(listing(m1), listing(m2));
  EXPECT_FALSE(listing(m1).empty());

  // eq of exponents 0 (certain) and 2 (uncertain): the first mantissa loses 2 bits.
  Module* m3 = fresh();
  // c is certain with exp 0 and d is uncertain with exp 2. The uncertain exponent is the common
  // one, so c's mantissa must drop 2 bits.
  Link* c = make(m3, "c", {0, 15, true, true, 0, 0});
  Link* d = make(m3, "d", {0, 3, false, true, 2, 2});
  code(m3, &Coders::eq_coder, {c, d});
  ASSERT_EQ(m3->_modules.size(), 1u);
  Module* child = m3->_modules[0];
  EXPECT_EQ(child->_name.rfind("_eq_", 0), 0u);
  bool shifted = false;
  for (const Node* n : child->_nodes)
    for (ModWire* r : n->_right_wires)
      shifted = shifted || (r->_wire && r->_wire->name == "in1" && r->_st_right == 2);
  EXPECT_TRUE(shifted);
}

// ---- Selection ----

TEST_F(CoderOpsTest, SelectionPicksTheOperandTheConditionNames) {
  // One selection: the condition, then the operand picked when it is true, then the one picked
  // when it is false.
  struct IfCase {
    Shape cond, in1, in2;
  };
  Shape flagged{-1, 1};
  flagged.of = flagged.uf = flagged.nan = true;
  Shape with_exp{0, 3, true, true, 0, 1};
  Shape nan_only{0, 2};
  nan_only.nan = true;
  Shape of_only{-2, 1};
  of_only.of = true;
  Shape over{-1, 1};
  over.of = over.uf = true;
  const IfCase cases[] = {
      {{0, 2}, {-3, 3}, {0, 5}},     {over, of_only, with_exp},   {flagged, {-3, 3}, {0, 5}},
      {flagged, with_exp, nan_only}, {nan_only, of_only, {0, 1}},
  };
  for (const Settings& st : kSettings)
    for (const IfCase& c : cases) {
      if (!st.nan_wire && (c.cond.nan || c.in1.nan || c.in2.nan))
        continue;
      SCOPED_TRACE(st.text());
      Module* mm = fresh(st);
      Link* cond = make(mm, "c", c.cond);
      Link* in1 = make(mm, "a", c.in1);
      Link* in2 = make(mm, "b", c.in2);
      Link* out = code(mm, &Coders::if_coder, {cond, in1, in2});
      bool maybe_nan = st.nan_wire ? c.cond.nan : (c.cond.of && c.cond.uf);
      // A child module is expected only when the condition can be a not-a-number and nan_result 0
      // requires that condition to be passed on to the result.
      bool child = maybe_nan && st.nan_result == 0;
      EXPECT_EQ(mm->_modules.size(), child ? 1u : 0u);
      for (const Val& vc : all_values(c.cond))
        for (const Val& v1 : all_values(c.in1))
          for (const Val& v2 : all_values(c.in2)) {
            apply(cond, vc);
            apply(in1, v1);
            apply(in2, v2);
            ASSERT_TRUE(evaluate(mm));
            // truth folds the condition's not-a-number by nan_result. For example, under -1 a nan
            // condition picks v2.
            const Val& pick = truth(c.cond, vc) ? v1 : v2;
            ASSERT_EQ(value_of(out->man), pick.man);
            ASSERT_EQ(value_of(out->exp), pick.exp);
            // The passed-on condition is ORed into the picked operand's nan flag, or into both its
            // of and uf flags without a nan wire.
            int n = child ? is_nan(c.cond, vc) : 0;
            if (st.nan_wire) {
              ASSERT_EQ(value_of(out->nan), pick.nan | n);
              ASSERT_EQ(value_of(out->of), pick.of);
              ASSERT_EQ(value_of(out->uf), pick.uf);
            } else {
              ASSERT_EQ(value_of(out->of), pick.of | n);
              ASSERT_EQ(value_of(out->uf), pick.uf | n);
            }
          }
    }
}

TEST_F(CoderOpsTest, SelectionStructure) {
  // A condition that is never a not-a-number: inline, the union of the ranges.
  Link* c = make(m, "c", {0, 1});
  Link* a = make(m, "a", {-3, 2});
  Link* b = make(m, "b", {1, 9});
  Link* out = code(m, &Coders::if_coder, {c, a, b});
  EXPECT_TRUE(m->_modules.empty());
  // An inline selection takes the union of the operands' ranges: -3..2 with 1..9 gives -3..9.
  EXPECT_EQ(out->man->minimum, -3);
  EXPECT_EQ(out->man->maximum, 9);
  // nan_wire on, nan_result 0: the result's nan is the condition's.
  env.nan_result = 0;
  Module* mm = fresh();
  Shape cs{0, 1};
  cs.nan = true;
  Link* c2 = make(mm, "c", cs);
  Link* out2 = code(mm, &Coders::if_coder, {c2, make(mm, "a", {0, 3}), make(mm, "b", {0, 3})});
  ASSERT_EQ(mm->_modules.size(), 1u);
  EXPECT_EQ(mm->_modules[0]->_name.rfind("_if_", 0), 0u);
  ASSERT_NE(out2->nan, nullptr);
  // With both inputs flag-free, the result's nan can only come from the condition's nan flag.
  for (int n : {0, 1}) {
    set_input(c2->nan, n);
    ASSERT_TRUE(evaluate(mm));
    EXPECT_EQ(value_of(out2->nan), n);
  }
}

// ---- and, or, exor ----

struct LogicOp {
  const char* name;
  Coder coder;
  // Prefix of the child module's name. exor shares the "_or_" prefix with or.
  const char* child;
};
const LogicOp kLogicOps[] = {{"and", &Coders::and_coder, "_and_"},
                             {"or", &Coders::or_coder, "_or_"},
                             {"exor", &Coders::exor_coder, "_or_"}};

TEST_F(CoderOpsTest, LogicOperatorsFollowTheirTables) {
  Shape plain{-2, 2};
  Shape flagged{-1, 1};
  flagged.of = flagged.uf = flagged.nan = true;
  Shape nan_only{0, 1};
  nan_only.nan = true;
  struct Pair {
    Shape a, b;
  };
  Shape over{-1, 1};
  over.of = over.uf = true;
  const Pair pairs[] = {
      {plain, {0, 3}}, {flagged, plain}, {nan_only, flagged}, {over, plain}, {plain, over}};
  for (const Settings& st : kSettings)
    for (const LogicOp& op : kLogicOps)
      for (const Pair& p : pairs) {
        if (!st.nan_wire && (p.a.nan || p.b.nan))
          continue;
        SCOPED_TRACE(std::string(op.name) + " " + st.text());
        Module* mm = fresh(st);
        Link* a = make(mm, "a", p.a);
        Link* b = make(mm, "b", p.b);
        Link* out = code(mm, op.coder, {a, b});
        // The same test as in the selection test, applied to either operand.
        bool maybe_nan =
            st.nan_wire ? (p.a.nan || p.b.nan) : ((p.a.of && p.a.uf) || (p.b.of && p.b.uf));
        // A child module appears exactly when either operand can be a not-a-number, under every
        // nan_result.
        ASSERT_EQ(mm->_modules.size(), maybe_nan ? 1u : 0u);
        if (maybe_nan) {
          EXPECT_EQ(mm->_modules[0]->_name.rfind(op.child, 0), 0u);
        }
        for (const Val& va : all_values(p.a))
          for (const Val& vb : all_values(p.b)) {
            apply(a, va);
            apply(b, vb);
            ASSERT_TRUE(evaluate(mm));
            int t1 = true_over(va), t2 = true_over(vb);
            int n1 = is_nan(p.a, va), n2 = is_nan(p.b, vb);
            int r = 0, n = 0;
            std::string what = op.name;
            auto f = [&](int x, int y) {
              return what == "and" ? (x & y) : what == "or" ? (x | y) : (x ^ y);
            };
            // With nan_result 0, the truth comes from the values. and reports a not-a-number only
            // if a nan side meets a true side, because a false side decides alone. or reports one
            // only if it meets a false side. exor reports one for any nan.
            if (!maybe_nan || st.nan_result == 0) {
              r = f(t1, t2);
              if (maybe_nan)
                n = what == "and"  ? ((t1 & n2) | (t2 & n1))
                    : what == "or" ? ((n1 & !t2) | (n2 & !t1))
                                   : (n1 | n2);
            } else if (what == "exor") {
              // exor cannot fold each operand first, because flipping one input flips the result.
              // Any not-a-number forces the result to false under -1 and to true under 1.
              r = st.nan_result == -1 ? (f(t1, t2) & !(n1 | n2)) : (f(t1, t2) | n1 | n2);
            } else if (st.nan_result == -1) {
              // For and and or, each operand's not-a-number is folded into its own truth before
              // the table is applied. For example, or of a nan with a false operand is 0 under -1.
              r = f(t1 & !n1, t2 & !n2);
            } else {
              r = f(t1 | n1, t2 | n2);
            }
            ASSERT_EQ(value_of(out->man), r) << va.man << " " << vb.man;
            ASSERT_EQ(value_of(out->nan), n) << va.man << " " << vb.man;
            // Logic results carry no exponent in any case.
            EXPECT_EQ(out->exp, nullptr);
          }
      }
}

// ---- not, notnot, signot, signotnot ----

TEST_F(CoderOpsTest, TruthOperators) {
  struct TruthOp {
    const char* name;
    Coder coder;
    // falsity returns the negated truth (not, signot). sign returns -1 for true instead of 1
    // (signot, signotnot).
    bool falsity, sign;
  };
  const TruthOp ops[] = {{"not", &Coders::not_coder, true, false},
                         {"notnot", &Coders::notnot_coder, false, false},
                         {"signot", &Coders::signot_coder, true, true},
                         {"signotnot", &Coders::signotnot_coder, false, true}};
  Shape flagged{-1, 1};
  flagged.of = flagged.uf = flagged.nan = true;
  Shape over{-1, 1};
  over.of = over.uf = true;
  const Shape specs[] = {{-2, 2}, flagged, {0, 3, false}, over};
  for (const Settings& st : kSettings)
    for (const TruthOp& op : ops)
      for (const Shape& s : specs) {
        if (!st.nan_wire && s.nan)
          continue;
        SCOPED_TRACE(std::string(op.name) + " " + st.text());
        Module* mm = fresh(st);
        Link* in = make(mm, "x", s);
        Link* out = code(mm, op.coder, {in});
        bool maybe_nan = st.nan_wire ? s.nan : (s.of && s.uf);
        // not always carries the condition on its flags. The other three carry it only when
        // nan_result 0 leaves it unfolded.
        bool flags = std::string(op.name) == "not" || (st.nan_result == 0 && maybe_nan);
        if (std::string(op.name) == "not" && !maybe_nan) {
          // Flags that can never be set are dropped.
          EXPECT_EQ(out->nan, nullptr);
          EXPECT_EQ(out->of, nullptr);
        }
        for (const Val& v : all_values(s)) {
          apply(in, v);
          ASSERT_TRUE(evaluate(mm));
          int t = true_over(v), n = is_nan(s, v);
          int r = 0;
          if (op.falsity)
            r = !maybe_nan || st.nan_result == 0 ? !t
                : st.nan_result == -1            ? ((!t) | n)
                                                 : ((!t) & (!n));
          else
            r = truth(s, v);
          ASSERT_EQ(value_of(out->man), op.sign ? -r : r) << v.man;
          int want_flag = flags ? n : 0;
          if (st.nan_wire) {
            ASSERT_EQ(value_of(out->nan), want_flag);
          } else {
            ASSERT_EQ(value_of(out->of), want_flag);
            ASSERT_EQ(value_of(out->uf), want_flag);
          }
        }
      }
}

// ---- Test designs: Verilog tools, Icarus against the CSV, the CSV against mathematics ----

// A design's link in one row: mantissa, exponent and flags (missing ones are 0).
Val row_val(const Row& r, const std::string& n) {
  // Builds one operand from a design row. The exponent and the flags are read with opt, so a row
  // without those columns gives 0 for them.
  return {r[n], r.opt(n + "_exp"), static_cast<int>(r.opt(n + "_of")),
          static_cast<int>(r.opt(n + "_uf")), static_cast<int>(r.opt(n + "_nan"))};
}

// Same rule as the fixture's is_nan, taking the settings as an argument because the design tests
// run outside the fixture.
int nan_of(const Settings& st, const Val& v) {
  return st.nan_wire ? v.nan : (v.of & v.uf);
}
int over_of(const Val& v) {
  return (v.man != 0) | v.of | v.uf;
}
// Same folding as the fixture's truth. For example, nan_result 1 with t = 0 and n = 1 gives 1.
int truth_of(const Settings& st, const Val& v) {
  int t = over_of(v), n = nan_of(st, v);
  return st.nan_result == -1 ? (t & !n) : st.nan_result == 1 ? (t | n) : t;
}

const CmpOp& cmp_op(const std::string& name) {
  for (const CmpOp& op : kCmpOps)
    if (name == op.name)
      return op;
  // A name that is not in the table falls back to lt.
  return kCmpOps[0];
}

// out = in1 <op> in2, with the not-a-number flag(s) of the comparison.
void check_compare(const Row& r, const Settings& st, const char* out, const char* op_name,
                   const char* in1, const Shape& s1, const char* in2, const Shape& s2) {
  SCOPED_TRACE(out);
  const CmpOp& op = cmp_op(op_name);
  Val x = row_val(r, in1), y = row_val(r, in2);
  // Exchanged operators are checked with their operands swapped, exactly as in sweep_compare.
  CmpResult want = op.exchange ? compare_model(op, s2, y, s1, x, st.nan_result, st.nan_wire)
                               : compare_model(op, s1, x, s2, y, st.nan_result, st.nan_wire);
  std::string o = out;
  ASSERT_EQ(r[o], want.value);
  // With a nan wire the condition appears on _nan and neither of nor uf is expected. Without one,
  // it appears on both _of and _uf.
  ASSERT_EQ(r.opt(o + "_nan"), st.nan_wire ? want.nan : 0);
  ASSERT_EQ(r.opt(o + "_of"), st.nan_wire ? 0 : want.nan);
  ASSERT_EQ(r.opt(o + "_uf"), st.nan_wire ? 0 : want.nan);
}

// Settings for the designs whose names carry no settings: a nan wire, with a not-a-number counting
// false.
const Settings kDefault{true, -1};

TEST(CompareDesigns, PlainValues) {
  // compare_model reads only certain from a Shape, so 0, 0 ranges are enough: c is certain and u
  // is uncertain.
  const Shape c{0, 0}, u{0, 0, false};
  prove_design("cmp_plain", [&](const Row& r) {
    for (const char* op : {"lt", "le", "gt", "ge", "eq", "ne"})
      check_compare(r, kDefault, op, op, "a", c, "b", c);
    check_compare(r, kDefault, "ul", "lt", "u", u, "b", c);
    check_compare(r, kDefault, "ue", "eq", "u", u, "a", c);
    // Independent check of the two exchanged operators against plain integer comparison.
    ASSERT_EQ(r["le"], r["a"] <= r["b"] ? 1 : 0);
    ASSERT_EQ(r["gt"], r["a"] > r["b"] ? 1 : 0);
  });
}

TEST(CompareDesigns, CommonExponents) {
  // As in the plain-value test, only the certainty is read. The exponent ranges only document the
  // design.
  const Shape a{0, 0, true, true, 0, 1}, b{0, 0, true, true, -1, 0}, u{0, 0, false, true, 2, 2};
  prove_design("cmp_exp", [&](const Row& r) {
    check_compare(r, kDefault, "lt", "lt", "a", a, "b", b);
    check_compare(r, kDefault, "eq", "eq", "a", a, "b", b);
    check_compare(r, kDefault, "ge", "ge", "a", a, "b", b);
    check_compare(r, kDefault, "ne", "ne", "b", b, "a", a);
    // gt is exchanged, so the model receives (u, b). Since u is uncertain and b is certain, the
    // common exponent is u's.
    check_compare(r, kDefault, "gu", "gt", "b", b, "u", u);
    check_compare(r, kDefault, "eu", "eq", "u", u, "b", b);
    // Certain operands compare exactly: a * 2^ea < b * 2^eb.
    int64_t x = shift_value(r["a"], r["a_exp"] + 4), y = shift_value(r["b"], r["b_exp"] + 4);
    ASSERT_EQ(r["lt"], x < y ? 1 : 0);
    ASSERT_EQ(r["eq"], x == y ? 1 : 0);
  });
}

TEST(SelectLogicDesigns, PlainValues) {
  prove_design("logic_plain", [&](const Row& r) {
    int64_t c = r["c"], a = r["a"], b = r["b"];
    ASSERT_EQ(r["sel"], c != 0 ? a : b);
    // sl is the larger of a and b.
    ASSERT_EQ(r["sl"], a < b ? b : a);
    ASSERT_EQ(r["sx"], c != 0 ? r["g"] : a);
    ASSERT_EQ(r.opt("sx_exp"), c != 0 ? r["g_exp"] : 0);
    ASSERT_EQ(r["l"], (a != 0 && b != 0) ? 1 : 0);
    ASSERT_EQ(r["o"], (a != 0 || c != 0) ? 1 : 0);
    ASSERT_EQ(r["x"], ((a != 0) != (b != 0)) ? 1 : 0);
    ASSERT_EQ(r["nt"], b == 0 ? 1 : 0);
    ASSERT_EQ(r["nn"], b != 0 ? 1 : 0);
    // signot gives -1 when c is false, and signotnot gives -1 when c is true.
    ASSERT_EQ(r["sn"], c == 0 ? -1 : 0);
    ASSERT_EQ(r["snn"], c != 0 ? -1 : 0);
  });
}

// The same design under each setting of nan_wire and nan_result.
class NanDesign : public ::testing::TestWithParam<const char*> {};

TEST_P(NanDesign, EveryOperatorUnderItsSettings) {
  const std::string name = GetParam();
  // Reads the settings from the suite name. The character after "w" gives nan_wire, and f, n or t
  // give nan_result -1, 0 or 1. For example, "nan_w0_t" means no nan wire with nan_result 1.
  const Settings st{name[5] == '1', name[7] == 'f' ? -1 : name[7] == 'n' ? 0 : 1};
  const Shape plain{0, 0};
  prove_design(name, [&](const Row& r) {
    check_compare(r, st, "lt", "lt", "a", plain, "b", plain);
    check_compare(r, st, "ge", "ge", "a", plain, "b", plain);
    check_compare(r, st, "eq", "eq", "a", plain, "b", plain);
    check_compare(r, st, "ne", "ne", "b", plain, "a", plain);
    check_compare(r, st, "gt", "gt", "b", plain, "c", plain);
    Val a = row_val(r, "a"), b = row_val(r, "b"), c = row_val(r, "c");
    {
      SCOPED_TRACE("sel");
      const Val& pick = truth_of(st, a) ? b : c;
      // As in the fixture test, the condition's not-a-number reaches the result only when
      // nan_result is 0.
      int n = st.nan_result == 0 ? nan_of(st, a) : 0;
      ASSERT_EQ(r["sel"], pick.man);
      if (st.nan_wire) {
        ASSERT_EQ(r.opt("sel_nan"), pick.nan | n);
        ASSERT_EQ(r.opt("sel_of"), pick.of);
        ASSERT_EQ(r.opt("sel_uf"), pick.uf);
      } else {
        ASSERT_EQ(r.opt("sel_of"), pick.of | n);
        ASSERT_EQ(r.opt("sel_uf"), pick.uf | n);
      }
    }
    struct Logic {
      const char* out;
      char op;
      const Val* x;
      const Val* y;
    };
    // '!' marks exor, because f falls through to ^ for any op other than & and |.
    const Logic logic[] = {
        {"l", '&', &a, &b}, {"o", '|', &a, &b}, {"x", '!', &a, &b}, {"l2", '&', &b, &c}};
    for (const Logic& l : logic) {
      SCOPED_TRACE(l.out);
      int t1 = over_of(*l.x), t2 = over_of(*l.y), n1 = nan_of(st, *l.x), n2 = nan_of(st, *l.y);
      auto f = [&](int p, int q) {
        return l.op == '&' ? (p & q) : l.op == '|' ? (p | q) : (p ^ q);
      };
      int want = 0, n = 0;
      // Same tables as LogicOperatorsFollowTheirTables. When nan_result is not 0, n stays 0 and no
      // _nan is expected.
      if (st.nan_result == 0) {
        want = f(t1, t2);
        n = l.op == '&'   ? ((t1 & n2) | (t2 & n1))
            : l.op == '|' ? ((n1 & !t2) | (n2 & !t1))
                          : (n1 | n2);
      } else if (l.op == '!') {
        want = st.nan_result == -1 ? (f(t1, t2) & !(n1 | n2)) : (f(t1, t2) | n1 | n2);
      } else {
        want = st.nan_result == -1 ? f(t1 & !n1, t2 & !n2) : f(t1 | n1, t2 | n2);
      }
      ASSERT_EQ(r[l.out], want);
      ASSERT_EQ(r.opt(std::string(l.out) + "_nan"), n);
    }
    struct Truth {
      const char* out;
      bool falsity, sign, always_flags;
      const Val* v;
    };
    // Only nt always carries flags. snn reads b, while the other three read a.
    const Truth truth[] = {{"nt", true, false, true, &a},
                           {"nn", false, false, false, &a},
                           {"sn", true, true, false, &a},
                           {"snn", false, true, false, &b}};
    for (const Truth& t : truth) {
      SCOPED_TRACE(t.out);
      int o = over_of(*t.v), n = nan_of(st, *t.v);
      int want = t.falsity ? (st.nan_result == 0    ? !o
                              : st.nan_result == -1 ? ((!o) | n)
                                                    : ((!o) & (!n)))
                           : truth_of(st, *t.v);
      ASSERT_EQ(r[t.out], t.sign ? -want : want);
      // A flag is expected only for the operators that pass the condition on. When it is expected,
      // it is the input's not-a-number condition.
      int flag = (t.always_flags || st.nan_result == 0) ? n : 0;
      std::string o_name = t.out;
      ASSERT_EQ(r.opt(o_name + "_nan"), st.nan_wire ? flag : 0);
      ASSERT_EQ(r.opt(o_name + "_of"), st.nan_wire ? 0 : flag);
      ASSERT_EQ(r.opt(o_name + "_uf"), st.nan_wire ? 0 : flag);
    }
  });
}

// The six names cover the same pairings as kSettings, in the same order.
INSTANTIATE_TEST_SUITE_P(Settings, NanDesign,
                         ::testing::Values("nan_w1_f", "nan_w1_n", "nan_w1_t", "nan_w0_f",
                                           "nan_w0_n", "nan_w0_t"));

} // namespace
} // namespace vlm::test
