// Normalisation: every generator is swept over all values of small links (mantissa,
// exponent, flags) and compared with a reference written from what the shift must be:
//   norm, normn  the fewest right shifts n that make the mantissa fit the width;
//   norm_us      the left shift that brings information into the top bit (0 moves by
//                every stage);
//   norms        n = floor(log2 c) for the noise coefficient c;
//   shift_out    right by the stage steps while the magnitude is not 0.
// The result must be floor(man / 2^n) (or man * 2^n) with the exponent moved by n, so the
// represented value man * 2^exp is unchanged, or for a right shift low by less than one
// unit of the result's last bit. Flags pass unchanged. Structure tests pin the stage count,
// the folded cases, sense_high and doubler. The designs prove the same through the checker,
// Icarus and the three Verilog tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "backend/cleanup.h"
#include "backend/testbench.h"
#include "backend/verilog.h"
#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"
#include "support/crosscheck.h"
#include "support/verilog_tools.h"

namespace vlm::test {
namespace {

// Bits that hold v: unsigned, or two's complement with its sign bit.
int32_t unsigned_bits(int64_t v) {
  int32_t b = 0;
  while (b < 63 && v >= (int64_t{1} << b))
    ++b;
  return b;
}
int32_t signed_bits(int64_t v) {
  int32_t b = 1;
  while (b < 63 && (v < -(int64_t{1} << (b - 1)) || v >= (int64_t{1} << (b - 1))))
    ++b;
  return b;
}
int32_t bits_of(int64_t v, bool is_signed) {
  return is_signed ? signed_bits(v) : unsigned_bits(v);
}

// One input link: the represented mantissa range with its bias and certainty, an exponent
// that is missing, a constant (lo == hi) or a range, and whether it has flags.
struct In {
  int64_t lo, hi, bias;
  bool certain;
  bool has_exp;
  int64_t elo, ehi, ebias;
  bool flags;
};

std::string text(const In& i) {
  std::string t = std::to_string(i.lo) + ".." + std::to_string(i.hi) + "+" +
                  std::to_string(i.bias) + (i.certain ? " ctn" : " unc");
  if (i.has_exp)
    t += " exp " + std::to_string(i.elo) + ".." + std::to_string(i.ehi) + "+" +
         std::to_string(i.ebias);
  return t + (i.flags ? " flags" : "");
}

// The input link in mm (flags of, uf, nan as variable wires) and the values to sweep.
Link* make_in(Module* mm, const In& i) {
  Link* l = Link::create("a", mm);
  l->man->set_prop(i.certain, i.lo - i.bias, i.hi - i.bias, i.bias);
  if (i.has_exp)
    l->exp = mm->new_wire("a_exp", true, i.elo - i.ebias, i.ehi - i.ebias, i.ebias);
  if (i.flags) {
    l->of = mm->new_flag("a_of");
    l->uf = mm->new_flag("a_uf");
    l->nan = mm->new_flag("a_nan");
  }
  l->specified = true;
  return l;
}

std::vector<int64_t> exps(const In& i) {
  return i.has_exp ? values(i.elo, i.ehi) : std::vector<int64_t>{0};
}

// Sets the inputs: mantissa v, exponent e, flags from the bits of f.
void set_in(Link* l, int64_t v, int64_t e, int f) {
  set_input(l->man, v);
  if (l->exp && l->exp->width() > 0)
    set_input(l->exp, e);
  if (l->of) {
    set_input(l->of, f & 1);
    set_input(l->uf, (f >> 1) & 1);
    set_input(l->nan, (f >> 2) & 1);
  }
}

// The flags came through unchanged.
void expect_flags(const Link* out, int f, bool has_flags) {
  ASSERT_EQ(value_of(out->of), has_flags ? f & 1 : 0);
  ASSERT_EQ(value_of(out->uf), has_flags ? (f >> 1) & 1 : 0);
  ASSERT_EQ(value_of(out->nan), has_flags ? (f >> 2) & 1 : 0);
}

// floor(x * 2^k) stated as a bound on the represented values: out * 2^oe <= v * 2^e <
// (out + 1) * 2^oe, with oe >= e (scaled by 2^-e).
void expect_right_shift_bound(int64_t v, int64_t e, int64_t out, int64_t oe) {
  ASSERT_GE(oe, e);
  const int64_t unit = int64_t{1} << (oe - e);
  ASSERT_LE(out * unit, v);
  ASSERT_LT(v, (out + 1) * unit);
}

// Mantissa inputs of the sweeps: unsigned, signed, all negative, biased both ways, wide
// enough for several stages; exponents missing, constant and variable; flags on some.
const In kRightInputs[] = {
    {0, 255, 0, true, false, 0, 0, 0, false},   {-128, 127, 0, true, true, 0, 3, 0, true},
    {-90, -3, 0, true, true, 2, 2, 2, false},   {0, 700, -200, false, true, 0, 3, -1, true},
    {5, 300, 40, true, true, -2, 1, 0, false},  {-500, 20, 0, false, false, 0, 0, 0, false},
    {256, 511, 0, true, false, 0, 0, 0, false}, {-1, 0, 0, true, true, 0, 1, 0, true},
};

TEST_F(OpsTest, NormAndNormnShiftRightByTheFewestBitsThatFit) {
  for (bool in_place : {false, true})
    for (const In& in : kRightInputs)
      for (int32_t width : {1, 3, 5, 8}) {
        SCOPED_TRACE(std::string(in_place ? "normn " : "norm ") + text(in) + " to " +
                     std::to_string(width));
        Module* mm = fresh();
        Link* a = make_in(mm, in);
        Link* out = Link::create("r", mm);
        if (in_place)
          mm->normn(out, a, width, 2);
        else
          mm->norm(out, a, width, 2);
        const bool is_signed = in.lo < 0;
        // The result is declared to fit the width (a value that fits already is copied).
        if (a->man->swidth() > width)
          EXPECT_LE(out->man->swidth(), width);
        else
          EXPECT_EQ(out->man->swidth(), a->man->swidth());
        for (int64_t v : values(in.lo, in.hi))
          for (int64_t e : exps(in))
            for (int f : {0, 5, 2}) {
              set_in(a, v, e, in.flags ? f : 0);
              ASSERT_TRUE(evaluate(mm));
              const int64_t n = std::max(0, bits_of(v, is_signed) - width);
              const int64_t got = value_of(out->man);
              const int64_t got_exp = value_of(out->exp);
              ASSERT_EQ(got_exp, e + n) << v << "*2^" << e;
              ASSERT_EQ(got, shift_value(v, -n)) << v << "*2^" << e;
              expect_right_shift_bound(v, e, got, got_exp);
              ASSERT_LE(out->man->s_min(), got);
              ASSERT_GE(out->man->s_max(), got);
              expect_flags(out, f, in.flags);
            }
      }
  EXPECT_EQ(errors.errors, 0);
  EXPECT_EQ(log_count("*** "), 0) << log_text();
}

TEST_F(OpsTest, NormStagesFollowTheExcess) {
  // Unsigned 12 bits to 8: excess 4, stages k = 4, 2, 1 in a sub-module "_norm".
  Link* a = link(m, "a", 0, 4095);
  Link* out = Link::create("r", m);
  m->norm(out, a, 8, 2);
  ASSERT_EQ(m->_modules.size(), 1u);
  const Module* sub = m->_modules[0];
  EXPECT_EQ(sub->_name.rfind("_norm_", 0), 0u);
  EXPECT_NE(driven(sub, "man_2"), nullptr);
  EXPECT_NE(driven(sub, "man_1"), nullptr);
  EXPECT_EQ(driven(sub, "man_3"), nullptr);
  EXPECT_EQ(driven(sub, "cond_2"), nullptr); // unsigned: no flag wire
  EXPECT_EQ(out->man->width(), 8);
  ASSERT_NE(out->exp, nullptr);
  EXPECT_EQ(out->exp->s_max(), 7);

  // Signed 9 bits to 8: one stage whose selector is the flag cond_0 on bits 8 and 7.
  Module* mm = fresh();
  Link* s = link(mm, "s", -256, 255);
  Link* so = Link::create("r", mm);
  mm->norm(so, s, 8, 2);
  const Module* ssub = mm->_modules[0];
  EXPECT_NE(driven(ssub, "cond_0"), nullptr);
  EXPECT_EQ(driven(ssub, "man_1"), nullptr);
  EXPECT_EQ(so->man->swidth(), 8);
  for (auto [v, want, shift] : {std::tuple{-129, -65, 1}, {-128, -128, 0}, {255, 127, 1}}) {
    set_input(s->man, v);
    ASSERT_TRUE(evaluate(mm));
    EXPECT_EQ(value_of(so->man), want) << v;
    EXPECT_EQ(value_of(so->exp), shift) << v;
  }
}

TEST_F(OpsTest, NormOfAValueThatFitsIsACopyWithItsFlags) {
  Link* a = link(m, "a", -100, 27, -10);
  a->exp = m->new_wire("a_exp", true, 0, 3, 0);
  a->of = flag(m, "a_of");
  a->nan = flag(m, "a_nan");
  Link* out = Link::create("r", m);
  m->norm(out, a, 8, 2);
  EXPECT_TRUE(m->_modules.empty());
  ASSERT_NE(out->exp, nullptr);
  ASSERT_NE(out->of, nullptr);
  ASSERT_NE(out->nan, nullptr);
  EXPECT_EQ(out->uf, nullptr);
  set_input(a->man, -77);
  set_input(a->exp, 2);
  set_input(a->of, 1);
  ASSERT_TRUE(evaluate(m));
  EXPECT_EQ(value_of(out->man), -77);
  EXPECT_EQ(value_of(out->exp), 2);
  EXPECT_EQ(value_of(out->of), 1);
  EXPECT_EQ(value_of(out->nan), 0);
}

TEST_F(OpsTest, NormalisedSignedValuesLookBelowTheSignBit) {
  // normn's test is on the bits below the sign: the sign bit is never in the reduction.
  Link* a = link(m, "a", -256, 255);
  Link* out = Link::create("r", m);
  m->normn(out, a, 8, 2);
  const Node* cond = node_driving(m, "cond_0");
  ASSERT_NE(cond, nullptr);
  ASSERT_EQ(cond->_ope, kOpeMpx);
  const ModWire* sign = cond->_right_wires[0];
  EXPECT_EQ(sign->_st_right, 8); // the selector is bit 8
  for (int i = 1; i <= 2; ++i) {
    const ModWire* side = cond->_right_wires[static_cast<size_t>(i)];
    EXPECT_EQ(side->_st_left, 1) << i; // bits 7 .. 7
    EXPECT_EQ(side->_st_right, 7) << i;
  }
}

// ---- Left normalisation ----

const In kLeftInputs[] = {
    {0, 255, 0, true, false, 0, 0, 0, false},    {-128, 127, 0, true, true, 0, 3, 0, true},
    {0, 700, -200, false, true, 0, 3, -1, true}, {-5, 90, 0, true, true, 3, 3, 3, false},
    {0, 1, 0, true, true, 1, 2, 0, true},        {3, 3, 0, true, false, 0, 0, 0, false},
    {-9, -2, 0, true, false, 0, 0, 0, true},     {128, 255, 0, true, false, 0, 0, 0, false},
};

// The left shift norm_us makes: up to the information in the top bit; a value with none
// (0, or -1 only for a one-bit field) moves by every stage.
int64_t left_shift(int64_t v, int32_t w, bool is_signed) {
  const int32_t stages = w <= 1 ? 0 : unsigned_bits(w - 1);
  const int64_t all = (int64_t{1} << stages) - 1;
  if (v == 0)
    return all;
  return std::min<int64_t>(all, w - bits_of(v, is_signed));
}

TEST_F(OpsTest, NormUsShiftsLeftExactlyAndCountsTheShift) {
  for (bool counted : {false, true})
    for (const In& in : kLeftInputs) {
      SCOPED_TRACE(std::string(counted ? "counted " : "") + text(in));
      Module* mm = fresh();
      Link* a = make_in(mm, in);
      Link* out = Link::create("r", mm);
      Wire* cnt = counted ? input(mm, "cnt", 0, 3, 10) : nullptr;
      Wire* left = nullptr;
      if (counted)
        left = mm->norm_us(out, a, cnt, "q_");
      else
        mm->norm_us(out, a, "q_");
      const bool is_signed = in.lo < 0;
      const int32_t w = a->man->swidth();
      for (int64_t v : values(in.lo, in.hi))
        for (int64_t e : exps(in))
          for (int64_t c : counted ? values(10, 13) : std::vector<int64_t>{0})
            for (int f : {0, 3, 4}) {
              set_in(a, v, e, in.flags ? f : 0);
              if (cnt)
                set_input(cnt, c);
              ASSERT_TRUE(evaluate(mm));
              const int64_t n = left_shift(v, w, is_signed);
              const int64_t got = value_of(out->man);
              ASSERT_EQ(value_of(out->exp), e - n) << v << "*2^" << e;
              ASSERT_EQ(got, v * (int64_t{1} << n)) << v << "*2^" << e;
              ASSERT_LE(out->man->s_min(), got);
              ASSERT_GE(out->man->s_max(), got);
              if (counted) {
                ASSERT_EQ(value_of(left), c - n) << v;
              }
              expect_flags(out, f, in.flags);
            }
    }
  EXPECT_EQ(errors.errors, 0);
  EXPECT_EQ(log_count("*** "), 0) << log_text();
}

TEST_F(OpsTest, NormUsStagesAndTheOneBitCopy) {
  // An unsigned 8-bit value: stages k = 4, 2, 1 named with the prefix; 1 moves by 7.
  Link* a = link(m, "a", 0, 255);
  Link* out = Link::create("r", m);
  Wire* cnt = input(m, "cnt", 0, 7);
  Wire* left = m->norm_us(out, a, cnt, "n_");
  for (const char* name : {"n_mb2", "n_mb1", "n_eb2", "n_cb2", "n_cb1", "n_cb0"})
    EXPECT_NE(driven(m, name), nullptr) << name;
  EXPECT_EQ(driven(m, "n_mb3"), nullptr);
  EXPECT_EQ(left->name, "n_cb0");
  set_input(a->man, 1);
  set_input(cnt, 7);
  ASSERT_TRUE(evaluate(m));
  EXPECT_EQ(value_of(out->man), 128);
  EXPECT_EQ(value_of(out->exp), -7);
  EXPECT_EQ(value_of(left), 0);

  // A one-bit mantissa: no stage, copies; the count comes back unchanged and the
  // exponent, the constant 0, is removed.
  Module* m1 = fresh();
  Link* f = link(m1, "f", 0, 1);
  Link* fo = Link::create("r", m1);
  Wire* c1 = input(m1, "c", 0, 3);
  EXPECT_EQ(m1->norm_us(fo, f, c1, ""), c1);
  EXPECT_EQ(fo->exp, nullptr);
  EXPECT_EQ(count_ope(m1, kOpeMpx), 0);
}

// ---- Noise normalisation ----

TEST_F(OpsTest, NormsShiftsByTheBitLengthOfTheNoiseCoefficient) {
  struct Case {
    bool in1, in2;    // present
    bool unc1, unc2;  // uncertain
    int64_t c_factor; // 2 for the square form
  };
  const Case cases[] = {{true, true, true, true, 1},
                        {true, true, true, false, 1},
                        {true, true, false, true, 1},
                        {true, false, true, false, 2}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.unc1) + std::to_string(k.unc2) + (k.in2 ? "" : " square"));
    Module* mm = fresh();
    Wire* x = input(mm, "x", -6, 5, 0, !k.unc1);
    Wire* y = k.in2 ? input(mm, "y", 0, 9, 2, !k.unc2) : nullptr;
    Link* prod = link(mm, "p", -40, 33, 0, false);
    prod->exp = mm->new_wire("p_exp", true, 0, 1, 1);
    prod->of = flag(mm, "p_of");
    Link* out = Link::create("r", mm);
    if (k.in2)
      mm->norms(out, prod, x, y, 7);
    else
      mm->norms(out, prod, x, 7);
    EXPECT_EQ(out->man->minimum, -64); // declared 7 bits signed
    EXPECT_EQ(out->man->maximum, 63);
    for (int64_t xv : values(-6, 5))
      for (int64_t yv : k.in2 ? values(2, 11) : std::vector<int64_t>{0})
        for (int64_t p : {-40, -33, -1, 0, 1, 7, 33})
          for (int64_t e : {1, 2}) {
            set_input(x, xv);
            if (y)
              set_input(y, yv);
            set_input(prod->man, p);
            set_input(prod->exp, e);
            set_input(prod->of, p & 1);
            ASSERT_TRUE(evaluate(mm));
            int64_t c = k.unc1 && k.unc2 ? std::abs(xv) + std::abs(yv)
                        : k.unc1         ? k.c_factor * (k.in2 ? std::abs(yv) : std::abs(xv))
                                         : std::abs(xv);
            const int64_t n = c == 0 ? 0 : unsigned_bits(c) - 1;
            ASSERT_EQ(value_of(out->exp), e + n) << xv << " " << yv << " " << p;
            ASSERT_EQ(value_of(out->man), shift_value(p, -n)) << xv << " " << yv << " " << p;
            expect_right_shift_bound(p, e, value_of(out->man), value_of(out->exp));
            ASSERT_EQ(value_of(out->of), p & 1);
          }
  }
  EXPECT_EQ(errors.errors, 0);
  EXPECT_EQ(log_count("*** "), 0) << log_text();
}

