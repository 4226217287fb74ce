/*
 * Tests the checker's evaluator at three levels, on wires made through the CheckerTest fixture.
 * Single operands (ModWire::eval) are checked for field selection, appended zeros, reductions,
 * not, negation and unsigned reading. Nodes (eval_node) are checked for each operation code, for
 * wrapping into the left wire and for the logged result of malformed nodes. Whole cycles are
 * checked for readiness (set_wire_done), repeated passes over nodes listed in any order, values
 * crossing module ports, registers that change only at clock_module, and the flush count of
 * calc_dummy_clock. Errors land either in the fixture's log or in its errors holder, and each test
 * checks the one that applies.
 */
#include <gtest/gtest.h>

#include <string>

#include "checker/checker_fixture.h"

namespace vlm::test {
namespace {

using EvalTest = CheckerTest;

// One row of kOperandCases: a wire of the given range holding `value`, read through a ModWire with
// these offsets and flags, must evaluate to `expected`.
struct OperandCase {
  const char* what;
  int64_t minimum, maximum; // the wire's range
  int64_t value;            // its vector value
  // Negative values drop bits, d_left from the top and d_right from the bottom; a positive d_right
  // appends that many zeros below and a positive d_left widens the top, as the cases show.
  int32_t d_left, d_right;  // as for Module::mod_wire
  int32_t ope;              // reduction
  bool not_, notnot, neg, force_unsigned;
  int64_t expected;
};

// Worked case: -2 on the 8-bit signed wire is the pattern 1111_1110; d_right -4 leaves bits [7:4]
// = 1111, which reads as -1 while signed and as 15 with force_unsigned.
const OperandCase kOperandCases[] = {
    {"bits [7:4] of signed -2", -128, 127, -2, 0, -4, 0, false, false, false, false, -1},
    {"bits [7:4] of signed -2, unsigned", -128, 127, -2, 0, -4, 0, false, false, false, true, 15},
    {"bits [3:0] of 0xab", 0, 255, 0xab, -4, 0, 0, false, false, false, false, 0xb},
    {"bits [3:0] of signed -2 keep their sign", -128, 127, -2, -4, 0, 0, false, false, false, false,
     -2},
    {"bit 0 of 5", 0, 7, 5, -2, 0, 0, false, false, false, false, 1},
    {"top bit of signed -1 reads as -1", -8, 7, -1, 0, -3, 0, false, false, false, false, -1},
    {"or-reduction, not, of 0", 0, 15, 0, 0, 0, kOpeOr, true, false, false, false, 1},
    {"or-reduction, not, of 4", 0, 15, 4, 0, 0, kOpeOr, true, false, false, false, 0},
    {"and-reduction of all ones", 0, 15, 15, 0, 0, kOpeAnd, false, false, false, false, 1},
    {"and-reduction of 14", 0, 15, 14, 0, 0, kOpeAnd, false, false, false, false, 0},
    {"exor-reduction of three ones", 0, 15, 0b1011, 0, 0, kOpeExor, false, false, false, false, 1},
    {"exor-reduction of two ones", 0, 15, 0b1001, 0, 0, kOpeExor, false, false, false, false, 0},
    {"not alone tests for zero", 0, 15, 0, 0, 0, 0, true, false, false, false, 1},
    {"notnot of a nonzero field", 0, 15, 8, 0, 0, 0, false, true, false, false, 1},
    {"notnot of signed -8 is 1, not -1", -8, 7, -8, 0, 0, 0, false, true, false, false, 1},
    {"reduction of the upper field", 0, 255, 0x0f, 0, -4, kOpeOr, false, false, false, false, 0},
    {"appended zeros: 3 << 2", 0, 3, 3, 0, 2, 0, false, false, false, false, 12},
    {"appended zeros keep the sign", -8, 7, -3, 0, 2, 0, false, false, false, false, -12},
    {"top extension leaves the value", -8, 7, -3, 3, 0, 0, false, false, false, false, -3},
    {"reduced bit shifted", 0, 15, 2, 0, 3, 0, false, true, false, false, 8},
    {"negation of unsigned 200", 0, 255, 200, 0, 0, 0, false, false, true, false, -200},
    {"negation of a signed field", -128, 127, -2, 0, -4, 0, false, false, true, false, 1},
    {"64-bit wire, low bits dropped", INT64_MIN, INT64_MAX, -1, 0, -4, 0, false, false, false,
     false, -1},
    {"64-bit wire, low bits dropped, unsigned", INT64_MIN, INT64_MAX, -1, 0, -4, 0, false, false,
     false, true, (int64_t{1} << 60) - 1},
    {"64-bit wire whole", INT64_MIN, INT64_MAX, INT64_MIN, 0, 0, 0, false, false, false, false,
     INT64_MIN},
    {"value outside the range is masked", 0, 15, 0x35, 0, 0, 0, false, false, false, false, 5},
};

TEST_F(EvalTest, OperandValues) {
  for (const OperandCase& c : kOperandCases) {
    Wire* w = wire("w", c.minimum, c.maximum);
    w->in_value = c.value;
    ModWire mw(w, c.d_left, c.d_right, top);
    mw._ope = c.ope;
    mw._not = c.not_;
    mw._notnot = c.notnot;
    mw._neg = c.neg;
    mw._force_unsigned = c.force_unsigned;
    EXPECT_EQ(mw.eval(&log), c.expected) << c.what;
  }
}

TEST_F(EvalTest, ConstantsAndConstantWires) {
  ModWire constant(ModWire::Const{}, -42, true, top);
  EXPECT_EQ(constant.eval(&log), -42);
  // The test expects 0 although in_value is 3: a wire of range 0..0 evaluates to 0 whatever it
  // holds.
  Wire* c = wire("c", 0, 0, 5); // stands for 5, but its vector value is 0
  c->in_value = 3;
  ModWire ref(c, 0, 0, top);
  EXPECT_EQ(ref.eval(&log), 0);
}

TEST_F(EvalTest, RegisteredWiresAreReadFromTheRegister) {
  Wire* w = wire("w", 0, 255);
  w->in_value = 7;
  w->reg_value = 3;
  // Until `registered` is set, eval reads in_value (7); afterwards the same ModWire reads
  // reg_value (3).
  ModWire ref(w, 0, 0, top);
  EXPECT_EQ(ref.eval(&log), 7);
  w->registered = true;
  EXPECT_EQ(ref.eval(&log), 3);
}

// Every field of every vector of small wires, against the field computed with floor
// division and remainders.
TEST_F(EvalTest, FieldsMatchDivisionAndRemainder) {
  // An unsigned, a signed and a small signed range, so fields are checked both zero-extended and
  // sign-extended.
  const int64_t ranges[][2] = {{0, 31}, {-16, 15}, {-3, 2}};
  for (const auto& rg : ranges) {
    Wire* w = wire("w", rg[0], rg[1]);
    const int32_t width = w->width();
    for (int32_t st_left = 0; st_left < width; ++st_left) {
      // st_left + st_right stays below the width, so the field keeps at least one bit and the
      // shift by f - 1 below is never negative.
      for (int32_t st_right = 0; st_left + st_right < width; ++st_right) {
        for (int32_t lg_right = 0; lg_right <= 2; ++lg_right) {
          ModWire mw(w, -st_left, -st_right, top);
          mw._lg_right = lg_right;
          const int32_t f = width - st_left - st_right;
          for (int64_t x = rg[0]; x <= rg[1]; ++x) {
            w->in_value = x;
            // Adding 2^width before the second remainder keeps the pattern nonnegative for
            // negative x: x = -3 at width 5 gives 29 (11101).
            int64_t pattern = ((x % (int64_t{1} << width)) + (int64_t{1} << width)) %
                              (int64_t{1} << width); // the unsigned vector
            int64_t field = (pattern >> st_right) % (int64_t{1} << f);
            // Continuing with st_left 1 and st_right 1: f = 3 and field = (29 >> 1) % 8 = 6, which
            // is at least 4 on a signed wire and so becomes -2; lg_right 2 then expects -8.
            if (w->sd() && field >= (int64_t{1} << (f - 1)))
              field -= int64_t{1} << f;
            EXPECT_EQ(mw.eval(&log), field * (int64_t{1} << lg_right))
                << rg[0] << ".." << rg[1] << " x " << x << " st " << st_left << "/" << st_right
                << " lg " << lg_right;
          }
        }
      }
    }
  }
}

struct NodeCase {
  const char* what;
  int32_t ope;
  int64_t a, b, c; // operand values (a and b on 8-bit signed wires, c the third)
  int64_t expected;
};

TEST_F(EvalTest, NodeResultsByCode) {
  const NodeCase cases[] = {
      {"let", kOpeLet, -5, 0, 0, -5},
      {"add", kOpeAdd, 100, 27, 0, 127},
      {"add negative", kOpeAdd, -100, -28, 0, -128},
      {"sub", kOpeSub, -100, 27, 0, -127},
      {"mul", kOpeMul, -12, 11, 0, -132},
      {"mul of the extremes", kOpeMul, -128, -128, 0, 16384},
  };
  for (const NodeCase& c : cases) {
    Wire* a = wire("a", -128, 127);
    Wire* b = wire("b", -128, 127);
    // y spans -100000..100000, wide enough for every expected result here, so no case wraps.
    Wire* y = wire("y", -100000, 100000);
    a->in_value = c.a;
    b->in_value = c.b;
    // kOpeLet takes one operand and goes through the fixture's let helper; the other codes take
    // both operand wires.
    Node* n = c.ope == kOpeLet ? let(y, top->mod_wire(a))
                               : top->mod_node(c.ope, y, top->mod_wire(a), top->mod_wire(b));
    EXPECT_EQ(eval_node(n, &log, root), c.expected) << c.what;
  }
  EXPECT_TRUE(log.list.empty());
}

TEST_F(EvalTest, OneBitLogicAndSelection) {
  Wire* p = wire("p", 0, 1);
  Wire* q = wire("q", 0, 1);
  Wire* s = wire("s", -128, 127);
  Wire* t = wire("t", -128, 127);
  Wire* y = wire("y", -128, 127);
  Node* and_node = top->mod_node(kOpeAnd, y, top->mod_wire(p), top->mod_wire(q));
  Node* or_node = top->mod_node(kOpeOr, y, top->mod_wire(p), top->mod_wire(q));
  Node* exor_node = top->mod_node(kOpeExor, y, top->mod_wire(p), top->mod_wire(q));
  // kOpeMpx takes a selector and two values: a nonzero selector picks the first (s, -7), zero
  // picks the second (t, 9).
  Node* mpx_node = top->mod_node(kOpeMpx, y, top->mod_wire(p), top->mod_wire(s), top->mod_wire(t));
  s->in_value = -7;
  t->in_value = 9;
  for (int64_t pv : {0, 1}) {
    for (int64_t qv : {0, 1}) {
      p->in_value = pv;
      q->in_value = qv;
      EXPECT_EQ(eval_node(and_node, &log, root), pv & qv);
      EXPECT_EQ(eval_node(or_node, &log, root), pv | qv);
      EXPECT_EQ(eval_node(exor_node, &log, root), pv ^ qv);
      EXPECT_EQ(eval_node(mpx_node, &log, root), pv ? -7 : 9);
    }
  }
  EXPECT_TRUE(log.list.empty());
}

TEST_F(EvalTest, LetWrapsIntoTheLeftWire) {
  Wire* y = wire("y", -8, 7); // 4 bits signed
  // 9 does not fit the 4-bit signed y; it wraps modulo 16 to 9 - 16 = -7, and test_wire_value
  // still reports success.
  Node* n = let(y, top->mod_wire(int64_t{9}));
  EXPECT_TRUE(test_wire_value(n, &log, root));
  EXPECT_EQ(y->value(), -7);
  const struct {
    int64_t minimum, maximum, v, stored;
  } cases[] = {{-8, 7, -9, 7}, {0, 15, 17, 1}, {0, 15, -1, 15}, {0, 0, 5, 0}, {-1, 0, 1, -1}};
  for (const auto& c : cases) {
    Wire* w = wire("w", c.minimum, c.maximum);
    let_wire_value(w, c.v);
    EXPECT_EQ(w->value(), c.stored) << c.minimum << ".." << c.maximum << " " << c.v;
  }
}

TEST_F(EvalTest, ConcatPutsTheFirstOperandAbove) {
  Wire* lo = wire("lo", -8, 7);
  lo->in_value = -1;
  Wire* y = wire("y", 0, 31);
  // The constant 1 is placed above lo's four bits, and lo's -1 enters as its pattern 1111, not
  // sign-extended, giving 1_1111 = 31.
  Node* n = top->mod_node(kOpeConcat, y, top->mod_wire(int64_t{1}), top->mod_wire(lo));
  EXPECT_EQ(eval_node(n, &log, root), 31);
  Wire* hi = wire("hi", 0, 7);
  Wire* lo2 = wire("lo2", 0, 15);
  hi->in_value = 5;
  lo2->in_value = 9;
  Wire* z = wire("z", 0, 127);
  Node* m2 = top->mod_node(kOpeConcat, z, top->mod_wire(hi), top->mod_wire(lo2));
  EXPECT_EQ(eval_node(m2, &log, root), 5 * 16 + 9);
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(EvalTest, ConcatOverflowIsReportedToTheHolder) {
  Wire* hi = wire("hi", 0, 255);
  // The overflow goes to the errors holder rather than the log; only its count and wording are
  // checked, not the node's result.
  Wire* lo = wire("lo", 0, (int64_t{1} << 62) - 1); // 62 bits: 3 * 2^62 overflows
  hi->in_value = 3;
  Node* n = top->mod_node(kOpeConcat, wire("y", 0, 1), top->mod_wire(hi), top->mod_wire(lo));
  eval_node(n, &log, root);
  ASSERT_EQ(errors.errors, 1);
  EXPECT_NE(errors.err_msgs[0].str.find("long long range over"), std::string::npos);
}

TEST_F(EvalTest, BadNodesAreReportedAndGiveTheirTableResult) {
  Wire* wide = wire("x", 0, 3);
  wide->in_value = 2;
  Wire* flag = wire("f", 0, 1);
  flag->in_value = 1;
  Wire* y = wire("y", 0, 255);

  Node* old = top->mod_node(kOpeLet, y, top->mod_wire(wide));
  // Code 0 marks the old form: eval_node returns 0 and logs the message.
  old->_ope = 0;
  EXPECT_EQ(eval_node(old, &log, root), 0);
  EXPECT_EQ(log.list.back().str, "*** error(eval_node): old form node");

  log.Clear();
  Node* bad_and = top->mod_node(kOpeAnd, y, top->mod_wire(wide), top->mod_wire(flag));
  // A 2-bit operand to a one-bit and is logged but still evaluated as truth values: 2 and 1 are
  // both nonzero, so 1.
  EXPECT_EQ(eval_node(bad_and, &log, root), 1); // both nonzero
  ASSERT_EQ(log.list.size(), 1u);
  EXPECT_EQ(log.list[0].str, "*** error(eval_node.and1): right wire(x[1:0] = range(0~3) ) "
                             "width(2) != 1");

  log.Clear();
  Node* bad_exor = top->mod_node(kOpeExor, y, top->mod_wire(flag), top->mod_wire(wide));
  // Here the wide wire comes second, so the message is tagged exor2; 1 and 2 are both nonzero, so
  // exor gives 0.
  EXPECT_EQ(eval_node(bad_exor, &log, root), 0);
  ASSERT_EQ(log.list.size(), 1u);
  EXPECT_EQ(log.list[0].str, "*** error(eval_node.exor2): right wire(x[1:0] = range(0~3) ) "
                             "width(2) != 1");

  log.Clear();
  Node* bad_or = top->mod_node(kOpeOr, y, top->mod_wire(wide), top->mod_wire(flag));
  eval_node(bad_or, &log, root);
  ASSERT_EQ(log.list.size(), 1u);
  EXPECT_EQ(log.list[0].str.rfind("*** error(eval_node.or1): right wire(x[1:0]", 0), 0u);

  log.Clear();
  // A 2-bit selector logs two entries, the second empty, and its nonzero value 2 still picks the
  // first value, 4.
  Node* bad_if = top->mod_node(kOpeMpx, y, top->mod_wire(wide), top->mod_wire(int64_t{4}),
                               top->mod_wire(int64_t{6}));
  EXPECT_EQ(eval_node(bad_if, &log, root), 4);
  ASSERT_EQ(log.list.size(), 2u);
  EXPECT_EQ(log.list[0].str, "*** error(eval_node.if): right wire(x) width(2) != 1");
  EXPECT_EQ(log.list[1].str, "");

  log.Clear();
  Node* unknown = top->mod_node(kOpeLet, y, top->mod_wire(flag));
  // A code with no entry gives 0 and writes nothing to the log.
  unknown->_ope = 42;
  EXPECT_EQ(eval_node(unknown, &log, root), 0);
  EXPECT_TRUE(log.list.empty());

  // A node with fewer operands than its code reads takes 0 for the missing ones.
  Node* short_add = top->mod_node(kOpeLet, y, top->mod_wire(wide));
  // A one-operand node relabelled as add reads its missing right operand as 0, so the result is
  // wide's 2.
  short_add->_ope = kOpeAdd;
  EXPECT_EQ(eval_node(short_add, &log, root), 2);
}

// Nodes listed against their order of dependence still evaluate in one cycle, since the
// passes repeat until nothing more can be done.
TEST_F(EvalTest, PassesFollowDependenciesWhateverTheListOrder) {
  Wire* a = input("a", 0, 100);
  Wire* t1 = wire("t1", 0, 1000);
  Wire* t2 = wire("t2", 0, 1000);
  Wire* y = wire("y", 0, 1000);
  // Listed y, t2, t1, the reverse of their dependence, so each node has to wait for a later pass
  // until the node feeding it is done.
  top->mod_node(kOpeAdd, y, top->mod_wire(t2), top->mod_wire(int64_t{1}));
  top->mod_node(kOpeAdd, t2, top->mod_wire(t1), top->mod_wire(t1));
  top->mod_node(kOpeAdd, t1, top->mod_wire(a), top->mod_wire(int64_t{3}));
  output(y);
  set_input(a, 10);
  cycle();
  // With a = 10: t1 = 13, t2 = 26, y = 27, and every node ends marked _done.
  EXPECT_EQ(y->value(), (10 + 3) * 2 + 1);
  for (Node* n : top->_nodes)
    EXPECT_TRUE(n->_done);
}

TEST_F(EvalTest, NodesWhoseOperandsNeverBecomeReadyKeepTheirValue) {
  Wire* a = input("a", 0, 100);
  Wire* orphan = wire("orphan", 0, 100); // no source, no port
  Wire* y = wire("y", 0, 1000);
  Wire* z = wire("z", 0, 1000);
  // orphan has no driver, so this add never becomes ready; y keeps the 77 set by hand while z,
  // which needs only a, gets 5.
  top->mod_node(kOpeAdd, y, top->mod_wire(a), top->mod_wire(orphan));
  let(z, top->mod_wire(a));
  y->in_value = 77;
  set_input(a, 5);
  cycle();
  EXPECT_EQ(y->value(), 77);
  EXPECT_EQ(z->value(), 5);
  EXPECT_FALSE(set_wire_done(y, &log));
}

TEST_F(EvalTest, ReadinessRules) {
  // A null wire and a 0..0 wire count as ready; an undriven wire does not.
  EXPECT_TRUE(set_wire_done(nullptr, &log));
  EXPECT_TRUE(set_wire_done(wire("c", 0, 0, 9), &log));
  Wire* w = wire("w", 0, 7);
  EXPECT_FALSE(set_wire_done(w, &log));
  Node* n = let(w, top->mod_wire(int64_t{1}));
  // A wire driven by a node is ready only once that node is _done.
  EXPECT_FALSE(set_wire_done(w, &log));
  n->_done = true;
  EXPECT_TRUE(set_wire_done(w, &log));
  // A wire driven through an input pair is ready when the other side is.
  Wire* a = input("a", 0, 7);
  EXPECT_FALSE(set_wire_done(a, &log));
  // An input's readiness follows the external side of its inport.
  a->inport->_external->done = true;
  EXPECT_TRUE(set_wire_done(a, &log));
}

// top: t = child(a) * 2 where child computes x + 1 in its own module.
TEST_F(EvalTest, ValuesCrossModuleBoundaries) {
  Wire* a = input("a", 0, 100);
  Module* child = make_module("_add", top);
  // x is the child's side of the inport fed by a; s = x + 1 leaves the child through the outport
  // into t in top.
  Wire* x = arena.make<Wire>("x", true, child);
  child->add_inport(a, x);
  Wire* s = wire(child, "s", 1, 101);
  child->mod_node(kOpeAdd, s, child->mod_wire(x), child->mod_wire(int64_t{1}));
  Wire* t = arena.make<Wire>("t", true, top);
  child->add_outport(t, s);
  Wire* y = wire("y", 0, 1000);
  // Listed before the sub-module's result exists: ready only in a later pass.
  top->mod_node(kOpeMul, y, top->mod_wire(t), top->mod_wire(int64_t{2}));
  output(y);
  for (int64_t v : {0, 41, 100}) {
    set_input(a, v);
    cycle();
    // For a = 41: s = 42 in the child, t = 42 in top, y = 84.
    EXPECT_EQ(y->value(), (v + 1) * 2);
    EXPECT_EQ(t->value(), v + 1);
  }
}

TEST_F(EvalTest, RegistersShowTheValueOfTheLastClockStep) {
  Wire* a = input("a", 0, 255);
  Wire* r = wire("r", 0, 255);
  r->registered = true;
  r->clock_delay = 1;
  let(r, top->mod_wire(a));
  Wire* y = wire("y", 0, 511);
  top->mod_node(kOpeAdd, y, top->mod_wire(r), top->mod_wire(a));
  output(y);
  const int64_t inputs[] = {5, 7, 9};
  int64_t previous = 0; // registers start at 0
  for (int64_t v : inputs) {
    set_input(a, v);
    // The steps of a cycle run one at a time here, so r can be read between evaluate_cycle and
    // clock_module.
    undone_module(top);
    mark_available(a);
    evaluate_cycle(top, &log, root);
    // Inside a cycle r still shows the last clocked value: with input 7 it reads 5 and y = 12, and
    // clock_module then makes it 7.
    EXPECT_EQ(r->value(), previous) << "during the cycle of " << v;
    EXPECT_EQ(y->value(), previous + v);
    clock_module(top);
    EXPECT_EQ(r->value(), v) << "after the clock step";
    previous = v;
  }
}

TEST_F(EvalTest, FlushCountIsTheDeepestRegisterStage) {
  EXPECT_EQ(calc_dummy_clock(top), 0);
  Wire* a = input("a", 0, 7);
  Wire* r1 = wire("r1", 0, 7);
  r1->clock_delay = 1;
  let(r1, top->mod_wire(a));
  Module* child = make_module("_mul", top);
  Wire* r3 = wire(child, "r3", 0, 7);
  r3->clock_delay = 3;
  child->mod_node(kOpeLet, r3, child->mod_wire(int64_t{1}));
  // r1 has delay 1 in top and r3 delay 3 in a child module; the count is the larger, 3, so it
  // reaches into sub-modules.
  EXPECT_EQ(calc_dummy_clock(top), 3);
}

} // namespace
} // namespace vlm::test
