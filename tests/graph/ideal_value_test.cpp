// Ideal values: exact rationals through the rational operations, correct rounding where the
// result is not rational, and the move to real numbers where a rational would grow past
// its limit. References are computed here with MPFR at four times the working precision.
#include <gtest/gtest.h>

#include <string>

#include "graph/ideal_value.h"

namespace vlm {
namespace {

IdealValue rational(const char* text) {
  IdealValue v;
  v.set_rational(mpq_class(text));
  return v;
}

// `v` is a real number equal to `reference` rounded to the working precision.
void expect_rounded(const IdealValue& v, mpfr_srcptr reference) {
  ASSERT_EQ(v.kind(), IdealValue::Kind::kReal) << v.text();
  mpfr_t rounded;
  mpfr_init2(rounded, kIdealBits);
  mpfr_set(rounded, reference, MPFR_RNDN);
  EXPECT_TRUE(mpfr_equal_p(rounded, v.real())) << v.text();
  mpfr_clear(rounded);
}

TEST(IdealValue, RationalOperationsStayExact) {
  struct Case {
    const char *a, *b;
    const char *sum, *difference, *product, *quotient;
  };
  const Case cases[] = {
      {"1/3", "1/6", "1/2", "1/6", "1/18", "2"},
      {"-7", "2", "-5", "-9", "-14", "-7/2"},
      {"3/1024", "-5/8", "-637/1024", "643/1024", "-15/8192", "-3/640"},
      {"0", "9/7", "9/7", "-9/7", "0", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " and " + c.b);
    IdealValue a = rational(c.a), b = rational(c.b), r;
    ideal_add(r, a, b);
    EXPECT_EQ(r.text(), c.sum);
    ideal_sub(r, a, b);
    EXPECT_EQ(r.text(), c.difference);
    ideal_mul(r, a, b);
    EXPECT_EQ(r.text(), c.product);
    ideal_div(r, a, b);
    EXPECT_EQ(r.text(), c.quotient);
    EXPECT_TRUE(r.exact());
  }
}

TEST(IdealValue, ScalingFloorAndIntegerPowers) {
  struct Case {
    const char* a;
    int64_t k;
    const char *scaled, *floor_of_scaled, *cube, *inverse_square;
  };
  const Case cases[] = {
      {"5", -1, "5/2", "2", "125", "1/25"},
      {"-5", -1, "-5/2", "-3", "-125", "1/25"},
      {"3/4", 3, "6", "6", "27/64", "16/9"},
      {"-1/3", 0, "-1/3", "-1", "-1/27", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a);
    IdealValue a = rational(c.a), r;
    ideal_scale2(r, a, c.k);
    EXPECT_EQ(r.text(), c.scaled);
    ideal_floor(r, r);
    EXPECT_EQ(r.text(), c.floor_of_scaled);
    ideal_pow_int(r, a, 3);
    EXPECT_EQ(r.text(), c.cube);
    ideal_pow_int(r, a, -2);
    EXPECT_EQ(r.text(), c.inverse_square);
  }
  EXPECT_EQ(IdealValue::dyadic(-3, -2).text(), "-3/4");
  EXPECT_EQ(IdealValue::dyadic(INT64_MIN, 1).text(), "-18446744073709551616");
}

// Roots of perfect squares are exact; the others are the reference rounded once, for dyadic
// and other rationals alike.
TEST(IdealValue, SquareRootsAreExactOrCorrectlyRounded) {
  for (const char* text : {"9", "49/4", "1/1024", "0"}) {
    IdealValue r;
    ideal_sqrt(r, rational(text));
    EXPECT_TRUE(r.exact()) << text;
    IdealValue back;
    ideal_mul(back, r, r);
    EXPECT_EQ(back.text(), text);
  }
  for (const char* text : {"2", "10", "1/3", "255", "3/1024", "123456789/1000", "1/7"}) {
    SCOPED_TRACE(text);
    IdealValue r;
    ideal_sqrt(r, rational(text));
    mpfr_t ref;
    mpfr_init2(ref, 4 * kIdealBits);
    mpfr_set_q(ref, mpq_class(text).get_mpq_t(), MPFR_RNDN);
    mpfr_sqrt(ref, ref, MPFR_RNDN);
    expect_rounded(r, ref);
    mpfr_clear(ref);
  }
  // The square root of 10 lies between 3.1622776601683 and 3.1622776601684.
  IdealValue r;
  ideal_sqrt(r, rational("10"));
  EXPECT_NEAR(r.to_double(), 3.16227766016838, 1e-14);
}

TEST(IdealValue, FractionalPowersAreCorrectlyRounded) {
  struct Case {
    const char *x, *y;
  };
  for (const Case& c : {Case{"2", "1/2"}, Case{"10", "3/2"}, Case{"5/8", "1/4"},
                        Case{"1/10", "3/4"}, Case{"7", "-5/4"}}) {
    SCOPED_TRACE(std::string(c.x) + " ^ " + c.y);
    IdealValue r;
    ideal_pow_real(r, rational(c.x), rational(c.y));
    mpfr_t x, y, ref;
    mpfr_inits2(8 * kIdealBits, x, y, ref, static_cast<mpfr_ptr>(nullptr));
    mpfr_set_q(x, mpq_class(c.x).get_mpq_t(), MPFR_RNDN);
    mpfr_set_q(y, mpq_class(c.y).get_mpq_t(), MPFR_RNDN);
    mpfr_pow(ref, x, y, MPFR_RNDN);
    expect_rounded(r, ref);
    mpfr_clears(x, y, ref, static_cast<mpfr_ptr>(nullptr));
  }
  IdealValue r;
  ideal_pow_real(r, rational("9"), rational("1/2"));
  EXPECT_EQ(ideal_compare(r, rational("3")), 0);
}

// Exact and real values mix with one rounding; a rational that grows past the limit goes on
// as a real number instead of doubling its size at every step.
TEST(IdealValue, MixedOperandsAndTheLimitOfExactness) {
  IdealValue root2, r;
  ideal_sqrt(root2, rational("2"));
  ideal_mul(r, root2, root2);
  EXPECT_EQ(r.kind(), IdealValue::Kind::kReal);
  EXPECT_NEAR(r.to_double(), 2.0, 1e-70);
  ideal_sub(r, rational("3/2"), root2);
  EXPECT_NEAR(r.to_double(), 1.5 - 1.4142135623730951, 1e-15);
  EXPECT_LT(ideal_compare(root2, rational("1414214/1000000")), 0);
  EXPECT_GT(ideal_compare(rational("3/2"), root2), 0);

  IdealValue big = rational("3/7");
  for (int i = 0; i < 20; ++i)
    ideal_mul(big, big, big); // (3/7)^(2^20): far past the limit
  EXPECT_EQ(big.kind(), IdealValue::Kind::kReal);
  EXPECT_GT(big.sign(), 0);
  EXPECT_EQ(big.to_double(), 0.0); // far below the doubles

  IdealValue huge;
  ideal_scale2(huge, rational("1"), int64_t{1} << 40);
  EXPECT_EQ(huge.kind(), IdealValue::Kind::kUndefined); // past every exponent range
  ideal_scale2(huge, rational("3"), 1 << 20);
  EXPECT_EQ(huge.kind(), IdealValue::Kind::kReal);
  ideal_floor(r, huge);
  EXPECT_EQ(ideal_compare(r, huge), 0);
}

} // namespace
} // namespace vlm