TEST_F(OpsTest, NormsFoldedCasesAndErrors) {
  // Both certain: a copy of the product, no stage.
  Wire* x = input(m, "x", 0, 7);
  Wire* y = input(m, "y", 0, 7);
  Link* prod = link(m, "p", 0, 49);
  Link* out = Link::create("r", m);
  m->norms(out, prod, x, y, 6);
  EXPECT_EQ(count_ope(m, kOpeMpx), 0);
  EXPECT_EQ(out->man->maximum, 49);

  // An uncertain operand times the constant 0: the coefficient is 0, the mantissa is a
  // copy declared 5 bits and the exponent (0) is removed.
  Module* mm = fresh();
  Wire* u = input(mm, "u", -8, 7, 0, false);
  Wire* zero = mm->new_wire("z", true, 0, 0, 0);
  Link* p2 = link(mm, "p", 0, 0, 0, false);
  Link* o2 = Link::create("r", mm);
  mm->norms(o2, p2, u, zero, 5);
  EXPECT_EQ(count_ope(mm, kOpeMpx), 0);
  EXPECT_EQ(o2->exp, nullptr);
  EXPECT_EQ(o2->man->minimum, 0);
  EXPECT_EQ(o2->man->maximum, 31);

  // A constant coefficient other than 0 is a fixed shift: |5| drops 2 bits.
  Module* m5 = fresh();
  Wire* u5 = input(m5, "u", -8, 7, 0, false);
  Wire* five = m5->new_wire("five", true, 0, 0, 5);
  Link* p5 = link(m5, "p", -40, 35, 0, false);
  Link* o5 = Link::create("r", m5);
  m5->norms(o5, p5, u5, five, 7);
  for (int64_t pv : values(-40, 35)) {
    set_input(p5->man, pv);
    ASSERT_TRUE(evaluate(m5));
    ASSERT_EQ(value_of(o5->man), shift_value(pv, -2)) << pv;
    ASSERT_EQ(value_of(o5->exp), 2) << pv;
  }

  m->norms(out, prod, nullptr, nullptr, 6);
  EXPECT_EQ(errors.errors, 1);
  ASSERT_EQ(errors.err_msgs.size(), 1u);
  EXPECT_EQ(errors.err_msgs[0].str, "norms called w/o wires");
  EXPECT_EQ(errors.err_msgs[0].level, -1);
  m->norms(nullptr, prod, x, y, 6);
  EXPECT_TRUE(logged("*** error(norms): out is null"));
  errors.Clear();
}

