// Shifters: every operator is swept over all values of small operands and compared with
// floor(x * 2^k); the value must also lie in the range the builder gave the result. The
// structure tests pin the stage names, the stage order and the folded cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"

namespace vlm::test {
namespace {

// A represented range lo..hi with a bias. Tests hand input() the stored range lo - bias .. hi -
// bias plus the bias. For example, {-6, 9, -2} becomes a stored -4..11 with bias -2, which still
// represents -6..9.
struct Range {
  int64_t lo, hi, bias;
};

// What each user shift operator computes.
struct ShiftOp {
  // Label used only in the trace messages of the sweep.
  const char* name;
  // Member builder that drives its first wire (the output) from the data and count wires, naming
  // its stages after the string.
  void (Module::*build)(Wire*, Wire*, Wire*, const std::string&);
  // Reference result for data x and count n, against which every evaluated output is checked.
  std::function<int64_t(int64_t, int64_t)> math;
};

// Signed shifts (_all) use shift_value, which gives floor(x * 2^k). The _pos forms shift only for
// a positive count and the _neg forms only for a negative one; otherwise they pass x through. For
// example, shr_neg with x = 5, n = -1 gives floor(5 / 2) = 2.
const ShiftOp kShiftOps[] = {
    {"shl_all", &Module::shl_all, [](int64_t x, int64_t n) { return shift_value(x, n); }},
    {"shr_all", &Module::shr_all, [](int64_t x, int64_t n) { return shift_value(x, -n); }},
    {"shl_pos", &Module::shl_pos, [](int64_t x, int64_t n) { return n > 0 ? x << n : x; }},
    {"shr_pos", &Module::shr_pos,
     [](int64_t x, int64_t n) { return n > 0 ? shift_value(x, -n) : x; }},
    {"shl_neg", &Module::shl_neg, [](int64_t x, int64_t n) { return n < 0 ? x << -n : x; }},
    {"shr_neg", &Module::shr_neg,
     [](int64_t x, int64_t n) { return n < 0 ? shift_value(x, n) : x; }},
};

// Data ranges (represented): unsigned, signed, all negative, biased, constant.
const Range kData[] = {{0, 7, 0}, {-4, 3, 0}, {-8, -3, 0}, {-6, 9, -2}, {5, 5, 5}, {1, 6, 0}};
// Count ranges (represented): unsigned, signed, all negative, biased (both ways), constants.
const Range kCounts[] = {{0, 5, 0},  {-4, 3, 0}, {-3, -1, 0}, {2, 5, 2},    {-3, 2, -1},
                         {-2, 3, 1}, {0, 0, 0},  {3, 3, 3},   {-2, -2, -2}, {-5, 2, 0}};

// Six operators by six data ranges by ten count ranges gives 360 separately built netlists, each
// checked on every pair of values.
TEST_F(OpsTest, UserShiftsComputeTheShiftOfEveryValue) {
  for (const ShiftOp& op : kShiftOps)
    for (const Range& d : kData)
      for (const Range& c : kCounts) {
        // Names the operator and both ranges, so a failing assertion inside the nested loops
        // points at its combination.
        SCOPED_TRACE(std::string(op.name) + " data " + std::to_string(d.lo) + ".." +
                     std::to_string(d.hi) + "+" + std::to_string(d.bias) + " count " +
                     std::to_string(c.lo) + ".." + std::to_string(c.hi) + "+" +
                     std::to_string(c.bias));
        // Each combination is built in its own module, so the wire names x, n, out and the work
        // stages are declared once per module.
        Module* mm = fresh();
        Wire* x = input(mm, "x", d.lo - d.bias, d.hi - d.bias, d.bias);
        Wire* n = input(mm, "n", c.lo - c.bias, c.hi - c.bias, c.bias);
        // Created without a range; the builder must size it, and the s_min/s_max checks below test
        // that sizing.
        Wire* out = mm->new_wire("out");
        (mm->*op.build)(out, x, n, "work");
        for (int64_t xv : values(d.lo, d.hi))
          for (int64_t nv : values(c.lo, c.hi)) {
            set_input(x, xv);
            set_input(n, nv);
            // Evaluation must succeed before the output is read; ASSERT stops this combination at
            // the first failure.
            ASSERT_TRUE(evaluate(mm));
            int64_t want = op.math(xv, nv);
            ASSERT_EQ(value_of(out), want) << "x " << xv << " n " << nv;
            // The value must lie inside the range the builder declared for out, not merely be
            // correct.
            ASSERT_LE(out->s_min(), want);
            ASSERT_GE(out->s_max(), want);
          }
      }
  // No build in the whole sweep may have reported an error.
  EXPECT_EQ(errors.errors, 0);
}

// A count of 0..5 needs three bits. Bits 0 and 1 get named stages, and the bit 2 stage drives out
// directly, so no work_2 exists.
TEST_F(OpsTest, ShlAllUnsignedCountStages) {
  Wire* x = input(m, "x", 0, 15);
  Wire* n = input(m, "n", 0, 5);
  Wire* out = m->new_wire("out");
  m->shl_all(out, x, n, "work");
  ASSERT_NE(driven(m, "work_0"), nullptr);
  ASSERT_NE(driven(m, "work_1"), nullptr);
  EXPECT_EQ(driven(m, "work_2"), nullptr);
  ASSERT_EQ(m->_nodes.back()->_left_wire, out);
  EXPECT_EQ(m->_nodes.back()->_ope, kOpeMpx);
  // The selector of the output stage is bit 2 of the count.
  EXPECT_EQ(m->_nodes.back()->_right_wires[0]->_st_right, 2);
  // Only left shifts of 0..15, so the top is 15 * 2^5 = 480.
  EXPECT_EQ(out->minimum, 0);
  EXPECT_EQ(out->maximum, 15 << 5);
  // Stages only shift left, so each spans its input and its input shifted.
  EXPECT_EQ(driven(m, "work_0")->maximum, 30);
  EXPECT_EQ(driven(m, "work_1")->maximum, 120);
}

// The count -4..3 is three bits whose top bit weighs -4. The low bits shift left by 0..3, then a
// set top bit shifts right by 4. For example, n = -1 (bits 111) shifts left 3 then right 4, a net
// right shift by 1.
TEST_F(OpsTest, ShlAllSignedCountEndsWithARightShiftByHalfTheRange) {
  Wire* x = input(m, "x", 0, 15);
  Wire* n = input(m, "n", -4, 3);
  Wire* out = m->new_wire("out");
  m->shl_all(out, x, n, "work");
  ASSERT_NE(driven(m, "work_0"), nullptr);
  ASSERT_NE(driven(m, "work_1"), nullptr);
  const Node* last = m->_nodes.back();
  ASSERT_EQ(last->_left_wire, out);
  // count bit 2 ? work_1 >> 4 : work_1
  EXPECT_EQ(last->_right_wires[0]->_st_right, 2);
  EXPECT_EQ(last->_right_wires[1]->_wire, driven(m, "work_1"));
  // A right shift by 4 is carried as a shift amount on the operand wire itself, not as a separate
  // stage.
  EXPECT_EQ(last->_right_wires[1]->_st_right, 4);
  EXPECT_EQ(out->minimum, 0);       // 0 shifted by anything
  // The largest left shift is 3, when the top bit is clear and the low bits are 11.
  EXPECT_EQ(out->maximum, 15 << 3); // 15 shifted left by 3
}

// A count of -2..1 can shift left by 2 at most. The sign stage's range is x times 4, -32..28, and
// the output keeps it because no count goes further left.
TEST_F(OpsTest, ShrAllSignedCountStartsWithTheSignStage) {
  Wire* x = input(m, "x", -8, 7);
  Wire* n = input(m, "n", -2, 1);
  Wire* out = m->new_wire("out");
  m->shr_all(out, x, n, "work");
  ASSERT_GE(m->_nodes.size(), 2u);
  Wire* s = driven(m, "work_s");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->minimum, -32); // -8 shifted left by 2
  EXPECT_EQ(s->maximum, 28);
  EXPECT_EQ(m->_nodes.back()->_left_wire, out);
  EXPECT_EQ(out->minimum, -32);
  EXPECT_EQ(out->maximum, 28);
}

// Both signed shifters, given the constant count 0, reduce to one let node reading x unchanged.
TEST_F(OpsTest, ShiftByConstantZeroIsACopy) {
  for (auto build : {&Module::shl_all, &Module::shr_all}) {
    Module* mm = fresh();
    Wire* x = input(mm, "x", 0, 9);
    // A width-0 wire whose bias 0 is its only value, making a constant count.
    Wire* zero = mm->new_wire("z", true, 0, 0, 0);
    Wire* out = mm->new_wire("out");
    (mm->*build)(out, x, zero, "work");
    ASSERT_EQ(mm->_nodes.size(), 1u);
    EXPECT_EQ(mm->_nodes[0]->_ope, kOpeLet);
    EXPECT_EQ(mm->_nodes[0]->_right_wires[0]->_wire, x);
    EXPECT_EQ(out->maximum, 9);
  }
}

// A constant count 3 folds into the let node's left-shift amount: 9 << 3 = 72.
TEST_F(OpsTest, ShiftByAConstantIsOneOffsetCopy) {
  Wire* x = input(m, "x", 0, 9);
  Wire* three = m->new_wire("k", true, 0, 0, 3);
  Wire* out = m->new_wire("out");
  m->shl_all(out, x, three, "work");
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(m->_nodes[0]->_ope, kOpeLet);
  EXPECT_EQ(m->_nodes[0]->_right_wires[0]->_lg_right, 3);
  EXPECT_EQ(out->maximum, 72);
}

// The count -3..3 can be either sign, so shl_pos builds the shifted stage work_out and a final
// multiplexer. Its first data input is x, and its second is the shifted stage.
TEST_F(OpsTest, GatedShiftsSelectBetweenTheInputAndTheShiftedStage) {
  Wire* x = input(m, "x", 0, 7);
  Wire* n = input(m, "n", -3, 3);
  Wire* out = m->new_wire("out");
  m->shl_pos(out, x, n, "work");
  Wire* t = driven(m, "work_out");
  ASSERT_NE(t, nullptr);
  const Node* last = m->_nodes.back();
  ASSERT_EQ(last->_left_wire, out);
  EXPECT_EQ(last->_ope, kOpeMpx);
  EXPECT_EQ(last->_right_wires[1]->_wire, x); // negative count: x itself
  EXPECT_EQ(last->_right_wires[2]->_wire, t);
  EXPECT_EQ(out->minimum, 0);
  // Only positive counts shift, up to 3: 7 << 3 = 56.
  EXPECT_EQ(out->maximum, 7 << 3);

  // A count that is never negative leaves shl_neg a plain copy.
  Module* mm = fresh();
  Wire* y = input(mm, "y", 0, 7);
  Wire* c = input(mm, "c", 0, 7);
  Wire* o2 = mm->new_wire("o2");
  mm->shl_neg(o2, y, c, "work");
  ASSERT_EQ(mm->_nodes.size(), 1u);
  EXPECT_EQ(mm->_nodes[0]->_ope, kOpeLet);
  EXPECT_EQ(o2->maximum, 7);
}

// ---- Exponent aligners ----

struct AlignCase {
  // The exponent ranges of the two operands; only e1 belongs to the shifted mantissa.
  Range e1, e2;
};

// Each case picks one build path: both constant, ranges that fix which exponent is smaller,
// overlap that forces a run-time choice, bias, or a constant zero.
const AlignCase kAlign[] = {
    {{5, 5, 5}, {2, 2, 2}},   // constants, in1's the larger
    {{2, 2, 2}, {5, 5, 5}},   // constants, in1's the smaller
    {{0, 3, 0}, {4, 6, 0}},   // ranges decide: cnt1 never above cnt2
    {{4, 6, 0}, {0, 3, 0}},   // d never negative
    {{-2, 3, 0}, {0, 2, 0}},  // overlapping: run-time selection
    {{-1, 4, 3}, {1, 2, 1}},  // biased exponents
    {{0, 3, 0}, {0, 0, 0}},   // second exponent the constant 0
    {{-3, 1, 0}, {-1, 2, 0}}, // both signed
};

// shl_gt brings x to the smaller exponent by shifting left by v1 - min. shr_lt brings it to the
// larger by shifting right. For example, x = 3, v1 = 2, v2 = 5 under shr_lt gives exponent 5 and
// floor(3 / 8) = 0.
TEST_F(OpsTest, AlignersKeepTheValueAtTheChosenExponent) {
  const Range mans[] = {{0, 7, 0}, {-4, 3, 0}, {-3, 4, 2}};
  for (bool left : {true, false})
    for (const AlignCase& c : kAlign)
      for (const Range& a : mans) {
        SCOPED_TRACE(std::string(left ? "shl_gt" : "shr_lt") + " e1 " + std::to_string(c.e1.lo) +
                     ".." + std::to_string(c.e1.hi) + " e2 " + std::to_string(c.e2.lo) + ".." +
                     std::to_string(c.e2.hi) + " man " + std::to_string(a.lo) + ".." +
                     std::to_string(a.hi));
        Module* mm = fresh();
        Wire* x = input(mm, "x", a.lo - a.bias, a.hi - a.bias, a.bias);
        Wire* e1 = input(mm, "e1", c.e1.lo - c.e1.bias, c.e1.hi - c.e1.bias, c.e1.bias);
        Wire* e2 = input(mm, "e2", c.e2.lo - c.e2.bias, c.e2.hi - c.e2.bias, c.e2.bias);
        Wire* out = mm->new_wire("adj");
        Wire* out_cnt = mm->new_wire("ex");
        if (left)
          mm->shl_gt(out, out_cnt, x, e1, e2, "_1");
        else
          mm->shr_lt(out, out_cnt, x, e1, e2, "_1");
        for (int64_t xv : values(a.lo, a.hi))
          for (int64_t v1 : values(c.e1.lo, c.e1.hi))
            for (int64_t v2 : values(c.e2.lo, c.e2.hi)) {
              set_input(x, xv);
              set_input(e1, v1);
              set_input(e2, v2);
              ASSERT_TRUE(evaluate(mm));
              // The exponent chosen is the minimum for the left aligner and the maximum for the
              // right one. The count output must equal it, and the mantissa is re-weighted by v1 -
              // e.
              int64_t e = left ? std::min(v1, v2) : std::max(v1, v2);
              ASSERT_EQ(value_of(out_cnt), e) << xv << " " << v1 << " " << v2;
              ASSERT_EQ(value_of(out), shift_value(xv, v1 - e)) << xv << " " << v1 << " " << v2;
            }
      }
  EXPECT_EQ(errors.errors, 0);
}

// 5 vs 2: the minimum is 2, so x shifts left by 3, and the exponent output is the constant 2
// (width 0, bias 2).
TEST_F(OpsTest, ShlGtWithConstantExponents) {
  Wire* x = input(m, "x", 0, 7);
  Wire* e5 = m->new_wire("e5", true, 0, 0, 5);
  Wire* e2 = m->new_wire("e2", true, 0, 0, 2);
  Wire* out = m->new_wire("adj1");
  Wire* ex = m->new_wire("ex");
  m->shl_gt(out, ex, x, e5, e2, "_1");
  ASSERT_EQ(out->src->_ope, kOpeLet);
  EXPECT_EQ(out->src->_right_wires[0]->_lg_right, 3);
  EXPECT_EQ(ex->width(), 0);
  EXPECT_EQ(ex->bias, 2);

  Wire* out2 = m->new_wire("adj2");
  Wire* ex2 = m->new_wire("ex2");
  // With the operands swapped, e1 = 2 is already the minimum, so the copy carries no shift.
  m->shl_gt(out2, ex2, x, e2, e5, "_2");
  ASSERT_EQ(out2->src->_ope, kOpeLet);
  EXPECT_FALSE(out2->src->_right_wires[0]->modified());
  EXPECT_EQ(ex2->bias, 2);
  // A constant mantissa is shifted as a number.
  Wire* seven = m->new_wire("k", true, 0, 0, 7);
  Wire* out3 = m->new_wire("adj3");
  // The overload without an exponent output folds a constant mantissa: 7 << 3 = 56 as a width-0
  // constant.
  m->shl_gt(out3, seven, e5, e2, "_3");
  EXPECT_EQ(out3->width(), 0);
  EXPECT_EQ(out3->bias, 56);
}

// e1 -2..3 and e2 0..2 overlap, so the smaller exponent is chosen at run time. Both outputs come
// from multiplexers, and the helper wires carry the suffix.
TEST_F(OpsTest, ShlGtRunTimeSelectionNamesItsWires) {
  Wire* x = input(m, "x", 0, 7);
  Wire* e1 = input(m, "e1", -2, 3);
  Wire* e2 = input(m, "e2", 0, 2);
  Wire* out = m->new_wire("adj1");
  Wire* ex = m->new_wire("ex");
  m->shl_gt(out, ex, x, e1, e2, "_1");
  EXPECT_NE(driven(m, "dexp_1"), nullptr);
  EXPECT_NE(driven(m, "w_1"), nullptr);
  EXPECT_NE(driven(m, "w_1_0"), nullptr);
  EXPECT_EQ(out->src->_ope, kOpeMpx);
  EXPECT_EQ(ex->src->_ope, kOpeMpx);
}

// A null mantissa logs a warning and building continues. Each of the three calls is matched by its
// own exact message text.
TEST_F(OpsTest, AlignerWithoutMantissaWarnsAndGoesOn) {
  Wire* e1 = input(m, "e1", 0, 3);
  Wire* e2 = input(m, "e2", 0, 3);
  m->shl_gt(m->new_wire("a"), m->new_wire("b"), nullptr, e1, e2, "_1");
  m->shl_gt(m->new_wire("c"), nullptr, e1, e2, "_2");
  m->shr_lt(m->new_wire("d"), nullptr, e1, e2, "_3");
  EXPECT_TRUE(logged("*** warning(shl_gt: in1 is null"));
  EXPECT_TRUE(logged("*** warning(shl_gt): in1 is null"));
  EXPECT_TRUE(logged("*** warning(shl_lt: in1 is null"));
}

// ---- shift_left / shift_right ----

TEST_F(OpsTest, ShiftLeftAndRightBySignedCounts) {
  const Range data[] = {{0, 7, 0}, {-5, 6, 0}, {-2, 5, 3}};
  // Counts cover unsigned, signed, biased, and the constants 2 and -1.
  const Range counts[] = {{0, 3, 0}, {-4, 3, 0}, {-2, 5, 1}, {2, 2, 2}, {-1, -1, -1}};
  for (bool left : {true, false})
    for (const Range& d : data)
      for (const Range& c : counts) {
        SCOPED_TRACE(std::string(left ? "left" : "right") + " data " + std::to_string(d.lo) +
                     " count " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
        Module* mm = fresh();
        Wire* x = input(mm, "x", d.lo - d.bias, d.hi - d.bias, d.bias);
        Wire* n = input(mm, "n", c.lo - c.bias, c.hi - c.bias, c.bias);
        // The named form creates and returns its output wire under the given name. The suffix goes
        // into its stage names.
        Wire* out = left ? mm->shift_left("adj1", "1", x, n) : mm->shift_right("adj1", "1", x, n);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->name, "adj1");
        for (int64_t xv : values(d.lo, d.hi))
          for (int64_t nv : values(c.lo, c.hi)) {
            set_input(x, xv);
            set_input(n, nv);
            ASSERT_TRUE(evaluate(mm));
            // shift_right is shift_left with the count negated, so both use one reference.
            int64_t want = shift_value(xv, left ? nv : -nv);
            ASSERT_EQ(value_of(out), want) << "x " << xv << " n " << nv;
            ASSERT_LE(out->s_min(), want);
            ASSERT_GE(out->s_max(), want);
          }
      }
  // The driving form.
  Module* mm = fresh();
  Wire* x = input(mm, "x", -3, 3);
  Wire* n = input(mm, "n", 0, 3);
  Wire* out = mm->new_wire("out");
  mm->shift_left(out, x, n);
  EXPECT_NE(driven(mm, "work_0"), nullptr);
  EXPECT_EQ(mm->_nodes.back()->_left_wire, out);
  for (int64_t xv : values(-3, 3))
    for (int64_t nv : values(0, 3)) {
      set_input(x, xv);
      set_input(n, nv);
      ASSERT_TRUE(evaluate(mm));
      // Multiplying by 2^n matches a left shift for negative x too.
      ASSERT_EQ(value_of(out), xv * (1 << nv));
    }
}

// A count of 0..63 has six bits. Bits 0..4 get stages work_1 followed by the bit number, and bit 5
// drives the result, so work_15 is absent.
TEST_F(OpsTest, ShiftLeftStageNamesCarryTheSuffix) {
  Wire* x = input(m, "x", 0, 3);
  Wire* n = input(m, "n", 0, 63);
  Wire* out = m->shift_left("adj1", "1", x, n);
  for (int i = 0; i < 5; ++i)
    EXPECT_NE(driven(m, "work_1" + std::to_string(i)), nullptr) << i;
  EXPECT_EQ(driven(m, "work_15"), nullptr);
  EXPECT_EQ(m->_nodes.back()->_left_wire, out);
  // The right shifter runs from the top bit down.
  Module* mm = fresh();
  Wire* y = input(mm, "y", 0, 3);
  Wire* c = input(mm, "c", 0, 3);
  mm->shift_right("adj2", "2", y, c);
  EXPECT_NE(driven(mm, "work_21"), nullptr);
  EXPECT_EQ(mm->_nodes.back()->_right_wires[1]->_wire, driven(mm, "work_21"));
}

// A constant zero or a null count returns x itself and adds no node.
TEST_F(OpsTest, ShiftByConstantZeroReturnsTheDataWire) {
  Wire* x = input(m, "x", 0, 3);
  Wire* zero = m->new_wire("z", true, 0, 0, 0);
  EXPECT_EQ(m->shift_left("adj1", "1", x, zero), x);
  EXPECT_EQ(m->shift_right("adj1", "1", x, nullptr), x);
  EXPECT_TRUE(m->_nodes.empty());
}

// A single stage shl/shr shifts by 2^bit when that count bit is set. The checks below confirm that
// a biased count and a bit beyond the count's width are reported.
TEST_F(OpsTest, SingleStagesReportBadCounts) {
  Wire* x = input(m, "x", 0, 3);
  Wire* biased = input(m, "n", 0, 3, 2);
  m->shl("st", x, biased, 0);
  EXPECT_TRUE(logged("*** error(shl:st): s_cnt has bias(2)"));
  Wire* n = input(m, "k", 0, 3);
  Wire* out = m->new_wire("o");
  m->shr(out, x, n, 2);
  EXPECT_TRUE(logged("*** error(shl:top_1): bit(2) >= s_cnt->width(2)"));
  // An out-of-range bit never shifts.
  set_input(x, 3);
  set_input(n, 3);
  ASSERT_TRUE(evaluate(m));
  EXPECT_EQ(value_of(out), 3);
  m->shl(static_cast<Wire*>(nullptr), x, n, 1);
  EXPECT_TRUE(logged("*** error(shift_left): out is null. in1(" + x->str() + "), cnt(" + n->str() +
                     "), bit(1)"));
  // Constant data selects between two constants.
  Wire* five = m->new_wire("five", true, 0, 0, 5);
  Wire* s = m->shl("cs", five, n, 1);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->minimum, 5);
  EXPECT_EQ(s->maximum, 20);
}

