#include <cmath>
#include <optional>

#include "graph_fixture.h"

namespace vlm::test {
namespace {

class Str2Link : public GraphFixture {};

struct ConstCase {
  const char* text;
  const char* name;
  int64_t mantissa;
  std::optional<int64_t> exponent; // nullopt: no exponent wire
  bool certain;
};

TEST_F(Str2Link, NumberTextsGiveMantissaAndExponent) {
  const ConstCase cases[] = {
      {"12", "12", 12, std::nullopt, true},
      {"3d2", "3D2", 75, 2, true},   // 75 * 4 = 300
      {"5b3", "5B3", 5, 3, true},    // 40
      {"1.5", "1.5", 12, -3, false}, // 12 / 8
      {"3e2", "3E2", 4, 6, false},   // 256: as long as the mantissa was written
      {"0.1", "0.1", 0, -3, false},
      {"7e", "7E", 7, std::nullopt, false},
      {"0", "0", 0, std::nullopt, true},
      {"2d1b-1", "2D1B-1", 10, std::nullopt, true}, // 10 * 2^(1 - 1) = 20
      {"1.5e-3", "1.5E-3", 12, -13, false},         // 12 / 8192 = 0.00146
      {"5b99", "5B99", 5, 99, true},
      {"1d23", "1D23", 11920928955078125, 23, true}, // 5^23, exact beyond float64's 53 bits
      // A negation folded into a decimal fraction negates all of it.
      {"-1.5", "-1.5", -12, -3, false}, // -12 / 8
      {"-0.5", "-0.5", -4, -3, false},  // -4 / 8
  };
  for (const ConstCase& c : cases) {
    SCOPED_TRACE(c.text);
    Link* l = str2link(c.text, dummy, 4);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->name(), c.name);
    EXPECT_TRUE(l->specified);
    EXPECT_EQ(l->certain(), c.certain);
    EXPECT_EQ(l->man->module, dummy);
    EXPECT_EQ(l->man->minimum, 0);
    EXPECT_EQ(l->man->maximum, 0);
    EXPECT_EQ(l->man->bias, c.mantissa);
    if (c.exponent) {
      ASSERT_NE(l->exp, nullptr);
      EXPECT_EQ(l->exp->name, std::string(c.name) + "_exp");
      EXPECT_EQ(l->exp->module, dummy);
      EXPECT_EQ(l->exp->minimum, 0);
      EXPECT_EQ(l->exp->maximum, 0);
      EXPECT_EQ(l->exp->bias, *c.exponent);
    } else {
      EXPECT_EQ(l->exp, nullptr);
    }
  }
  EXPECT_EQ(coder_errors.err_msgs.size(), 0u);
}

// Exact constants are exactly man * 2^exp; inexact ones are close to the written value.
TEST_F(Str2Link, ValuesAgreeWithTheNumberWritten) {
  const struct {
    const char* text;
    double value;
    double tolerance; // relative
  } cases[] = {
      {"3d2", 300, 0},
      {"7d5", 700000, 0},
      {"3b4", 48, 0},
      {"12345d3", 12345e3, 0},
      {"123.456", 123.456, 1e-3},
      {"1234e5", 1234e5, 2e-3},
      {"6.25e-7", 6.25e-7, 2e-2},
      {"314159.26535e-5", 3.1415926535, 1e-6},
      {"-123.456", -123.456, 1e-3},
      {"-0.0625", -0.0625, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Link* l = str2link(c.text, dummy, 0);
    double v = static_cast<double>(l->man->bias) *
               std::pow(2.0, l->exp ? static_cast<double>(l->exp->bias) : 0.0);
    if (c.tolerance == 0)
      EXPECT_EQ(v, c.value);
    else
      EXPECT_NEAR(v / c.value, 1.0, c.tolerance);
  }
}

TEST_F(Str2Link, RepeatedPartsAreReportedToTheCoderList) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"1d2d3", "illegal constant(1D2D3), item(D3)"},
      {"1e2d3", "illegal constant(1E2D3), item(D3)"},
      {"1b2b3", "illegal constant(1B2B3)b"},
      {"1.2.3", "illegal constant(1.2.3)c"},
      {"1,2", "illegal constant(1,2)d"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    coder_errors.Clear();
    str2link(c.text, dummy, 7);
    EXPECT_EQ(messages(coder_errors), std::vector<std::string>{std::string("7: ") + c.message});
  }
  EXPECT_EQ(compile_errors.errors, 0);
  // Both decimal exponents count: 1 * 10^(2 + 3).
  Link* l = str2link("1d2d3", dummy, 7);
  EXPECT_EQ(l->man->bias, 3125);
  EXPECT_EQ(l->exp->bias, 5);
}

// Mantissas beyond the 64-bit range are clamped, values beyond the float64 range (and
// parts beyond 32 bits) read as 0, and all are reported; nothing is left to undefined
// conversions, and no number silently becomes 0.
TEST_F(Str2Link, OutOfRangeConstantsAreClampedAndReported) {
  const struct {
    const char* text;
    int64_t mantissa;
  } cases[] = {
      {"1d400", 0},        {"1.99999999999999999999", INT64_MAX},
      {"1e999999", 0},     {"1e400", 0},
      {"1e-400", 0},       {"1b5000", 0},
      {"1d30", INT64_MAX},                       // 5^30 > 2^63
      {"2147483648", 0},                         // beyond the 32-bit parse
      {"99999999999", 0},  {"1d99999999999", 1}, // the exponent part is refused
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    coder_errors.Clear();
    Link* l = str2link(c.text, dummy, 2);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->man->bias, c.mantissa);
    std::string name = l->name();
    EXPECT_EQ(messages(coder_errors),
              std::vector<std::string>{"2: illegal constant(" + name + ") out of range"});
  }
  // A long run of zero digits is still zero, without a message.
  coder_errors.Clear();
  Link* zero = str2link("0." + std::string(5000, '0'), dummy, 2);
  EXPECT_EQ(zero->man->bias, 0);
  EXPECT_EQ(coder_errors.errors, 0);
}

// Texts that are no numbers at all still give a constant link and never fault.
TEST_F(Str2Link, MalformedTextsStillGiveAConstant) {
  const std::string texts[] = {"",
                               "E",
                               ".",
                               "D",
                               "B",
                               "-",
                               "e1",
                               "+5",
                               "1.2e+3",
                               "1b-70",
                               "1d-2147483648",
                               "1d2147483647d2147483647d2147483647",
                               "1b2147483647b2147483647",
                               std::string(5000, '9'),
                               "1." + std::string(400, '0'),
                               std::string("\xff\x01x", 3)};
  for (const std::string& t : texts) {
    Link* l = str2link(t, dummy, 0);
    ASSERT_NE(l, nullptr);
    EXPECT_TRUE(l->specified);
    EXPECT_EQ(l->man->width(), 0);
  }
  EXPECT_EQ(str2link("1", nullptr, 0), nullptr);
}

} // namespace
} // namespace vlm::test
