/*
 * Tests Module::let and let_neg, which assign a modified operand to a wire or a link. A constant
 * right side folds into the left wire's bias without a node. Other operands build a let node that
 * reads a copy of the operand, and the left wire takes the operand's let-range and a
 * guaranteed_bits count. The link forms copy mantissa, exponent and flags into wires named after
 * the left link. Tests that build nodes end with expect_consistent.
 */
#include <gtest/gtest.h>

#include "graph/link.h"
#include "netlist/module_fixture.h"

namespace vlm::test {
namespace {

class LetTest : public NetlistTest {};

TEST_F(LetTest, ConstantsFoldWithoutANode) {
  // Folding turns the left wire into the width-0 constant 5.
  Wire* left = m->tmp_wire();
  EXPECT_EQ(m->let(left, m->mod_wire(5)), left);
  EXPECT_EQ(left->minimum, 0);
  EXPECT_EQ(left->maximum, 0);
  EXPECT_EQ(left->bias, 5);
  // Negation folds into the bias, and the uncertainty of the constant carries over to the result.
  Wire* neg = m->let_neg(m->tmp_wire(), m->mod_wire(int64_t{5}, false));
  EXPECT_EQ(neg->bias, -5);
  EXPECT_FALSE(neg->certain);
  // A null operand turns the left wire into a certain constant 0, even though the wire was made
  // uncertain.
  Wire* none = m->let(m->tmp_wire(false, 0, 9, 0), static_cast<ModWire*>(nullptr));
  EXPECT_TRUE(none->certain);
  EXPECT_EQ(none->width(), 0);
  EXPECT_EQ(none->bias, 0);
  // A null left wire makes a new temporary; it is tmp3 because the three tmp_wire calls above made
  // tmp0 to tmp2.
  Wire* made = m->let(static_cast<Wire*>(nullptr), m->mod_wire(2));
  EXPECT_EQ(made->name, "tmp3");
  EXPECT_EQ(made->bias, 2);

  Wire* named = m->let("k", m->mod_wire(-7), false);
  EXPECT_EQ(named->name, "k");
  EXPECT_EQ(named->bias, -7);
  // The true argument negates, so 7 becomes -7.
  EXPECT_EQ(m->let("k2", m->mod_wire(7), true)->bias, -7);
  // Unlike the wire form, the named form with a null operand returns null.
  EXPECT_EQ(m->let("k3", static_cast<ModWire*>(nullptr)), nullptr);
  EXPECT_TRUE(m->_nodes.empty());
}

TEST_F(LetTest, CopiesTakeTheLetRangeAndGuaranteedBits) {
  Wire* a = wire("a", 0, 255); // guaranteed_bits 8
  struct Case {
    int32_t dl, dr;
    bool neg;
    int64_t lo, hi;
    int32_t gb3, gb4; // forms 3 (adds st_right) and 4 (subtracts it)
  } cases[] = {
      {0, 0, false, 0, 255, 8, 8}, {0, -2, false, 0, 63, 10, 6}, {0, 1, false, 0, 510, 7, 7},
      {0, 0, true, -255, 0, 8, 8}, {2, 0, false, 0, 255, 8, 8},
  };
  for (const Case& c : cases) {
    ModWire* mw = m->mod_wire(a, c.dl, c.dr);
    Wire* left = m->let(m->tmp_wire(), mw, c.neg);
    EXPECT_EQ(left->minimum, c.lo);
    EXPECT_EQ(left->maximum, c.hi);
    EXPECT_EQ(left->bias, 0);
    EXPECT_EQ(left->guaranteed_bits, c.gb3);
    ASSERT_NE(left->src, nullptr);
    EXPECT_EQ(left->src->_ope, kOpeLet);
    ModWire* r = left->src->_right_wires[0];
    // mw keeps a link counter of 0, so it can still be modified without an already-referred error.
    EXPECT_NE(r, mw); // the node reads a copy; mw stays free
    EXPECT_EQ(mw->_link_counter, 0);
    EXPECT_EQ(r->_neg, c.neg);

    Wire* named = m->let("n", m->mod_wire(a, c.dl, c.dr), c.neg);
    EXPECT_EQ(named->minimum, c.lo);
    EXPECT_EQ(named->maximum, c.hi);
    EXPECT_EQ(named->guaranteed_bits, c.gb4);
  }
  // A biased wire copied whole keeps its bias.
  Wire* b = wire("b", 0, 15, -8);
  // A whole copy of b (0..15, bias -8) keeps both the range and the bias.
  Wire* copy = m->let(m->tmp_wire(), m->mod_wire(b));
  EXPECT_EQ(copy->bias, -8);
  EXPECT_EQ(copy->maximum, 15);
  // An uncertain source makes an uncertain copy that keeps guaranteed_bits 0.
  Wire* u = wire("u", 0, 15, 0, false);
  Wire* uc = m->let(m->tmp_wire(), m->mod_wire(u));
  EXPECT_FALSE(uc->certain);
  EXPECT_EQ(uc->guaranteed_bits, 0);
  expect_consistent();
}

TEST_F(LetTest, ValidRangeUsesTheLetRangeInvalidIsRefreshed) {
  // A reduced reference: the let-range gives the flag range.
  Wire* a = wire("a", 0, 5);
  // The reduced reference has the range 0..1, so the flag is one bit wide.
  Wire* f = m->let(m->tmp_wire(), m->mod_true(a));
  EXPECT_EQ(f->minimum, 0);
  EXPECT_EQ(f->maximum, 1);
  EXPECT_EQ(f->width(), 1);

  // A top drop made by the constructor is valid: the let-range (not widened) is kept.
  Wire* w = wire("w", 100, 200);
  // The constructor clips 100..200 to its low four bits as 100..15, and let keeps that range as it
  // is.
  Wire* clipped = m->let(m->tmp_wire(), m->mod_wire(w, -4, 0));
  EXPECT_EQ(clipped->minimum, 100);
  EXPECT_EQ(clipped->maximum, 15);
  // The same drop made by a modification invalidates the range: the refresh wins.
  ModWire* mw = m->mod_wire(w);
  mw->ex_left(-4);
  // After ex_left the range is invalid, so it is refreshed to 0..15.
  Wire* refreshed = m->let(m->tmp_wire(), mw);
  EXPECT_EQ(refreshed->minimum, 0);
  EXPECT_EQ(refreshed->maximum, 15);
}

TEST_F(LetTest, FormWithCertainFlag) {
  Wire* a = wire("a", 0, 255);
  // Three bottom drops give 255 >> 3 = 31; the false certain flag leaves the result uncertain with
  // no guaranteed bits.
  Wire* left = m->let(static_cast<Wire*>(nullptr), m->mod_wire(a, 0, -3), false, false);
  EXPECT_FALSE(left->certain);
  EXPECT_EQ(left->maximum, 31);
  EXPECT_EQ(left->guaranteed_bits, 0);
  Wire* certain = m->let(m->tmp_wire(), m->mod_wire(a, 0, -3), false, true);
  // With the certain flag, the wire form subtracts the dropped bits and the named form adds them,
  // the reverse of the three-argument cases above.
  EXPECT_EQ(certain->guaranteed_bits, 5); // 8 - 0 - 3
  Wire* zero = m->let(m->tmp_wire(), static_cast<ModWire*>(nullptr), false, false);
  EXPECT_FALSE(zero->certain);
  EXPECT_EQ(zero->width(), 0);

  // The named form returns the wire itself when the copy would change nothing.
  size_t nodes = m->_nodes.size();
  // A plain, certain, unnegated copy would change nothing, so a is returned and no node is added.
  EXPECT_EQ(m->let("x", m->mod_wire(a), false, true), a);
  EXPECT_EQ(m->_nodes.size(), nodes);
  Wire* negated = m->let("y", m->mod_wire(a), true, true);
  EXPECT_NE(negated, a);
  EXPECT_EQ(negated->minimum, -255);
  Wire* unc = m->let("z", m->mod_wire(a), false, false);
  EXPECT_NE(unc, a);
  EXPECT_FALSE(unc->certain);
  Wire* shifted = m->let("s", m->mod_wire(a, 0, -3), false, true);
  EXPECT_EQ(shifted->guaranteed_bits, 11); // 8 - 0 + 3
  EXPECT_EQ(m->let("n", static_cast<ModWire*>(nullptr), false, true), nullptr);
  expect_consistent();
}

TEST_F(LetTest, LinksCopyMantissaExponentAndFlags) {
  // right has a mantissa, an exponent and an overflow flag, but no uf or nan.
  Link* right = Link::create("r", m);
  right->man->set_prop(-10, 10, 0);
  right->exp = wire("r_exp", -3, 3);
  right->of = wire("r_of", 0, 1);
  Link* left = Link::create("l", m);
  left->uf = wire("old_uf", 0, 1);
  m->let(left, right);
  EXPECT_EQ(left->man->minimum, -10);
  ASSERT_NE(left->exp, nullptr);
  // Each copied part gets a new wire named after the left link, fed by a let node that reads the
  // right link's wire.
  EXPECT_EQ(left->exp->name, "l_exp");
  EXPECT_EQ(left->exp->minimum, -3);
  EXPECT_EQ(left->of->name, "l_of");
  EXPECT_EQ(left->of->src->_right_wires[0]->_wire, right->of);
  EXPECT_EQ(left->uf->name, "old_uf"); // the right link has none: left as it was
  EXPECT_EQ(left->nan, nullptr);

  Link* neg = Link::create("n", m);
  m->let_neg(neg, right);
  EXPECT_EQ(neg->man->minimum, -10);
  // let_neg negates only the mantissa; the exponent is copied unchanged.
  EXPECT_TRUE(neg->man->src->_right_wires[0]->_neg);
  EXPECT_FALSE(neg->exp->src->_right_wires[0]->_neg);
  EXPECT_EQ(neg->exp->maximum, 3);
  m->let(static_cast<Link*>(nullptr), right); // ignored
  expect_consistent();
}

} // namespace
} // namespace vlm::test
