// Wire-level sums: constants and biases fold into the result's bias, a difference is an
// add node with a negated operand, and every sum evaluates to the exact integer result
// inside the range the builder gave it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "support/exhaustive_bench.h"
#include "support/netlist_fixture.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {
namespace {

using SumsTest = BuilderFixture;

TEST_F(SumsTest, ConstantPlusWireIsABias) {
  Wire* x = m->new_wire("x", true, 0, 5, 0);
  Wire* r = m->add("r", m->mod_wire(int64_t{3}), m->mod_wire(x));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->minimum, 0);
  EXPECT_EQ(r->maximum, 5);
  EXPECT_EQ(r->bias, 3);
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(m->_nodes[0]->_ope, kOpeLet);
  // The driving form, with the constant second and subtracted.
  Wire* d = m->new_wire("d");
  m->sub(d, m->mod_wire(x), m->mod_wire(int64_t{4}));
  EXPECT_EQ(d->bias, -4);
  EXPECT_EQ(count_ope(m, kOpeAdd), 0);
  for (int xv = 0; xv <= 5; ++xv) {
    set_input(x, xv);
    run(m);
    EXPECT_EQ(value_of(r), xv + 3);
    EXPECT_EQ(value_of(d), xv - 4);
  }
}

TEST_F(SumsTest, AddingZeroCopiesTheWire) {
  Wire* x = m->new_wire("x", true, -3, 4, 0);
  Wire* left = m->new_wire("left");
  m->add(left, m->mod_wire(x), m->mod_wire(int64_t{0}));
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(m->_nodes[0]->_ope, kOpeLet);
  EXPECT_EQ(left->minimum, -3);
  EXPECT_EQ(left->maximum, 4);
  EXPECT_EQ(left->bias, 0);
  // The named form with nothing to change returns the operand's own wire.
  EXPECT_EQ(m->add("same", m->mod_wire(int64_t{0}), m->mod_wire(x)), x);
  EXPECT_EQ(m->add("same", m->mod_wire(x), nullptr), x);
  EXPECT_EQ(m->_nodes.size(), 1u);
}

TEST_F(SumsTest, SubtractionIsAnAddNodeWithANegatedOperand) {
  Wire* y = m->new_wire("y", true, 0, 9, 0);
  Wire* x = m->new_wire("x", true, -2, 5, 0);
  Wire* r = m->sub("r", m->mod_wire(y), m->mod_wire(x));
  ASSERT_EQ(m->_nodes.size(), 1u);
  const Node* n = m->_nodes[0];
  EXPECT_EQ(n->_ope, kOpeAdd);
  EXPECT_EQ(count_ope(m, kOpeSub), 0);
  EXPECT_EQ(n->_right_wires[0]->wire(), y);
  EXPECT_FALSE(n->_right_wires[0]->_neg);
  EXPECT_EQ(n->_right_wires[1]->wire(), x);
  EXPECT_TRUE(n->_right_wires[1]->_neg);
  EXPECT_EQ(r->minimum, -5);
  EXPECT_EQ(r->maximum, 11);
}

TEST_F(SumsTest, MissingAndConstantOperands) {
  Wire* x = m->new_wire("x", true, 0, 5, 0);
  Wire* unc = m->new_wire("u", false, 0, 5, 0);
  EXPECT_EQ(m->add_sub("n", nullptr, false, nullptr, true), nullptr);
  Wire* z = m->new_wire("z", true, 0, 7, 0);
  m->add_sub(z, nullptr, false, nullptr, false);
  EXPECT_EQ(z->width(), 0);
  EXPECT_EQ(z->bias, 0);
  Wire* c = m->add_sub("c", m->mod_wire(int64_t{7}), true, m->mod_wire(int64_t{2}), false);
  EXPECT_EQ(c->width(), 0);
  EXPECT_EQ(c->bias, -5);
  // A width-0 wire counts as its bias.
  Wire* k = m->new_wire("k", true, 0, 0, 6);
  Wire* kk = m->new_wire("kk", true, 0, 0, -1);
  Wire* ck = m->neg_sub(m->new_wire("ck"), m->mod_wire(k, 0, 0), m->mod_wire(kk, 0, 0));
  EXPECT_EQ(ck->width(), 0);
  EXPECT_EQ(ck->bias, -5);
  EXPECT_TRUE(m->_nodes.empty());
  // One missing operand: a copy, negated on request.
  Wire* nx = m->add_sub("nx", m->mod_wire(x), true, nullptr, false);
  ASSERT_NE(nx, nullptr);
  EXPECT_EQ(nx->minimum, -5);
  EXPECT_EQ(nx->maximum, 0);
  // Uncertainty of either operand makes the sum uncertain, also when folded into a bias.
  Wire* b = m->add("b", m->mod_wire(int64_t{1}), m->mod_wire(unc));
  EXPECT_FALSE(b->certain);
  Wire* s = m->add("s", m->mod_wire(x), m->mod_wire(unc));
  EXPECT_FALSE(s->certain);
  EXPECT_EQ(count_ope(m, kOpeAdd), 1);
}

