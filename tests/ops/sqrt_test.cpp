// Square roots: every form is swept over all values of small radicands and exponents and
// compared with the truncated root of plain integer arithmetic (tests/ops/root_model.h):
// the result mantissa must be floor(sqrt(m * 2^e) / 2^k) at the result exponent k, and k
// must be the precision the form promises. Structure tests pin the step names and the
// worked examples; the flag tests the not-a-number rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"
#include "ops/root_model.h"

namespace vlm::test {
namespace {

// A radicand: mantissa range (represented) with its bias, and an exponent that is missing,
// a constant (elo) or the range elo..ehi with bias ebias.
struct Radicand {
  const char* what;
  int64_t lo, hi, bias;
  enum { kNone, kConst, kVar } exp;
  int64_t elo, ehi, ebias;

  std::vector<int64_t> exps() const { return exp == kVar ? values(elo, ehi) : std::vector{e0()}; }
  int64_t e0() const { return exp == kNone ? 0 : elo; }
  // The aligned mantissa may be doubled (odd exponent): its bit width.
  int32_t aligned_bits() const {
    bool doubles = exp == kVar || (exp == kConst && (elo & 1) != 0);
    return Uty::log2(doubles ? hi * 2 : hi);
  }
};

const Radicand kRadicands[] = {
    {"4 bits", 0, 15, 0, Radicand::kNone, 0, 0, 0},
    {"7 bits", 0, 127, 0, Radicand::kNone, 0, 0, 0},
    {"biased", 3, 40, 5, Radicand::kNone, 0, 0, 0},
    {"constant odd exponent -3", 0, 31, 0, Radicand::kConst, -3, -3, 0},
    {"constant odd exponent 3", 0, 9, 0, Radicand::kConst, 3, 3, 0},
    {"constant even exponent 4", 0, 20, 0, Radicand::kConst, 4, 4, 0},
    {"variable exponent -2..3", 0, 15, 0, Radicand::kVar, -2, 3, 0},
    {"variable biased exponent", 1, 12, 0, Radicand::kVar, 0, 3, -5},
    {"one-bit exponent 0..1", 0, 15, 0, Radicand::kVar, 0, 1, 0},
    {"one-bit exponent -1..0", 0, 15, 0, Radicand::kVar, -1, 0, 0},
};

class SqrtTest : public OpsTest {
public:
  Link* radicand(Module* mm, const Radicand& r, bool certain = true) {
    Link* x = link(mm, "x", r.lo, r.hi, r.bias, certain);
    x->set_guaranteed_bits(x->man->swidth());
    if (r.exp == Radicand::kConst)
      x->exp = mm->new_wire("x_exp", true, 0, 0, r.elo);
    else if (r.exp == Radicand::kVar)
      x->exp = mm->new_wire("x_exp", true, r.elo - r.ebias, r.ehi - r.ebias, r.ebias);
    return x;
  }

  // Every mantissa and exponent of the radicand through the netlist of mm: the root must be
  // the truncated root at the exponent `want_exp` gives.
  void sweep(Module* mm, const Radicand& r, Link* x, Link* out,
             const std::function<int64_t(int64_t m, int64_t e)>& want_exp) {
    EXPECT_FALSE(out->certain());
    for (int64_t mv : values(r.lo, r.hi))
      for (int64_t e : r.exps()) {
        set_input(x->man, mv);
        if (r.exp == Radicand::kVar)
          set_input(x->exp, e);
        ASSERT_TRUE(evaluate(mm));
        int64_t k = want_exp(mv, e);
        ASSERT_EQ(value_of(out->exp), k) << mv << "*2^" << e;
        int64_t root = root_at(mv, e, k);
        ASSERT_EQ(value_of(out->man), root) << mv << "*2^" << e;
        ASSERT_LE(out->man->s_min(), root);
        ASSERT_GE(out->man->s_max(), root);
        ASSERT_EQ(value_of(out->nan), 0);
        expect_values_in_ranges(mm);
      }
  }

