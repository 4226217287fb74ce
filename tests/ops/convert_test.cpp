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

int64_t row_value(const Row& r, const std::string& n) {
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
      ASSERT_EQ(row_value(r, o), row_value(r, i));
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
      want = row_value(r, i);
    ASSERT_EQ(row_value(r, o), want);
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
    ASSERT_EQ(r["n"], r["z"] & 15);
  });
}

// ---- Structure: what the ranges decide at compile time ----

Link* with_exp(OpsTest& t, Module* mm, Link* l, int64_t lo, int64_t hi, int64_t bias = 0) {
  (void)t;
  l->exp = lo == hi ? mm->new_wire(l->name() + "_exp", true, 0, 0, lo)
                    : mm->new_wire(l->name() + "_exp", true, lo - bias, hi - bias, bias);
  return l;
}

// A count or switch input of the coders: a constant link.
Link* constant(OpsTest& t, Module* mm, int64_t v) {
  return t.link(mm, "k" + std::to_string(mm->_tmp_idx++), v, v, v);
}

TEST_F(OpsTest, SetMaxIfAndSetMinIfSelectTheExtremeByTheCondition) {
  for (bool largest : {true, false}) {
    SCOPED_TRACE(largest ? "max" : "min");
    Module* mm = fresh();
    Link* in = with_exp(*this, mm, link(mm, "x", -3, 4, 1), -1, 2);
    Wire* cond = flag(mm, "c");
    Link* out = Link::create("o", mm);
    if (largest)
      mm->set_max_if(out, nullptr, cond, in);
    else
      mm->set_min_if(out, nullptr, cond, in);
    ASSERT_NE(out->exp, nullptr);
    EXPECT_EQ(out->exp->name, "o_exp");
    // 4 * 2^2 is the largest value, -3 * 2^2 the smallest.
    int64_t want_man = largest ? 4 : -3;
    for (int64_t c : {0, 1})
      for (int64_t v : values(-3, 4))
        for (int64_t e : values(-1, 2)) {
          set_input(cond, c);
          set_input(in->man, v);
          set_input(in->exp, e);
          ASSERT_TRUE(evaluate(mm));
          ASSERT_EQ(value_of(out->man), c ? want_man : v);
          ASSERT_EQ(value_of(out->exp), c ? 2 : e);
        }
  }
  // The constant forms; a positive smallest mantissa takes the smallest exponent.
  Module* mm = fresh();
  Link* in = with_exp(*this, mm, link(mm, "x", 2, 5), -1, 3);
  Link* hi = Link::create("hi", mm);
  Link* lo = Link::create("lo", mm);
  mm->set_max(hi, in);
  mm->set_min(lo, in);
  EXPECT_EQ(hi->man->width(), 0);
  EXPECT_EQ(hi->man->bias, 5);
  EXPECT_EQ(hi->exp->bias, 3);
  EXPECT_EQ(lo->man->bias, 2);
  EXPECT_EQ(lo->exp->bias, -1);
  EXPECT_TRUE(mm->_nodes.empty());
}

TEST_F(OpsTest, ClipDecidesWhatTheFlagRangesDecide) {
  // Always overflowing, never a not-a-number: the constant largest value, no logic.
  Link* a = link(m, "a", -4, 3);
  a->of = m->new_wire("a_of", true, 0, 0, 1);
  Link* r = code(m, &Coders::clip_coder, {a});
  EXPECT_EQ(r->man->width(), 0);
  EXPECT_EQ(r->man->bias, 3);
  EXPECT_TRUE(m->_nodes.empty());
  EXPECT_EQ(r->of, nullptr);

  // A variable underflow only: a multiplexer between the constant smallest and the value.
  Module* mm = fresh();
  Link* b = link(mm, "b", -4, 3);
  b->uf = flag(mm, "b_uf");
  r = code(mm, &Coders::clip_coder, {b});
  EXPECT_EQ(count_ope(mm, kOpeMpx), 1);
  EXPECT_EQ(r->uf, nullptr);
  for (int64_t u : {0, 1})
    for (int64_t v : values(-4, 3)) {
      set_input(b->uf, u);
      set_input(b->man, v);
      ASSERT_TRUE(evaluate(mm));
      ASSERT_EQ(value_of(r->man), u ? -4 : v);
    }

  // No flags: a plain copy.
  mm = fresh();
  Link* c = with_exp(*this, mm, link(mm, "c", 0, 5, 2), 0, 1);
  r = code(mm, &Coders::clip_coder, {c});
  EXPECT_EQ(count_ope(mm, kOpeLet), 2);
  EXPECT_EQ(count_ope(mm, kOpeMpx), 0);
  EXPECT_EQ(r->man->s_max(), 5);
}