// Every sign combination of two biased operands, checked against the integer sum.
TEST_F(SumsTest, SumsMatchIntegerArithmetic) {
  Wire* x = m->new_wire("x", true, -3, 4, 2); // -1 .. 6
  Wire* y = m->new_wire("y", true, 0, 5, -1); // -1 .. 4
  struct Row {
    bool neg1, neg2;
    Wire* r = nullptr;
  };
  Row rows[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (Row& row : rows) {
    row.r = m->add_sub("", m->mod_wire(x), row.neg1, m->mod_wire(y), row.neg2);
    ASSERT_NE(row.r, nullptr);
  }
  // A shifted operand: y * 4 + x.
  Wire* scaled = m->add("scaled", m->mod_wire(y, 0, 2), m->mod_wire(x));
  for (int xv = -1; xv <= 6; ++xv)
    for (int yv = -1; yv <= 4; ++yv) {
      set_input(x, xv);
      set_input(y, yv);
      run(m);
      for (const Row& row : rows) {
        int64_t expect = (row.neg1 ? -xv : xv) + (row.neg2 ? -yv : yv);
        EXPECT_EQ(value_of(row.r), expect) << xv << " " << yv << " " << row.neg1 << row.neg2;
        EXPECT_LE(row.r->s_min(), expect);
        EXPECT_GE(row.r->s_max(), expect);
      }
      EXPECT_EQ(value_of(scaled), 4 * yv + xv);
    }
}

// A sum or difference whose range leaves 64 bits is an error, never a wrapped range.
TEST_F(SumsTest, SumsBeyondSixtyFourBitsAreReported) {
  const int64_t big = int64_t{7} << 60;
  Wire* x = add_input(m, "x", -big, big);
  m->add("s", m->mod_wire(x), m->mod_wire(x));
  ASSERT_EQ(errors.errors, 2); // the smallest and the largest sum
  EXPECT_EQ(errors.err_msgs[0].str,
            "long long range over: " + std::to_string(-big) + " + " + std::to_string(-big) + " ");
  m->sub("d", m->mod_wire(x), m->mod_wire(x));
  EXPECT_EQ(errors.errors, 4);
  // Up to the edge of the range: no report.
  Wire* y = add_input(m, "y", -(int64_t{1} << 62), (int64_t{1} << 62) - 1);
  m->add("t", m->mod_wire(y), m->mod_wire(y));
  EXPECT_EQ(errors.errors, 4);
}

TEST_F(SumsTest, VerilogOfTheSumsAgreesWithArithmetic) {
  Wire* x = add_input(m, "x", -4, 3, 2); // -2 .. 5
  Wire* y = add_input(m, "y", 0, 7, -1); // -1 .. 6
  Wire* s_add = m->add("s_add", m->mod_wire(x), m->mod_wire(y));
  Wire* s_sub = m->sub("s_sub", m->mod_wire(x), m->mod_wire(y));
  Wire* s_neg = m->neg_sub(m->new_wire("s_neg"), m->mod_wire(x), m->mod_wire(y));
  Wire* s_bias = m->add("s_bias", m->mod_wire(int64_t{3}), m->mod_wire(x));
  Wire* s_scaled = m->add("s_scaled", m->mod_wire(y, 0, 2), m->mod_wire(x));
  for (Wire* out : {s_add, s_sub, s_neg, s_bias, s_scaled})
    add_output(m, out);
  expect_verilog_agrees(m, [&] {
    int64_t xv = value_of(x), yv = value_of(y);
    EXPECT_EQ(value_of(s_add), xv + yv);
    EXPECT_EQ(value_of(s_sub), xv - yv);
    EXPECT_EQ(value_of(s_neg), -xv - yv);
    EXPECT_EQ(value_of(s_bias), xv + 3);
    EXPECT_EQ(value_of(s_scaled), 4 * yv + xv);
  });
}

} // namespace
} // namespace vlm::test
