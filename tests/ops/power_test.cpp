// Powers: the structure tests pin which factors each exponent builds (squarers, products,
// roots, the divider) and the warnings about y; the sweeps compare the exact cases (a
// certain x with a non-negative integer y) with x^y of plain integer arithmetic; the test
// designs are proved against mathematics, exactly where the result is exact and otherwise
// within the precision the construction keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"
#include "ops/root_model.h"
#include "support/quiet_front_end.h"
#include "workbench/workbench.h"

namespace vlm::test {
namespace {

// x^n in plain integer arithmetic.
int64_t ipow(int64_t x, int64_t n) {
  int64_t r = 1;
  for (int64_t k = 0; k < n; ++k)
    r *= x;
  return r;
}

// m * 2^e == v.
bool represents(int64_t m, int64_t e, int64_t v) {
  return e >= 0 ? shift_value(m, e) == v : m == shift_value(v, -e);
}

// The base name of a generator module ("_mul_sq" for "_mul_sq_7").
std::string base_name(const Module* m) {
  return m->_name.substr(0, m->_name.find_last_of('_'));
}

// The "_power" module below mm.
Module* power_module(const Module* mm) {
  for (Module* c : mm->_modules)
    if (base_name(c) == "_power")
      return c;
  return nullptr;
}

int count_modules(const Module* pm, const std::string& base) {
  int n = 0;
  for (const Module* c : pm->_modules)
    n += base_name(c) == base ? 1 : 0;
  return n;
}

// A link of pm driven from one of its sub-modules' outputs, by name.
bool has_result(const Module* pm, const std::string& name) {
  for (const Module* c : pm->_modules)
    for (const WirePair* p : c->_outports)
      if (p->_external && p->_external->name == name)
        return true;
  return false;
}

class PowerTest : public OpsTest {
public:
  // The constant c * 2^e as the front end makes it.
  Link* constant(Module* mm, int64_t c, int64_t e, bool certain = true) {
    Link* y = link(mm, "y", c, c, c, certain);
    if (e != 0)
      y->exp = mm->new_wire("y_exp", true, 0, 0, e);
    return y;
  }
};

TEST_F(PowerTest, ConstantExponentsBuildOnlyTheFactorsTheyNeed) {
  struct Case {
    const char* y;
    int64_t c, e;
    int squarers, products, roots, dividers;
    std::vector<std::string> results; // links of "_power" driven by its sub-modules
  };
  const Case cases[] = {
      {"0", 0, 0, 0, 0, 0, 0, {}},
      {"1", 1, 0, 0, 0, 0, 0, {}},
      {"2", 2, 0, 1, 0, 0, 0, {"sq_1"}},
      {"3", 3, 0, 1, 1, 0, 0, {"sq_1", "int_1"}},
      {"5", 5, 0, 2, 1, 0, 0, {"sq_1", "sq_2", "int_2"}},
      {"1b-1", 1, -1, 0, 0, 1, 0, {"rt_0"}},
      {"1b-2", 1, -2, 0, 0, 2, 0, {"rt_0", "rt_1"}},
      {"3b-1", 3, -1, 0, 1, 1, 0, {"rt_0", "out"}},
      {"-1", -1, 0, 0, 0, 0, 1, {"out"}},
      {"-2", -2, 0, 1, 0, 0, 1, {"sq_1", "out"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.y);
    Module* mm = fresh();
    Link* x = link(mm, "x", -8, 7);
    Link* out = code(mm, &Coders::power_coder, {x, constant(mm, c.c, c.e)});
    Module* pm = power_module(mm);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(count_modules(pm, "_mul_sq"), c.squarers);
    EXPECT_EQ(count_modules(pm, "_mul"), c.products);
    EXPECT_EQ(count_modules(pm, "_sqrt"), c.roots);
    EXPECT_EQ(count_modules(pm, "_div"), c.dividers);
    for (const std::string& name : c.results)
      EXPECT_TRUE(has_result(pm, name)) << name;
    if (c.c == 0) {
      // x^0: the constant 1 without exponent.
      EXPECT_EQ(out->man->width(), 0);
      EXPECT_EQ(out->man->bias, 1);
      EXPECT_EQ(out->exp, nullptr);
    }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(PowerTest, IntegerExponentsOfACertainValueAreExact) {
  for (int64_t n : {0, 1, 2, 3, 5, 6}) {
    SCOPED_TRACE(n);
    Module* mm = fresh();
    Link* x = link(mm, "x", -8, 7);
    Link* out = code(mm, &Coders::power_coder, {x, constant(mm, n, 0)});
    for (int64_t v : values(-8, 7)) {
      set_input(x->man, v);
      ASSERT_TRUE(evaluate(mm));
      ASSERT_TRUE(represents(value_of(out->man), value_of(out->exp), ipow(v, n)))
          << v << "^" << n << ": " << value_of(out->man) << "*2^" << value_of(out->exp);
    }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(PowerTest, VariableUnsignedExponentsOfACertainValueAreExact) {
  struct Case {
    const char* what;
    int64_t mlo, mhi; // y's mantissa
    int64_t elo, ehi; // y's exponent (0, 0: none)
    int squarers;     // sq_0 ... built
  };
  const Case cases[] = {{"3 bits", 0, 7, 0, 0, 2}, {"exponent 1..2", 0, 3, 1, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Module* mm = fresh();
    Link* x = link(mm, "x", -3, 3);
    Link* y = link(mm, "y", c.mlo, c.mhi);
    if (c.ehi != 0)
      y->exp = mm->new_wire("y_exp", true, c.elo, c.ehi, 0);
    Link* out = code(mm, &Coders::power_coder, {x, y});
    Module* pm = power_module(mm);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(count_modules(pm, "_mul_sq"), c.squarers);
    EXPECT_EQ(count_modules(pm, "_sqrt"), 0);
    EXPECT_EQ(count_modules(pm, "_div"), 0);
    for (int64_t v : values(-3, 3))
      for (int64_t ym : values(c.mlo, c.mhi))
        for (int64_t ye : values(c.elo, c.ehi)) {
          set_input(x->man, v);
          set_input(y->man, ym);
          if (y->exp)
            set_input(y->exp, ye);
          ASSERT_TRUE(evaluate(mm));
          int64_t n = shift_value(ym, ye);
          ASSERT_TRUE(represents(value_of(out->man), value_of(out->exp), ipow(v, n)))
              << v << "^" << n << ": " << value_of(out->man) << "*2^" << value_of(out->exp);
        }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(PowerTest, TheFlagsAndUncertaintyOfYAreNamedInWarnings) {
  Link* x = link(m, "x", 0, 7);
  Link* y = constant(m, 2, 0, false);
  y->of = flag(m, "y_of");
  y->uf = flag(m, "y_uf");
  y->nan = flag(m, "y_nan");
  code(m, &Coders::power_coder, {x, y});
  std::vector<std::string> texts;
  for (const IntStr& msg : errors.err_msgs) {
    EXPECT_EQ(msg.level, 5);
    texts.push_back(msg.str);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"*** warning(power_coder): y assumed as certain value",
                                             "*** warning(power_coder): y_nan ignored",
                                             "*** warning(power_coder): y_of ignored",
                                             "*** warning(power_coder): y_uf ignored"}));
  EXPECT_EQ(errors.warning, 4);
  EXPECT_EQ(errors.errors, 0);
  // Built as for a certain 2: one squarer.
  Module* pm = power_module(m);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(count_modules(pm, "_mul_sq"), 1);
}

TEST_F(PowerTest, Pow2OutputsStayZeroForAConstantExponent) {
  Link* x = link(m, "x", 0, 7);
  Func* f = arena.make<Func>("pow2", 5);
  for (Link* in : {x, constant(m, 3, 0)}) {
    f->inports.push_back(arena.make<Port>("in"));
    f->inports.back()->link = in;
  }
  for (int i = 0; i < 5; ++i) {
    f->outports.push_back(arena.make<Port>("out"));
    f->outports.back()->link = Link::create("o" + std::to_string(i + 1), m);
  }
  ASSERT_TRUE(Coders::power2_coder(m, f, &log, &env, &errors));
  EXPECT_TRUE(f->done);
  for (int i = 0; i < 5; ++i)
    EXPECT_TRUE(f->outports[i]->link->specified) << i;
  for (int i = 1; i < 5; ++i) {
    const Link* o = f->outports[i]->link;
    EXPECT_EQ(o->man->width(), 0) << i;
    EXPECT_EQ(o->man->bias, 0) << i;
  }
}

TEST_F(PowerTest, ReciprocalOfZeroIsNotANumberAndOfAnOverflowZero) {
  for (bool nan_wire : {true, false}) {
    SCOPED_TRACE(nan_wire ? "nan wire" : "of and uf");
    env.nan_wire = nan_wire;
    Module* mm = fresh();
    Link* x = link(mm, "x", -4, 3);
    x->of = flag(mm, "x_of");
    x->uf = flag(mm, "x_uf");
    if (nan_wire)
      x->nan = flag(mm, "x_nan");
    Link* out = code(mm, &Coders::power_coder, {x, constant(mm, -1, 0)});
    for (int64_t v : values(-4, 3))
      for (int flags = 0; flags < (nan_wire ? 8 : 4); ++flags) {
        const int64_t of = flags & 1, uf = (flags >> 1) & 1, nan = (flags >> 2) & 1;
        set_input(x->man, v);
        set_input(x->of, of);
        set_input(x->uf, uf);
        if (nan_wire)
          set_input(x->nan, nan);
        ASSERT_TRUE(evaluate(mm));
        const bool in_nan = nan_wire ? nan != 0 : (of && uf);
        const bool over = (of || uf) && !in_nan;
        const int64_t want_nan = in_nan || (v == 0 && !over) ? 1 : 0;
        SCOPED_TRACE(std::to_string(v) + " of " + std::to_string(of) + " uf " + std::to_string(uf) +
                     " nan " + std::to_string(nan));
        if (nan_wire) {
          ASSERT_EQ(value_of(out->nan), want_nan);
          ASSERT_EQ(value_of(out->of), 0);
          ASSERT_EQ(value_of(out->uf), 0);
        } else {
          ASSERT_EQ(value_of(out->of), want_nan);
          ASSERT_EQ(value_of(out->uf), want_nan);
        }
        if (want_nan)
          continue;
        if (over) {
          ASSERT_EQ(value_of(out->man), 0); // 1 / overflow
          continue;
        }
        const double got = std::ldexp(static_cast<double>(value_of(out->man)),
                                      static_cast<int>(value_of(out->exp)));
        ASSERT_LT(std::fabs(got - 1.0 / static_cast<double>(v)),
                  std::ldexp(1.0, static_cast<int>(value_of(out->exp))));
      }
  }
}

TEST(PowerSource, ADecimalFractionIsAnInexactExponent) {
  // "0.5" is the uncertain 4 * 2^-3: it is named in a warning and built as 1/2, one root.
  QuietFrontEnd fe;
  Workbench wb(&fe, "");
  wb.set_source_text("#nonstop\r\n#inport x man(0, 255, 0)\r\ny = x ^ 0.5\r\n");
  wb.compile();
  ASSERT_EQ(wb.compile_errors.errors + wb.coder_errors.errors, 0) << wb.log_text;
  bool warned = false;
  for (const IntStr& msg : wb.coder_errors.err_msgs)
    warned = warned || msg.str == "*** warning(power_coder): 0.5 assumed as certain value";
  EXPECT_TRUE(warned);
  EXPECT_NE(wb.vlog_text.find("module _sqrt_"), std::string::npos);
  EXPECT_EQ(wb.vlog_text.find("module _mul"), std::string::npos);
}

// ---- Test designs: Verilog tools, Icarus against the CSV, the CSV against mathematics ----

TEST(PowerDesigns, ConstantIntegerExponentsAreExact) {
  prove_design("pow_const", [](const Row& r) {
    int64_t x = r["x"];
    for (int64_t n : {0, 1, 2, 3, 5}) {
      std::string p = "p" + std::to_string(n);
      ASSERT_TRUE(represents(r[p], r.opt(p + "_exp"), ipow(x, n))) << x << "^" << n;
    }
  });
}

TEST(PowerDesigns, VariableUnsignedExponentIsExact) {
  prove_design("pow_var", [](const Row& r) {
    int64_t x = r["x"], y = r["y"];
    ASSERT_TRUE(represents(r["p"], r.opt("p_exp"), ipow(x, y))) << x << "^" << y;
  });
}

TEST(PowerDesigns, Pow2ShowsTheIntermediateResults) {
  prove_design("pow2_var", [](const Row& r) {
    int64_t x = r["x"], y = r["y"];
    auto expect = [&](const char* name, int64_t v) {
      ASSERT_TRUE(represents(r[name], r.opt(std::string(name) + "_exp"), v))
          << name << " of " << x << "^" << y;
    };
    expect("p", ipow(x, y));
    expect("c1", x * x);
    expect("c2", ipow(x, y & 1));
    expect("c3", ipow(x, y & 3));
    expect("c4", ipow(x, y));
  });
}

TEST(PowerDesigns, ExponentCarryingExponentIsExact) {
  prove_design("pow_var_exp", [](const Row& r) {
    int64_t x = r["x"], n = shift_value(r["y"], r["y_exp"]);
    ASSERT_TRUE(represents(r["p"], r.opt("p_exp"), ipow(x, n))) << x << "^" << n;
  });
}

// m * 2^e as a double (exact for the small values of the designs).
double real(int64_t m, int64_t e) {
  return std::ldexp(static_cast<double>(m), static_cast<int>(e));
}

// A truncated result r * 2^k of the exact value v > 0: never above v, and below it by less
// than `slack` plus one unit of its last place.
void expect_truncated(const Row& r, const std::string& out, double v, double slack) {
  double got = real(r[out], r.opt(out + "_exp"));
  double ulp = real(1, r.opt(out + "_exp"));
  ASSERT_LE(got, v) << out;
  ASSERT_GT(got, v - slack - ulp) << out << " of " << v;
}

// A reciprocal r * 2^k of the exact value v: at most one unit of its last place from v,
// towards 0, and keeping at least `bits` significant bits.
void expect_reciprocal(const Row& r, const std::string& out, double v, int bits) {
  int64_t k = r.opt(out + "_exp");
  double got = real(r[out], k);
  ASSERT_LE(std::fabs(got), std::fabs(v)) << out;
  ASSERT_LT(std::fabs(v - got), real(1, k)) << out << " of " << v;
  ASSERT_LE(k, Uty::flog2(v) - (bits - 1)) << out << ": too few bits for " << v;
  ASSERT_EQ(r.opt(out + "_nan"), 0) << out;
}

TEST(PowerDesigns, FractionalConstantExponents) {
  prove_design("pow_frac", [](const Row& r) {
    int64_t x = r["x"];
    // x^(1/2): the root of 8 bits to 9 root bits, exponent -6; x^(1/4) the root of that
    // root (10 bits, odd exponent -6: 11 root bits, exponent -3 - 7).
    ASSERT_EQ(r.opt("h_exp"), -6);
    ASSERT_EQ(r["h"], root_at(x, 0, -6));
    ASSERT_EQ(r.opt("q_exp"), -10);
    ASSERT_EQ(r["q"], root_at(root_at(x, 0, -6), -6, -10));
    // x^(3/2) = x * x^(1/2): the root's truncation (below 2^-6) times x, then the product's
    // own truncation.
    double xv = static_cast<double>(x);
    expect_truncated(r, "t", xv * std::sqrt(xv), xv * real(1, -6));
  });
}

TEST(PowerDesigns, NegativeConstantExponentsAreReciprocals) {
  prove_design("pow_neg", [](const Row& r) {
    int64_t x = r["x"];
    ASSERT_EQ(r["r1_nan"], x == 0 ? 1 : 0);
    ASSERT_EQ(r["r2_nan"], x == 0 ? 1 : 0);
    if (x == 0)
      return;
    // At least as many significant bits as the magnitude of x (of x^2) has, less one.
    expect_reciprocal(r, "r1", 1.0 / static_cast<double>(x), 2);
    expect_reciprocal(r, "r2", 1.0 / static_cast<double>(x * x), 6);
  });
}

TEST(PowerDesigns, ReciprocalOfZeroWithoutANanWire) {
  prove_design("pow_neg_nw0", [](const Row& r) {
    int64_t x = r["x"];
    ASSERT_EQ(r["r1_of"], x == 0 ? 1 : 0);
    ASSERT_EQ(r["r1_uf"], x == 0 ? 1 : 0);
    if (x != 0)
      expect_reciprocal(r, "r1", 1.0 / static_cast<double>(x), 2);
  });
}

TEST(PowerDesigns, VariableSignedExponent) {
  prove_design("pow_var_signed", [](const Row& r) {
    int64_t x = r["x"], y = r["y"];
    if (y >= 0) {
      ASSERT_TRUE(represents(r["p"], r.opt("p_exp"), ipow(x, y))) << x << "^" << y;
      ASSERT_EQ(r["p_nan"], 0);
      return;
    }
    ASSERT_EQ(r["p_nan"], x == 0 ? 1 : 0);
    if (x != 0)
      expect_reciprocal(r, "p", 1.0 / static_cast<double>(ipow(x, -y)), 8);
  });
}

TEST(PowerDesigns, VariableFractionalExponent) {
  // x certain of 6 bits, |y| of 3 bits: roots and products keep wl = 6 + 1 + (3 - 1) / 2 = 8
  // bits. A root's top bit is 2^3 (wl / 2 - 1), so for x >= 1 its truncation loses less
  // than 2^(3 - wl) of it; a product keeps wl bits, losing less than 2^-(wl - 1). y = m / 4
  // takes two roots and two products at most.
  const int wl = 8;
  const double bound = 2 * std::ldexp(1.0, 3 - wl) + 2 * std::ldexp(1.0, 1 - wl);
  prove_design("pow_var_frac", [&](const Row& r) {
    double x = static_cast<double>(r["x"]), y = real(r["y"], r["y_exp"]);
    if (x == 0) {
      ASSERT_EQ(real(r["p"], r.opt("p_exp")), y == 0 ? 1.0 : 0.0); // 0^0 = 1
      return;
    }
    double v = std::pow(x, y);
    expect_truncated(r, "p", v, v * bound);
  });
}

} // namespace
} // namespace vlm::test
