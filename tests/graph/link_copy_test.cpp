/*
 * Checks how Link::copy and Link::copy_prop carry one link's properties onto another link. Each
 * test builds a source link in a second module, copies it onto a link made in the fixture's dummy
 * module, and inspects the name, mantissa range, certainty and the optional exp, of, uf and nan
 * wires. copy takes the source's name while copy_prop keeps the destination's. Missing wires are
 * made in the source's module, present ones are reused, and copying from null or from itself
 * changes nothing.
 */
#include "graph_fixture.h"

namespace vlm::test {
namespace {

class LinkCopy : public GraphFixture {
protected:
  // A module apart from the fixture's dummy one, so a test can tell whether a copied wire lands in
  // the source's module or the destination's.
  Module* other = arena.make<Module>("other", dummy, &list, &env, &coder_errors, -1);

  // "src": mantissa -8..7 + 3, uncertain, gb 5, exponent 0..3 - 2, overflow flag 0..1.
  Link* source() {
    Link* src = Link::create("src", other);
    src->man->set_prop(-8, 7, 3);
    src->set_certain(false);
    src->set_guaranteed_bits(5);
    src->specified = true;
    src->exp = arena.make<Wire>("src_exp", true, 0, 3, -2, other);
    src->of = arena.make<Wire>("src_of", true, 0, 1, 0, other);
    return src;
  }
};

TEST_F(LinkCopy, CopyIntoABareLinkMakesTheMissingWiresNamedAfterTheSource) {
  Link* src = source();
  Link* dst = Link::create("dst", dummy);
  dst->copy(src);
  EXPECT_EQ(dst->name(), "src");
  EXPECT_FALSE(dst->certain());
  EXPECT_TRUE(dst->specified);
  EXPECT_EQ(dst->man->minimum, -8);
  EXPECT_EQ(dst->man->maximum, 7);
  EXPECT_EQ(dst->man->bias, 3);
  EXPECT_EQ(dst->man->module, dummy); // the mantissa stays where it was made
  ASSERT_NE(dst->exp, nullptr);
  // The destination gets a wire of its own rather than sharing the source's.
  EXPECT_NE(dst->exp, src->exp);
  EXPECT_EQ(dst->exp->name, "src_exp");
  EXPECT_EQ(dst->exp->module, other);
  EXPECT_EQ(dst->exp->maximum, 3);
  EXPECT_EQ(dst->exp->bias, -2);
  ASSERT_NE(dst->of, nullptr);
  EXPECT_EQ(dst->of->name, "src_of");
  EXPECT_EQ(dst->of->maximum, 1);
  // The source has no uf or nan wire, so none is made.
  EXPECT_EQ(dst->uf, nullptr);
  EXPECT_EQ(dst->nan, nullptr);
}

TEST_F(LinkCopy, CopyPropKeepsTheNameAndNamesNewWiresAfterItself) {
  Link* src = source();
  Link* dst = Link::create("ext1", dummy);
  dst->copy_prop(src);
  EXPECT_EQ(dst->name(), "ext1");
  EXPECT_EQ(dst->guaranteed_bits(), 5);
  EXPECT_FALSE(dst->certain());
  ASSERT_NE(dst->exp, nullptr);
  EXPECT_EQ(dst->exp->name, "ext1_exp");
  ASSERT_NE(dst->of, nullptr);
  EXPECT_EQ(dst->of->name, "ext1_of");
}

TEST_F(LinkCopy, WiresTheSourceLacksAreLeftAsTheyAre) {
  Link* src = Link::create("a", other);
  src->man->set_prop(0, 15, 0);
  Link* dst = Link::create("b", dummy);
  Wire* own_exp = arena.make<Wire>("b_exp", true, 0, 7, 0, dummy);
  Wire* own_uf = arena.make<Wire>("b_uf", true, 0, 1, 0, dummy);
  dst->exp = own_exp;
  dst->uf = own_uf;
  dst->specified = true;
  dst->copy(src);
  EXPECT_EQ(dst->exp, own_exp);
  EXPECT_EQ(own_exp->maximum, 7);
  EXPECT_EQ(dst->uf, own_uf);
  // specified is overwritten with the source's false value, not merged with it.
  EXPECT_FALSE(dst->specified);
  EXPECT_EQ(dst->man->maximum, 15);
}

TEST_F(LinkCopy, PresentWiresAreReusedAndOverwritten) {
  Link* src = source();
  Link* dst = Link::create("dst", dummy);
  Wire* own_of = arena.make<Wire>("mine", true, 0, 0, 1, dummy);
  dst->of = own_of;
  dst->copy(src);
  EXPECT_EQ(dst->of, own_of);
  // The reused wire keeps its own name, but its range and bias are replaced by the source's of
  // wire, which is 0..1 with bias 0.
  EXPECT_EQ(own_of->name, "mine");
  EXPECT_EQ(own_of->maximum, 1);
  EXPECT_EQ(own_of->bias, 0);
}

TEST_F(LinkCopy, CopyFromNothingOrItselfChangesNothing) {
  Link* src = source();
  src->copy(nullptr);
  src->copy(src);
  EXPECT_EQ(src->name(), "src");
  EXPECT_EQ(src->man->minimum, -8);
  EXPECT_TRUE(src->specified);
}

} // namespace
} // namespace vlm::test
