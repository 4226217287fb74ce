// Ideal values: exact rationals while the operations keep them rational (and small enough),
// real numbers correctly rounded to kIdealBits bits otherwise.
//
// Correct rounding: an operation on exact operands rounds once. A rational that is dyadic
// (a denominator that is a power of 2: every input and every binary constant) converts to a
// real number exactly, so a root or power of it is rounded once by MPFR. The square root of
// a rational is rounded once from an integer root: floor(sqrt(n * 4^k / d)) with a sticky
// bit. Other rationals (a decimal constant such as 0.1, a quotient) enter a power as reals
// of four times the working precision, which is rounded once more at the end.
#include "graph/ideal_value.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vlm {
namespace {

size_t bit_size(const mpz_class& z) {
  return mpz_sizeinbase(z.get_mpz_t(), 2);
}

bool integer(const mpq_class& q) {
  return mpz_cmp_ui(q.get_den_mpz_t(), 1) == 0;
}

// An integer result of integer operands: no common factor to take out.
template <class IntegerOp> void integer_result(IdealValue& out, IntegerOp op) {
  mpq_ptr q = out.exact_slot();
  op(mpq_numref(q));
  mpz_set_ui(mpq_denref(q), 1);
  out.settle();
}

bool dyadic_rational(const mpq_class& q) {
  return mpz_popcount(q.get_den_mpz_t()) == 1;
}

// A finite value as a real number of enough precision: exact for a real value and for a
// dyadic rational, four times the working precision for any other rational.
class PreciseReal {
public:
  explicit PreciseReal(const IdealValue& v) {
    if (!v.exact()) {
      mpfr_init2(r_, mpfr_get_prec(v.real()));
      mpfr_set(r_, v.real(), MPFR_RNDN);
      return;
    }
    const mpq_class& q = v.rational();
    const size_t bits = std::max<size_t>(bit_size(q.get_num()), 2);
    mpfr_init2(r_, dyadic_rational(q) ? static_cast<mpfr_prec_t>(bits) : 4 * kIdealBits);
    mpfr_set_q(r_, q.get_mpq_t(), MPFR_RNDN);
  }
  ~PreciseReal() { mpfr_clear(r_); }
  PreciseReal(const PreciseReal&) = delete;
  PreciseReal& operator=(const PreciseReal&) = delete;
  mpfr_ptr get() { return r_; }

private:
  mpfr_t r_;
};

// A real number of the working precision.
class WorkingReal {
public:
  WorkingReal() { mpfr_init2(r_, kIdealBits); }
  ~WorkingReal() { mpfr_clear(r_); }
  WorkingReal(const WorkingReal&) = delete;
  WorkingReal& operator=(const WorkingReal&) = delete;
  mpfr_ptr get() { return r_; }

private:
  mpfr_t r_;
};

} // namespace

IdealValue::IdealValue() {
  mpfr_init2(r_, kIdealBits);
  mpfr_set_zero(r_, 1);
}

IdealValue::IdealValue(const IdealValue& other) : kind_(other.kind_), q_(other.q_) {
  mpfr_init2(r_, kIdealBits);
  mpfr_set(r_, other.r_, MPFR_RNDN);
}

IdealValue& IdealValue::operator=(const IdealValue& other) {
  if (this != &other) {
    kind_ = other.kind_;
    if (other.kind_ == Kind::kExact)
      q_ = other.q_;
    else if (other.kind_ == Kind::kReal)
      mpfr_set(r_, other.r_, MPFR_RNDN);
  }
  return *this;
}

IdealValue::~IdealValue() {
  mpfr_clear(r_);
}

IdealValue IdealValue::of_int(int64_t v) {
  IdealValue x;
  x.set_int(v);
  return x;
}

IdealValue IdealValue::dyadic(int64_t m, int64_t e) {
  IdealValue x = of_int(m);
  ideal_scale2(x, x, e);
  return x;
}

IdealValue IdealValue::of_kind(Kind kind) {
  IdealValue x;
  x.kind_ = kind;
  return x;
}

void IdealValue::set_rational(const mpq_class& q) {
  q_ = q;
  kind_ = Kind::kExact;
  settle();
}