// ---- Right shift by an error magnitude ----

TEST_F(OpsTest, ShiftOutMovesWhileTheMagnitudeIsNotZero) {
  struct Case {
    In in;
    int64_t lo, hi; // the magnitude's input range
  };
  const Case cases[] = {{{-20, 30, 5, true, true, 0, 2, 0, true}, -9, 20},
                        {{0, 200, 0, false, false, 0, 0, 0, false}, 0, 31},
                        {{-8, 7, 0, true, false, 0, 0, 0, false}, 0, 1},
                        {{-8, 7, 0, true, true, 1, 1, 1, false}, 3, 3}};
  for (const Case& k : cases) {
    SCOPED_TRACE(text(k.in) + " magnitude " + std::to_string(k.lo) + ".." + std::to_string(k.hi));
    Module* mm = fresh();
    Link* a = make_in(mm, k.in);
    Wire* err = input(mm, "err", k.lo, k.hi);
    Link* out = Link::create("r", mm);
    mm->shift_out(out, a, err, "s");
    const int32_t wa = std::max(unsigned_bits(std::abs(k.lo)), unsigned_bits(std::abs(k.hi)));
    for (int64_t v : values(k.in.lo, k.in.hi))
      for (int64_t e : exps(k.in))
        for (int64_t ev : values(k.lo, k.hi)) {
          set_in(a, v, e, k.in.flags ? 5 : 0);
          set_input(err, ev);
          ASSERT_TRUE(evaluate(mm));
          int64_t mag = std::abs(ev);
          int64_t n = 0;
          for (int32_t s = unsigned_bits(wa) - 1; s >= 0; --s) {
            const int64_t step = int64_t{1} << s;
            if (step >= wa || mag == 0)
              continue;
            mag >>= step;
            n += step;
          }
          ASSERT_EQ(value_of(out->exp), e + n) << v << " err " << ev;
          ASSERT_EQ(value_of(out->man), shift_value(v, -n)) << v << " err " << ev;
          expect_right_shift_bound(v, e, value_of(out->man), value_of(out->exp));
          expect_flags(out, 5, k.in.flags);
        }
  }
  EXPECT_EQ(errors.errors, 0);
  EXPECT_EQ(log_count("*** "), 0) << log_text();
}

