/*
 * Checks how a child module connects to its parent through WirePairs. add_inport and add_outport
 * join single wires. make_inlink and set_outlink copy each present wire of a link across the
 * boundary under names taken from the new link. The fixture makes the child _div under m for every
 * test. Tests check the back pointers on both sides, the copied properties, the port lists and,
 * for bad input, the logged error.
 */
#include <gtest/gtest.h>

#include "graph/link.h"
#include "netlist/module_fixture.h"

namespace vlm::test {
namespace {

class PortsTest : public NetlistTest {
protected:
  PortsTest() { sub = make_module("_div", m, 4); }
  Module* sub = nullptr;
};

TEST_F(PortsTest, PairsPointBothWays) {
  Wire* ext = wire("e", -5, 9, 2, false);
  ext->logic_delay = 1.5;
  // add_inport gives the local wire the external wire's range, bias and logic delay, marks the
  // pair as input, and links it from both sides through loc->inport and ext->outports.
  Wire* loc = arena.make<Wire>("l", sub);
  WirePair* in = sub->add_inport(ext, loc);
  EXPECT_TRUE(in->_io);
  EXPECT_EQ(in->_external, ext);
  EXPECT_EQ(in->_local, loc);
  EXPECT_EQ(loc->inport, in);
  ASSERT_EQ(ext->outports.size(), 1u);
  EXPECT_EQ(ext->outports[0], in);
  EXPECT_EQ(loc->minimum, -5);
  EXPECT_EQ(loc->bias, 2);
  EXPECT_EQ(loc->logic_delay, 1.5);
  EXPECT_TRUE(loc->certain); // certainty is not a copied property

  // add_outport goes the other way: the parent wire takes res's range and points to the pair
  // through inport, while res lists it in outports.
  Wire* res = sub->let("res", sub->mod_wire(loc), false);
  Wire* out = arena.make<Wire>("o", m);
  WirePair* op = sub->add_outport(out, res);
  EXPECT_FALSE(op->_io);
  EXPECT_EQ(out->inport, op);
  EXPECT_EQ(res->outports[0], op);
  EXPECT_EQ(out->maximum, 9);
  ASSERT_EQ(sub->_inports.size(), 1u);
  ASSERT_EQ(sub->_outports.size(), 1u);
  expect_consistent();
}

TEST_F(PortsTest, InlinkCarriesEveryWireOfTheLink) {
  // make_inlink needs a link with wires: null logs an error and gives null, and a bare link also
  // gives null.
  EXPECT_EQ(sub->make_inlink("in1", nullptr), nullptr);
  EXPECT_EQ(last_log(),
            "*** error(local_link): external link is nullptr. module(_div_1), name(in1)");
  Link* bare = arena.make<Link>();
  EXPECT_EQ(sub->make_inlink("in2", bare), nullptr);

  // ext has man, exp and nan but no of, so three input pairs are made in that order. The link's
  // uncertainty and guaranteed bits carry over, yet in1_nan is certain although x_nan is not.
  Link* ext = Link::create("x", m);
  ext->man->set_prop(false, 0, 100, -50);
  ext->set_guaranteed_bits(12);
  ext->exp = wire("x_exp", -4, 3);
  ext->nan = wire("x_nan", 0, 1, 0, false);
  Link* in = sub->make_inlink("in1", ext);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->name(), "in1");
  EXPECT_EQ(in->man->module, sub);
  EXPECT_FALSE(in->certain());
  EXPECT_EQ(in->guaranteed_bits(), 12);
  EXPECT_EQ(in->man->maximum, 100);
  EXPECT_EQ(in->man->bias, -50);
  ASSERT_NE(in->exp, nullptr);
  EXPECT_EQ(in->exp->name, "in1_exp");
  EXPECT_EQ(in->exp->minimum, -4);
  EXPECT_EQ(in->nan->name, "in1_nan");
  EXPECT_TRUE(in->nan->certain);
  EXPECT_EQ(in->of, nullptr);
  ASSERT_EQ(sub->_inports.size(), 3u);
  EXPECT_EQ(sub->_inports[0]->_local, in->man);
  EXPECT_EQ(sub->_inports[1]->_external, ext->exp);
  EXPECT_EQ(sub->_inports[2]->_local, in->nan);
  expect_consistent();
}

// set_outlink with a log copies each present local wire to a new parent wire named after the
// external link, leaving out a constant-0 flag. of is dropped while uf, the constant 1, is kept,
// giving four outports: man, exp, uf and nan.
TEST_F(PortsTest, OutlinkLeavesOutConstantZeroFlags) {
  Link* local = Link::create("out", sub);
  local->man->set_prop(false, 0, 31, 0);
  local->exp = arena.make<Wire>("out_exp", true, -2, 5, 1, sub);
  local->of = arena.make<Wire>("out_of", true, 0, 0, 0, sub); // constant 0
  local->uf = arena.make<Wire>("out_uf", true, 0, 0, 1, sub); // constant 1
  local->nan = arena.make<Wire>("out_nan", true, 0, 1, 0, sub);

  Link* ext = Link::create("q", m);
  sub->set_outlink(ext, local, &log);
  EXPECT_TRUE(ext->specified);
  EXPECT_FALSE(ext->certain());
  EXPECT_EQ(ext->man->maximum, 31);
  EXPECT_EQ(ext->of, nullptr);
  ASSERT_NE(ext->exp, nullptr);
  EXPECT_EQ(ext->exp->name, "q_exp");
  EXPECT_EQ(ext->exp->module, m);
  EXPECT_EQ(ext->exp->minimum, -2);
  EXPECT_EQ(ext->exp->bias, 1);
  ASSERT_NE(ext->uf, nullptr);
  EXPECT_EQ(ext->uf->bias, 1);
  EXPECT_EQ(ext->nan->name, "q_nan");
  EXPECT_EQ(ext->nan->maximum, 1);
  EXPECT_EQ(sub->_outports.size(), 4u);
  expect_consistent();

  // The division form connects the constant 0 as well and leaves `specified` alone.
  Module* div = make_module("_div", m, 5);
  Link* local2 = Link::create("out", div);
  local2->man->set_prop(0, 7, 0);
  local2->of = arena.make<Wire>("out_of", true, 0, 0, 0, div);
  Link* ext2 = Link::create("d", m);
  // The two-argument form connects of as the zero-width d_of, giving two outports: man and of.
  div->set_outlink(ext2, local2);
  EXPECT_FALSE(ext2->specified);
  ASSERT_NE(ext2->of, nullptr);
  EXPECT_EQ(ext2->of->name, "d_of");
  EXPECT_EQ(ext2->of->width(), 0);
  EXPECT_EQ(div->_outports.size(), 2u);
  expect_consistent();
}

// Both forms report each bad pair the same way, one into the log passed in and the other into the
// module log, and nothing gets connected.
TEST_F(PortsTest, OutlinkReportsMissingLinks) {
  Link* good = Link::create("g", sub);
  Link* ext = Link::create("e", m);
  Link* bare = arena.make<Link>();
  IndentedList other;
  // A bare link, with no wires, counts as missing just like null.
  struct Case {
    Link* external;
    Link* local;
    const char* message;
  } cases[] = {
      {nullptr, nullptr, "*** error(set_outlink): both link is nullptr. module(_div_1)"},
      {nullptr, good, "*** error(set_outlink): external link is nullptr. module(_div_1), local(g)"},
      {bare, good, "*** error(set_outlink): external link is nullptr. module(_div_1), local(g)"},
      {ext, nullptr, "*** error(set_outlink): local link is nullptr. module(_div_1), external(e)"},
      {ext, bare, "*** error(set_outlink): local link is nullptr. module(_div_1), external(e)"},
  };
  for (const Case& c : cases) {
    sub->set_outlink(c.external, c.local, &other);
    EXPECT_EQ(other.list.back().str, c.message);
    sub->set_outlink(c.external, c.local);
    EXPECT_EQ(last_log(), c.message); // the division form reports to the module log
  }
  // Five cases leave one message each in other, no outport, and ext still unspecified.
  EXPECT_EQ(other.list.size(), 5u);
  EXPECT_TRUE(sub->_outports.empty());
  EXPECT_FALSE(ext->specified);
}

} // namespace
} // namespace vlm::test