void IdealValue::set_int(int64_t v) {
  mpz_set_si(q_.get_num_mpz_t(), static_cast<long>(v));
  mpz_set_ui(q_.get_den_mpz_t(), 1);
  kind_ = Kind::kExact;
}

void IdealValue::set_real(mpfr_srcptr r) {
  if (r != r_)
    mpfr_set(r_, r, MPFR_RNDN);
  kind_ = mpfr_number_p(r_) ? Kind::kReal : Kind::kUndefined;
}

void IdealValue::settle() {
  // Counted in limbs first: the exact count only near the limit.
  constexpr size_t kLimbBits = sizeof(mp_limb_t) * 8;
  if (kind_ != Kind::kExact ||
      (mpz_size(q_.get_num_mpz_t()) + mpz_size(q_.get_den_mpz_t())) * kLimbBits <= kIdealExactBits)
    return;
  if (bit_size(q_.get_num()) + bit_size(q_.get_den()) > kIdealExactBits)
    set_real_from_rational();
}

void IdealValue::set_real_from_rational() {
  mpfr_set_q(r_, q_.get_mpq_t(), MPFR_RNDN);
  kind_ = mpfr_number_p(r_) ? Kind::kReal : Kind::kUndefined;
}

int IdealValue::sign() const {
  return kind_ == Kind::kExact ? sgn(q_) : mpfr_sgn(r_);
}

bool IdealValue::is_integer() const {
  if (kind_ == Kind::kExact)
    return q_.get_den() == 1;
  return kind_ == Kind::kReal && mpfr_integer_p(r_);
}

double IdealValue::to_double() const {
  if (kind_ == Kind::kReal)
    return mpfr_get_d(r_, MPFR_RNDN);
  if (kind_ != Kind::kExact)
    return std::numeric_limits<double>::quiet_NaN();
  mpfr_t d;
  mpfr_init2(d, 53);
  mpfr_set_q(d, q_.get_mpq_t(), MPFR_RNDN);
  const double v = mpfr_get_d(d, MPFR_RNDN);
  mpfr_clear(d);
  return v;
}

void IdealValue::to_real(mpfr_ptr out) const {
  if (kind_ == Kind::kExact)
    mpfr_set_q(out, q_.get_mpq_t(), MPFR_RNDN);
  else
    mpfr_set(out, r_, MPFR_RNDN);
}

std::string IdealValue::text() const {
  switch (kind_) {
  case Kind::kExact:
    return q_.get_str();
  case Kind::kReal: {
    char* s = nullptr;
    if (mpfr_asprintf(&s, "%.30Rg", r_) < 0 || !s)
      return "?";
    std::string out = s;
    mpfr_free_str(s);
    return out;
  }
  case Kind::kPlusOver:
    return "+overflow";
  case Kind::kMinusOver:
    return "-overflow";
  case Kind::kNan:
    return "nan";
  case Kind::kUndefined:
    break;
  }
  return "undefined";
}

int ideal_compare(const IdealValue& a, const IdealValue& b) {
  if (a.exact() && b.exact())
    return cmp(a.rational(), b.rational());
  if (a.exact())
    return -mpfr_cmp_q(b.real(), a.rational().get_mpq_t());
  if (b.exact())
    return mpfr_cmp_q(a.real(), b.rational().get_mpq_t());
  return mpfr_cmp(a.real(), b.real());
}

void ideal_add(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (a.exact() && b.exact()) {
    if (integer(a.rational()) && integer(b.rational()))
      return integer_result(out, [&](mpz_ptr r) {
        mpz_add(r, a.rational().get_num_mpz_t(), b.rational().get_num_mpz_t());
      });
    mpq_add(out.exact_slot(), a.rational().get_mpq_t(), b.rational().get_mpq_t());
    return out.settle();
  }
  WorkingReal r;
  if (a.exact())
    mpfr_add_q(r.get(), b.real(), a.rational().get_mpq_t(), MPFR_RNDN);
  else if (b.exact())
    mpfr_add_q(r.get(), a.real(), b.rational().get_mpq_t(), MPFR_RNDN);
  else
    mpfr_add(r.get(), a.real(), b.real(), MPFR_RNDN);
  out.set_real(r.get());
}

void ideal_neg(IdealValue& out, const IdealValue& a) {
  if (a.exact()) {
    mpq_neg(out.exact_slot(), a.rational().get_mpq_t());
    return;
  }
  WorkingReal r;
  mpfr_neg(r.get(), a.real(), MPFR_RNDN);
  out.set_real(r.get());
}

