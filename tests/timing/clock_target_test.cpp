// Pipelining to a clock target: the timing command cuts stages by the delay model in
// nanoseconds against the clock period. Every design fits the period by the model's own
// estimate and computes what the check says (Icarus); a faster target never lowers the
// latency; a multiplication slower than the period is built from logic, with a line in the
// log; a target no register can meet is reported; the report shows the estimate.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "backend/design_report.h"
#include "netlist/module.h"
#include "support/crosscheck.h"
#include "support/verilog_tools.h"
#include "timing/critical_path.h"
#include "timing/delay_model.h"
#include "timing/design_bench.h"
#include "timing/timing.h"

namespace vlm::test {
namespace {

std::string source_file(const std::string& path) {
  return std::string(VELMORA_SOURCE_DIR) + "/" + path;
}

// The multiply nodes of a module tree.
int count_multiplies(const Module* m) {
  int n = 0;
  for (const Node* node : m->_nodes)
    n += node->_left_wire && node->_ope == kOpeMul ? 1 : 0;
  for (const Module* sub : m->_modules)
    n += count_multiplies(sub);
  return n;
}

int latency(const Module* top, const Eiviron& env) {
  int l = 0;
  for (const DesignFigures::Output& o : design_figures(top, env).outputs)
    l = std::max(l, o.latency);
  return l;
}

struct Target {
  std::string design;
  std::string device;
  double fastest = 150.0; // the fastest target tested: the design's longest single adder fits
};

class ClockTarget : public ::testing::TestWithParam<Target> {};

// At a third, two thirds and all of the fastest target: the model's critical path of the
// pipelined design is within the period, and the latency does not fall as the clock rises.
TEST_P(ClockTarget, EveryStageFitsThePeriod) {
  const Target& t = GetParam();
  const std::string file = source_file(t.design);
  int last_latency = 0;
  for (double mhz : {t.fastest / 3, t.fastest * 2 / 3, t.fastest}) {
    Bench b(0.0, design_settings(file));
    b.wb.eiviron.clock_mhz = mhz;
    b.wb.eiviron.device = t.device;
    ASSERT_TRUE(b.compile_file(file)) << b.wb.log_text;
    b.wb.timing();
    ASSERT_EQ(b.wb.log_text.find("*** error"), std::string::npos) << mhz << b.wb.log_text;
    const Module* top = b.wb.top_module();
    ASSERT_NE(top, nullptr);
    const CriticalPath path = critical_path(top, DelayModel(*find_device(t.device)));
    EXPECT_LE(path.ns, 1000.0 / mhz + 1e-9) << mhz << " MHz, path ends at " << path.where;
    EXPECT_GT(path.ns, 0.0);
    const int l = latency(top, b.wb.eiviron);
    EXPECT_GE(l, last_latency) << mhz << " MHz";
    last_latency = l;
  }
  EXPECT_GT(last_latency, 0);
}

// The pipelined Verilog computes every row of the check (Icarus, cycle by cycle), and the
// three tools take it.
TEST_P(ClockTarget, VerilogAgreesWithTheCheck) {
  const Target& t = GetParam();
  CrossCheckOptions options;
  options.timing = true;
  options.clock_mhz = t.fastest;
  options.device = t.device;
  options.checker_cases = 200;
  CrossCheckResult r = cross_check(source_file(t.design), options);
  ASSERT_TRUE(r.ok()) << r.failure << (r.mismatches.empty() ? "" : r.mismatches[0].text());
  EXPECT_TRUE(r.clocked);
  EXPECT_GT(r.comparisons, 0);
  expect_verilog_ok(r.verilog, r.top_module);
}

INSTANTIATE_TEST_SUITE_P(Designs, ClockTarget,
                         ::testing::Values(Target{"examples/fir8.tessel", "ice40-hx"},
                                           Target{"examples/ratio.tessel", "ice40-hx"},
                                           Target{"examples/magnitude.tessel", "generic", 120.0},
                                           Target{"bench/fpga/dot4.tessel", "ice40-hx"},
                                           Target{"bench/fpga/sad8.tessel", "generic"}),
                         [](const ::testing::TestParamInfo<Target>& info) {
                           std::string name =
                               info.param.design.substr(info.param.design.rfind('/') + 1);
                           name = name.substr(0, name.find('.')) + "_" + info.param.device;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           return name;
                         });

// A 12 x 12 multiplier alone takes about 11 ns on the iCE40 HX: at 150 MHz the products
// are built from logic, each with a line in the log; at 50 MHz they stay multiply nodes.
// A design compiled before the target was set is compiled again by the timing command.
TEST(ClockTargetMultiply, SlowProductsAreBuiltFromLogic) {
  const std::string file = source_file("bench/fpga/dot4.tessel");
  {
    Bench b;
    b.wb.eiviron.clock_mhz = 50.0;
    b.wb.eiviron.device = "ice40-hx";
    ASSERT_TRUE(b.compile_file(file)) << b.wb.log_text;
    EXPECT_EQ(b.wb.log_text.find("built from logic"), std::string::npos) << b.wb.log_text;
    EXPECT_EQ(count_multiplies(b.wb.top_module()), 4);
  }
  {
    Bench b;
    b.wb.eiviron.clock_mhz = 150.0;
    b.wb.eiviron.device = "ice40-hx";
    ASSERT_TRUE(b.compile_file(file)) << b.wb.log_text;
    EXPECT_NE(b.wb.log_text.find("multiply(12 bits * 12 bits) alone takes "), std::string::npos)
        << b.wb.log_text;
    EXPECT_NE(b.wb.log_text.find("more than the clock period 6.67 ns: built from logic"),
              std::string::npos)
        << b.wb.log_text;
    EXPECT_EQ(count_multiplies(b.wb.top_module()), 0);
  }
  {
    Bench b;
    ASSERT_TRUE(b.compile_file(file)) << b.wb.log_text;
    EXPECT_EQ(count_multiplies(b.wb.top_module()), 4);
    b.wb.eiviron.clock_mhz = 150.0;
    b.wb.eiviron.device = "ice40-hx";
    b.wb.timing();
    EXPECT_EQ(b.wb.log_text.find("*** error"), std::string::npos) << b.wb.log_text;
    ASSERT_NE(b.wb.top_module(), nullptr);
    EXPECT_EQ(count_multiplies(b.wb.top_module()), 0);
    EXPECT_NE(b.wb.vlog_text.find("\tinput clock,\r\n"), std::string::npos);
  }
}

// A clock that the slowest node alone cannot meet (here a period shorter than a register
// hop) gets the fastest pipeline the model allows: the stages are cut at that node's delay,
// and the log says so with a warning, not an error. Without a target the unit delays and
// the limit work as before.
TEST(ClockTargetLimits, TargetOutOfReachGivesTheFastestPipeline) {
  Bench b;
  b.wb.eiviron.clock_mhz = 1000.0;
  b.wb.eiviron.device = "ice40-hx";
  ASSERT_TRUE(b.compile_file(source_file("examples/fir8.tessel"))) << b.wb.log_text;
  b.wb.timing();
  const std::string& log = b.wb.log_text;
  EXPECT_EQ(log.rfind("*** warning(timing): node(", 0), 0u) << log;
  EXPECT_NE(log.find("more than the clock period 1.00 ns; stages are cut at "), std::string::npos)
      << log;
  EXPECT_EQ(log.find("*** error"), std::string::npos) << log;
  const Module* top = b.wb.top_module();
  ASSERT_NE(top, nullptr);
  // The critical path is the slowest node alone: no stage holds more than that node.
  const Timing probe(b.wb.eiviron);
  const Node* slowest = nullptr;
  double ns = 0.0;
  probe.slowest_node(top, &slowest, &ns);
  ASSERT_NE(slowest, nullptr);
  const CriticalPath path = critical_path(top, DelayModel(*find_device("ice40-hx")));
  EXPECT_NEAR(path.ns, ns, 1e-9) << path.where;
  EXPECT_NE(b.wb.vlog_text.find("\tinput clock,\r\n"), std::string::npos);
}

TEST(ClockTargetLimits, NoTargetOrUnknownDeviceKeepsTheUnitDelays) {
  for (const char* device : {"generic", "no-such-device"}) {
    Bench b(2.0);
    b.wb.eiviron.device = device;
    b.wb.eiviron.clock_mhz = std::string(device) == "generic" ? 0.0 : 100.0;
    EXPECT_EQ(clock_device(b.wb.eiviron), nullptr) << device;
    Bench unit(2.0);
    ASSERT_TRUE(b.compile_file(source_file("examples/fir8.tessel")));
    ASSERT_TRUE(unit.compile_file(source_file("examples/fir8.tessel")));
    b.wb.timing();
    unit.wb.timing();
    EXPECT_EQ(b.wb.vlog_text, unit.wb.vlog_text) << device;
    EXPECT_DOUBLE_EQ(b.wb.limit_logic_delay, 2.0);
  }
}

// The report names the target and gives the model's estimate; the estimate is the same as
// the one the critical path walk gives, and meets the target.
TEST(ClockTargetReport, ShowsTheTargetAndTheEstimate) {
  Bench b;
  b.wb.makes_report = true;
  b.wb.eiviron.clock_mhz = 100.0;
  b.wb.eiviron.device = "ice40-hx";
  ASSERT_TRUE(b.compile_file(source_file("examples/fir8.tessel")));
  b.wb.timing();
  const std::string& r = b.wb.report_text;
  EXPECT_NE(r.find("pipelined to the clock 100.00 MHz (period 10.00 ns, device ice40-hx)\r\n"),
            std::string::npos)
      << r;
  const CriticalPath path = critical_path(b.wb.top_module(), DelayModel(*find_device("ice40-hx")));
  char line[128];
  std::snprintf(line, sizeof line, "estimated critical path: %.2f ns (device ice40-hx, ending at ",
                path.ns);
  EXPECT_NE(r.find(line), std::string::npos) << r;
  std::snprintf(line, sizeof line, "estimated clock: %.2f MHz\r\n", path.mhz());
  EXPECT_NE(r.find(line), std::string::npos) << r;
  EXPECT_GE(path.mhz(), 100.0);
}

} // namespace
} // namespace vlm::test
