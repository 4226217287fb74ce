// Every vector of a check is answered and compared: a pipelined check runs one flush row per
// register stage after its last vector, so the answer to the last vector is the CSV's last
// row, and the testbench compares each output once for every vector (vectors x outputs
// comparisons), in Icarus and in Verilator. A testbench whose expected value in the last
// row is wrong fails.
#include <gtest/gtest.h>

#include <string>

#include "support/crosscheck.h"
#include "support/temp_dir.h"

namespace vlm::test {
namespace {

std::string source_file(const std::string& relative) {
  return std::string(VELMORA_SOURCE_DIR) + "/" + relative;
}

// The run compared every output for every vector and passed, in the simulator asked for.
void expect_every_vector_compared(CrossCheckResult& r, bool verilator) {
  cross_check_simulate(r, verilator);
  ASSERT_TRUE(r.ok()) << r.failure << r.simulation_output;
  EXPECT_EQ(r.comparisons, static_cast<int64_t>(r.bench.vectors * r.bench.outputs.size()))
      << r.simulation_output;
}

// fir8 pipelined (latency 2) with "maximum checker cases" 1: one vector and two flush rows;
// the last row holds the filter's sum for the first row's inputs, and the testbench compares
// it once.
TEST(EveryVector, OneVectorOfAPipelinedFilter) {
  CrossCheckOptions options;
  options.timing = true;
  options.checker_cases = 1;
  options.simulate = false;
  CrossCheckResult r = cross_check(source_file("examples/fir8.tessel"), options);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  ASSERT_EQ(r.pipeline_depth, 2);
  ASSERT_EQ(r.bench.vectors, 1u);
  ASSERT_EQ(r.rows.size(), 3u);
  const int64_t taps[] = {-2, -5, 12, 59, 59, 12, -5, -2};
  int64_t sum = 0;
  for (int k = 0; k < 8; ++k) {
    const CrossCheckPort* x = r.port("x" + std::to_string(k));
    ASSERT_TRUE(x);
    sum += taps[k] * r.value(0, *x);
    EXPECT_EQ(r.value(2, *x), r.value(0, *x)) << "the inputs rest during the flush rows";
  }
  const CrossCheckPort* y = r.port("y");
  ASSERT_TRUE(y);
  EXPECT_EQ(r.value(2, *y), sum);
  for (bool verilator : {false, true}) {
    SCOPED_TRACE(verilator ? "verilator" : "icarus");
    expect_every_vector_compared(r, verilator);
    EXPECT_EQ(r.comparisons, 1);
  }
}

// y = a^3 + a through two register stages, over two and over three vectors (every value of
// a): each vector's answer two rows later, the last one included, in Icarus and Verilator;
// a wrong expected value in the last row fails the run.
TEST(EveryVector, TwoStageDesignWithTwoAndThreeVectors) {
  TempDir dir("velmora-every-vector-");
  ASSERT_TRUE(dir.ok());
  for (int64_t count : {2, 3}) {
    SCOPED_TRACE(std::to_string(count) + " vectors");
    const std::string design = dir.write("cube" + std::to_string(count) + ".tessel",
                                         "#inport a man(0, " + std::to_string(count - 1) +
                                             ", 0)\r\n#nonstop\r\nt = a * a\r\ny = t * a + a\r\n");
    CrossCheckOptions options;
    options.timing = true;
    options.limit_delay = 1.0;
    options.simulate = false;
    CrossCheckResult r = cross_check(design, options);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    ASSERT_EQ(r.pipeline_depth, 2);
    ASSERT_EQ(r.bench.vectors, static_cast<size_t>(count));
    ASSERT_EQ(r.rows.size(), static_cast<size_t>(count + 2));
    const CrossCheckPort* a = r.port("a");
    const CrossCheckPort* y = r.port("y");
    ASSERT_TRUE(a && y);
    for (int64_t v = 0; v < count; ++v) {
      EXPECT_EQ(r.value(static_cast<size_t>(v), *a), v);
      EXPECT_EQ(r.value(static_cast<size_t>(v + 2), *y), v * v * v + v) << "vector " << v;
    }
    for (bool verilator : {false, true}) {
      SCOPED_TRACE(verilator ? "verilator" : "icarus");
      expect_every_vector_compared(r, verilator);
      EXPECT_EQ(r.comparisons, count);
    }

    const size_t last_row = r.rows.size() - 1;
    r.bench.expected(last_row, 0) += 1;
    for (bool verilator : {false, true}) {
      SCOPED_TRACE(verilator ? "verilator, wrong last value" : "icarus, wrong last value");
      cross_check_simulate(r, verilator);
      ASSERT_TRUE(r.failure.empty()) << r.failure;
      EXPECT_FALSE(r.passed);
      ASSERT_EQ(r.mismatches.size(), 1u) << r.simulation_output;
      EXPECT_EQ(r.mismatches[0].row, static_cast<int64_t>(last_row));
      EXPECT_EQ(r.mismatches[0].signal, "y");
    }
  }
}

// The number of comparisons is vectors x outputs, plain and pipelined, also where the
// outputs of one design have different latencies (add_chain: y behind its adders, z and
// the flags of b earlier); a pipelined check has as many flush rows as the pipeline is deep.
TEST(EveryVector, ComparisonsAreVectorsTimesOutputs) {
  const struct {
    const char* design;
    double limit; // > 0: pipelined under this limit
    int32_t cases;
  } cases[] = {
      {"examples/fir8.tessel", 0, 0},
      {"examples/fir8.tessel", 1, 0},
      {"examples/gain.tessel", 0, 0},
      {"examples/magnitude.tessel", 2, 300},
      {"examples/ratio.tessel", 0, 0},
      {"examples/ratio.tessel", 1, 200},
      {"examples/horner.tessel", 2, 0},
      {"tests/timing/designs/add_chain.tessel", 0, 64},
      {"tests/timing/designs/add_chain.tessel", 2, 64},
      {"tests/timing/designs/flag_link.tessel", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.design) + " limit " + std::to_string(c.limit));
    CrossCheckOptions options;
    options.timing = c.limit > 0;
    options.limit_delay = c.limit;
    options.checker_cases = c.cases;
    options.seed = 9;
    options.simulate = false;
    CrossCheckResult r = cross_check(source_file(c.design), options);
    ASSERT_TRUE(r.failure.empty()) << r.failure;
    EXPECT_EQ(r.clocked, c.limit > 0);
    ASSERT_GT(r.bench.vectors, 0u);
    EXPECT_EQ(r.rows.size(), r.bench.vectors + static_cast<size_t>(r.pipeline_depth));
    if (c.cases > 0) {
      EXPECT_LE(r.bench.vectors, static_cast<size_t>(c.cases));
    }
    expect_every_vector_compared(r, false);
  }
}

} // namespace
} // namespace vlm::test