void ideal_sub(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (a.exact() && b.exact()) {
    if (integer(a.rational()) && integer(b.rational()))
      return integer_result(out, [&](mpz_ptr r) {
        mpz_sub(r, a.rational().get_num_mpz_t(), b.rational().get_num_mpz_t());
      });
    mpq_sub(out.exact_slot(), a.rational().get_mpq_t(), b.rational().get_mpq_t());
    return out.settle();
  }
  WorkingReal r;
  if (b.exact()) {
    mpfr_sub_q(r.get(), a.real(), b.rational().get_mpq_t(), MPFR_RNDN);
  } else if (a.exact()) {
    // a - b = -(b - a): the negation is exact, so the difference is rounded once.
    mpfr_sub_q(r.get(), b.real(), a.rational().get_mpq_t(), MPFR_RNDN);
    mpfr_neg(r.get(), r.get(), MPFR_RNDN);
  } else {
    mpfr_sub(r.get(), a.real(), b.real(), MPFR_RNDN);
  }
  out.set_real(r.get());
}

void ideal_mul(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (a.exact() && b.exact()) {
    if (integer(a.rational()) && integer(b.rational()))
      return integer_result(out, [&](mpz_ptr r) {
        mpz_mul(r, a.rational().get_num_mpz_t(), b.rational().get_num_mpz_t());
      });
    mpq_mul(out.exact_slot(), a.rational().get_mpq_t(), b.rational().get_mpq_t());
    return out.settle();
  }
  WorkingReal r;
  if (a.exact())
    mpfr_mul_q(r.get(), b.real(), a.rational().get_mpq_t(), MPFR_RNDN);
  else if (b.exact())
    mpfr_mul_q(r.get(), a.real(), b.rational().get_mpq_t(), MPFR_RNDN);
  else
    mpfr_mul(r.get(), a.real(), b.real(), MPFR_RNDN);
  out.set_real(r.get());
}

void ideal_div(IdealValue& out, const IdealValue& a, const IdealValue& b) {
  if (a.exact() && b.exact()) {
    mpq_div(out.exact_slot(), a.rational().get_mpq_t(), b.rational().get_mpq_t());
    return out.settle();
  }
  WorkingReal r;
  if (b.exact()) {
    mpfr_div_q(r.get(), a.real(), b.rational().get_mpq_t(), MPFR_RNDN);
  } else {
    PreciseReal pa(a);
    mpfr_div(r.get(), pa.get(), b.real(), MPFR_RNDN);
  }
  out.set_real(r.get());
}

void ideal_scale2(IdealValue& out, const IdealValue& a, int64_t k) {
  const int64_t limit = static_cast<int64_t>(kIdealExactBits);
  if (a.exact() && k >= -limit && k <= limit) {
    if (k >= 0)
      mpq_mul_2exp(out.exact_slot(), a.rational().get_mpq_t(), static_cast<mp_bitcnt_t>(k));
    else
      mpq_div_2exp(out.exact_slot(), a.rational().get_mpq_t(), static_cast<mp_bitcnt_t>(-k));
    return out.settle();
  }
  WorkingReal r;
  a.to_real(r.get());
  // Beyond the long range the scaling is out of every exponent range: infinite or 0.
  const long kk = static_cast<long>(std::clamp<int64_t>(k, -(int64_t{1} << 62), int64_t{1} << 62));
  mpfr_mul_2si(r.get(), r.get(), kk, MPFR_RNDN);
  out.set_real(r.get());
  if (out.finite() && out.sign() == 0 && a.sign() != 0)
    out.set_kind(IdealValue::Kind::kUndefined); // below the smallest real number
}

void ideal_floor(IdealValue& out, const IdealValue& a) {
  if (a.exact()) {
    mpq_ptr f = out.exact_slot(); // may be a's own rational: the quotient is taken first
    mpz_fdiv_q(mpq_numref(f), mpq_numref(a.rational().get_mpq_t()),
               mpq_denref(a.rational().get_mpq_t()));
    mpz_set_ui(mpq_denref(f), 1);
    return;
  }
  WorkingReal r;
  mpfr_floor(r.get(), a.real());
  if (mpfr_number_p(r.get()) && mpfr_get_exp(r.get()) <= static_cast<mpfr_exp_t>(kIdealExactBits)) {
    mpq_class f;
    mpfr_get_z(f.get_num_mpz_t(), r.get(), MPFR_RNDN); // an integer: exact
    out.set_rational(f);
    return;
  }
  out.set_real(r.get());
}

