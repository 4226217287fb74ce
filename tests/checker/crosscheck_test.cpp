// Every design of examples/ and tests/designs/ is compiled and checked, and the Verilog is
// simulated by the testbench the check made: every output of every row must equal the CSV
// bit for bit, and the testbench must be lint-clean under Icarus and Verilator. New
// designs join by being added to one of the two folders. Verilator builds are slow, so a
// representative few run as Verilator binaries (combinational with a bias, pipelined with
// flags, pipelined through sub-modules).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "support/crosscheck.h"

namespace vlm::test {
namespace {

void expect_agreement(const CrossCheckResult& r) {
  ASSERT_TRUE(r.failure.empty()) << r.design << ": " << r.failure;
  ASSERT_FALSE(r.rows.empty()) << r.design << ": no data lines";
  size_t shown = 0;
  for (const CrossCheckMismatch& m : r.mismatches)
    if (shown++ < 20)
      ADD_FAILURE() << r.design << ": " << m.text();
  EXPECT_TRUE(r.mismatches.empty()) << r.design << ": " << r.mismatches.size() << " mismatches in "
                                    << r.comparisons << " comparisons\n"
                                    << r.testbench.substr(0, 4000);
  if (r.bench.top_module.empty())
    return; // no module to simulate
  EXPECT_TRUE(r.passed) << r.design << ": " << r.simulation_output;
  EXPECT_EQ(r.comparisons, static_cast<int64_t>(r.bench.vectors * r.bench.outputs.size()))
      << r.design;
}

std::string test_name(const ::testing::TestParamInfo<std::string>& info) {
  std::filesystem::path p(info.param);
  std::string name = p.parent_path().filename().string() + "_" + p.stem().string();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

class CrossCheckDesign : public ::testing::TestWithParam<std::string> {};

TEST_P(CrossCheckDesign, CombinationalVerilogAgreesWithTheCsv) {
  CrossCheckOptions options;
  options.seed = 11;
  CrossCheckResult r = cross_check(GetParam(), options);
  expect_agreement(r);
  EXPECT_EQ(cross_check_lint(r), "") << r.testbench.substr(0, 4000);
}

// Removing copies changes no value the design computes: the checker, which evaluates the
// netlist the Verilog is written from, gives the same CSV with the reduction as without.
TEST_P(CrossCheckDesign, LetReductionKeepsTheCheckedValues) {
  CrossCheckOptions options;
  options.seed = 11;
  options.simulate = false;
  options.reduce_let = 1;
  const CrossCheckResult reduced = cross_check(GetParam(), options);
  options.reduce_let = 0;
  const CrossCheckResult kept = cross_check(GetParam(), options);
  ASSERT_TRUE(reduced.failure.empty()) << reduced.failure;
  ASSERT_TRUE(kept.failure.empty()) << kept.failure;
  EXPECT_EQ(reduced.csv, kept.csv);
}

INSTANTIATE_TEST_SUITE_P(Designs, CrossCheckDesign, ::testing::ValuesIn(cross_check_designs()),
                         test_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CrossCheckDesign);

std::string design(const std::string& name) {
  return std::string(VELMORA_SOURCE_DIR) + "/tests/designs/" + name;
}

// Outputs whose values follow from mathematics: copies and negations of an input.
TEST(CrossCheckValues, CopiesAndNegationsAgreeWithMathematics) {
  const struct {
    const char* file;
    const char* output;
    const char* input;
    int sign;
  } relations[] = {
      {"copy_bias.tessel", "c", "a", 1},        {"copy_bias.tessel", "d", "b", 1},
      {"negate_sampled.tessel", "na", "a", -1}, {"negate_sampled.tessel", "nb", "b", -1},
      {"exponent_pair.tessel", "y", "x", 1},    {"exponent_pair.tessel", "y_exp", "x_exp", 1},
      {"exponent_pair.tessel", "z", "x", -1},   {"exponent_pair.tessel", "z_exp", "x_exp", 1},
      {"constant_flags.tessel", "y", "x", 1},
  };
  for (const auto& rel : relations) {
    CrossCheckResult r = cross_check(design(rel.file), {});
    ASSERT_TRUE(r.failure.empty()) << rel.file << ": " << r.failure;
    const CrossCheckPort* out = r.port(rel.output);
    const CrossCheckPort* in = r.port(rel.input);
    ASSERT_TRUE(out && in) << rel.file << ": no port " << rel.output << " or " << rel.input;
    for (size_t row = 0; row < r.rows.size(); ++row)
      ASSERT_EQ(r.value(row, *out), rel.sign * r.value(row, *in))
          << rel.file << " row " << row << ": " << rel.output << " against " << rel.input;
  }
}

TEST(CrossCheckValues, FullSweepsAndSamples) {
  // 256 * 16 vectors, all of them; 2^20 vectors, sampled to at most 512 rows in sweep order.
  CrossCheckResult full = cross_check(design("copy_bias.tessel"), {});
  ASSERT_TRUE(full.failure.empty()) << full.failure;
  EXPECT_LE(full.rows.size(), 512u); // the default limit: 4096 vectors are sampled
  EXPECT_GE(full.rows.size(), 400u);
  CrossCheckOptions all;
  all.checker_cases = 5000;
  CrossCheckResult every = cross_check(design("copy_bias.tessel"), all);
  ASSERT_EQ(every.rows.size(), 4096u);
  ASSERT_EQ(every.inputs.size(), 2u);
  // The first input changes fastest: a sweeps -128..127, b sweeps -8..7.
  const CrossCheckPort& first = every.inputs[0];
  const CrossCheckPort& second = every.inputs[1];
  const int64_t first_min = first.name == "a" ? -128 : -8;
  const int64_t first_count = first.name == "a" ? 256 : 16;
  const int64_t second_min = second.name == "a" ? -128 : -8;
  for (size_t row = 0; row < every.rows.size(); ++row) {
    const int64_t i = static_cast<int64_t>(row);
    EXPECT_EQ(every.value(row, first), first_min + i % first_count);
    EXPECT_EQ(every.value(row, second), second_min + i / first_count);
  }
  CrossCheckResult sampled = cross_check(design("negate_sampled.tessel"), {});
  ASSERT_TRUE(sampled.failure.empty()) << sampled.failure;
  EXPECT_LE(sampled.rows.size(), 512u);
  EXPECT_GE(sampled.rows.size(), 400u);
}

TEST(CrossCheckValues, ExponentColumnsHoldTheFloatingPointValue) {
  CrossCheckResult r = cross_check(design("exponent_pair.tessel"), {});
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  const CrossCheckPort* x = r.port("x");
  const CrossCheckPort* e = r.port("x_exp");
  ASSERT_TRUE(x && e);
  ASSERT_LT(e->column + 1, r.header.size());
  EXPECT_EQ(r.header[e->column + 1], "(x)");
  for (size_t row = 0; row < r.rows.size(); ++row)
    EXPECT_EQ(std::stod(r.rows[row][e->column + 1]),
              std::ldexp(static_cast<double>(r.value(row, *x)), static_cast<int>(r.value(row, *e))))
        << "row " << row;
}

// A pipelined chain of five negations: every row from the pipeline depth on shows the
// negation of the input of that many rows before, and the run ends with depth flush rows
// in which the input rests at its last value: the last row answers the last vector.
TEST(CrossCheckValues, PipelinedOutputsFollowTheirInputsByTheDepth) {
  CrossCheckOptions options;
  options.timing = true;
  options.limit_delay = 1.0;
  options.checker_cases = 5000; // every vector, no sampling
  CrossCheckResult r = cross_check(
      std::string(VELMORA_SOURCE_DIR) + "/tests/timing/designs/flip_chain.tessel", options);
  expect_agreement(r);
  ASSERT_TRUE(r.clocked);
  const int64_t depth = r.pipeline_depth;
  ASSERT_GE(depth, 2);
  const CrossCheckPort* a = r.port("a");
  const CrossCheckPort* y = r.port("y");
  ASSERT_TRUE(a && y);
  ASSERT_EQ(static_cast<int64_t>(r.rows.size()), 1001 + depth);
  for (int64_t row = 0; row < static_cast<int64_t>(r.rows.size()); ++row) {
    EXPECT_EQ(r.value(static_cast<size_t>(row), *a), std::min<int64_t>(row, 1000));
    if (row >= depth) {
      EXPECT_EQ(r.value(static_cast<size_t>(row), *y), -std::min<int64_t>(row - depth, 1000))
          << "row " << row;
    }
  }
}

// The testbench itself: a wrong expected value and a wrong Verilog statement are both
// caught, with the vector, its inputs, the expected and the simulated value printed, and
// the run ends in FAIL with a nonzero exit.
TEST(CrossCheckHarness, ReportsEveryDisagreement) {
  CrossCheckOptions options;
  options.simulate = false;
  CrossCheckResult r = cross_check(design("copy_bias.tessel"), options);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  cross_check_simulate(r);
  ASSERT_TRUE(r.ok()) << r.failure;
  EXPECT_EQ(r.comparisons, 2 * static_cast<int64_t>(r.rows.size()));
  EXPECT_EQ(r.bench.vectors, r.rows.size()); // no flush rows without registers

  size_t c = 0;
  while (c < r.bench.outputs.size() && r.bench.outputs[c].name != "c")
    ++c;
  ASSERT_LT(c, r.bench.outputs.size());
  const CrossCheckPort* port_c = r.port("c");
  const CrossCheckPort* port_a = r.port("a");
  const CrossCheckPort* port_b = r.port("b");
  ASSERT_TRUE(port_c && port_a && port_b);
  r.bench.expected(7, c) += 1; // the CSV's value of c in row 7, plus one
  cross_check_simulate(r);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  ASSERT_EQ(r.mismatches.size(), 1u) << r.simulation_output;
  const CrossCheckMismatch& m = r.mismatches[0];
  EXPECT_EQ(m.row, 7);
  EXPECT_EQ(m.signal, "c");
  EXPECT_EQ(m.got, std::to_string(r.value(7, *port_c)));
  EXPECT_EQ(m.expected, std::to_string(r.value(7, *port_c) + 1));
  EXPECT_EQ(m.line, "MISMATCH vector 8 at time 16: c = " + m.got + ", expected " + m.expected +
                        "; inputs a = " + std::to_string(r.value(7, *port_a)) +
                        ", b = " + std::to_string(r.value(7, *port_b)));
  EXPECT_NE(r.simulation_output.find("FAIL copy_bias_tb: 1 mismatches in " +
                                     std::to_string(r.comparisons) + " comparisons"),
            std::string::npos)
      << r.simulation_output;

  CrossCheckResult broken = cross_check(design("negate_sampled.tessel"), options);
  ASSERT_TRUE(broken.failure.empty()) << broken.failure;
  size_t minus = broken.verilog.find("= -");
  ASSERT_NE(minus, std::string::npos) << broken.verilog;
  broken.verilog.erase(minus + 2, 1); // a negation becomes a copy
  cross_check_simulate(broken);
  ASSERT_TRUE(broken.failure.empty()) << broken.failure;
  EXPECT_FALSE(broken.mismatches.empty());
}

// Verilator runs the same testbench as a binary: it passes on a combinational design with
// biased ports and on a pipelined one with flags, and a wrong expected value in a design
// pipelined through sub-modules fails the run (a nonzero exit) with the mismatch printed.
// (Each case is one Verilator build, which is slow; Icarus runs every design.)
TEST(CrossCheckVerilator, RepresentativeDesignsPassAndAWrongValueFails) {
  const struct {
    std::string file;
    double limit; // > 0: pipelined under this limit
    bool wrong_value;
  } cases[] = {
      {design("copy_bias.tessel"), 0, false},
      {std::string(VELMORA_SOURCE_DIR) + "/tests/timing/designs/add_chain.tessel", 2, false},
      {std::string(VELMORA_SOURCE_DIR) + "/tests/timing/designs/flip_chain.tessel", 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    CrossCheckOptions options;
    options.seed = 5;
    options.simulate = false;
    options.timing = c.limit > 0;
    options.limit_delay = c.limit;
    CrossCheckResult r = cross_check(c.file, options);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    EXPECT_EQ(r.clocked, c.limit > 0);
    EXPECT_EQ(cross_check_lint(r), "");
    const size_t last_row = r.bench.rows() - 1;
    if (c.wrong_value) // the last output is compared in the last vector of every design
      r.bench.expected(last_row, r.bench.outputs.size() - 1) ^= 1;
    cross_check_simulate(r, true);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    // Every output is compared once for every vector, once its latency has passed.
    EXPECT_EQ(r.comparisons, static_cast<int64_t>(r.bench.vectors * r.bench.outputs.size()));
    if (!c.wrong_value) {
      expect_agreement(r);
      continue;
    }
    ASSERT_EQ(r.mismatches.size(), 1u) << r.simulation_output;
    EXPECT_EQ(r.mismatches[0].row, static_cast<int64_t>(last_row));
    EXPECT_EQ(r.mismatches[0].signal, r.bench.outputs.back().name);
    EXPECT_NE(r.simulation_output.find("FAIL flip_chain_tb: 1 mismatches"), std::string::npos)
        << r.simulation_output;
  }
}

} // namespace
} // namespace vlm::test
