/*
 * Checks the Uty integer helpers. These cover the bit lengths and widths of value ranges, powers
 * of two and limits that wrap in 64 bits, and the overflow reports of ex_val and mul_val in a
 * module's error list. They also cover vector and space text and the counter that numbers modules
 * as they are made. The plain Uty cases need no fixture. ExVal takes its module m and error list
 * from NetlistTest. The module numbering tests call reset_module_id before counting, because the
 * counter is reached through static calls and keeps its value between calls.
 */
#include <gtest/gtest.h>

#include <limits>

#include "netlist/module_fixture.h"

namespace vlm::test {
namespace {

// The int64_t edges, where bit lengths and powers reach 64 bits or wrap.
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// log2 gives the bit length of the magnitude. 255 needs 8 bits and 256 needs 9. kMin has magnitude
// 2^63, so it needs 64 bits, one more than kMax.
TEST(Uty, Log2IsTheBitLengthOfTheMagnitude) {
  struct Case {
    int64_t x;
    int32_t bits;
  } cases[] = {{0, 0}, {1, 1},  {-1, 1},  {2, 2},   {3, 2},     {4, 3},    {7, 3},
               {8, 4}, {-8, 4}, {255, 8}, {256, 9}, {kMax, 63}, {kMin, 64}};
  for (const Case& c : cases)
    EXPECT_EQ(Uty::log2(c.x), c.bits) << c.x;
}

// The width is the least n whose n-bit form holds every value of [lo, hi], signed when lo < 0.
// -128..127 fits 8 bits. -129..127 and -128..128 each step past one end, so they need 9. The
// single value 5 needs 3.
TEST(Uty, WidthMatchesTheSmallestFittingVector) {
  struct Case {
    int64_t lo, hi;
    int32_t w;
  } cases[] = {{0, 0, 0},      {0, 1, 1},   {0, 255, 8},      {0, 256, 9},
               {-1, 0, 1},     {-1, -1, 1}, {-128, 127, 8},   {-129, 127, 9},
               {-128, 128, 9}, {5, 5, 3},   {kMin, kMax, 64}, {0, kMax, 63}};
  for (const Case& c : cases)
    EXPECT_EQ(Uty::width(c.lo, c.hi), c.w) << c.lo << ".." << c.hi;

  // Brute force: the least n for which every value of [lo, hi] has an n-bit form
  // (two's complement when lo < 0), for every small range.
  for (int64_t lo = -70; lo <= 70; ++lo) {
    for (int64_t hi = lo; hi <= 70; ++hi) {
      // Counts n up from 0. Unsigned, n bits hold 0..2^n-1, so n == 0 holds only 0.
      int32_t n = 0;
      for (;; ++n) {
        // Signed, n bits hold -(2^n)/2 .. (2^n)/2-1. For n = 8 that is -128..127.
        int64_t fmin = lo < 0 ? -(int64_t{1} << n) / 2 : 0;
        int64_t fmax = lo < 0 ? (int64_t{1} << n) / 2 - 1 : (int64_t{1} << n) - 1;
        // For n == 0 the signed bounds come out as 0 and -1, an empty range, so a negative lo
        // starts at one bit.
        if (lo < 0 && n == 0)
          continue;
        if (fmin <= lo && hi <= fmax)
          break;
      }
      ASSERT_EQ(Uty::width(lo, hi), n) << lo << ".." << hi;
    }
  }
}

// exp2 works in int64_t. 2^63 wraps to kMin, any exponent of 64 or more gives 0, and a negative
// exponent gives 1.
TEST(Uty, PowersAndLimitsWrapInSixtyFourBits) {
  EXPECT_EQ(Uty::exp2(-5), 1);
  EXPECT_EQ(Uty::exp2(0), 1);
  EXPECT_EQ(Uty::exp2(10), 1024);
  EXPECT_EQ(Uty::exp2(63), kMin);
  EXPECT_EQ(Uty::exp2(64), 0);
  EXPECT_EQ(Uty::exp2(1000000000000), 0);
  // The extra text and null arguments leave the value unchanged.
  EXPECT_EQ(Uty::exp2(5, "info", nullptr), 32);
  EXPECT_EQ(Uty::pow(3, 4), 81);
  EXPECT_EQ(Uty::pow(-2, 3), -8);
  EXPECT_EQ(Uty::pow(7, 0), 1);
  // 2^64 wraps to exactly 0, like exp2(64).
  EXPECT_EQ(Uty::pow(2, 64), 0);
  // 3^41 exceeds 64 bits: the result is the product of 41 threes modulo 2^64.
  uint64_t wrapped = 1;
  for (int i = 0; i < 41; ++i)
    wrapped *= 3;
  EXPECT_EQ(Uty::pow(3, 41), static_cast<int64_t>(wrapped));
  // mask(n) sets the low n bits. mask(64) sets all of them, which is -1 as int64_t.
  EXPECT_EQ(mask(0), 0);
  EXPECT_EQ(mask(8), 255);
  EXPECT_EQ(mask(63), kMax);
  EXPECT_EQ(mask(64), -1);
  EXPECT_EQ(Uty::sigmax(0), 0);
  EXPECT_EQ(Uty::sigmax(8), 127);
  EXPECT_EQ(Uty::sigmin(8), -128);
  EXPECT_EQ(Uty::sigmin(64), kMin);
  EXPECT_EQ(Uty::sigmax(64), kMax);
  EXPECT_EQ(Uty::unsmax(8), 255);
  // A negative width clamps to an empty unsigned range.
  EXPECT_EQ(Uty::unsmax(-1), 0);
  EXPECT_EQ(Uty::max_value(4, true), 7);
  EXPECT_EQ(Uty::max_value(4, false), 15);
  EXPECT_EQ(Uty::min_value(4, true), -8);
  EXPECT_EQ(Uty::min_value(4, false), 0);
  // fexp2 returns a double, so 2^70 stays exact where exp2 would wrap to 0.
  EXPECT_DOUBLE_EQ(Uty::fexp2(-3), 0.125);
  EXPECT_DOUBLE_EQ(Uty::fexp2(70), 1180591620717411303424.0);
}

TEST(Uty, Flog2AndIsPow2) {
  struct F {
    double x;
    int32_t r;
  } fl[] = {{0.0, 0}, {1.0, 0}, {1.9, 0}, {2.0, 1}, {-8.5, 3}, {0.75, -1}, {0.25, -2}};
  for (const F& c : fl)
    EXPECT_EQ(Uty::flog2(c.x), c.r) << c.x;
  EXPECT_EQ(Uty::flog2(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(Uty::flog2(std::numeric_limits<double>::quiet_NaN()), 0);

  // The test goes by magnitude: -2, -1024 and kMin (2^63) count as powers of two. 0 and -6 do not.
  for (int64_t x : std::initializer_list<int64_t>{1, 2, -2, 64, -1024, kMin})
    EXPECT_TRUE(Uty::is_pow2(x)) << x;
  for (int64_t x : std::initializer_list<int64_t>{0, 3, -6, 100, kMax})
    EXPECT_FALSE(Uty::is_pow2(x)) << x;
}

// An n-bit vector prints as [n-1:0]. One bit prints nothing, and zero width marks a constant. A
// negative n still counts down n places from 0, so -3 gives [0:-4]. Each space_str level is two
// spaces.
TEST(Uty, VectorSuffixAndSpaces) {
  EXPECT_EQ(Uty::vect_str(8), "[7:0]");
  EXPECT_EQ(Uty::vect_str(2), "[1:0]");
  EXPECT_EQ(Uty::vect_str(1), "");
  EXPECT_EQ(Uty::vect_str(0), "(const)");
  EXPECT_EQ(Uty::vect_str(-3), "[0:-4]");
  EXPECT_EQ(Uty::space_str(0), "");
  EXPECT_EQ(Uty::space_str(3), "      ");
}

class ExVal : public NetlistTest {};

// A negative ex shifts right with floor, so -3 gives -2 (floor of -1.5), -9 >> 3 gives -2 and 7 >>
// 64 gives 0. A positive ex shifts left and reports when the exact product leaves int64_t. -1 <<
// 63 is kMin and fits. 1 << 63 and 3 << 62 wrap and are reported, and 1 << 64 and beyond give 0.
TEST_F(ExVal, ScalesExactlyOrReportsTheOverflow) {
  struct Case {
    int64_t val, ex;
    int64_t result;
    bool over;
  } cases[] = {
      {-3, -1, -2, false},   {5, -1, 2, false},
      {-1, -1, -1, false},   {-8, -3, -1, false},
      {-9, -3, -2, false},   {kMin, -63, -1, false},
      {7, -64, 0, false},    {3, 2, 12, false},
      {-3, 2, -12, false},   {0, 200, 0, false},
      {-1, 63, kMin, false}, {1, 62, int64_t{1} << 62, false},
      {1, 63, kMin, true},   {3, 62, kMin + (int64_t{1} << 62), true},
      {1, 64, 0, true},      {-5, 1000, 0, true},
  };
  for (const Case& c : cases) {
    // The error count is cleared before each case so it reflects that case alone.
    errors.Clear();
    EXPECT_EQ(Uty::ex_val(c.val, c.ex, m), c.result) << c.val << " << " << c.ex;
    EXPECT_EQ(errors.errors, c.over ? 1 : 0) << c.val << " << " << c.ex;
    if (c.over) {
      EXPECT_EQ(errors.err_msgs[0].str, "long long range over: " + std::to_string(c.val) + " << " +
                                            std::to_string(c.ex) + " ");
      EXPECT_EQ(errors.err_msgs[0].level, 7); // the module's source line
    }
  }
  // Without a module there is nowhere to report.
  EXPECT_EQ(Uty::ex_val(1, 63, nullptr), kMin);
}

// The product wraps modulo 2^64 and is reported only when a module is given. kMin * -1 wraps back
// to kMin. 2^32 * 2^32 wraps to 0, yet it still counts as an overflow. With nullptr the value is
// the same and nothing is counted.
TEST_F(ExVal, MulValReportsOnlyWithAModule) {
  struct Case {
    int64_t a, b, result;
    bool over;
  } cases[] = {{6, 7, 42, false},
               {-6, 7, -42, false},
               {kMin, 1, kMin, false},
               {kMin, -1, kMin, true},
               {int64_t{1} << 32, int64_t{1} << 31, kMin, true},
               {int64_t{1} << 32, int64_t{1} << 32, 0, true}, // wraps to exactly 0
               {0, kMax, 0, false}};
  for (const Case& c : cases) {
    errors.Clear();
    EXPECT_EQ(Uty::mul_val(c.a, c.b, m), c.result);
    ASSERT_EQ(errors.errors, c.over ? 1 : 0) << c.a << " * " << c.b;
    if (c.over) {
      EXPECT_EQ(errors.err_msgs[0].str,
                "long long range over: " + std::to_string(c.a) + " * " + std::to_string(c.b) + " ");
    }
    EXPECT_EQ(Uty::mul_val(c.a, c.b, nullptr), c.result);
  }
}

// Ids count up from 0, and each reset starts again at 0.
TEST(ModuleNumbering, LowestUnusedFromZeroAfterEachReset) {
  Uty::reset_module_id();
  EXPECT_EQ(Uty::unique_module_id(), 0);
  EXPECT_EQ(Uty::unique_module_id(), 1);
  EXPECT_EQ(Uty::unique_module_id(), 2);
  Uty::reset_module_id();
  EXPECT_EQ(Uty::unique_module_id(), 0);
  EXPECT_EQ(Uty::unique_module_id(), 1);
}

// Each module's name is its given name followed by _ and its id. The root keeps _dummy_0 even
// after the reset, so names built before and after a reset can share a suffix.
TEST(ModuleNumbering, ModulesAreNamedAndNestedInCreationOrder) {
  Arena arena;
  IndentedList log;
  Errors errors;
  Eiviron env;
  Uty::reset_module_id();
  Module* root = arena.make<Module>("_dummy", nullptr, &log, &env, &errors, -1, &arena);
  EXPECT_EQ(root->_name, "_dummy_0");

  // A new compile: numbering restarts, the root keeps its name.
  Uty::reset_module_id();
  // Each child is appended to its parent's _modules in the order it is made.
  Module* top = arena.make<Module>("top", root, &log, &env, &errors, 0);
  Module* add = arena.make<Module>("_add", top, &log, &env, &errors, 3);
  Module* mul = arena.make<Module>("_mul", top, &log, &env, &errors, 4);
  EXPECT_EQ(root->_name, "_dummy_0");
  EXPECT_EQ(top->_name, "top_0");
  EXPECT_EQ(add->_name, "_add_1");
  EXPECT_EQ(mul->_id, 2);
  ASSERT_EQ(root->_modules.size(), 1u);
  EXPECT_EQ(root->_modules[0], top);
  ASSERT_EQ(top->_modules.size(), 2u);
  EXPECT_EQ(top->_modules[1], mul);
  EXPECT_EQ(&add->arena(), &arena); // the parent's arena
  EXPECT_EQ(add->_tmp_idx, 0);
  EXPECT_TRUE(add->_description.empty());
}

} // namespace
} // namespace vlm::test
