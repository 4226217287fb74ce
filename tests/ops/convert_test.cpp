// Conversions and range operators. The designs of tests/designs/conv_*.tessel are proved
// against plain arithmetic row by row: integer conversion rounds man * 2^exp down, to_fix
// cuts the rounded value to the template's width and flags what does not fit, full_fix
// keeps the value exactly, clip saturates by the flags, reduce drops low bits into the
// exponent, and mod reads the bits as the modifiers say. Structure tests pin what the
// ranges decide at compile time (constants, which flags exist, stage ranges).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"
#include "workbench/messages.h"

namespace vlm::test {
namespace {

// v wrapped into a field of `width` bits, two's complement when `sd`.
int64_t wrap(int64_t v, int32_t width, bool sd) {
  int64_t p = int64_t{1} << width;
  int64_t u = ((v % p) + p) % p;
  return sd && u >= p / 2 ? u - p : u;
}

// man * 2^(exp + 8): exact for the exponents of these designs (all above -8).
int64_t scaled(int64_t man, int64_t exp) {
  return shift_value(man, exp + 8);
}

int64_t value_of(const Row& r, const std::string& n) {
  return scaled(r[n], r.opt(n + "_exp"));
}

TEST(ConvertDesigns, ToIntRoundsManTimesTwoToTheExpDown) {
  prove_design("conv_int", [](const Row& r) {
    ASSERT_EQ(r["i"], shift_value(r["a"], r["a_exp"]));
    ASSERT_EQ(r["j"], r["i"]);
    ASSERT_EQ(r["i_of"], r["a_of"]);
    ASSERT_EQ(r["i_uf"], r["a_uf"]);
    ASSERT_EQ(r["k"], shift_value(r["b"], r["b_exp"]));
    ASSERT_EQ(r["n"], r["k"]);
    ASSERT_EQ(r["k_nan"], r["b_nan"]);
    ASSERT_EQ(r["l"], shift_value(r["c"], r["c_exp"]));
    ASSERT_EQ(r["m"], r["l"]);
    // Integers: no exponent; to_int2 carries no flags.
    for (const char* n : {"i", "j", "k", "l", "m", "n"})
      ASSERT_FALSE(r.has(std::string(n) + "_exp")) << n;
    ASSERT_FALSE(r.has("j_of") || r.has("j_uf") || r.has("n_nan"));
  });
}

// One to_fix of the design: the template's mantissa field and exponent.
struct FixCase {
  const char* out;
  const char* in;
  int32_t width;
  bool sd;
  int64_t lo, hi; // the template's represented range
};

TEST(ConvertDesigns, ToFixCutsToTheTemplateAndFlagsWhatDoesNotFit) {
  const std::vector<FixCase> cases = {
      {"f", "x", 4, true, -8, 7},                              // exponent 1
      {"g", "x", 4, false, 0, 15}, {"h", "x", 4, true, -8, 7}, // biased template, exponent -1
      {"k", "y", 4, false, 0, 15}, {"w", "x", 4, true, -8, 7}, // the template's variable exponent
  };
  prove_design("conv_fix", [&](const Row& r) {
    for (const FixCase& c : cases) {
      SCOPED_TRACE(c.out);
      std::string o = c.out, i = c.in;
      int64_t target_exp = r.opt(o + "_exp");
      int64_t result = shift_value(r[i], r.opt(i + "_exp") - target_exp);
      ASSERT_EQ(r[o], wrap(result - c.lo, c.width, false) + c.lo);
      ASSERT_EQ(r.opt(o + "_of"), (r.opt(i + "_of") || result > c.hi) ? 1 : 0);
      ASSERT_EQ(r.opt(o + "_uf"), (r.opt(i + "_uf") || result < c.lo) ? 1 : 0);
      ASSERT_EQ(r.opt(o + "_nan"), r.opt(i + "_nan"));
      if (result >= c.lo && result <= c.hi) {
        ASSERT_EQ(r[o], result);
      }
    }
    ASSERT_EQ(r["f_exp"], 1);
    ASSERT_EQ(r["h_exp"], -1);
    ASSERT_EQ(r["w_exp"], r["s_exp"]);
    ASSERT_FALSE(r.has("g_exp"));
    ASSERT_FALSE(r.has("k_of") || r.has("k_uf")); // y always fits
  });
}

TEST(ConvertDesigns, FullFixKeepsTheValueAtTheSmallestExponent) {
  struct Case {
    const char* out;
    const char* in;
    int64_t exp; // the input's smallest exponent
  };
  const std::vector<Case> cases = {{"p", "a", 0}, {"q", "b", -1}, {"r", "c", 0}, {"s", "d", -2}};
  prove_design("conv_fullfix", [&](const Row& r) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.out);
      std::string o = c.out, i = c.in;
      ASSERT_EQ(value_of(r, o), value_of(r, i));
      ASSERT_EQ(r.opt(o + "_exp"), c.exp);
      for (const char* f : {"_of", "_uf", "_nan"})
        ASSERT_EQ(r.opt(o + f), r.opt(i + f)) << f;
    }
    ASSERT_FALSE(r.has("r_exp"));
  });
}

// One clip of a design: the input's represented mantissa and exponent ranges and which of
// its flags are always set.
struct ClipCase {
  const char* out;
  const char* in;
  int64_t lo, hi;
  int64_t elo, ehi; // 0, 0 without exponent
  bool of_always, uf_always;
};

// The largest value pairs the largest mantissa with the exponent that makes it largest.
int64_t largest(const ClipCase& c) {
  return scaled(c.hi, c.hi >= 0 ? c.ehi : c.elo);
}
int64_t smallest(const ClipCase& c) {
  return scaled(c.lo, c.lo <= 0 ? c.ehi : c.elo);
}

