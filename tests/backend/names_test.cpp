// Distinct Verilog names: ports keep what the user wrote, generated names step aside.
#include <string>

#include "backend/cleanup.h"
#include "backend/names.h"
#include "backend/verilog.h"
#include "backend/worked_designs.h"
#include "support/verilog_tools.h"

namespace vlm::test {
namespace {

class NamesTest : public DesignTest {};

// The pipelined adder with its inputs named like its instance and its clock, and its
// internal net named like its output: every generated name gives way, no port moves.
TEST_F(NamesTest, GeneratedNamesStepAsideFromPorts) {
  PipelinedAdder d = pipelined_adder();
  d.a->name = "u1";
  d.b->name = "clock";
  d.t->name = "y";
  mark_active(d.top, &log);
  make_names_distinct(d.top);
  EXPECT_EQ(d.a->name, "u1");
  EXPECT_EQ(d.b->name, "clock");
  EXPECT_EQ(d.y->name, "y");
  EXPECT_EQ(d.t->name, "y_1");
  EXPECT_EQ(d.top->_clock_name, "clock_1");
  EXPECT_EQ(d.add->_instance_name, "u1_1");
  EXPECT_EQ(d.add->_clock_name, "clock");

  const std::string text = make_vlog(d.top);
  EXPECT_NE(text.find("\t_add_1 u1_1(.x0(u1), .x1(clock), .s(y_1));\r\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\talways@(posedge clock_1) begin\r\n"), std::string::npos) << text;
  expect_verilog_ok(text, "top_0");

  make_names_distinct(d.top); // a second run keeps every name
  EXPECT_EQ(make_vlog(d.top), text);
}

// Two ports of one sub-module with one name (the timing command adds ports, named after the
// wires they carry): the later one takes a free name and the instance connects it by that
// name. The entry's ports keep theirs.
TEST_F(NamesTest, RepeatedPortNameOfASubModuleStepsAside) {
  PipelinedAdder d = pipelined_adder();
  d.x1->name = "x0";
  d.s->name = "x0";
  mark_active(d.top, &log);
  make_names_distinct(d.top);
  EXPECT_EQ(d.x0->name, "x0");
  EXPECT_EQ(d.x1->name, "x0_1");
  EXPECT_EQ(d.s->name, "x0_2");
  EXPECT_EQ(d.a->name, "a");
  EXPECT_EQ(d.y->name, "y");

  const std::string text = make_vlog(d.top);
  EXPECT_NE(text.find("\t_add_1 u1(.x0(a), .x0_1(b), .x0_2(t));\r\n"), std::string::npos) << text;
  expect_verilog_ok(text, "top_0");
  make_names_distinct(d.top);
  EXPECT_EQ(make_vlog(d.top), text);
}

} // namespace
} // namespace vlm::test
