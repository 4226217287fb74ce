// The node report and the definedness check.

#include <string>

#include "backend/cleanup.h"
#include "backend/worked_designs.h"

namespace vlm::test {
namespace {

class ReportTest : public DesignTest {};

TEST_F(ReportTest, NodeReportIndentsSubModules) {
  PipelinedAdder d = pipelined_adder();
  raw_node(d.top, nullptr, kOpeLet, {d.top->mod_wire(d.a)}); // no left wire: not listed
  EXPECT_EQ(node_report(d.top, 0), "module top_0\r\n"
                                   "  y = t\t// (0~510)\r\n"
                                   "  module _add_1\r\n"
                                   "    s = {1'd0, x0} + {1'd0, x1}\t// (0~510)\r\n");
  EXPECT_EQ(node_report(d.add, 2), "    module _add_1\r\n"
                                   "      s = {1'd0, x0} + {1'd0, x1}\t// (0~510)\r\n");
  EXPECT_EQ(node_report(nullptr, 0), "");
}

TEST_F(ReportTest, NodeReportListsInactiveNodesWithTheirRanges) {
  Module* m = module("m", root, true);
  Wire* a = add_input(m, "a", 0, 255);
  Wire* u = wire(m, "u", 0, 255, -128, false);
  m->mod_node(kOpeLet, u, m->mod_wire(a));
  EXPECT_EQ(node_report(m, 0), "module m_0\r\n  u = a\t// (0~255)-128e\r\n");
}

TEST_F(ReportTest, DefinednessOfACleanDesignIsEmpty) {
  PipelinedAdder d = pipelined_adder();
  EXPECT_EQ(d.top->use_defined(), "");
}

TEST_F(ReportTest, DefinednessReportsDoubleAndMissingDefinitions) {
  PipelinedAdder d = pipelined_adder();
  Module* top = d.top;
  // y assigned a second time; t (driven by the instance) also assigned by a node.
  raw_node(top, d.y, kOpeLet, {top->mod_wire(d.a)});
  raw_node(top, d.t, kOpeLet, {top->mod_wire(d.b)});
  // A node reading wires nothing drives: ghost (8 bits) is reported, the constant is not.
  Wire* ghost = wire(top, "ghost", 0, 255);
  Wire* zero = wire(top, "zero", 0, 0, 4);
  Wire* r = wire(top, "r", 0, 255);
  raw_node(top, r, kOpeAdd, {top->mod_wire(ghost), top->mod_wire(zero)});
  // An output without driver and, in the sub-module, an input fed by nothing.
  add_output(top, wire(top, "lost", 0, 3));
  Wire* phantom = wire(top, "phantom", 0, 255);
  add_input(d.add, "x2", 0, 0, 0, phantom);
  // Inside the sub-module: s assigned twice.
  raw_node(d.add, d.s, kOpeLet, {d.add->mod_wire(d.x0)});

  EXPECT_EQ(top->use_defined(), "*** error: wire(y) defined more than once in module(top_0)\r\n"
                                "*** error: wire(t) defined more than once in module(top_0)\r\n"
                                "*** error: wire(lost) used but not defined in module(top_0)\r\n"
                                "*** error: wire(ghost) used but not defined in module(top_0)\r\n"
                                "*** error: wire(phantom) used but not defined in module(top_0)\r\n"
                                "*** error: wire(s) defined more than once in module(_add_1)\r\n");
}

} // namespace
} // namespace vlm::test