void check_clip(const Row& r, const std::vector<ClipCase>& cases, bool nan_wire) {
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.out);
    std::string o = c.out, i = c.in;
    int64_t of = r.opt(i + "_of"), uf = r.opt(i + "_uf");
    bool nan = nan_wire ? r.opt(i + "_nan") != 0 : of && uf;
    // An input whose value the saturation never passes is no port of the design.
    int64_t want = 0;
    if (nan)
      want = 0;
    else if (c.of_always)
      want = largest(c);
    else if (c.uf_always || uf)
      want = smallest(c);
    else if (of)
      want = largest(c);
    else
      want = value_of(r, i);
    ASSERT_EQ(value_of(r, o), want);
    // Saturated: nothing is left to flag.
    ASSERT_FALSE(r.has(o + "_of") || r.has(o + "_uf") || r.has(o + "_nan"));
  }
}

TEST(ConvertDesigns, ClipSaturatesByTheFlagsWithANanWire) {
  const std::vector<ClipCase> cases = {
      {"ca", "a", -4, 3, 0, 0, false, false},  {"cb", "b", -4, 3, 0, 1, true, false},
      {"cc", "c", -4, 3, 0, 0, true, false},   {"cd", "d", -2, 5, 0, 0, false, true},
      {"ce", "e", -4, 3, 0, 1, false, true},   {"cf", "f", -4, 3, 0, 0, false, false},
      {"cg", "g", -4, 3, -1, 1, false, false}, {"ch", "h", -2, 5, 0, 0, false, false},
      {"ck", "k", -4, 3, 0, 1, false, false},  {"cm", "m", -4, 3, 0, 1, false, false},
      {"cn", "n", -4, 3, 0, 0, false, false},  {"co", "o", 1, 3, -1, 0, false, false},
      {"cq", "q", -4, 3, 0, 1, false, false},
  };
  prove_design("conv_clip", [&](const Row& r) {
    check_clip(r, cases, true);
    ASSERT_EQ(r["cf"], 0);     // always a not-a-number
    ASSERT_EQ(r["cb"], 3);     // always an overflow: the constant largest value
    ASSERT_EQ(r["cb_exp"], 1); // 3 * 2^1
    ASSERT_EQ(r["cd"], -2);    // always an underflow: the constant smallest value
  });
}

TEST(ConvertDesigns, ClipSaturatesByTheFlagsWithoutANanWire) {
  const std::vector<ClipCase> cases = {
      {"ca", "a", -4, 3, 0, 1, false, false}, {"cb", "b", -4, 3, 0, 0, false, false},
      {"cc", "c", -2, 5, 0, 0, false, false}, {"cd", "d", -4, 3, -1, 0, true, false},
      {"ce", "e", 1, 3, 0, 0, false, true},
  };
  prove_design("conv_clip_nw0", [&](const Row& r) { check_clip(r, cases, false); });
}

TEST(ConvertDesigns, ReduceDropsLowBitsIntoTheExponent) {
  struct Case {
    const char* out;
    const char* in;
    int64_t k;
  };
  const std::vector<Case> cases = {{"a", "x", 1}, {"b", "x", 3}, {"c", "y", 1},
                                   {"d", "y", 2}, {"e", "z", 0}, {"f", "z", 5}};
  prove_design("conv_reduce", [&](const Row& r) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.out);
      std::string o = c.out, i = c.in;
      ASSERT_EQ(r[o], shift_value(r[i], -c.k));
      ASSERT_EQ(r[o + "_exp"], r.opt(i + "_exp") + c.k);
      for (const char* f : {"_of", "_uf", "_nan"})
        ASSERT_EQ(r.opt(o + f), r.opt(i + f)) << f;
    }
  });
}

TEST(ConvertDesigns, FlagsAsValuesAndCertaintyMarksCopy) {
  prove_design("conv_flags", [](const Row& r) {
    ASSERT_EQ(r["o"], r["a_of"]);
    ASSERT_EQ(r["u"], 1); // a's uf is the constant 1
    ASSERT_EQ(r["w"], 0); // b has no of
    for (const char* f : {"", "_exp", "_of", "_uf", "_nan"})
      ASSERT_EQ(r[std::string("c") + f], r[std::string("a") + f]) << f;
    ASSERT_EQ(r["v"], r["b"]);
    ASSERT_EQ(r["d"], r["b"]);
  });
}

TEST(ConvertDesigns, ModAppliesTheModifiers) {
  prove_design("conv_mod", [](const Row& r) {
    int64_t x = r["x"], y = r["y"];
    int64_t bits = x & 15; // x's 4-bit vector
    ASSERT_EQ(r["a"], wrap(x, 3, true));
    ASSERT_EQ(r["b"], shift_value(x, -2));
    ASSERT_EQ(r["c"], x);
    ASSERT_EQ(r["d"], x * 8);
    ASSERT_EQ(r["e"], bits == 15 ? 1 : 0);
    ASSERT_EQ(r["f"], x != 0 ? 1 : 0);
    ASSERT_EQ(r["g"], std::popcount(static_cast<uint64_t>(bits)) & 1);
    ASSERT_EQ(r["h"], -x);
    ASSERT_EQ(r["i"], x == 0 ? 1 : 0);
    ASSERT_EQ(r["j"], x != 0 ? 1 : 0);
    // y stands for -100..155, nine bits signed: cut 2 left, drop 1, append 1, negate.
    ASSERT_EQ(r["k"], -(shift_value(wrap(y, 7, true), -1) * 2));
    ASSERT_EQ(r["l"], ((bits >> 1) & 3) == 0 ? 1 : 0); // not of the or of bits 2..1
    ASSERT_EQ(r["m"], y);
  });
}

} // namespace
} // namespace vlm::test
