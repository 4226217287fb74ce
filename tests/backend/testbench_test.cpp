// The testbench printer on hand-made descriptions, simulated against a hand-written module:
// port names that are also the testbench's own names, biased and signed values shown as
// the CSV shows them, every output compared for every vector once its latency has passed,
// and the runs that must fail: a mismatch, an output not compared for every vector, and
// nothing to compare at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backend/testbench.h"
#include "support/temp_dir.h"
#include "support/verilog_tools.h"

namespace vlm::test {
namespace {

// y is registered (stage 1): y = row + errors one cycle late; expected_y = row at once.
constexpr const char* kDut = "module dut_0(input [3:0] row, input signed [3:0] errors,\n"
                             "  input clock, output reg signed [5:0] y, output [3:0] expected_y);\n"
                             "  always @(posedge clock) y <= $signed({2'b00, row}) + errors;\n"
                             "  assign expected_y = row;\n"
                             "endmodule\n";

TestbenchPlan clashing_spec() {
  TestbenchPlan plan;
  plan.module_name = "clash_tb";
  plan.top_module = "dut_0";
  plan.clocked = true;
  plan.inputs = {{"row", 4, false, 0, 0}, {"errors", 4, true, 100, 0}};
  plan.outputs = {{"y", 6, true, -7, 1}, {"expected_y", 4, false, 0, 0}};
  // Five vectors and one flush row, in which y answers the fifth vector.
  plan.vectors = 5;
  for (int64_t r = 0; r < 6; ++r) {
    const int64_t row = r, errors = r - 3;
    const int64_t y = r == 0 ? 0 : (r - 1) + (r - 1 - 3); // unknown in the first vector
    for (int64_t v : {row, errors, y, row})
      plan.values.push_back(v);
  }
  return plan;
}

TEST(Testbench, PortsNamedLikeItsOwnSignalsAndBiasedValues) {
  TestbenchPlan plan = clashing_spec();
  ToolResult pass = run_simulation(kDut, make_testbench(plan), plan.module_name);
  EXPECT_TRUE(pass.ok) << pass.output << make_testbench(plan);
  // y in rows 2 to 6 (its latency is 1), expected_y in rows 1 to 5.
  EXPECT_NE(pass.output.find("PASS clash_tb: 10 comparisons over 5 vectors (per output: y 5, "
                             "expected_y 5)"),
            std::string::npos)
      << pass.output;

  plan.expected(3, 0) += 1; // vector 4: y = 2 + (-1) = 1, shown with its bias -7 as -6
  ToolResult fail = run_simulation(kDut, make_testbench(plan), plan.module_name);
  EXPECT_FALSE(fail.ok);
  EXPECT_NE(fail.output.find(
                "MISMATCH vector 4 at time 8: y = -6, expected -5; inputs row = 3, errors = 100\n"),
            std::string::npos)
      << fail.output;
  EXPECT_NE(fail.output.find("FAIL clash_tb: 1 mismatches in 10 comparisons over 5 vectors"),
            std::string::npos)
      << fail.output;
  EXPECT_EQ(fail.output.find("PASS"), std::string::npos) << fail.output;
}

// With +vcd the ports (and the clock) are dumped to the plan's file, and the time of a
// mismatch is a time of the waveform at which that vector's values are applied.
TEST(Testbench, WaveformOfThePortsWhenAskedFor) {
  TempDir dir;
  TestbenchPlan plan = clashing_spec();
  plan.vcd_file = dir.file("clash_tb.vcd");
  plan.expected(3, 0) += 1;
  const std::string text = make_testbench(plan);
  ToolResult plain = run_simulation(kDut, text, plan.module_name);
  EXPECT_FALSE(dir.exists("clash_tb.vcd")) << plain.output;
  ToolResult dumped = run_simulation(kDut, text, plan.module_name, "+vcd");
  EXPECT_NE(dumped.output.find("MISMATCH vector 4 at time 8: y = -6"), std::string::npos)
      << dumped.output;
  ASSERT_TRUE(dir.exists("clash_tb.vcd")) << dumped.output << text;
  const std::string vcd = dir.read("clash_tb.vcd");
  // The signals the testbench connects to the ports, and nothing else of its own.
  std::map<std::string, std::string> names; // VCD id -> signal
  std::map<std::string, int64_t> before8;   // signal -> value before time 8
  std::istringstream lines(vcd);
  int64_t time = 0;
  for (std::string line; std::getline(lines, line) && time < 8;) {
    std::istringstream words(line);
    std::string first, type, width, id, name;
    words >> first;
    if (first == "$var") {
      words >> type >> width >> id >> name;
      names[id] = name;
    } else if (!first.empty() && first[0] == '#') {
      time = std::stoll(first.substr(1));
    } else if (!first.empty() && first[0] == 'b' && time < 8) {
      words >> id;
      const std::string bits = first.substr(1);
      before8[names.count(id) ? names[id] : "?"] = bits.find_first_not_of("01") == std::string::npos
                                                       ? std::stoll(bits, nullptr, 2)
                                                       : -1; // unknown bits
    } else if (!first.empty() && (first[0] == '0' || first[0] == '1') && time < 8) {
      before8[names.count(first.substr(1)) ? names[first.substr(1)] : "?"] = first[0] - '0';
    }
  }
  std::vector<std::string> vars;
  for (const auto& [id, name] : names)
    vars.push_back(name);
  std::sort(vars.begin(), vars.end());
  EXPECT_EQ(vars, (std::vector<std::string>{"clock", "errors", "expected_y", "row", "y"})) << vcd;
  // Vector 4 is applied at time 7 and compared at time 8, before its clock edge: row 3,
  // errors 0 (100 with its bias), y = 2 + (-1) from the vector before.
  EXPECT_EQ(before8["row"], 3) << vcd;
  EXPECT_EQ(before8["errors"], 0) << vcd;
  EXPECT_EQ(before8["y"], 1) << vcd;
}

// Rows that cannot hold every vector's answer (no flush row behind the last vector of the
// registered y): y is compared 5 times for 6 vectors, and the run fails without a mismatch.
TEST(Testbench, AVectorWhoseAnswerIsMissingFailsTheRun) {
  TestbenchPlan plan = clashing_spec();
  plan.vectors = 6;
  ToolResult r = run_simulation(kDut, make_testbench(plan), plan.module_name);
  EXPECT_FALSE(r.ok) << r.output;
  EXPECT_EQ(r.output.find("MISMATCH"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("FAIL clash_tb: 11 comparisons, not every one of 6 vectors compared on "
                          "every output (per output: y 5, expected_y 6)"),
            std::string::npos)
      << r.output;
}

// A testbench that compares nothing proves nothing: it fails with a nonzero exit.
TEST(Testbench, NothingToCompareFails) {
  TestbenchPlan no_module;
  no_module.module_name = "const_tb";
  TestbenchPlan no_vector = clashing_spec();
  no_vector.module_name = "const_tb";
  no_vector.values.clear();
  const struct {
    const TestbenchPlan* plan;
    const char* dut;
    const char* verdict;
  } cases[] = {
      {&no_module, "", "FAIL const_tb: 0 comparisons (the design has no variable output)"},
      {&no_vector, kDut, "FAIL const_tb: 0 comparisons (the check has no vector)"},
  };
  for (const auto& c : cases) {
    const std::string text = make_testbench(*c.plan);
    EXPECT_EQ(text.find("\n"), text.find("\r\n") + 1); // CR LF lines
    ToolResult r = run_simulation(c.dut, text, "const_tb");
    EXPECT_FALSE(r.ok) << r.output;
    EXPECT_NE(r.output.find(c.verdict), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("PASS"), std::string::npos) << r.output;
  }
}

TEST(Testbench, ModuleNameFollowsTheFileWhenItCan) {
  EXPECT_EQ(testbench_module_name("filter", "top_0"), "filter_tb");
  EXPECT_EQ(testbench_module_name("_x9", "top_0"), "_x9_tb");
  EXPECT_EQ(testbench_module_name("my-filter", "top_0"), "top_0_tb");
  EXPECT_EQ(testbench_module_name("1st", "top_0"), "top_0_tb");
  EXPECT_EQ(testbench_module_name("", "top_0"), "top_0_tb");
}

} // namespace
} // namespace vlm::test