// ---- Building blocks ----

TEST_F(OpsTest, SenseHighTellsAValueThatDoesNotFit) {
  struct Case {
    int64_t lo, hi, bias;
    int32_t bit;
    bool absent;
  };
  const Case cases[] = {{0, 15, 0, 2, false},   {0, 15, 0, 4, true},  {-8, 7, 0, 2, false},
                        {-8, 7, 0, 4, true},    {-8, 7, 0, 3, false}, {3, 40, 3, 3, false},
                        {-30, -1, 0, 1, false}, {0, 15, 0, 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.lo) + ".." + std::to_string(k.hi) + " bit " +
                 std::to_string(k.bit));
    Module* mm = fresh();
    Wire* x = input(mm, "x", k.lo - k.bias, k.hi - k.bias, k.bias);
    ModWire* sel = mm->sense_high(x, k.bit);
    if (k.absent) {
      EXPECT_EQ(sel, nullptr);
      continue;
    }
    ASSERT_NE(sel, nullptr);
    Wire* f = mm->let(mm->new_flag("f"), sel);
    for (int64_t v : values(k.lo, k.hi)) {
      set_input(x, v);
      ASSERT_TRUE(evaluate(mm));
      ASSERT_EQ(value_of(f), bits_of(v, k.lo < 0) > k.bit ? 1 : 0) << v;
    }
  }
}

