// The value of the design's mathematics: a number as the source means it, before any
// hardware rounding. Exact rationals carry sums, differences, products, quotients, scalings
// by powers of two and roundings to integers; square roots and fractional powers, which are
// not rational in general, are real numbers correctly rounded to kIdealBits bits. A value
// may also lie beyond every number: a positive or negative overflow (an input's `of` or `uf`
// flag, a conversion that does not fit its format), not-a-number (a flagged input, a
// quotient by 0, the root of a negative number), or undefined (a function whose result is
// no number: bit manipulations, values past the arithmetic's limits).
#pragma once

#include <cstdint>
#include <gmpxx.h>
#include <mpfr.h>
#include <string>

namespace vlm {

// The precision of the values that are not exact rationals.
inline constexpr mpfr_prec_t kIdealBits = 256;
// An exact rational whose numerator and denominator together pass this many bits is carried
// on as a real number (a chain of squarings would otherwise double its size at each step).
inline constexpr size_t kIdealExactBits = size_t{1} << 16;

class IdealValue {
public:
  enum class Kind : uint8_t { kExact, kReal, kPlusOver, kMinusOver, kNan, kUndefined };

  IdealValue();
  IdealValue(const IdealValue& other);
  IdealValue& operator=(const IdealValue& other);
  ~IdealValue();

  static IdealValue of_int(int64_t v);
  // m * 2^e.
  static IdealValue dyadic(int64_t m, int64_t e);
  static IdealValue of_kind(Kind kind);

  Kind kind() const { return kind_; }
  bool finite() const { return kind_ == Kind::kExact || kind_ == Kind::kReal; }
  bool exact() const { return kind_ == Kind::kExact; }
  // Only for finite values.
  const mpq_class& rational() const { return q_; }
  mpfr_srcptr real() const { return r_; }

  void set_kind(Kind kind) { kind_ = kind; }
  void set_rational(const mpq_class& q);
  void set_int(int64_t v);
  // Takes the real number (any precision), rounded to kIdealBits; an infinite or NaN
  // result of the real arithmetic makes the value undefined.
  void set_real(mpfr_srcptr r);
  // The rational held, moved on to a real number when it has grown past kIdealExactBits.
  void settle();
  // The value becomes exact: its rational, for an operation to write in place (then settle).
  mpq_ptr exact_slot() {
    kind_ = Kind::kExact;
    return q_.get_mpq_t();
  }

  // For finite values: -1, 0 or 1.
  int sign() const;
  bool is_integer() const;
  // The nearest double (its infinities beyond the double range); NaN when not finite.
  double to_double() const;
  // The finite value as a real number of at least kIdealBits bits (exact when it fits).
  void to_real(mpfr_ptr out) const;
  // "3/4", "0.1234...e5" and so on: for messages and tests.
  std::string text() const;

private:
  void set_real_from_rational();

  Kind kind_ = Kind::kUndefined;
  mpq_class q_;
  mpfr_t r_;
};

// Comparison of two finite values: negative, 0 or positive as a - b.
int ideal_compare(const IdealValue& a, const IdealValue& b);

// Arithmetic on finite values. `out` may be one of the operands.
void ideal_add(IdealValue& out, const IdealValue& a, const IdealValue& b);
void ideal_sub(IdealValue& out, const IdealValue& a, const IdealValue& b);
void ideal_mul(IdealValue& out, const IdealValue& a, const IdealValue& b);
// b != 0.
void ideal_div(IdealValue& out, const IdealValue& a, const IdealValue& b);
void ideal_neg(IdealValue& out, const IdealValue& a);
// a * 2^k.
void ideal_scale2(IdealValue& out, const IdealValue& a, int64_t k);
// The largest integer not above a.
void ideal_floor(IdealValue& out, const IdealValue& a);
// a >= 0: the root, exact when it is rational, else correctly rounded.
void ideal_sqrt(IdealValue& out, const IdealValue& a);
// a^n for an integer n; a != 0 when n < 0.
void ideal_pow_int(IdealValue& out, const IdealValue& a, int64_t n);
// a^y for a > 0 and any y, correctly rounded unless exact.
void ideal_pow_real(IdealValue& out, const IdealValue& a, const IdealValue& y);

} // namespace vlm
