// velmora-cli --timing: the program is run on a design in a fresh directory; the views it
// writes come from the pipelined netlist, and --check evaluates that netlist.
#include <gtest/gtest.h>

#include "support/cli_run.h"
#include "support/shell_command.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

using test::CliResult;
using test::TempDir;

// The settings of the default file, with the limit given; a settings file is 13 lines.
std::string settings(const std::string& limit) {
  return limit + "\r\n1\r\nn\r\n1\r\n16\r\n1\r\n1\r\n0\r\ny\r\n-1\r\n5000\r\nn\r\nn\r\n";
}

class CliTiming : public ::testing::Test {
protected:
  CliTiming() {
    std::optional<std::string> text =
        read_text_file(std::string(VELMORA_SOURCE_DIR) + "/tests/timing/designs/flip_chain.tessel");
    dir.write("chain.tessel", text.value_or(""));
  }

  CliResult run(const std::vector<std::string>& args) { return test::run_cli(dir, args); }
  std::string file(const std::string& name) { return dir.read(name); }

  TempDir dir;
};

TEST_F(CliTiming, WritesThePipelinedViews) {
  CliResult plain = run({"chain.tessel"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string combinational = file("chain.v");
  EXPECT_EQ(combinational.find("clock"), std::string::npos);

  CliResult r = run({"--timing", "chain.tessel"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(file("chain.v").find("\tinput clock,\r\n"), std::string::npos);
  EXPECT_EQ(file("chain.node").rfind("after timing\r\n", 0), 0u);
}

TEST_F(CliTiming, CheckRunsThroughThePipeline) {
  dir.write("tight.env", settings("1"));
  CliResult r = run({"--env", "tight.env", "--timing", "--check", "--seed", "3", "chain.tessel"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string csv = file("chain.csv");
  // 1001 vectors and four flush cycles behind four register stages, after the header.
  size_t lines = 0;
  for (size_t at = csv.find("\r\n"); at != std::string::npos; at = csv.find("\r\n", at + 2))
    ++lines;
  EXPECT_EQ(lines, 1u + 1001u + 4u);
  EXPECT_EQ(csv.rfind("a+0, y+0, \r\n0, 0, \r\n", 0), 0u) << csv.substr(0, 200);
  // Four rows after a = 0, 1, 2, ... the output shows 0, -1, -2, ...
  EXPECT_NE(csv.find("\r\n4, 0, \r\n5, -1, \r\n6, -2, \r\n"), std::string::npos);
}

TEST_F(CliTiming, NodeSlowerThanTheLimitFailsWithAMessage) {
  dir.write("slow.env", settings("0.5"));
  CliResult r = run({"--env", "slow.env", "--timing", "chain.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("*** error(timing): node(flip"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("limit(0.5)"), std::string::npos) << r.err;
  // The views are written all the same, from the netlist as the compile left it.
  EXPECT_NE(file("chain.log").find("*** error(timing)"), std::string::npos);
  EXPECT_EQ(file("chain.v").find("clock"), std::string::npos);
}

// --testbench writes BASE_tb.v beside BASE.v and BASE.csv (it implies the check); a user
// runs it as it is. --report writes BASE.rpt. Neither file is written unless asked for.
TEST_F(CliTiming, TestbenchAndReportFiles) {
  dir.write("tight.env", settings("1"));
  CliResult plain = run({"--env", "tight.env", "--timing", "--check", "chain.tessel"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_FALSE(dir.exists("chain_tb.v"));
  EXPECT_FALSE(dir.exists("chain.rpt"));

  CliResult r = run(
      {"--env", "tight.env", "--timing", "--testbench", "--report", "--seed", "3", "chain.tessel"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("chain.csv"));
  const std::string bench = file("chain_tb.v");
  EXPECT_NE(bench.find("\r\nmodule chain_tb;\r\n"), std::string::npos) << bench.substr(0, 600);
  // 1001 vectors and four flush cycles: y compared for every vector once its latency (4)
  // has passed.
  test::CommandOutput sim =
      test::run_command("cd " + test::shell_quoted(dir.path()) +
                        " && iverilog -g2005 -Wall -o sim chain.v chain_tb.v && vvp -n sim");
  EXPECT_EQ(sim.status, 0) << sim.output;
  EXPECT_NE(
      sim.output.find("PASS chain_tb: 1001 comparisons over 1001 vectors (per output: y 1001)"),
      std::string::npos)
      << sim.output;

  const std::string report = file("chain.rpt");
  EXPECT_NE(report.find("pipelined with the logic-delay limit 1\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("\r\n  y       11    4\r\n"), std::string::npos) << report;

  // Without timing the report says so; --report alone runs no check.
  dir.write("again.tessel", file("chain.tessel"));
  r = run({"--report", "again.tessel"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(dir.exists("again.csv"));
  EXPECT_NE(file("again.rpt").find("not pipelined"), std::string::npos) << file("again.rpt");
}

// No test vectors: the check fails, and no testbench is written.
TEST_F(CliTiming, NoTestbenchWithoutVectors) {
  dir.write("const.tessel", "#nonstop\r\n#inport a man(0, 255, 0)\r\ny = 5\r\n");
  CliResult r = run({"--testbench", "const.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no test vectors"), std::string::npos) << r.err;
  EXPECT_FALSE(dir.exists("const_tb.v"));
}

} // namespace
} // namespace vlm

namespace vlm {
namespace {

// --clock-mhz pipelines by the delay model (without --timing), the report names the target
// and the estimate, and the log names the products built from logic for it.
TEST(CliClockTarget, PipelinesToTheClockAndSaysHow) {
  test::TempDir dir;
  for (const char* name : {"dot4"}) {
    std::optional<std::string> text =
        read_text_file(std::string(VELMORA_SOURCE_DIR) + "/bench/fpga/" + name + ".tessel");
    dir.write(std::string(name) + ".tessel", text.value_or(""));
  }
  CliResult r =
      test::run_cli(dir, {"--clock-mhz", "150", "--device", "ice40-hx", "--report", "dot4.tessel"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(dir.read("dot4.v").find("\tinput clock,\r\n"), std::string::npos);
  const std::string report = dir.read("dot4.rpt");
  EXPECT_NE(report.find("pipelined to the clock 150.00 MHz (period 6.67 ns, device ice40-hx)"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\nestimated critical path: "), std::string::npos) << report;
  EXPECT_NE(report.find("\r\nestimated clock: "), std::string::npos) << report;
  const std::string log = dir.read("dot4.log");
  EXPECT_NE(log.find("multiply(12 bits * 12 bits) alone takes "), std::string::npos) << log;

  // A target the slowest node cannot meet gives the fastest pipeline, with a warning.
  r = test::run_cli(dir, {"--clock-mhz", "900", "dot4.tessel"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("*** warning(timing): node("), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("more than the clock period 1.11 ns; stages are cut at "), std::string::npos)
      << r.err;
}

} // namespace
} // namespace vlm