TEST_F(OpsTest, DoublerHoldsTwiceTheValue) {
  Wire* x = input(m, "x", -5, 9, 3);
  Wire* d = m->doubler("d", x);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->bias, 0);
  EXPECT_EQ(d->minimum, -4);
  EXPECT_EQ(d->maximum, 24);
  ASSERT_NE(d->src, nullptr);
  EXPECT_EQ(d->src->_ope, kOpeLet);
  for (int64_t v : values(-2, 12)) {
    set_input(x, v);
    ASSERT_TRUE(evaluate(m));
    ASSERT_EQ(value_of(d), 2 * v);
  }
  // A constant doubles into a constant without a node; a missing wire gives none.
  Module* mm = fresh();
  Wire* c = mm->new_wire("c", true, 0, 0, -7);
  Wire* out = mm->new_wire("o");
  mm->doubler(out, c);
  EXPECT_EQ(out->width(), 0);
  EXPECT_EQ(out->bias, -14);
  EXPECT_TRUE(mm->_nodes.empty());
  EXPECT_EQ(mm->doubler("e", nullptr), nullptr);
}

// ---- Verilog of the generators built in place ----

// One input of a generator module: a wire fed from the parent, with its represented
// values to sweep.
struct PortIn {
  Wire* local;
  Wire* external;
  std::vector<int64_t> sweep;
};

