// The timing command on compiled designs: the Workbench's state and views after it, the
// static check of every design's pipeline, the Icarus cross-check of the pipelined Verilog
// against the checker under the default delays and under a tight limit, and the three
// Verilog tools on every pipelined design.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlist/module.h"
#include "support/crosscheck.h"
#include "support/verilog_tools.h"
#include "timing/design_bench.h"
#include "timing/pipeline_check.h"

namespace vlm::test {
namespace {

TEST(TimingCommand, StateAndViewsAfterTiming) {
  Bench b;
  ASSERT_TRUE(b.compile_file(timing_design("flip_chain.tessel"))) << b.wb.log_text;
  const std::string compiled_vlog = b.wb.vlog_text;
  EXPECT_EQ(compiled_vlog.find("clock"), std::string::npos);

  b.wb.timing();
  EXPECT_TRUE(b.wb.command_available[Workbench::kCompile]);
  EXPECT_FALSE(b.wb.command_available[Workbench::kTiming]);
  EXPECT_TRUE(b.wb.command_available[Workbench::kCheck]);
  for (Workbench::View v :
       {Workbench::kTessel, Workbench::kFunc, Workbench::kNode, Workbench::kVlog})
    EXPECT_TRUE(b.wb.view_available[v]) << Workbench::view_key(v);
  EXPECT_FALSE(b.wb.view_available[Workbench::kLog]); // the timing log is empty
  EXPECT_EQ(b.wb.disp_text, "vlog");
  EXPECT_EQ(b.wb.node_text.rfind("after timing\r\nmodule top_0\r\n", 0), 0u) << b.wb.node_text;
  // The last negation reads its operand a clock later: the operand passes through top
  // between the calls, and top registers it and passes the register into the last call.
  EXPECT_NE(b.wb.node_text.find("module top_0\r\n  y = _var0\t// (-1000~0)\r\n"
                                "  _var1_t1a = _var1\t// "),
            std::string::npos)
      << b.wb.node_text;
  EXPECT_NE(b.wb.node_text.find("  module flip_5\r\n    flip = -{1'd0, x_t1a}\t// "),
            std::string::npos)
      << b.wb.node_text;
  EXPECT_NE(b.wb.vlog_text, compiled_vlog);
  EXPECT_NE(b.wb.vlog_text.find("\tinput clock,\r\n"), std::string::npos) << b.wb.vlog_text;
  // The register is top's alone: no call gets the clock.
  EXPECT_EQ(b.wb.vlog_text.find(".clock(clock)"), std::string::npos) << b.wb.vlog_text;
  EXPECT_DOUBLE_EQ(b.wb.limit_logic_delay, 4.0);
}

TEST(TimingCommand, NodeSlowerThanTheLimitIsReportedInTheLog) {
  Bench b(0.5);
  ASSERT_TRUE(b.compile_file(timing_design("flip_chain.tessel")));
  const std::string compiled_vlog = b.wb.vlog_text;
  b.wb.timing();
  EXPECT_TRUE(b.wb.view_available[Workbench::kLog]);
  EXPECT_EQ(b.wb.log_text.rfind("*** error(timing): node(flip", 0), 0u) << b.wb.log_text;
  EXPECT_NE(b.wb.log_text.find("limit(0.5)"), std::string::npos) << b.wb.log_text;
  EXPECT_EQ(b.wb.vlog_text, compiled_vlog); // nothing was changed
  EXPECT_EQ(b.wb.disp_text, "vlog");
}

TEST(TimingCommand, NeedsASuccessfulCompile) {
  Bench b;
  b.wb.timing(); // nothing compiled: nothing happens
  EXPECT_TRUE(b.wb.vlog_text.empty());
  ASSERT_FALSE(b.compile_text("#nonstop\r\ny = \r\n"));
  b.wb.timing();
  EXPECT_TRUE(b.wb.node_text.empty());
  EXPECT_TRUE(b.wb.vlog_text.empty());
}

TEST(TimingCommand, InportDelaysStartThePropagation) {
  // a arrives with 4 units of logic spent: its negation must wait for a register.
  Bench b;
  ASSERT_TRUE(b.compile_text("#nonstop\r\n#inport a man(0, 255, 0) man_delay(1, 4) of "
                             "of_delay(0, 0)\r\ny = -a\r\n"))
      << b.wb.log_text;
  b.wb.timing();
  Module* top = b.wb.top_module();
  ASSERT_TRUE(top);
  EXPECT_TRUE(pipeline_faults(top, b.wb.eiviron, 4.0).empty());
  ASSERT_EQ(top->_outports.size(), 2u);
  const Wire* y = top->_outports[0]->_local;
  const Wire* y_of = top->_outports[1]->_local;
  EXPECT_EQ(y->clock_delay, 2);
  EXPECT_DOUBLE_EQ(y->logic_delay, 1.0);
  EXPECT_EQ(y_of->clock_delay, 2); // aligned with the mantissa
  EXPECT_NE(b.wb.vlog_text.find("a_t1a <= a;"), std::string::npos) << b.wb.vlog_text;
  EXPECT_NE(b.wb.vlog_text.find("\toutput signed [8:0] y,\t// (-255~0)+0 @(2, 1)"),
            std::string::npos)
      << b.wb.vlog_text;
}

class PipelinedDesign : public ::testing::TestWithParam<Variant> {};

// After timing no combinational path between registers exceeds the limit, every node reads
// one stage, and the outputs of a link leave together; the ports keep their names, and a
// second run keeps the netlist as the first left it.
TEST_P(PipelinedDesign, StaticCheck) {
  Bench b(GetParam().limit, design_settings(GetParam().design));
  ASSERT_TRUE(b.compile_file(GetParam().design)) << b.wb.log_text;
  Module* top = b.wb.top_module();
  std::vector<std::string> inputs, outputs;
  for (const WirePair* p : top->_inports)
    inputs.push_back(p->_local->name);
  for (const WirePair* p : top->_outports)
    outputs.push_back(p->_local->name);
  b.wb.timing();
  EXPECT_EQ(b.wb.log_text.find("*** error"), std::string::npos) << b.wb.log_text;
  for (const std::string& fault : pipeline_faults(top, b.wb.eiviron, b.wb.eiviron.limit_delay))
    ADD_FAILURE() << fault;
  for (size_t k = 0; k < inputs.size(); ++k)
    EXPECT_EQ(top->_inports[k]->_local->name, inputs[k]);
  for (size_t k = 0; k < outputs.size(); ++k)
    EXPECT_EQ(top->_outports[k]->_local->name, outputs[k]);

  // A second run finds every register in place and changes nothing.
  const std::string once = b.wb.vlog_text;
  b.wb.timing();
  EXPECT_EQ(b.wb.vlog_text, once);
  EXPECT_TRUE(pipeline_faults(top, b.wb.eiviron, b.wb.eiviron.limit_delay).empty());
}

TEST_P(PipelinedDesign, VerilogAgreesWithTheCsv) {
  CrossCheckOptions options;
  options.timing = true;
  options.limit_delay = GetParam().limit;
  options.seed = 23;
  CrossCheckResult r = cross_check(GetParam().design, options);
  ASSERT_TRUE(r.failure.empty()) << r.design << ": " << r.failure;
  ASSERT_FALSE(r.rows.empty());
  size_t shown = 0;
  for (const CrossCheckMismatch& m : r.mismatches)
    if (shown++ < 20)
      ADD_FAILURE() << m.text();
  EXPECT_TRUE(r.mismatches.empty())
      << r.mismatches.size() << " mismatches in " << r.comparisons << " comparisons";
}

INSTANTIATE_TEST_SUITE_P(Designs, PipelinedDesign, ::testing::ValuesIn(variants()), variant_name);

// Icarus (-Wall), Yosys (synthesis) and Verilator (lint) accept every design pipelined under
// its tightest limit: the most registers, and the most ports that carry them between
// modules.
class TightlyPipelinedDesign : public ::testing::TestWithParam<std::string> {};

TEST_P(TightlyPipelinedDesign, VerilogPassesTheThreeTools) {
  const std::string& design = GetParam();
  Bench b(tight_limit(design), design_settings(design));
  ASSERT_TRUE(b.compile_file(design)) << b.wb.log_text;
  b.wb.timing();
  ASSERT_NE(b.wb.top_module(), nullptr);
  expect_verilog_ok(b.wb.vlog_text, b.wb.top_module()->_name);
}

INSTANTIATE_TEST_SUITE_P(
    Designs, TightlyPipelinedDesign, ::testing::ValuesIn(all_designs()),
    [](const ::testing::TestParamInfo<std::string>& info) {
      return variant_name(::testing::TestParamInfo<Variant>({info.param, 1.0}, info.index));
    });

// Under a limit of one negation per stage the five negations take four register stages:
// the output is the input of four rows before, negated, and the check runs four cycles
// of latency as Icarus does.
TEST(PipelinedValues, OutputLagsItsInputByThePipelineDepth) {
  CrossCheckOptions options;
  options.timing = true;
  options.limit_delay = 1.0;
  options.checker_cases = 2000;
  CrossCheckResult r = cross_check(timing_design("flip_chain.tessel"), options);
  ASSERT_TRUE(r.ok()) << r.failure;
  EXPECT_TRUE(r.clocked);
  EXPECT_EQ(r.pipeline_depth, 4);
  const CrossCheckPort* a = r.port("a");
  const CrossCheckPort* y = r.port("y");
  ASSERT_TRUE(a && y);
  // All 1001 vectors, then four flush cycles with the input resting at its last value: the
  // last row answers the last vector.
  ASSERT_EQ(r.rows.size(), 1001u + 4u);
  for (size_t row = 4; row < r.rows.size(); ++row)
    ASSERT_EQ(r.value(row, *y), -r.value(row - 4, *a)) << "row " << row;
  for (size_t row = 1001; row < r.rows.size(); ++row)
    EXPECT_EQ(r.value(row, *a), 1000);
}

} // namespace
} // namespace vlm::test