void ideal_sqrt(IdealValue& out, const IdealValue& a) {
  if (!a.exact()) {
    WorkingReal r;
    mpfr_sqrt(r.get(), a.real(), MPFR_RNDN);
    out.set_real(r.get());
    return;
  }
  const mpz_class& n = a.rational().get_num();
  const mpz_class& d = a.rational().get_den();
  if (mpz_perfect_square_p(n.get_mpz_t()) && mpz_perfect_square_p(d.get_mpz_t())) {
    mpq_class root;
    mpz_sqrt(root.get_num_mpz_t(), n.get_mpz_t());
    mpz_sqrt(root.get_den_mpz_t(), d.get_mpz_t());
    out.set_rational(root);
    return;
  }
  // S = floor(sqrt(n * 4^k / d)) with at least kIdealBits + 2 bits; the root lies strictly
  // between S and S + 1 (it is not rational), so 2S + 1 rounds to the same kIdealBits bits.
  const size_t nb = bit_size(n), db = bit_size(d);
  const size_t k = kIdealBits + 4 + (db > nb ? (db - nb) / 2 + 1 : 0);
  mpz_class t = n;
  mpz_mul_2exp(t.get_mpz_t(), t.get_mpz_t(), static_cast<mp_bitcnt_t>(2 * k));
  mpz_fdiv_q(t.get_mpz_t(), t.get_mpz_t(), d.get_mpz_t());
  mpz_class s;
  mpz_sqrt(s.get_mpz_t(), t.get_mpz_t());
  s = 2 * s + 1;
  WorkingReal r;
  mpfr_set_z(r.get(), s.get_mpz_t(), MPFR_RNDN);
  mpfr_div_2ui(r.get(), r.get(), static_cast<unsigned long>(k + 1), MPFR_RNDN);
  out.set_real(r.get());
}

void ideal_pow_int(IdealValue& out, const IdealValue& a, int64_t n) {
  const uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (a.exact()) {
    const mpq_class& q = a.rational();
    const size_t bits = bit_size(q.get_num()) + bit_size(q.get_den());
    if (m <= kIdealExactBits && bits * m <= kIdealExactBits) {
      mpq_class p;
      mpz_pow_ui(p.get_num_mpz_t(), q.get_num_mpz_t(), static_cast<unsigned long>(m));
      mpz_pow_ui(p.get_den_mpz_t(), q.get_den_mpz_t(), static_cast<unsigned long>(m));
      if (n < 0)
        p = 1 / p;
      p.canonicalize();
      out.set_rational(p);
      return;
    }
  }
  PreciseReal pa(a);
  WorkingReal r;
  mpfr_pow_si(r.get(), pa.get(), static_cast<long>(n), MPFR_RNDN);
  out.set_real(r.get());
}

void ideal_pow_real(IdealValue& out, const IdealValue& a, const IdealValue& y) {
  // a^(p / 2^k) of a rational a whose 2^k-th root is rational is exact: the root by k
  // square roots, then the integer power.
  if (a.exact() && y.exact() && dyadic_rational(y.rational()) &&
      bit_size(y.rational().get_den()) <= 64 && y.rational().get_num().fits_slong_p()) {
    IdealValue root = a;
    for (size_t k = bit_size(y.rational().get_den()) - 1; k > 0 && root.exact(); --k) {
      const mpq_class& q = root.rational();
      if (!mpz_perfect_square_p(q.get_num_mpz_t()) || !mpz_perfect_square_p(q.get_den_mpz_t()))
        break;
      ideal_sqrt(root, root);
      if (k == 1)
        return ideal_pow_int(out, root, y.rational().get_num().get_si());
    }
  }
  PreciseReal pa(a), py(y);
  WorkingReal r;
  mpfr_pow(r.get(), pa.get(), py.get(), MPFR_RNDN);
  out.set_real(r.get());
}

} // namespace vlm