// The module `g` under test: its input wires (made with `add_input`) and the result links
// whose wires become outputs. Its Verilog must pass the three tools, and Icarus must agree
// with the reference evaluator on every row of the inputs' sweeps (spread over at most
// 600 rows).
void expect_simulation_agrees(Module* g, const std::vector<PortIn>& ins,
                              const std::vector<Link*>& results, IndentedList* log) {
  for (Link* l : results)
    for (Wire* w : {l->man, l->exp, l->of, l->uf, l->nan})
      if (w)
        add_output(g, w);
  mark_active(g, log);
  CrossCheckResult r;
  r.design = g->_name;
  r.verilog = make_vlog(g);
  r.top_module = g->_name;
  ASSERT_TRUE(expect_verilog_ok(r.verilog, r.top_module));
  // The testbench drives the ports (wires of nonzero width) with their values without bias.
  r.bench.module_name = g->_name + "_tb";
  r.bench.top_module = g->_name;
  auto port = [](const Wire* w) {
    TestbenchPort p;
    p.name = w->name;
    p.width = w->width();
    p.is_signed = w->sd();
    p.bias = w->bias;
    return p;
  };
  std::vector<bool> driven;
  for (const PortIn& in : ins) {
    driven.push_back(in.local->active && in.local->width() > 0);
    if (driven.back())
      r.bench.inputs.push_back(port(in.local));
  }
  std::vector<const WirePair*> outs;
  for (const WirePair* pair : g->_outports)
    if (pair->_local->width() > 0) {
      outs.push_back(pair);
      r.bench.outputs.push_back(port(pair->_local));
    }
  uint64_t total = 1;
  for (const PortIn& in : ins)
    total *= in.sweep.size();
  const uint64_t rows = std::min<uint64_t>(total, 600);
  for (uint64_t k = 0; k < rows; ++k) {
    uint64_t index = k * total / rows;
    std::vector<int64_t> inputs;
    for (size_t i = 0; i < ins.size(); ++i) {
      const PortIn& in = ins[i];
      const int64_t v = in.sweep[index % in.sweep.size()];
      index /= in.sweep.size();
      set_input(in.external, v);
      if (driven[i])
        inputs.push_back(v - in.local->bias);
    }
    ASSERT_TRUE(evaluate(g));
    r.bench.values.insert(r.bench.values.end(), inputs.begin(), inputs.end());
    for (const WirePair* pair : outs)
      r.bench.values.push_back(value_of(pair->_local) - pair->_local->bias);
  }
  r.bench.vectors = rows; // combinational: every row is a vector
  cross_check_simulate(r);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  size_t shown = 0;
  for (const CrossCheckMismatch& mm : r.mismatches)
    if (shown++ < 10)
      ADD_FAILURE() << mm.text();
  EXPECT_TRUE(r.mismatches.empty()) << r.mismatches.size() << " of " << r.comparisons;
  EXPECT_GT(r.comparisons, 0);
}