  // Every wire a node drives holds a value of its declared range: the narrowed remainders
  // included, whose ranges the following steps size their subtractors by.
  static void expect_values_in_ranges(Module* mm) {
    for_each_module(mm, [](Module* sub) {
      for (const Node* n : sub->_nodes) {
        const Wire* w = n->_left_wire;
        ASSERT_GE(value_of(w), w->s_min()) << sub->_name << " " << w->name;
        ASSERT_LE(value_of(w), w->s_max()) << sub->_name << " " << w->name;
      }
    });
  }
};

// The lowest root bit of n + 1 root bits whose top bit is n / 2 - 1, or higher when the
// root of a radicand of `bits` bits needs it.
int32_t bottom_of(int32_t n, int32_t bits = 0) {
  return std::max(n / 2 - 1, (bits + 1) / 2 - 1) - n;
}

TEST_F(SqrtTest, BuilderRootsAreTruncatedToTheStepsBuilt) {
  for (const Radicand& r : kRadicands) {
    SCOPED_TRACE(r.what);
    const int32_t bits = r.aligned_bits();
    // Without a width: one root bit more than the aligned mantissa has bits.
    {
      Module* mm = fresh();
      Link* x = radicand(mm, r);
      Link* out = Link::create("r", mm);
      mm->sqrt(out, x, 7);
      sweep(mm, r, x, out, [&](int64_t, int64_t e) { return half_floor(e) + bottom_of(bits + 1); });
    }
    // With a width: a width too small for the radicand keeps the root's top bits and
    // drops low ones.
    for (int32_t n = 0; n <= bits + 4; ++n) {
      SCOPED_TRACE("width " + std::to_string(n));
      Module* mm = fresh();
      Link* x = radicand(mm, r);
      Link* out = Link::create("r", mm);
      mm->sqrt(out, x, n, 7);
      sweep(mm, r, x, out, [&](int64_t, int64_t e) { return half_floor(e) + bottom_of(n, bits); });
    }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(SqrtTest, CoderRootOfACertainValueKeepsItsGuaranteedBitsAndThree) {
  for (const Radicand& r : kRadicands) {
    SCOPED_TRACE(r.what);
    Module* mm = fresh();
    Link* x = radicand(mm, r);
    Link* out = code(mm, &Coders::sqrt_coder, {x});
    const int32_t n = x->guaranteed_bits() + 3;
    sweep(mm, r, x, out, [&](int64_t, int64_t e) { return half_floor(e) + bottom_of(n) + 1; });
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(SqrtTest, CoderRootOfAnUncertainValue) {
  for (bool trans_max : {true, false})
    for (const Radicand& r : kRadicands) {
      SCOPED_TRACE(std::string(r.what) + (trans_max ? ", transfer maximum" : ", zero count"));
      env.trans_max = trans_max;
      Module* mm = fresh();
      Link* x = radicand(mm, r, false);
      Link* out = code(mm, &Coders::sqrt_coder, {x});
      const int32_t bits = r.aligned_bits();
      const int32_t n = bits + 1;
      sweep(mm, r, x, out, [&](int64_t mv, int64_t e) {
        int64_t k = half_floor(e) + bottom_of(n) + 1;
        if (trans_max)
          return k;
        // The leading zeros of the aligned mantissa within its width, counted once per
        // root step (all n + 1 steps for 0): the root loses as many low bits.
        int64_t aligned = (e & 1) != 0 ? mv * 2 : mv;
        return k + (aligned == 0 ? n + 1 : bits - Uty::log2(aligned));
      });
    }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(SqrtTest, Sqrt2TakesItsStepCountFromTheSecondInput) {
  for (const Radicand& r : kRadicands) {
    SCOPED_TRACE(r.what);
    const int32_t n = std::max(8, r.aligned_bits());
    Module* mm = fresh();
    Link* x = radicand(mm, r);
    Link* steps = link(mm, "n", n, n, n); // the constant n
    Link* out = code(mm, &Coders::sqrt2_coder, {x, steps});
    sweep(mm, r, x, out, [&](int64_t, int64_t e) { return half_floor(e) + bottom_of(n); });
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(SqrtTest, Sqrt2StepCountsBeyondSixtyFourBitRangesAreCapped) {
  // Fifty-six steps keep every remainder and root inside 64-bit ranges; a larger count
  // builds those, a negative one a single root bit (at the top of the root of 0..15).
  struct Case {
    int64_t steps;
    int32_t n; // the steps built
  };
  for (const Case& c : {Case{200, 56}, Case{-5, 0}}) {
    SCOPED_TRACE(c.steps);
    Module* mm = fresh();
    Link* x = link(mm, "x", 0, 15);
    Link* out = code(mm, &Coders::sqrt2_coder, {x, link(mm, "n", c.steps, c.steps, c.steps)});
    ASSERT_NE(out->exp, nullptr);
    EXPECT_EQ(out->exp->bias, bottom_of(c.n, 4));
    for (int64_t v : values(0, 15)) {
      set_input(x->man, v);
      ASSERT_TRUE(evaluate(mm));
      ASSERT_EQ(value_of(out->man), root_at(v, 0, bottom_of(c.n, 4))) << v;
    }
  }
}

// ---- Structure: the worked examples ----

// The "_sqrt" module below mm.
Module* sqrt_module(Module* mm) {
  for (Module* c : mm->_modules)
    if (c->_name.rfind("_sqrt_", 0) == 0)
      return c;
  return nullptr;
}

TEST_F(SqrtTest, TenInFourBitsGivesFiftyAtExponentMinusFour) {
  Link* x = link(m, "x", 0, 15);
  Link* out = Link::create("r", m);
  m->sqrt(out, x, 7);
  Module* s = sqrt_module(m);
  ASSERT_NE(s, nullptr);
  // n = 5: top 1, bottom -4; the last step writes the result itself.
  for (const char* name : {"x_in", "d_p1", "z_p1", "d_p0", "x_p0", "z_m3", "d_m4"})
    EXPECT_NE(driven(s, name), nullptr) << name;
  for (const char* name : {"d_p2", "x_m4", "z_m4", "d_m5"})
    EXPECT_EQ(driven(s, name), nullptr) << name;
  for (auto [v, man] : {std::pair{10, 50}, std::pair{9, 48}}) {
    set_input(x->man, v);
    ASSERT_TRUE(evaluate(m));
    EXPECT_EQ(value_of(out->man), man);
    EXPECT_EQ(value_of(out->exp), -4);
  }
}

TEST_F(SqrtTest, StepSpansOfTheCoders) {
  struct Case {
    const char* what;
    bool sqrt2;
    int32_t guaranteed_bits;
    const char* first; // the top step's difference
    const char* last;  // the bottom step's root bit
    const char* beyond;
    int64_t exp;
    int64_t x_max;
  };
  // sqrt2 with 8 steps: top 3, bottom -5, nine root bits; the root of a 10-bit value needs
  // a top bit 4, and the nine bits move up by one. sqrt of a certain value with 10
  // guaranteed bits: n = 13, top 5, bottom -8, fourteen steps, the top thirteen kept.
  const Case cases[] = {{"sqrt2 8", true, 8, "d_p3", "out", "d_m6", -5, 255},
                        {"sqrt2 8 of 10 bits", true, 10, "d_p4", "out", "d_m5", -4, 1023},
                        {"sqrt gb 10", false, 10, "d_p5", "z_m8", "d_m9", -7, 1023}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module* mm = fresh();
    Link* x = link(mm, "x", 0, c.x_max);
    x->set_guaranteed_bits(c.guaranteed_bits);
    Link* out = c.sqrt2 ? code(mm, &Coders::sqrt2_coder, {x, link(mm, "n", 8, 8, 8)})
                        : code(mm, &Coders::sqrt_coder, {x});
    Module* s = sqrt_module(mm);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(node_driving(s, c.first), nullptr);
    EXPECT_NE(node_driving(s, c.last), nullptr);
    EXPECT_EQ(node_driving(s, c.beyond), nullptr);
    // The exponent is the constant bottom (+ 1 when the top bits are kept).
    ASSERT_NE(out->exp, nullptr);
    EXPECT_EQ(out->exp->width(), 0);
    EXPECT_EQ(out->exp->bias, c.exp);
    EXPECT_FALSE(out->certain());
  }
}

TEST_F(SqrtTest, GuaranteedBitsBelowTheWidthStillHoldTheWholeRoot) {
  // A certain sum or product may arrive without guaranteed bits: the root keeps the
  // mantissa's width instead of collapsing to three steps.
  Link* x = link(m, "x", 0, 255);
  x->set_guaranteed_bits(0);
  Link* out = code(m, &Coders::sqrt_coder, {x});
  for (int64_t v : {0, 1, 2, 99, 200, 255}) {
    set_input(x->man, v);
    ASSERT_TRUE(evaluate(m));
    int64_t k = value_of(out->exp);
    EXPECT_EQ(k, bottom_of(8 + 3) + 1);
    EXPECT_EQ(value_of(out->man), root_at(v, 0, k)) << v;
  }
}

TEST_F(SqrtTest, ZeroCounterOfAnUncertainValue) {
  // Eight bits whose top three are zero: cnt = 3, the root shifted right by 4 and 3 added
  // to the exponent.
  Link* x = link(m, "x", 0, 255, 0, false);
  Link* out = code(m, &Coders::sqrt_coder, {x});
  Module* s = sqrt_module(m);
  ASSERT_NE(s, nullptr);
  for (const char* name : {"cnt_0", "sx_0", "inc_1", "cntp1"})
    EXPECT_NE(driven(s, name), nullptr) << name;
  const int32_t n = 9;
  set_input(x->man, 0b00010110);
  ASSERT_TRUE(evaluate(m));
  EXPECT_EQ(value_of(driven(s, "cnt_" + std::to_string(n))), 3);
  EXPECT_EQ(value_of(out->exp), bottom_of(n) + 1 + 3);
  EXPECT_EQ(value_of(out->man), root_at(0b00010110, 0, bottom_of(n) + 1 + 3));
}

// ---- Exponent halving ----

TEST_F(SqrtTest, ExponentIsHalvedByFloor) {
  struct Case {
    const char* what;
    int64_t elo, ehi; // equal: a constant
  };
  const Case cases[] = {
      {"-3", -3, -3}, {"3", 3, 3}, {"-4..5", -4, 5}, {"0..1", 0, 1}, {"-1..0", -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module* mm = fresh();
    Link* x = link(mm, "x", 0, 15);
    x->exp = mm->new_wire("x_exp", true, c.elo == c.ehi ? 0 : c.elo, c.elo == c.ehi ? 0 : c.ehi,
                          c.elo == c.ehi ? c.elo : 0);
    Link* out = Link::create("r", mm);
    mm->sqrt(out, x, 6, 7);
    for (int64_t e : values(c.elo, c.ehi)) {
      if (c.elo != c.ehi)
        set_input(x->exp, e);
      set_input(x->man, 9);
      ASSERT_TRUE(evaluate(mm));
      EXPECT_EQ(value_of(out->exp), half_floor(e) + bottom_of(6)) << e;
      // 9 * 2^e: the odd exponents double the mantissa first.
      EXPECT_EQ(value_of(out->man), root_at(9, e, half_floor(e) + bottom_of(6))) << e;
    }
  }
}

// ---- Flags ----

TEST_F(SqrtTest, NegativeInputsAndOverflowsGiveNotANumber) {
  for (bool nan_wire : {true, false}) {
    SCOPED_TRACE(nan_wire ? "nan wire" : "of and uf");
    env.nan_wire = nan_wire;
    Module* mm = fresh();
    Link* x = link(mm, "x", -8, 7);
    x->of = flag(mm, "x_of");
    x->uf = flag(mm, "x_uf");
    if (nan_wire)
      x->nan = flag(mm, "x_nan");
    Link* out = code(mm, &Coders::sqrt_coder, {x});
    EXPECT_EQ(out->nan != nullptr, nan_wire);
    EXPECT_EQ(out->uf != nullptr, !nan_wire);
    for (int64_t v : values(-8, 7))
      for (int flags = 0; flags < (nan_wire ? 8 : 4); ++flags) {
        int64_t of = flags & 1, uf = (flags >> 1) & 1, nan = (flags >> 2) & 1;
        set_input(x->man, v);
        set_input(x->of, of);
        set_input(x->uf, uf);
        if (nan_wire)
          set_input(x->nan, nan);
        ASSERT_TRUE(evaluate(mm));
        int64_t not_a_number = v < 0 || uf || nan;
        if (nan_wire) {
          ASSERT_EQ(value_of(out->nan), not_a_number) << v << " " << flags;
          ASSERT_EQ(value_of(out->of), of) << v << " " << flags;
        } else {
          ASSERT_EQ(value_of(out->uf), not_a_number) << v << " " << flags;
          ASSERT_EQ(value_of(out->of), of || not_a_number) << v << " " << flags;
        }
        if (!not_a_number) {
          int64_t k = value_of(out->exp);
          ASSERT_EQ(value_of(out->man), root_at(v, 0, k)) << v;
        }
      }
  }
}

// ---- Test designs: Verilog tools, Icarus against the CSV, the CSV against mathematics ----

// The root `out` of the value m * 2^e in one row: its exponent the one `want_exp` gives,
// its mantissa the root truncated at that exponent.
void check_root(const Row& r, const std::string& out, int64_t m, int64_t e, int64_t want_exp) {
  SCOPED_TRACE(out + " of " + std::to_string(m) + "*2^" + std::to_string(e));
  int64_t k = r.opt(out + "_exp");
  ASSERT_EQ(k, want_exp);
  ASSERT_EQ(r[out], root_at(m, e, k));
  ASSERT_EQ(r.opt(out + "_nan"), 0);
}

// The leading zeros of the aligned mantissa a within `bits` bits, as the root steps of an
// uncertain value count them (n + 1 steps for 0).
int64_t zero_count(int64_t a, int32_t bits, int32_t n) {
  return a == 0 ? n + 1 : bits - Uty::log2(a);
}

TEST(SqrtDesigns, CertainValues) {
  prove_design("sqrt_certain", [](const Row& r) {
    int64_t x = r["x"];
    check_root(r, "a", x, 0, bottom_of(8 + 3) + 1); // 8 guaranteed bits
    check_root(r, "b", x, 0, bottom_of(8));         // eight steps
    check_root(r, "s", x + 55, 0, bottom_of(9 + 3) + 1);
  });
}

TEST(SqrtDesigns, CertainValuesWithAVariableExponent) {
  prove_design("sqrt_exp", [](const Row& r) {
    int64_t z = r["z"], e = r["z_exp"];
    check_root(r, "d", z, e, half_floor(e) + bottom_of(5 + 3) + 1);
    check_root(r, "f", z, e, half_floor(e) + bottom_of(7));
  });
}

TEST(SqrtDesigns, ConstantOddAndSignedOneBitExponents) {
  prove_design("sqrt_exp_small", [](const Row& r) {
    int64_t y = r["y"], h = r["h"], e = r["h_exp"];
    ASSERT_EQ(r["y_exp"], -3);
    check_root(r, "c", y, -3, -2 + bottom_of(4 + 3) + 1);
    // -1 halves to -1: the root of h / 2 is the root of 2h at half the weight.
    check_root(r, "g", h, e, half_floor(e) + bottom_of(3 + 3) + 1);
    check_root(r, "k", h, e, half_floor(e) + bottom_of(5));
  });
}

TEST(SqrtDesigns, UncertainValuesCountLeadingZeros) {
  prove_design("sqrt_unc", [](const Row& r) {
    int64_t w = r["w"], v = r["v"], e = r["v_exp"];
    check_root(r, "r", w, 0, bottom_of(9) + 1 + zero_count(w, 8, 9));
    int64_t aligned = (e & 1) != 0 ? 2 * v : v;
    check_root(r, "q", v, e, half_floor(e) + bottom_of(7) + 1 + zero_count(aligned, 6, 7));
  });
}

TEST(SqrtDesigns, UncertainValuesWithMaximumWidthsTransferred) {
  prove_design("sqrt_unc_tm", [](const Row& r) {
    int64_t v = r["v"], e = r["v_exp"];
    check_root(r, "q", v, e, half_floor(e) + bottom_of(7) + 1);
  });
}

TEST(SqrtDesigns, NotANumberWithANanWire) {
  prove_design("sqrt_flags", [](const Row& r) {
    int64_t n = r["n"];
    int64_t nan = n < 0 || r["n_uf"] || r["n_nan"];
    ASSERT_EQ(r["r_nan"], nan);
    ASSERT_EQ(r["r_of"], r["n_of"]);
    ASSERT_FALSE(r.has("r_uf"));
    if (n >= 0) {
      ASSERT_EQ(r["r"], root_at(n, 0, r.opt("r_exp")));
    }
  });
}

TEST(SqrtDesigns, NotANumberWithoutANanWire) {
  prove_design("sqrt_flags_nw0", [](const Row& r) {
    int64_t n = r["n"];
    int64_t nan = n < 0 || r["n_uf"];
    ASSERT_EQ(r["r_uf"], nan);
    ASSERT_EQ(r["r_of"], nan || r["n_of"]);
    if (n >= 0) {
      ASSERT_EQ(r["r"], root_at(n, 0, r.opt("r_exp")));
    }
  });
}

} // namespace
} // namespace vlm::test