// ---- make_shift ----

TEST_F(OpsTest, MakeShiftBuildsAChildModule) {
  // For each count range, make_shift puts the shifter in a child module with ports in1, cnt and
  // out. The test then checks signed-count results through the parent.
  const Range counts[] = {{0, 3, 0}, {-4, 3, 0}, {-1, 4, 2}};
  for (const Range& c : counts) {
    SCOPED_TRACE("count " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
    Module* mm = fresh();
    Wire* x = input(mm, "x", -5, 6);
    Wire* n = input(mm, "n", c.lo - c.bias, c.hi - c.bias, c.bias);
    Wire* out = mm->new_wire("out");
    mm->make_shift(out, x, n, false);
    ASSERT_EQ(mm->_modules.size(), 1u);
    Module* child = mm->_modules[0];
    EXPECT_EQ(child->_name.rfind("_shift_", 0), 0u);
    ASSERT_EQ(child->_inports.size(), 2u);
    EXPECT_EQ(child->_inports[0]->_local->name, "in1");
    EXPECT_EQ(child->_inports[1]->_local->name, "cnt");
    ASSERT_EQ(child->_outports.size(), 1u);
    EXPECT_EQ(child->_outports[0]->_local->name, "out");
    EXPECT_NE(driven(child, "wk_0b"), nullptr);
    for (int64_t xv : values(-5, 6))
      for (int64_t nv : values(c.lo, c.hi)) {
        set_input(x, xv);
        set_input(n, nv);
        ASSERT_TRUE(evaluate(mm));
        int64_t want = shift_value(xv, nv);
        ASSERT_EQ(value_of(out), want) << xv << " " << nv;
        ASSERT_LE(out->s_min(), want);
        ASSERT_GE(out->s_max(), want);
      }
  }
  // A constant count needs no child; a biased input is reported.
  Module* mm = fresh();
  Wire* x = input(mm, "x", 0, 6, 1);
  Wire* out = mm->new_wire("out");
  mm->make_shift(out, x, mm->new_wire("k", true, 0, 0, 2), false);
  EXPECT_TRUE(mm->_modules.empty());
  EXPECT_TRUE(logged("*** error(make_shift): in1 should be simple"));
  set_input(x, 5);
  ASSERT_TRUE(evaluate(mm));
  EXPECT_EQ(value_of(out), 20);
}

// ---- Coders ----

TEST_F(OpsTest, ShiftCodersNameTheirStagesAfterWork) {
  // x carries an exponent and an overflow flag. The shift coders pass neither on to their results.
  Link* x = link(m, "x", 0, 7);
  x->exp = m->new_wire("x_exp", true, 0, 3, 0);
  x->of = flag(m, "x_of");
  Link* n = link(m, "n", 0, 3);
  Link* r1 = code(m, &Coders::shl_all_coder, {x, n});
  EXPECT_NE(driven(m, "work_0"), nullptr);
  // Only the mantissa is shifted.
  EXPECT_EQ(r1->exp, nullptr);
  EXPECT_EQ(r1->of, nullptr);
  // A second shift in the same module may not declare work_0 again.
  Link* r2 = code(m, &Coders::shr_all_coder, {x, n});
  EXPECT_NE(driven(m, "work1_0"), nullptr);
  std::vector<std::string> names;
  for (const Node* node : m->_nodes)
    if (node->_left_wire->name.rfind("work", 0) == 0)
      names.push_back(node->_left_wire->name);
  // A count of 0..3 leaves one named stage per shift; each last stage drives the coder's result
  // wire.
  EXPECT_EQ(names.size(), 2u); // work_0 and work1_0; the last stages are the results
  std::sort(names.begin(), names.end());
  // After sorting, any duplicate stage name would sit next to its twin.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  for (int64_t xv : values(0, 7))
    for (int64_t nv : values(0, 3)) {
      set_input(x->man, xv);
      set_input(n->man, nv);
      ASSERT_TRUE(evaluate(m));
      ASSERT_EQ(value_of(r1->man), xv << nv);
      ASSERT_EQ(value_of(r2->man), xv >> nv);
    }
}

// ---- Test designs: Verilog tools, Icarus against the CSV, the CSV against mathematics ----

TEST(ShiftDesigns, ShiftOperators) {
  // Each CSV row of the simulated design is checked against shift_value. Here n is the signed
  // count, and c is the count for the b-suffixed outputs.
  prove_design("shift_ops", [](const Row& r) {
    int64_t x = r["x"], n = r["n"], c = r["c"];
    ASSERT_EQ(r["la"], shift_value(x, n));
    ASSERT_EQ(r["ra"], shift_value(x, -n));
    ASSERT_EQ(r["lp"], n > 0 ? shift_value(x, n) : x);
    ASSERT_EQ(r["rp"], n > 0 ? shift_value(x, -n) : x);
    ASSERT_EQ(r["lg"], n < 0 ? shift_value(x, -n) : x);
    ASSERT_EQ(r["rg"], n < 0 ? shift_value(x, n) : x);
    ASSERT_EQ(r["lb"], shift_value(x, c));
    ASSERT_EQ(r["rb"], shift_value(x, -c));
    ASSERT_EQ(r["pb"], c > 0 ? shift_value(x, c) : x);
    ASSERT_EQ(r["gb"], c < 0 ? shift_value(x, c) : x);
  });
}

// k is a constant shift by 2 (x * 4), and h must match the right shift r. No result column carries
// an exponent.
TEST(ShiftDesigns, UncertainMantissaWithExponent) {
  prove_design("shift_unc", [](const Row& r) {
    int64_t x = r["x"], n = r["n"];
    ASSERT_EQ(r["l"], shift_value(x, n));
    ASSERT_EQ(r["r"], shift_value(x, -n));
    ASSERT_EQ(r["k"], x * 4);
    ASSERT_EQ(r["h"], shift_value(x, -n));
    // Only the mantissa is shifted: the results carry no exponent.
    ASSERT_FALSE(r.has("l_exp"));
    ASSERT_FALSE(r.has("k_exp"));
  });
}

} // namespace
} // namespace vlm::test