// A link of `g` whose mantissa (and exponent) come in through input ports.
Link* port_link(Module* g, std::vector<PortIn>& ins, const std::string& name, int64_t lo,
                int64_t hi, int64_t bias, bool certain,
                const std::vector<int64_t>& exp_range = {}) {
  Link* l = g->arena().make<Link>();
  l->arena = &g->arena();
  l->man = add_input(g, name, lo - bias, hi - bias, bias, nullptr, certain);
  ins.push_back({l->man, l->man->inport->_external, values(lo, hi)});
  if (!exp_range.empty()) {
    l->exp = add_input(g, name + "_exp", exp_range[0] - exp_range[2], exp_range[1] - exp_range[2],
                       exp_range[2]);
    ins.push_back({l->exp, l->exp->inport->_external, values(exp_range[0], exp_range[1])});
  }
  return l;
}

Wire* port_flag(Module* g, std::vector<PortIn>& ins, Link* l, const std::string& suffix) {
  Wire* f = add_input(g, l->man->name + suffix, 0, 1);
  ins.push_back({f, f->inport->_external, {0, 1}});
  return f;
}

TEST_F(OpsTest, GeneratorsBuiltInPlaceWriteVerilogThatComputesTheSame) {
  {
    SCOPED_TRACE("normn");
    Module* g = make_module("gen_normn", root);
    std::vector<PortIn> ins;
    Link* a = port_link(g, ins, "a", -300, 200, 0, false, {-1, 2, -1});
    a->of = port_flag(g, ins, a, "_of");
    Link* out = Link::create("r", g);
    g->normn(out, a, 6, 0);
    expect_simulation_agrees(g, ins, {out}, &log);
  }
  {
    SCOPED_TRACE("norms");
    Module* g = make_module("gen_norms", root);
    std::vector<PortIn> ins;
    Link* x = port_link(g, ins, "x", -6, 5, 0, false);
    Link* y = port_link(g, ins, "y", 2, 11, 2, true);
    Link* p = port_link(g, ins, "p", -60, 50, 0, false, {1, 2, 1});
    Link* out = Link::create("r", g);
    g->norms(out, p, x->man, y->man, 7);
    expect_simulation_agrees(g, ins, {out}, &log);
  }
  {
    SCOPED_TRACE("norms square");
    Module* g = make_module("gen_norms_sq", root);
    std::vector<PortIn> ins;
    Link* x = port_link(g, ins, "x", -6, 5, 0, false);
    Link* p = port_link(g, ins, "p", 0, 36, 0, false);
    Link* out = Link::create("r", g);
    g->norms(out, p, x->man, 7);
    expect_simulation_agrees(g, ins, {out}, &log);
  }
  {
    SCOPED_TRACE("norm_us counted");
    Module* g = make_module("gen_norm_us", root);
    std::vector<PortIn> ins;
    Link* a = port_link(g, ins, "a", -200, 500, -200, true, {-1, 2, -1});
    Link* c = port_link(g, ins, "c", 10, 13, 10, true);
    Link* out = Link::create("r", g);
    Link* count = Link::create("n", g);
    count->man = g->norm_us(out, a, c->man, "d_e");
    expect_simulation_agrees(g, ins, {out, count}, &log);
  }
  {
    SCOPED_TRACE("shift_out");
    Module* g = make_module("gen_shift_out", root);
    std::vector<PortIn> ins;
    Link* a = port_link(g, ins, "a", -20, 30, 5, false, {0, 2, 0});
    a->uf = port_flag(g, ins, a, "_uf");
    Link* err = port_link(g, ins, "err", -9, 20, 0, true);
    Link* out = Link::create("r", g);
    g->shift_out(out, a, err->man, "s");
    expect_simulation_agrees(g, ins, {out}, &log);
  }
}

// ---- Coders ----

