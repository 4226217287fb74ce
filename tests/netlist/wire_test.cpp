/*
 * Tests Wire. The cases cover the widths and sign flags derived from a wire's range and bias, the
 * fields each constructor sets, and the text forms. They also cover copying and clearing, equality
 * of constants, storing a value that wraps into the wire's vector, and how values and delays cross
 * port pairs. Wires come from the NetlistTest fixture's wire helper or its arena, in the fixture's
 * module m unless a child module is made. A value set on a wire reaches the wires tied to it by
 * in-port and out-port pairs. The walk ends even when pairs form a cycle or many pairs hang off
 * one wire.
 */
#include <gtest/gtest.h>

#include "netlist/module_fixture.h"

namespace vlm::test {
namespace {

class WireTest : public NetlistTest {};

// A wire keeps the range lo..hi and represents lo + bias .. hi + bias. width follows the kept
// range and swidth the represented one. -128..127 with bias 129 represents 1..256, so swidth is 9
// while width stays 8. In these cases sd follows the sign of lo and ssd the sign of lo + bias. A
// zero-width wire with bias 5 is the constant 5 and takes 3 bits in swidth.
TEST_F(WireTest, DerivedWidthsFollowTheRangeAndBias) {
  struct Case {
    int64_t lo, hi, bias;
    int32_t width, swidth, ewidth, awidth, gb;
    bool sd, ssd;
  } cases[] = {
      {-128, 127, 0, 8, 8, 7, 8, 8, true, true},
      {-128, 127, 128, 8, 8, 8, 8, 8, true, false}, // represents 0..255
      {-128, 127, 129, 8, 9, 9, 9, 9, true, false},
      {0, 255, -128, 8, 8, 7, 8, 8, false, true},
      {0, 0, 5, 0, 3, 3, 3, 3, false, false}, // the constant 5
      {5, 5, 0, 3, 3, 3, 3, 3, false, false},
      {0, 0, 0, 0, 0, 0, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    Wire* w = wire("x", c.lo, c.hi, c.bias);
    SCOPED_TRACE(w->str());
    EXPECT_EQ(w->width(), c.width);
    EXPECT_EQ(w->swidth(), c.swidth);
    EXPECT_EQ(w->ewidth(), c.ewidth);
    EXPECT_EQ(w->awidth(), c.awidth);
    EXPECT_EQ(w->guaranteed_bits, c.gb);
    EXPECT_EQ(w->sd(), c.sd);
    EXPECT_EQ(w->ssd(), c.ssd);
    EXPECT_EQ(w->s_min(), c.lo + c.bias);
    EXPECT_EQ(w->s_max(), c.hi + c.bias);
    EXPECT_EQ(w->from, c.lo);
    EXPECT_EQ(w->to, c.hi);
    EXPECT_EQ(w->step, 1);
  }
}

// The constructor with a range and certain false gives an error_ratio of 1. The name-and-module
// form is certain, has ratio 0, no source node and width 0.
TEST_F(WireTest, ConstructorsSetCertaintyAndErrorRatio) {
  Wire* unc = arena.make<Wire>("u", false, 0, 255, -128, m);
  EXPECT_FALSE(unc->certain);
  EXPECT_EQ(unc->error_ratio, 1.0);
  Wire* bare = arena.make<Wire>("b", false, m);
  EXPECT_EQ(bare->error_ratio, 1.0);
  EXPECT_EQ(bare->guaranteed_bits, 0);
  Wire* plain = arena.make<Wire>("p", m);
  EXPECT_TRUE(plain->certain);
  EXPECT_EQ(plain->error_ratio, 0.0);
  EXPECT_EQ(plain->width(), 0);
  EXPECT_EQ(plain->src, nullptr);
  EXPECT_EQ(plain->module, m);
  // A null wire counts as width 0 and unsigned.
  EXPECT_EQ(Uty::width(nullptr), 0);
  EXPECT_FALSE(Uty::sd(nullptr));
}

// str shows the name, the vector suffix, and the range and bias, with (done) once the wire is
// done. A one-bit wire has no suffix, and a zero-width wire prints as const(bias).
TEST_F(WireTest, Texts) {
  Wire* x = wire("x", 0, 255, -128);
  EXPECT_EQ(x->str(), "x[7:0] = range(0~255) + bias(-128) ");
  x->done = true;
  EXPECT_EQ(x->str(), "x[7:0] = range(0~255) + bias(-128) (done)");
  EXPECT_EQ(wire("f", 0, 1)->str(), "f = range(0~1) ");
  EXPECT_EQ(wire("c", 0, 0, -3)->str(), "c = const(-3) ");

  // In range_str a nonzero bias follows with its sign, and only the uncertain wire ends in e.
  // INT64_MIN prints through its own minus sign.
  struct R {
    int64_t lo, hi, bias;
    bool certain;
    const char* text;
  } ranges[] = {{0, 255, -128, false, "(0~255)-128e"},
                {-4, 3, 0, true, "(-4~3)"},
                {0, 7, 9, true, "(0~7)+9"},
                {0, 0, INT64_MIN, true, "(0~0)-9223372036854775808"}};
  for (const R& r : ranges)
    EXPECT_EQ(wire("r", r.lo, r.hi, r.bias, r.certain)->range_str(), r.text);

  // With tim_gen 1 or 2, a name ending in _t plus that number and a letter loses that ending.
  // Where nothing is left, or there is no such ending, the name gets the marker comment instead.
  // With tim_gen 0 the name is unchanged.
  struct A {
    const char* name;
    int32_t tim_gen;
    const char* abs;
  } names[] = {{"x_t1a", 1, "x"},
               {"_t1a", 1, "_t1a/*?a_n?*/"},
               {"a_b_t2b", 2, "a_b"},
               {"plain", 3, "plain/*?a_n?*/"},
               {"x_t1a", 0, "x_t1a"}};
  for (const A& a : names) {
    Wire* w = arena.make<Wire>(a.name, m);
    w->tim_gen = a.tim_gen;
    EXPECT_EQ(w->abs_name(), a.abs);
  }
}

// set_prop replaces certainty, range and bias. from and guaranteed_bits keep their earlier values,
// and -8..7 gives width 4.
TEST_F(WireTest, SetPropCopyAndClear) {
  Wire* w = wire("w", 0, 15);
  w->from = 3;
  w->set_prop(false, -8, 7, 2);
  EXPECT_FALSE(w->certain);
  EXPECT_EQ(w->width(), 4);
  EXPECT_EQ(w->guaranteed_bits, 4); // unchanged by set_prop
  EXPECT_EQ(w->from, 3);

  Wire* src = wire("src", 1, 100, 5, false);
  src->logic_delay = 2.5;
  src->clock_delay = 2;
  src->check_cond_set = true;
  Wire* dst = arena.make<Wire>("dst", true, m);
  // copy takes the range, bias, guaranteed_bits, to, the check flag and both delays from src. The
  // name and certainty stay with dst.
  dst->copy(src);
  EXPECT_EQ(dst->name, "dst");
  EXPECT_TRUE(dst->certain); // not copied
  EXPECT_EQ(dst->minimum, 1);
  EXPECT_EQ(dst->maximum, 100);
  EXPECT_EQ(dst->bias, 5);
  EXPECT_EQ(dst->guaranteed_bits, src->guaranteed_bits);
  EXPECT_EQ(dst->to, 100);
  EXPECT_TRUE(dst->check_cond_set);
  EXPECT_EQ(dst->logic_delay, 2.5);
  EXPECT_EQ(dst->clock_delay, 2);
  // Copying from nullptr zeroes what copy would take.
  dst->copy(nullptr);
  EXPECT_EQ(dst->maximum, 0);
  EXPECT_EQ(dst->bias, 0);
  EXPECT_EQ(dst->logic_delay, 0.0);
  EXPECT_EQ(dst->clock_delay, 0);
  w->clear();
  EXPECT_EQ(w->width(), 0);
  EXPECT_EQ(w->bias, 0);
}

// eq holds only for two constants, meaning zero-width wires, with the same bias. A null wire
// counts as the constant 0. A variable wire never equals anything, not even itself.
TEST_F(WireTest, EqComparesConstantsOnly) {
  Wire* zero = wire("z", 0, 0);
  Wire* three = wire("t", 0, 0, 3);
  Wire* three2 = wire("t2", 0, 0, 3);
  Wire* four = wire("f", 0, 0, 4);
  Wire* var = wire("v", 0, 1);
  EXPECT_TRUE(Wire::eq(nullptr, zero));
  EXPECT_TRUE(Wire::eq(nullptr, nullptr));
  EXPECT_TRUE(Wire::eq(three, three2));
  EXPECT_FALSE(Wire::eq(three, four));
  EXPECT_FALSE(Wire::eq(zero, var));
  EXPECT_FALSE(Wire::eq(var, var));
  EXPECT_FALSE(Wire::eq(nullptr, three));
}

// let_value keeps only the low width bits, read as two's complement when lo < 0. 9 into -8..7 (4
// bits) gives 9 - 16 = -7, 17 into 0..15 gives 1, and 1 into the one-bit signed -1..0 gives -1. A
// zero-width wire stores 0.
TEST_F(WireTest, LetValueWrapsIntoTheVector) {
  struct Case {
    int64_t lo, hi, v, stored;
  } cases[] = {
      {-8, 7, 9, -7},
      {-8, 7, -9, 7},
      {0, 15, 17, 1},
      {0, 15, -1, 15},
      {0, 0, 12345, 0},
      {-8, 7, 7, 7},
      {-8, 7, -8, -8},
      {0, 1, 3, 1},
      {-1, 0, 1, -1},
      {0, 255, 1000000000007, 1000000000007 % 256},
      {-128, 127, -1000000000000, -1000000000000 + 3906250000 * 256},
      {INT64_MIN, INT64_MAX, INT64_MIN, INT64_MIN},
      {0, INT64_MAX, -1, INT64_MAX},
  };
  for (const Case& c : cases) {
    Wire* w = wire("w", c.lo, c.hi);
    w->let_value(c.v);
    EXPECT_EQ(w->in_value, c.stored) << c.lo << ".." << c.hi << " <- " << c.v;
    EXPECT_EQ(w->value(), c.stored);
  }
}

TEST_F(WireTest, ValuesAndDelaysCrossPortPairsOnly) {
  // a (outside) -> in pair -> b (inside) ; b -> node (not followed) ; c (inside) -> out pair -> d
  Module* sub = make_module("_sub", m, 1);
  Wire* a = wire("a", 0, 255);
  Wire* b = arena.make<Wire>("b", sub);
  sub->add_inport(a, b);
  Wire* c = sub->let("c", sub->mod_wire(b, 1), false);
  Wire* d = arena.make<Wire>("d", m);
  sub->add_outport(d, c);

  // The value crosses the in pair to b and marks b done, but it goes no further into the node
  // driving c.
  a->set_value(200);
  EXPECT_EQ(b->value(), 200);
  EXPECT_TRUE(b->done);
  EXPECT_FALSE(c->done); // nodes are not followed
  // The value crosses unchanged: d has no range, yet it reads 400.
  c->set_value(400);
  EXPECT_EQ(d->value(), 400);
  EXPECT_TRUE(d->done);

  c->logic_delay = 1.5;
  c->clock_delay = 2;
  // trans_delay copies c's logic and clock delays to the outer wire of its out pair.
  c->trans_delay();
  EXPECT_EQ(d->logic_delay, 1.5);
  EXPECT_EQ(d->clock_delay, 2);

  // A registered wire passes on the register value once clocked.
  c->registered = true;
  c->in_value = 7;
  // clock makes the register value c's value and passes it on through the out pair to d.
  c->clock();
  EXPECT_EQ(c->value(), 7);
  EXPECT_EQ(d->value(), 7);
}

// The test passes only if set_value stops when the walk comes back to a wire it has already
// reached.
TEST_F(WireTest, ACycleOfPairsTerminates) {
  Wire* a = wire("a", 0, 7);
  Wire* b = wire("b", 0, 7);
  WirePair* p = m->add_inport(a, b);
  b->outports.push_back(p); // malformed: b drives a back through the same pair
  a->set_value(5);
  EXPECT_EQ(b->value(), 5);
}

TEST_F(WireTest, AWalkPastManyPairsReachesEachOnceAndTerminates) {
  // More pairs than a walk keeps in its list, each malformed like the cycle above, and a
  // chain of pairs behind the last one.
  Wire* a = wire("a", 0, 7);
  std::vector<Wire*> fed;
  // Each of the 100 wires is fed from a and also points back through its own pair.
  for (int i = 0; i < 100; ++i) {
    Wire* b = wire("b" + std::to_string(i), 0, 7);
    WirePair* p = m->add_inport(a, b);
    b->outports.push_back(p);
    fed.push_back(b);
  }
  Wire* prev = fed.back();
  // 50 more wires chain off the last fed wire, so the walk must keep going past all 100 fed wires.
  for (int i = 0; i < 50; ++i) {
    Wire* c = wire("c" + std::to_string(i), 0, 7);
    m->add_inport(prev, c);
    fed.push_back(prev = c);
  }
  a->set_value(6);
  for (const Wire* w : fed)
    EXPECT_EQ(w->value(), 6) << w->name;
}

// For the 8-bit signed s, msb yields a select that shifts right by 7 and keeps one signed bit, so
// it ranges over -1..0. A wire with no module gives nullptr.
TEST_F(WireTest, MsbSelectsTheTopBit) {
  Wire* s = wire("s", -128, 127);
  ModWire* top = s->msb();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->_st_left, 0);
  EXPECT_EQ(top->_st_right, 7);
  EXPECT_EQ(top->minimum(), -1);
  EXPECT_EQ(top->maximum(), 0);
  EXPECT_EQ(top->fstr(&log), "s[7]");
  Wire* loose = arena.make<Wire>("loose", true, 0, 3, 0, nullptr);
  EXPECT_EQ(loose->msb(), nullptr);
}

} // namespace
} // namespace vlm::test
