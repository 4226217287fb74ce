// The design report: its figures against a hand count (a sum of five inputs, combinational
// and pipelined) and, for every design, against the Verilog text it describes: the `reg`
// bits declared, the binary operators printed, and a longest path no slower than the limit.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "backend/design_report.h"
#include "checker/eval.h"
#include "timing/design_bench.h"
#include "workbench/number_text.h"

namespace vlm::test {
namespace {

using Operations = std::map<std::pair<OperatorKind, int32_t>, int64_t>;

std::vector<std::string> path_text(const DesignFigures& f) {
  std::vector<std::string> steps;
  for (const PathStep& s : f.path)
    steps.push_back(general_format(s.delay) + " " + s.signal + " " + s.operation);
  return steps;
}

// The adds of the sum form a tree: _var1 = a + b (9 bits), _var2 = c + d (9 bits),
// _var3 = _var1 + _var2 (10 bits), y = _var3 + e (11 bits).
const Operations kSumAdders = {{{OperatorKind::kAdder, 9}, 2},
                               {{OperatorKind::kAdder, 10}, 1},
                               {{OperatorKind::kAdder, 11}, 1}};

TEST(DesignReport, SumOfFiveCombinational) {
  Bench b;
  ASSERT_TRUE(b.compile_file(timing_design("sum_five.tessel"))) << b.wb.log_text;
  DesignFigures f = design_figures(b.wb.top_module(), b.wb.eiviron);
  ASSERT_EQ(f.outputs.size(), 1u);
  EXPECT_EQ(f.outputs[0].name, "y");
  EXPECT_EQ(f.outputs[0].width, 11);
  EXPECT_EQ(f.outputs[0].latency, 0);
  EXPECT_EQ(f.registers, 0);
  EXPECT_EQ(f.register_bits, 0);
  EXPECT_EQ(f.operations, kSumAdders);
  EXPECT_EQ(f.path_delay, 3);
  EXPECT_EQ(path_text(f),
            (std::vector<std::string>{"0 a input", "1 _var1 add", "2 _var3 add", "3 y add"}));
  EXPECT_TRUE(b.wb.view_available[Workbench::kReport]);
  EXPECT_EQ(b.wb.report_text, design_report(b.wb.top_module(), b.wb.eiviron, false, 4));
}

// Limit 1: _var1 and _var2 are registered before _var3 (2 x 9 bits, stage 1); at y, e
// (stage 0) is first delayed to stage 1 (8 bits), then _var3 and that copy are registered
// (10 + 8 bits): five registers of 44 bits, and y two cycles late.
TEST(DesignReport, SumOfFivePipelined) {
  Bench b(1.0);
  ASSERT_TRUE(b.compile_file(timing_design("sum_five.tessel"))) << b.wb.log_text;
  b.wb.timing();
  DesignFigures f = design_figures(b.wb.top_module(), b.wb.eiviron);
  ASSERT_EQ(f.outputs.size(), 1u);
  EXPECT_EQ(f.outputs[0].latency, 2);
  EXPECT_EQ(f.registers, 5);
  EXPECT_EQ(f.register_bits, 44);
  EXPECT_EQ(f.operations, kSumAdders);
  EXPECT_EQ(f.path_delay, 1);
  EXPECT_EQ(b.wb.report_text, "design _root_0\r\n"
                              "pipelined with the logic-delay limit 1\r\n"
                              "clock: yes\r\n"
                              "\r\n"
                              "  output  bits  latency (clock cycles)\r\n"
                              "  y       11    2\r\n"
                              "\r\n"
                              "registers: 5 (44 bits)\r\n"
                              // y's 11-bit adder after the last registers, on the generic
                              // table: 1.6 (stage) + 0.1 + 11 x 0.16 ns.
                              "estimated critical path: 3.46 ns (device generic, ending at "
                              "_root_0.y (output))\r\n"
                              "estimated clock: 289.02 MHz\r\n"
                              "\r\n"
                              "  operation  bits  count\r\n"
                              "  adder      9     2\r\n"
                              "  adder      10    1\r\n"
                              "  adder      11    1\r\n"
                              "\r\n"
                              "longest combinational path: delay 1\r\n"
                              "  delay  signal     operation\r\n"
                              "  0      a          input\r\n"
                              "  1      _var1      add\r\n"
                              "  1      _var1_t1a  register input\r\n");
}

// The `reg` declarations of a Verilog text: count and bits.
std::pair<int64_t, int64_t> declared_registers(const std::string& verilog) {
  static const std::regex reg_decl(
      R"((?:^|\t)(?:output )?reg (?:signed )?(?:\[(\d+):0\] )?\s*\w+)");
  int64_t count = 0, bits = 0;
  for (auto it = std::sregex_iterator(verilog.begin(), verilog.end(), reg_decl);
       it != std::sregex_iterator(); ++it) {
    ++count;
    bits += (*it)[1].matched ? std::stoll((*it)[1].str()) + 1 : 1;
  }
  return {count, bits};
}

// The number of times a binary operator is printed in the node lines of a Verilog text.
int64_t printed(const std::string& verilog, const std::string& op) {
  int64_t n = 0;
  size_t line_start = 0;
  while (line_start < verilog.size()) {
    size_t line_end = verilog.find("\r\n", line_start);
    if (line_end == std::string::npos)
      line_end = verilog.size();
    std::string line = verilog.substr(line_start, line_end - line_start);
    line_start = line_end + 2;
    const size_t eq = line.find(" = ") != std::string::npos ? line.find(" = ") : line.find(" <= ");
    if (eq == std::string::npos || line.rfind("//", 0) == 0)
      continue;
    line = line.substr(eq, line.find("\t//") - eq); // the right-hand side, without comment
    for (size_t at = line.find(op); at != std::string::npos; at = line.find(op, at + 1))
      ++n;
  }
  return n;
}

int64_t counted(const DesignFigures& f, OperatorKind kind) {
  int64_t n = 0;
  for (const auto& [key, count] : f.operations)
    if (key.first == kind)
      n += count;
  return n;
}

class DesignReportOfEveryDesign : public ::testing::TestWithParam<std::string> {};

TEST_P(DesignReportOfEveryDesign, FiguresMatchTheVerilog) {
  const std::string design = GetParam();
  for (bool timed : {false, true}) {
    SCOPED_TRACE(timed ? "pipelined" : "combinational");
    Bench b(tight_limit(design), design_settings(design));
    ASSERT_TRUE(b.compile_file(design)) << b.wb.log_text;
    if (timed)
      b.wb.timing();
    const std::string& v = b.wb.vlog_text;
    DesignFigures f = design_figures(b.wb.top_module(), b.wb.eiviron);
    auto [regs, bits] = declared_registers(v);
    EXPECT_EQ(f.registers, regs) << v;
    EXPECT_EQ(f.register_bits, bits) << v;
    const std::pair<OperatorKind, const char*> operators[] = {
        {OperatorKind::kAdder, " + "},      {OperatorKind::kSubtractor, " - "},
        {OperatorKind::kMultiplier, " * "}, {OperatorKind::kMultiplexer, " ? "},
        {OperatorKind::kAnd, " & "},        {OperatorKind::kOr, " | "},
        {OperatorKind::kExor, " ^ "},
    };
    for (auto [kind, op] : operators)
      EXPECT_EQ(counted(f, kind), printed(v, op)) << operator_kind_name(kind) << "\n" << v;
    // No output waits longer than the deepest register stage (none before timing). A
    // register that feeds no output (a product a power chain does not use in the end) may
    // sit deeper than every output; the testbench proves each output's own latency.
    int32_t latency = 0;
    for (const DesignFigures::Output& o : f.outputs)
      latency = std::max(latency, o.latency);
    EXPECT_LE(latency, calc_dummy_clock(b.wb.top_module())) << b.wb.report_text;
    if (!timed) {
      EXPECT_EQ(latency, 0) << b.wb.report_text;
    }
    // After timing no path is slower than the limit, unless an input already arrives later
    // (an input delay given with the design): it is registered at once.
    if (timed && !f.path.empty()) {
      EXPECT_LE(f.path_delay, std::max(b.wb.eiviron.limit_delay, f.path.front().delay))
          << b.wb.report_text;
    }
    // The path is a chain of increasing delays ending at the reported delay.
    for (size_t i = 1; i < f.path.size(); ++i)
      EXPECT_LE(f.path[i - 1].delay, f.path[i].delay) << b.wb.report_text;
    if (!f.path.empty()) {
      EXPECT_EQ(f.path.back().delay, f.path_delay) << b.wb.report_text;
    }
    for (const PathStep& s : f.path)
      EXPECT_NE(v.find(s.signal.substr(s.signal.find('.') + 1)), std::string::npos)
          << s.signal << " is not in the Verilog";
  }
}

std::string design_name(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = std::filesystem::path(info.param).stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Designs, DesignReportOfEveryDesign, ::testing::ValuesIn(all_designs()),
                         design_name);

} // namespace
} // namespace vlm::test