TEST_F(OpsTest, NormCoderReadsTheWidthFromTheConstantSecondInput) {
  Link* a = link(m, "a", 0, 1023);
  Link* w = link(m, "w", 6, 6, 6);
  Link* r = code(m, &Coders::norm_coder, {a, w});
  EXPECT_EQ(r->man->width(), 6);
  EXPECT_EQ(errors.errors, 0);

  // A width that is no constant, or below one bit, is reported at the call's line.
  struct Bad {
    int64_t lo, hi, bias;
    const char* message;
  };
  const Bad bad[] = {{0, 7, 0, "norm: width(v) is not a constant"},
                     {0, 0, 0, "norm: width(0) < 1"},
                     {-3, -3, -3, "norm: width(-3) < 1"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.message);
    errors.Clear();
    Module* mm = fresh();
    Link* x = link(mm, "x", 0, 1023);
    Link* v = link(mm, "v", b.lo, b.hi, b.bias);
    Link* out = code(mm, &Coders::norm_coder, {x, v});
    ASSERT_EQ(errors.err_msgs.size(), 1u);
    EXPECT_EQ(errors.err_msgs[0].str, b.message);
    EXPECT_EQ(errors.err_msgs[0].level, 5);
    EXPECT_NE(out->man, nullptr);
  }
  errors.Clear();
}

TEST_F(OpsTest, NormUsCoderBuildsInAModuleOfItsOwn) {
  Link* a = link(m, "a", 0, 255);
  Link* b = link(m, "b", -64, 63);
  Link* ra = code(m, &Coders::norm_us_coder, {a});
  Link* rb = code(m, &Coders::norm_us_coder, {b});
  ASSERT_EQ(m->_modules.size(), 2u);
  for (const Module* c : m->_modules)
    EXPECT_EQ(c->_name.rfind("_norm_us_", 0), 0u) << c->_name;
  set_input(a->man, 3);
  set_input(b->man, -3);
  ASSERT_TRUE(evaluate(m));
  EXPECT_EQ(value_of(ra->man), 192);
  EXPECT_EQ(value_of(ra->exp), -6);
  EXPECT_EQ(value_of(rb->man), -48); // 7-bit signed: -3 moves by 4
  EXPECT_EQ(value_of(rb->exp), -4);
}

// ---- Designs ----

// Right normalisation: the shift is the fewest bits that fit, the value within one unit of
// the result's last bit below the input (floor), flags unchanged.
void check_right(const Row& r, const std::string& out, const std::string& in, int32_t width,
                 bool is_signed) {
  SCOPED_TRACE(out);
  const int64_t v = r[in];
  const int64_t e = r.opt(in + "_exp");
  const int64_t n = std::max(0, bits_of(v, is_signed) - width);
  ASSERT_EQ(r.opt(out + "_exp"), e + n);
  ASSERT_EQ(r[out], shift_value(v, -n));
  expect_right_shift_bound(v, e, r[out], r.opt(out + "_exp"));
  for (const char* f : {"_of", "_uf", "_nan"})
    ASSERT_EQ(r.opt(out + f), r.opt(in + f)) << f;
}

TEST(NormDesigns, RightNormalisationFitsTheWidth) {
  prove_design("norm_width", [](const Row& r) {
    check_right(r, "nu", "u", 8, false);
    check_right(r, "ns", "s", 8, true);
    check_right(r, "nb", "b", 6, true);
    check_right(r, "ne", "e", 4, true);
    // A width the value fits: the value itself.
    ASSERT_EQ(r["nc"], r["b"]);
    ASSERT_EQ(r.opt("nc_exp"), r.opt("b_exp"));
  });
}

// Left normalisation: exact, the shift as in the builder sweep.
void check_left(const Row& r, const std::string& out, const std::string& in, int32_t w,
                bool is_signed) {
  SCOPED_TRACE(out);
  const int64_t v = r[in];
  const int64_t e = r.opt(in + "_exp");
  const int64_t n = left_shift(v, w, is_signed);
  ASSERT_EQ(r.opt(out + "_exp"), e - n);
  ASSERT_EQ(r[out], v * (int64_t{1} << n));
  for (const char* f : {"_of", "_uf", "_nan"})
    ASSERT_EQ(r.opt(out + f), r.opt(in + f)) << f;
}

TEST(NormDesigns, LeftNormalisationIsExact) {
  prove_design("norm_left", [](const Row& r) {
    check_left(r, "lu", "u", 8, false);
    check_left(r, "ls", "s", 8, true);
    check_left(r, "lb", "b", 10, true);
    check_left(r, "le", "e", 8, true);
    check_left(r, "lf", "f", 1, false);
  });
}

} // namespace
} // namespace vlm::test
