// The arithmetic examples of examples/ proved against plain mathematics, as compiled and
// after pipelining with their own settings (NAME.env): exact where the datapath is exact,
// within the last bit of the result where the operator truncates (square root, division).
// The Icarus cross-check of every example runs besides (checker/crosscheck_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "ops/design_proof.h"

namespace vlm::test {
namespace {

using Wide = __int128;

std::string example(const std::string& name) {
  return std::string(VELMORA_SOURCE_DIR) + "/examples/" + name + ".tessel";
}

// Proves the example as compiled and after the timing command with its own settings.
void prove_example(const std::string& name, const std::function<void(const Row&)>& check) {
  for (bool timing : {false, true}) {
    CrossCheckOptions options;
    options.timing = timing;
    prove_design_file(example(name), options, check);
  }
}

// x * 2^k for k >= 0, exactly.
Wide scaled(int64_t x, int64_t k) {
  EXPECT_GE(k, 0);
  EXPECT_LT(k, 64);
  return static_cast<Wide>(x) * (static_cast<Wide>(1) << k);
}

TEST(Examples, FirFilterIsTheExactWeightedSum) {
  const int64_t taps[8] = {-2, -5, 12, 59, 59, 12, -5, -2};
  prove_example("fir8", [&](const Row& r) {
    int64_t sum = 0;
    for (int k = 0; k < 8; ++k)
      sum += taps[k] * r["x" + std::to_string(k)];
    ASSERT_EQ(r["y"], sum);
  });
}

// mag = m * 2^e is the root of x^2 + y^2 truncated at its last bit:
// (m * 2^e)^2 <= x^2 + y^2 < ((m + 1) * 2^e)^2, all scaled by 2^-2e to integers.
TEST(Examples, MagnitudeIsTheRootTruncatedAtItsLastBit) {
  prove_example("magnitude", [](const Row& r) {
    ASSERT_FALSE(r.has("mag_nan")); // a sum of squares is never negative
    const int64_t m = r["mag"], e = r["mag_exp"];
    ASSERT_GE(m, 0);
    const Wide sum = scaled(r["x"] * r["x"], 2 * (r["x_exp"] - e)) +
                     scaled(r["y"] * r["y"], 2 * (r["y_exp"] - e));
    ASSERT_LE(static_cast<Wide>(m) * m, sum) << m << "*2^" << e;
    ASSERT_LT(sum, static_cast<Wide>(m + 1) * (m + 1)) << m << "*2^" << e;
  });
}

// y = min(2047, max(-2048, floor(x * g))) with g = man * 2^-6.
TEST(Examples, GainStageSaturatesTheExactProduct) {
  prove_example("gain", [](const Row& r) {
    const int64_t product = r["x"] * r["g"];
    const int64_t floored = product >= 0 ? product / 64 : -((-product + 63) / 64);
    ASSERT_EQ(r["y"], std::min<int64_t>(2047, std::max<int64_t>(-2048, floored)));
  });
}

// p = ((43/256 * x + 1/2) * x + 1) * x + 1 with x = man * 2^-7 exactly: scaled by 2^29,
// p = ((43 m + 2^14) m + 2^22) m + 2^29.
TEST(Examples, HornerPolynomialIsExact) {
  prove_example("horner", [](const Row& r) {
    const int64_t m = r["x"];
    const int64_t want =
        ((43 * m + (int64_t{1} << 14)) * m + (int64_t{1} << 22)) * m + (int64_t{1} << 29);
    const int64_t e = r.opt("p_exp");
    ASSERT_GE(e + 29, 0);
    ASSERT_EQ(scaled(r["p"], e + 29), static_cast<Wide>(want));
  });
}

// q = v * 2^e is a / b right to its last bit, |v * 2^e * b - a| < |b| * 2^e, and keeps the
// eleven significant bits of a's mantissa (the divider works on normalised operands).
TEST(Examples, NormalisedQuotientIsRightToItsLastBit) {
  prove_example("ratio", [](const Row& r) {
    const int64_t a = r["a"], ea = r["a_exp"], b = r["b"], eb = r["b_exp"];
    const int64_t v = r["q"], e = r["q_exp"];
    ASSERT_GT(b, 0);
    const int64_t low = std::min({ea, e + eb});
    const Wide lhs = static_cast<Wide>(v) * scaled(b, e + eb - low) - scaled(a, ea - low);
    const Wide unit = scaled(b, e + eb - low);
    ASSERT_LT(lhs < 0 ? -lhs : lhs, unit) << v << "*2^" << e;
    if (a != 0) {
      ASSERT_GE(std::abs(v), 1 << 10) << v << "*2^" << e;
    }
  });
}

} // namespace
} // namespace vlm::test