TEST_F(OpsTest, ToIntOfAConstantExponentShiftsInline) {
  Link* x = with_exp(*this, m, link(m, "x", -4, 3), 3, 3);
  x->of = flag(m, "x_of");
  Link* r = code(m, &Coders::toint_coder, {x});
  EXPECT_TRUE(m->_modules.empty());
  EXPECT_EQ(r->exp, nullptr);
  ASSERT_NE(r->of, nullptr);
  EXPECT_EQ(r->of->name, "r_of");
  EXPECT_EQ(r->man->s_min(), -32);
  EXPECT_EQ(r->man->s_max(), 24);
  EXPECT_TRUE(r->certain());
  EXPECT_EQ(r->guaranteed_bits(), r->man->swidth());

  Module* mm = fresh();
  Link* y = with_exp(*this, mm, link(mm, "y", -4, 3), 0, 3);
  code(mm, &Coders::toint_coder, {y});
  ASSERT_EQ(mm->_modules.size(), 1u);
  EXPECT_EQ(mm->_modules[0]->_name.rfind("_shift_", 0), 0u);
  EXPECT_NE(driven(mm->_modules[0], "wk_0b"), nullptr);
}

TEST_F(OpsTest, FullFixStagesReachTheShiftedRange) {
  Link* x = with_exp(*this, m, link(m, "x", -4, 3), 0, 3);
  Link* r = code(m, &Coders::fullfix_coder, {x});
  ASSERT_EQ(m->_modules.size(), 1u);
  const Module* child = m->_modules[0];
  EXPECT_EQ(child->_name.rfind("_full_fix_", 0), 0u);
  EXPECT_EQ(count_ope(child, kOpeMpx), 2);
  EXPECT_EQ(r->man->s_min(), -32);
  EXPECT_EQ(r->man->s_max(), 24);
  EXPECT_EQ(r->exp, nullptr); // the constant exponent 0 is no wire of the result

  Module* mm = fresh();
  Link* y = with_exp(*this, mm, link(mm, "y", -4, 3), -1, 2);
  r = code(mm, &Coders::fullfix_coder, {y});
  ASSERT_NE(r->exp, nullptr);
  EXPECT_EQ(r->exp->width(), 0);
  EXPECT_EQ(r->exp->bias, -1);
  EXPECT_EQ(r->man->s_min(), -32);
}

TEST_F(OpsTest, ToFixFlagsOnlyWhatCanPassTheTemplate) {
  Link* t = link(m, "t", -8, 7);
  Link* fits = link(m, "a", -8, 7);
  fits->of = flag(m, "a_of");
  Link* r = code(m, &Coders::tofix_coder, {fits, t});
  ASSERT_NE(r->of, nullptr); // a copy of a's overflow, no comparison
  EXPECT_EQ(r->uf, nullptr);
  ASSERT_EQ(m->_modules.size(), 1u);
  EXPECT_EQ(m->_modules[0]->_description, "to fix: man(-8~7) exp(0)");
  EXPECT_EQ(driven(m->_modules[0], "u_space"), nullptr);

  Module* mm = fresh();
  Link* wide = link(mm, "b", -20, 7);
  Link* t2 = with_exp(*this, mm, link(mm, "t", -8, 7), 1, 1);
  r = code(mm, &Coders::tofix_coder, {wide, t2});
  EXPECT_EQ(r->of, nullptr); // 7 / 2 always fits below the top
  ASSERT_NE(r->uf, nullptr);
  EXPECT_EQ(mm->_modules[0]->_description, "to fix: man(-8~7) exp(1)");
  EXPECT_NE(driven(mm->_modules[0], "l_space"), nullptr);
  EXPECT_EQ(r->man->width(), 4);
  EXPECT_EQ(r->exp->bias, 1);
}

TEST_F(OpsTest, ReduceAddsTheDroppedBitsToTheExponent) {
  Link* x = link(m, "x", -7, 6);
  Link* r = code(m, &Coders::reduce_coder, {x});
  EXPECT_EQ(r->exp->bias, 1);
  EXPECT_EQ(r->man->s_min(), -4); // floor(-7 / 2): the range of the shifted value
  EXPECT_EQ(r->man->s_max(), 3);
  r = code(m, &Coders::reduce2_coder, {x, constant(*this, m, 3)});
  EXPECT_EQ(r->exp->bias, 3);
  EXPECT_EQ(r->man->s_min(), -1);
  EXPECT_EQ(r->man->s_max(), 0);
  EXPECT_EQ(errors.errors, 0);

  // A count that is not constant is reported and its bias is used.
  Link* n = link(m, "n", 2, 3, 2);
  r = code(m, &Coders::reduce2_coder, {x, n});
  EXPECT_EQ(errors.errors, 1);
  ASSERT_EQ(errors.err_msgs.size(), 1u);
  EXPECT_EQ(errors.err_msgs[0].str, "2nd parameter of reduce should be constant");
  EXPECT_EQ(r->exp->bias, 2);
}

TEST_F(OpsTest, OfWithoutAnOverflowIsTheConstantZero) {
  Link* x = link(m, "x", 0, 7);
  Link* r = code(m, &Coders::of_coder, {x});
  EXPECT_EQ(r->man->width(), 0);
  EXPECT_EQ(r->man->bias, 0);
  EXPECT_TRUE(logged("*** error(of_coder): no input"));
  x->uf = m->new_wire("x_uf", true, 0, 0, 1);
  r = code(m, &Coders::uf_coder, {x});
  EXPECT_EQ(r->man->bias, 1);
  EXPECT_TRUE(m->_modules.empty());
  x->of = flag(m, "x_of");
  r = code(m, &Coders::of_coder, {x});
  ASSERT_EQ(m->_modules.size(), 1u);
  EXPECT_EQ(m->_modules[0]->_name.rfind("_of_", 0), 0u);
  EXPECT_EQ(r->man->width(), 1);
}

TEST_F(OpsTest, CertaintyMarks) {
  Link* x = with_exp(*this, m, link(m, "x", -4, 3, 0, false), 0, 1);
  x->nan = flag(m, "x_nan");
  Link* c = code(m, &Coders::toctn_coder, {x});
  EXPECT_TRUE(c->certain());
  EXPECT_EQ(c->guaranteed_bits(), 3);
  ASSERT_NE(c->exp, nullptr);
  EXPECT_EQ(c->nan->name, "r_nan");
  Link* u = code(m, &Coders::tounc_coder, {c});
  EXPECT_FALSE(u->certain());
  EXPECT_EQ(u->error_ratio(), 1.0);
}

TEST_F(OpsTest, ModDropsAndCutsBits) {
  Link* x = link(m, "x", 0, 255);
  auto args = [&](std::vector<int64_t> p) {
    std::vector<Link*> in{x};
    for (int64_t v : p)
      in.push_back(constant(*this, m, v));
    return in;
  };
  Link* r = code(m, &Coders::mod_coder, args({0, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(r->man->s_max(), 63);
  const ModWire* mw = r->man->src->_right_wires[0];
  EXPECT_EQ(mw->_st_right, 2);
  r = code(m, &Coders::mod_coder, args({4, 0, 0, 1, 6, 0, 1, 0}));
  mw = r->man->src->_right_wires[0];
  EXPECT_EQ(mw->_st_left, 4);
  EXPECT_EQ(mw->_ope, 6);
  EXPECT_TRUE(mw->_not);
  EXPECT_EQ(r->man->s_max(), 2); // a one-bit truth appended with a zero bit
  EXPECT_EQ(errors.errors, 0);

  // Cutting and dropping every bit reads 0, whatever is appended; no part-select is left
  // that reads no bit (the fixture checks every operand).
  for (const std::vector<int64_t>& p : {std::vector<int64_t>{8, 0, 0, 0, 0, 0, 0, 0},
                                        {0, 9, 2, 0, 0, 0, 0, 0},
                                        {5, 3, 0, 2, 0, 1, 0, 0}}) {
    r = code(m, &Coders::mod_coder, args(p));
    EXPECT_EQ(r->man->width(), 0);
    EXPECT_EQ(r->man->bias, 0);
  }
  // A reduction code that names no reduction is reported and left out.
  r = code(m, &Coders::mod_coder, args({0, 0, 0, 0, 9, 0, 0, 0}));
  EXPECT_EQ(errors.errors, 1);
  EXPECT_EQ(errors.err_msgs.back().str, "reduction operator of mod should be 5, 6 or 7");
  EXPECT_EQ(r->man->s_max(), 255);
}

} // namespace
} // namespace vlm::test
