// Products: every multiplier is swept over all values of small operands and compared with
// plain integer arithmetic (a certain product is exact); the constant multiplier over a
// table of constants, with its adder count; uncertain products against the interval their
// rescaling allows; the flags against truth tables written from the flag rules; the coders'
// three paths; and the test designs through the Verilog tools, Icarus and mathematics.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "ops/coders.h"
#include "ops/design_proof.h"
#include "ops/ops_fixture.h"

namespace vlm::test {
namespace {

// ---- Reference model ----

// A mantissa operand: represented range [lo, hi] with bias.
struct Range {
  int64_t lo, hi, bias;
};

const Range kRanges[] = {
    {0, 15, 0},   // unsigned
    {-8, 7, 0},   // signed
    {-4, 3, 0},   // narrow signed
    {0, 1, 0},    // one bit
    {-1, 0, 0},   // one signed bit
    {3, 10, 5},   // with a bias
    {-9, -2, -4}, // negative only, biased
    {0, 31, 0},   // wider unsigned
};

std::string text(const Range& r) {
  return "[" + std::to_string(r.lo) + ", " + std::to_string(r.hi) + "]+" + std::to_string(r.bias);
}

enum class WireOp { kMul, kMulv, kMull, kMulLogic };

const char* op_text(WireOp op) {
  switch (op) {
  case WireOp::kMul:
    return "mul";
  case WireOp::kMulv:
    return "mulv";
  case WireOp::kMull:
    return "mull";
  default:
    return "mul (use_logic_mul)";
  }
}

class MulTest : public OpsTest {
protected:
  Wire* operand(Module* mm, const std::string& name, const Range& r, bool certain = true) {
    return input(mm, name, r.lo - r.bias, r.hi - r.bias, r.bias, certain);
  }

  // Sweeps every value pair (every value of a square) and checks the exact product and the
  // declared range.
  void sweep_product(Module* mm, Wire* out, Wire* a, Wire* b) {
    const bool square = a == b;
    for (int64_t x = a->s_min(); x <= a->s_max(); ++x)
      for (int64_t y = square ? x : b->s_min(); y <= (square ? x : b->s_max()); ++y) {
        set_input(a, x);
        set_input(b, y);
        ASSERT_TRUE(evaluate(mm));
        ASSERT_EQ(value_of(out), x * y) << x << " * " << y;
        ASSERT_LE(out->s_min(), x * y);
        ASSERT_GE(out->s_max(), x * y);
      }
  }
};

TEST_F(MulTest, VariableProductsAreExact) {
  for (WireOp op : {WireOp::kMul, WireOp::kMulv, WireOp::kMull, WireOp::kMulLogic})
    for (const Range& r1 : kRanges)
      for (const Range& r2 : kRanges) {
        SCOPED_TRACE(std::string(op_text(op)) + " " + text(r1) + " * " + text(r2));
        env.use_logic_mul = op == WireOp::kMulLogic;
        Module* mm = fresh();
        Wire* a = operand(mm, "a", r1);
        Wire* b = operand(mm, "b", r2);
        Wire* out = mm->new_wire("p");
        switch (op) {
        case WireOp::kMulv:
          mm->mulv(out, a, b, 1);
          break;
        case WireOp::kMull:
          mm->mull(out, a, b, 1);
          break;
        default:
          mm->mul(out, a, b, 1);
          break;
        }
        EXPECT_TRUE(out->certain);
        // One multiply node for the operator, none for the logic multiplier.
        const bool logic = op == WireOp::kMull || op == WireOp::kMulLogic;
        EXPECT_EQ(count_ope(mm, kOpeMul), logic ? 0 : 1);
        sweep_product(mm, out, a, b);
      }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(MulTest, SquaresAreExact) {
  for (bool logic : {false, true})
    for (const Range& r : kRanges) {
      SCOPED_TRACE(std::string(logic ? "logic " : "operator ") + text(r));
      env.use_logic_mul = logic;
      Module* mm = fresh();
      Wire* a = operand(mm, "a", r);
      Wire* out = mm->new_wire("sq");
      mm->mul_sq(out, a, 1);
      EXPECT_EQ(count_ope(mm, kOpeMul), logic ? 0 : 1);
      sweep_product(mm, out, a, a);
    }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(MulTest, OperatorRangesIncludeZeroAndSignTheUnsignedSide) {
  struct Case {
    Range a, b;
    int64_t lo, hi;
  };
  const Case cases[] = {
      {{0, 15, 0}, {-8, 7, 0}, -120, 105}, // the unsigned side becomes [-1, 15]
      {{2, 3, 0}, {2, 3, 0}, 0, 9},        // 0 is always inside
      {{-3, -1, 0}, {-3, -1, 0}, 0, 9},
  };
  for (const Case& c : cases) {
    Module* mm = fresh();
    Wire* out = mm->new_wire("p");
    mm->mulv(out, operand(mm, "a", c.a), operand(mm, "b", c.b), 1);
    EXPECT_EQ(out->minimum, c.lo);
    EXPECT_EQ(out->maximum, c.hi);
    EXPECT_EQ(out->bias, 0);
  }
  // force_sd: a signed copy one bit wider; a signed wire is its own signed form.
  Wire* u = operand(m, "u", {0, 15, 0});
  Wire* s = m->force_sd(u);
  EXPECT_NE(s, u);
  EXPECT_EQ(s->minimum, -1);
  EXPECT_EQ(s->width(), 5);
  Wire* v = operand(m, "v", {-2, 1, 0});
  EXPECT_EQ(m->force_sd(v), v);
}

TEST_F(MulTest, LogicMultiplierTakesTheNarrowerOperandBitByBit) {
  // A 3-bit unsigned multiplier: three partial products, two adders.
  Wire* x = operand(m, "x", {0, 7, 0});
  Wire* y = operand(m, "y", {0, 31, 0});
  Wire* out = m->new_wire("p");
  m->mull(out, y, x, 1);
  EXPECT_EQ(count_ope(m, kOpeMpx), 3);
  EXPECT_EQ(count_ope(m, kOpeAdd), 2);
  for (const Node* n : m->_nodes) {
    if (n->_ope == kOpeMpx) {
      EXPECT_EQ(n->_right_wires[0]->wire(), x); // x selects
    }
  }
  // A signed 3-bit multiplier: its top partial product enters negated.
  Module* mm = fresh();
  Wire* sx = operand(mm, "x", {-4, 3, 0});
  Wire* sy = operand(mm, "y", {0, 31, 0});
  mm->mull(mm->new_wire("p"), sx, sy, 1);
  int negated = 0;
  for (const Node* n : mm->_nodes)
    for (const ModWire* r : n->_right_wires)
      negated += r->_neg ? 1 : 0;
  EXPECT_EQ(negated, 1);
}

TEST_F(MulTest, ConstantFactorsWithoutChains) {
  // 0, 1, -1 and powers of two: wiring only, no adder besides the bias-free form of x.
  const int64_t constants[] = {0, 1, -1, 8, -8, 64};
  for (bool logic : {false, true})
    for (int64_t c : constants) {
      SCOPED_TRACE("const " + std::to_string(c) + (logic ? " logic" : ""));
      Module* mm = fresh();
      Wire* x = operand(mm, "x", {-5, 9, 2});
      Wire* k = mm->new_wire("k", true, 0, 0, c);
      Wire* out = mm->new_wire("p");
      if (logic)
        mm->mull(out, k, x, 1);
      else
        mm->mul(out, x, k, 1);
      EXPECT_EQ(count_ope(mm, kOpeMul), 0);
      for (const Node* n : mm->_nodes) {
        if (n->_ope == kOpeAdd) {
          EXPECT_EQ(n->_left_wire, x->cached(&Wire::Derived::simple));
        }
      }
      for (int64_t v = x->s_min(); v <= x->s_max(); ++v) {
        set_input(x, v);
        ASSERT_TRUE(evaluate(mm));
        ASSERT_EQ(value_of(out), v * c) << v;
      }
    }
}

TEST_F(MulTest, ZeroAndConstantOperandsFold) {
  Wire* x = operand(m, "x", {0, 15, 0}, false);
  Wire* out = m->new_wire("p");
  m->mul(out, x, nullptr, 1);
  EXPECT_EQ(out->width(), 0);
  EXPECT_EQ(out->bias, 0);
  EXPECT_FALSE(out->certain); // certain only when both are
  Wire* out2 = m->new_wire("q");
  m->mul(out2, m->new_wire("c3", true, 0, 0, 3), m->new_wire("c5", true, 0, 0, -5), 1);
  EXPECT_EQ(out2->width(), 0);
  EXPECT_EQ(out2->bias, -15);
  Wire* sq = m->new_wire("sq");
  m->mul_sq(sq, m->new_wire("c7", true, 0, 0, -7), 1);
  EXPECT_EQ(sq->bias, 49);
  EXPECT_TRUE(m->_nodes.empty());
}

TEST_F(MulTest, MissingResultIsLoggedAndBuildsNothing) {
  Wire* a = operand(m, "a", {0, 3, 0});
  Wire* b = operand(m, "b", {0, 3, 0});
  m->mul(static_cast<Wire*>(nullptr), a, b, 1);
  m->mulv(nullptr, a, b, 1);
  m->mull(static_cast<Wire*>(nullptr), a, b, 1);
  m->mulc(nullptr, a, 5, false, true, 1);
  m->mul_sq(nullptr, a, 1);
  m->mulv_sq(nullptr, a, 1);
  m->mull_sq(nullptr, a, 1);
  const std::string ab = "in1(" + a->str() + "), in2(" + b->str() + ")";
  EXPECT_TRUE(logged("*** error(mul): out is null. " + ab));
  EXPECT_TRUE(logged("*** error(mulv): out is null. " + ab));
  EXPECT_TRUE(logged("*** error(mull): out is null. " + ab));
  EXPECT_TRUE(logged("*** error(mulc): out is null. in1(" + a->str() + "), const_val(5)"));
  EXPECT_TRUE(logged("*** error(mul): out is null. in1(" + a->str() + ")"));
  EXPECT_TRUE(logged("*** error(mulv_sq): out is null. in1(" + a->str() + ")"));
  EXPECT_TRUE(logged("*** error(mull): out is null. in1(" + a->str() + ")"));
  EXPECT_TRUE(m->_nodes.empty());
}

TEST_F(MulTest, ProductsBeyondSixtyFourBitsAreReported) {
  // The operator: the corner products leave 64 bits.
  Wire* a = operand(m, "a", {0, int64_t{1} << 40, 0});
  Wire* b = operand(m, "b", {-(int64_t{1} << 30), 0, 0});
  m->mulv(m->new_wire("p"), a, b, 1);
  ASSERT_GE(errors.errors, 1);
  EXPECT_EQ(errors.err_msgs[0].str, "long long range over: " + std::to_string(int64_t{1} << 40) +
                                        " * " + std::to_string(-(int64_t{1} << 30)) + " ");
  EXPECT_EQ(errors.err_msgs[0].level, 3);
  // The logic multiplier's partial sums as well.
  const int before = errors.errors;
  Module* mm = fresh();
  mm->mull(mm->new_wire("p"), operand(mm, "a", {0, int64_t{1} << 40, 0}),
           operand(mm, "b", {0, int64_t{1} << 30, 0}), 1);
  EXPECT_GT(errors.errors, before);
  for (const auto& e : errors.err_msgs)
    EXPECT_EQ(e.str.rfind("long long range over: ", 0), 0u) << e.str;
}

} // namespace
} // namespace vlm::test

namespace vlm::test {
namespace {

// ---- Constant multiplier ----

// Adders of a constant multiplier: every add node except the bias-free form of x.
int chain_adders(const Module* mm, const Wire* x) {
  int n = 0;
  for (const Node* node : mm->_nodes)
    n += node->_ope == kOpeAdd && node->_left_wire != x->cached(&Wire::Derived::simple) ? 1 : 0;
  return n;
}

TEST_F(MulTest, ConstantFactorsAreExactWithoutAMultiplier) {
  const Range operands[] = {{0, 15, 0}, {-8, 7, 0}, {3, 10, 5}};
  std::vector<int64_t> constants;
  for (int64_t c = -300; c <= 300; ++c)
    constants.push_back(c);
  for (int64_t c : {12345, 65537, 5 * (1 << 20) + 5, 3 * (1 << 18) + 13, -1000001, 0x7fff'ffff})
    constants.push_back(c);
  for (const Range& r : operands)
    for (int64_t c : constants) {
      SCOPED_TRACE(text(r) + " * " + std::to_string(c));
      Module* mm = fresh();
      Wire* x = operand(mm, "x", r);
      Wire* out = mm->new_wire("p");
      mm->mulc(out, x, c, false, true, 1);
      ASSERT_EQ(count_ope(mm, kOpeMul), 0);
      for (int64_t v = r.lo; v <= r.hi; ++v) {
        set_input(x, v);
        ASSERT_TRUE(evaluate(mm));
        ASSERT_EQ(value_of(out), v * c) << v;
        ASSERT_LE(out->s_min(), v * c);
        ASSERT_GE(out->s_max(), v * c);
      }
    }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(MulTest, ConstantChainsCostOneAdderPerBuiltStep) {
  struct Case {
    int64_t c;
    int adders;
  };
  // One adder per step of each block's chain, a step equal to an earlier one (in any block)
  // built once, and one adder per further block.
  const Case cases[] = {
      {3, 1},
      {7, 1},
      {10, 1},
      {11, 2},
      {13, 2},
      {45, 2},
      {100, 2},
      {1000, 2},
      {255, 1},
      {12345, 4},
      {-13, 2},
      {65537, 1},
      {5 * (int64_t{1} << 20) + 5, 2},
      {3 * (int64_t{1} << 18) + 13, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.c);
    Module* mm = fresh();
    Wire* x = operand(mm, "x", {0, 255, 0});
    Wire* out = mm->new_wire("p");
    mm->mulc(out, x, c.c, false, true, 1);
    EXPECT_EQ(chain_adders(mm, x), c.adders);
    for (int64_t v : {0, 1, 77, 255}) {
      set_input(x, v);
      ASSERT_TRUE(evaluate(mm));
      ASSERT_EQ(value_of(out), v * c.c) << v;
    }
  }
  // 10 = 5 << 1: t = x + (x << 2), and the result is t << 1.
  Module* mm = fresh();
  Wire* x = operand(mm, "x", {0, 255, 0});
  Wire* out = mm->new_wire("p");
  mm->mulc(out, x, 10, false, true, 1);
  ASSERT_EQ(chain_adders(mm, x), 1);
  const Node* copy = out->src;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->_ope, kOpeLet);
  EXPECT_EQ(copy->_right_wires[0]->_lg_right, 1);
  const Node* add = copy->_right_wires[0]->wire()->src;
  ASSERT_NE(add, nullptr);
  ASSERT_EQ(add->_ope, kOpeAdd);
  EXPECT_EQ(add->_right_wires[0]->wire(), x);
  EXPECT_EQ(add->_right_wires[1]->wire(), x);
  EXPECT_EQ(add->_right_wires[1]->_lg_right, 2);
}

TEST_F(MulTest, ConstantProductsKeepTheCertaintyGiven) {
  for (bool x_certain : {true, false})
    for (bool c_certain : {true, false}) {
      Module* mm = fresh();
      Wire* x = operand(mm, "x", {0, 15, 0}, x_certain);
      Wire* out = mm->new_wire("p");
      mm->mulc(out, x, 13, false, c_certain, 1);
      EXPECT_EQ(out->certain, x_certain && c_certain);
    }
  // neg_val negates; a negative constant flips it back.
  Wire* x = operand(m, "x", {0, 15, 0});
  Wire* a = m->new_wire("a");
  Wire* b = m->new_wire("b");
  m->mulc(a, x, 13, true, true, 1);
  m->mulc(b, x, -13, true, true, 1);
  for (int64_t v = 0; v <= 15; ++v) {
    set_input(x, v);
    ASSERT_TRUE(evaluate(m));
    ASSERT_EQ(value_of(a), -13 * v);
    ASSERT_EQ(value_of(b), 13 * v);
  }
}

TEST_F(MulTest, ConstantProductsBeyondSixtyFourBitsAreReported) {
  // The product itself leaves 64 bits.
  Wire* x = operand(m, "x", {0, int64_t{1} << 62, 0});
  m->mulc(m->new_wire("p"), x, 5, false, true, 1);
  ASSERT_GE(errors.errors, 1);
  EXPECT_EQ(errors.err_msgs[0].str,
            "long long range over: " + std::to_string(int64_t{1} << 62) + " * 5 ");
  // The product fits, a difference step of the chain does not: 7x = (x << 3) - x spans
  // [-2^63 - 2^60, 2^63] for a signed 61-bit x.
  const int before = errors.errors;
  Module* mm = fresh();
  Wire* s = operand(mm, "s", {-(int64_t{1} << 60), (int64_t{1} << 60) - 1, 0});
  mm->mulc(mm->new_wire("p"), s, 7, false, true, 1);
  ASSERT_GT(errors.errors, before);
  EXPECT_EQ(errors.err_msgs[before].str.rfind("long long range over: ", 0), 0u);
}

// ---- Link level: certain and uncertain products ----

struct LinkOperand {
  Range man;
  bool certain;
  bool has_exp;
  int64_t elo, ehi;
};

Link* make_link(MulTest& t, Module* mm, const std::string& name, const LinkOperand& o) {
  Link* l = t.link(mm, name, o.man.lo, o.man.hi, o.man.bias, o.certain);
  if (o.has_exp)
    l->exp = o.elo == o.ehi ? mm->new_wire(name + "_exp", true, 0, 0, o.elo)
                            : mm->new_wire(name + "_exp", true, o.elo, o.ehi, 0);
  if (o.certain)
    l->set_guaranteed_bits(l->man->swidth());
  return l;
}

std::vector<int64_t> exps(const LinkOperand& o) {
  return o.has_exp ? values(o.elo, o.ehi) : std::vector<int64_t>{0};
}

// The bits an uncertain product may drop: its noise is the other operand's magnitude
// times the noise of this one (both uncertain: the sum of the magnitudes).
int64_t noise_factor(int64_t a, bool ca, int64_t b, bool cb) {
  if (!ca && !cb)
    return std::abs(a) + std::abs(b);
  return ca ? std::abs(a) : std::abs(b);
}

enum class Rescaling { kNoise, kTransMax, kInPlace };

// Sweeps a link product: certain products are exact; uncertain ones drop k low bits
// (floor), k within the noise (kNoise), the fewest bits that make the mantissa fit
// `width` (kTransMax, kInPlace).
void sweep_link(MulTest& t, Module* mm, Link* out, Link* in1, Link* in2, const LinkOperand& o1,
                const LinkOperand& o2, Rescaling how, int32_t width) {
  const bool square = in1 == in2;
  for (int64_t a = o1.man.lo; a <= o1.man.hi; ++a)
    for (int64_t b = square ? a : o2.man.lo; b <= (square ? a : o2.man.hi); ++b)
      for (int64_t e1 : exps(o1))
        for (int64_t e2 : square ? std::vector<int64_t>{e1} : exps(o2)) {
          set_input(in1->man, a);
          set_input(in2->man, b);
          if (in1->exp && in1->exp->width() > 0)
            set_input(in1->exp, e1);
          if (in2->exp && in2->exp->width() > 0)
            set_input(in2->exp, e2);
          ASSERT_TRUE(evaluate(mm));
          const int64_t p = a * b;
          const int64_t v = value_of(out->man);
          const int64_t k = value_of(out->exp) - e1 - e2;
          SCOPED_TRACE(std::to_string(a) + "*2^" + std::to_string(e1) + " * " + std::to_string(b) +
                       "*2^" + std::to_string(e2) + " -> " + std::to_string(v) + "*2^" +
                       std::to_string(value_of(out->exp)));
          ASSERT_LE(out->man->s_min(), v);
          ASSERT_GE(out->man->s_max(), v);
          if (o1.certain && o2.certain) {
            ASSERT_EQ(k, 0);
            ASSERT_EQ(v, p);
            continue;
          }
          ASSERT_GE(k, 0);
          ASSERT_EQ(v, shift_value(p, -k)); // floor: low bits dropped
          if (how == Rescaling::kNoise) {
            const int64_t c = square ? 2 * std::abs(a) : noise_factor(a, o1.certain, b, o2.certain);
            ASSERT_LE(int64_t{1} << k, std::max<int64_t>(c, 1));
          } else {
            auto fits = [&](int64_t x) {
              return out->man->ssd() ? x >= Uty::sigmin(width) && x <= Uty::sigmax(width)
                                     : x >= 0 && x <= Uty::unsmax(width);
            };
            ASSERT_TRUE(fits(v));
            if (k > 0) {
              ASSERT_FALSE(fits(shift_value(p, -(k - 1)))) << "shifted more than needed";
            }
          }
        }
  (void)t;
}

struct LinkCase {
  LinkOperand a, b;
};

std::vector<LinkCase> link_cases() {
  std::vector<LinkCase> out;
  for (bool c1 : {true, false})
    for (bool c2 : {true, false}) {
      out.push_back({{{0, 15, 0}, c1, false, 0, 0}, {{-8, 7, 0}, c2, false, 0, 0}});
      out.push_back({{{-12, 9, 0}, c1, true, 2, 2}, {{0, 20, 0}, c2, true, -1, -1}});
      out.push_back({{{1, 30, 0}, c1, true, -1, 1}, {{-5, 9, 3}, c2, true, 0, 2}});
      out.push_back({{{-20, -1, 0}, c1, true, 0, 1}, {{0, 6, 0}, c2, false, 0, 0}});
    }
  return out;
}

TEST_F(MulTest, LinkProductsExactOrWithinTheirNoise) {
  for (bool logic : {false, true})
    for (bool tmax : {false, true})
      for (const LinkCase& c : link_cases()) {
        SCOPED_TRACE(std::string(logic ? "mull" : "mul") + (tmax ? " trans_max " : " ") +
                     text(c.a.man) + (c.a.certain ? " ctn" : " unc") + " * " + text(c.b.man) +
                     (c.b.certain ? " ctn" : " unc"));
        env.trans_max = tmax;
        Module* mm = fresh();
        Link* in1 = make_link(*this, mm, "a", c.a);
        Link* in2 = make_link(*this, mm, "b", c.b);
        Link* out = Link::create("out", mm);
        if (logic)
          mm->mull(out, in1, in2, 1);
        else
          mm->mul(out, in1, in2, 1);
        const bool certain = c.a.certain && c.b.certain;
        EXPECT_EQ(out->certain(), certain);
        int32_t w1 = in1->man->ewidth(), w2 = in2->man->ewidth();
        int32_t n = !c.a.certain && !c.b.certain ? std::min(w1, w2) + 1
                    : !c.a.certain               ? w1 + 1
                                                 : w2 + 1;
        int32_t width = n + (in1->man->ssd() || in2->man->ssd() ? 1 : 0);
        if (!certain) {
          EXPECT_LE(out->man->width(), width);
        }
        sweep_link(*this, mm, out, in1, in2, c.a, c.b,
                   tmax ? Rescaling::kTransMax : Rescaling::kNoise, width);
      }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(MulTest, SubModuleProductsAndSquares) {
  // mmul and mmul_sq, with and without an output width; the in-place rescale fits the
  // smaller of the kept width and the output width.
  for (int32_t out_width : {-1, 0, 3, 5})
    for (const LinkCase& c : link_cases()) {
      SCOPED_TRACE("out_width " + std::to_string(out_width) + " " + text(c.a.man) +
                   (c.a.certain ? " ctn" : " unc") + " * " + text(c.b.man) +
                   (c.b.certain ? " ctn" : " unc"));
      Module* mm = fresh();
      Link* in1 = make_link(*this, mm, "a", c.a);
      Link* in2 = make_link(*this, mm, "b", c.b);
      Link* out = Link::create("out", mm);
      if (out_width < 0)
        mm->mmul(out, in1, in2, 1);
      else
        mm->mmul(out, in1, in2, out_width, 1);
      ASSERT_EQ(mm->_modules.size(), 1u);
      EXPECT_EQ(mm->_modules[0]->_name.rfind("_mul_", 0), 0u);
      int32_t w1 = in1->man->ewidth(), w2 = in2->man->ewidth();
      int32_t n = !c.a.certain && !c.b.certain ? std::min(w1, w2) + 1
                  : !c.a.certain               ? w1 + 1
                                               : w2 + 1;
      int32_t width = n + (in1->man->ssd() || in2->man->ssd() ? 1 : 0);
      if (out_width > 0)
        width = std::min(width, out_width);
      sweep_link(*this, mm, out, in1, in2, c.a, c.b,
                 out_width < 0 ? Rescaling::kNoise : Rescaling::kInPlace, width);

      // The square of the first operand.
      Module* sq = fresh();
      Link* x = make_link(*this, sq, "x", c.a);
      Link* o = Link::create("sq", sq);
      if (out_width < 0)
        sq->mmul_sq(o, x, 1);
      else
        sq->mmul_sq(o, x, out_width, 1);
      ASSERT_EQ(sq->_modules.size(), 1u);
      EXPECT_EQ(sq->_modules[0]->_name.rfind("_mul_sq_", 0), 0u);
      EXPECT_EQ(o->certain(), c.a.certain);
      EXPECT_EQ(o->exp != nullptr, c.a.has_exp || !c.a.certain);
      int32_t sw = x->man->ewidth() + 1 + (x->man->ssd() ? 1 : 0);
      if (out_width > 0)
        sw = std::min(sw, out_width);
      sweep_link(*this, sq, o, x, x, c.a, c.a,
                 out_width < 0 ? Rescaling::kNoise : Rescaling::kInPlace, sw);
    }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(MulTest, TransMaxRescalesASquareToItsWidth) {
  env.trans_max = true;
  const LinkOperand x{{-13, 11, 0}, false, true, 0, 1};
  Link* in = make_link(*this, m, "x", x);
  Link* out = Link::create("sq", m);
  m->mmul_sq(out, in, 1);
  sweep_link(*this, m, out, in, in, x, x, Rescaling::kTransMax,
             in->man->ewidth() + 1 + (in->man->ssd() ? 1 : 0));
}

TEST_F(MulTest, CertainProductsCarryTheirGuaranteedBits) {
  Link* a = link(m, "a", 0, 15);
  Link* b = link(m, "b", -8, 7);
  a->set_guaranteed_bits(6); // 2 beyond its 4 bits
  b->set_guaranteed_bits(5); // 1 beyond
  Link* out = Link::create("out", m);
  m->mul(out, a, b, 1);
  EXPECT_EQ(out->guaranteed_bits(), out->man->width() + 3);
  Link* sq = Link::create("sq", m);
  m->mmul_sq(sq, a, 1);
  EXPECT_EQ(sq->guaranteed_bits(), sq->man->width() + 4);
}

} // namespace
} // namespace vlm::test

namespace vlm::test {
namespace {

// ---- Flags ----

struct Flags {
  int of, uf, nan;
};

// One operand of the flag model: its mantissa value, certainty and flags (nan: its own
// wire; without nan_wire a not-a-number is of and uf together).
struct FlagOperand {
  int64_t man;
  bool certain;
  int of, uf, nan;
};

// The flags of x * y from the rules: an exact zero (certain, no overflow or
// not-a-number) makes the product an exact zero without flags; an overflow times a zero
// within its noise is not-a-number; overflows take the sign of the product of signs.
Flags want_product_flags(bool nan_wire, const FlagOperand& x, const FlagOperand& y) {
  auto ov = [](const FlagOperand& o) { return o.of | o.uf; };
  auto nan = [&](const FlagOperand& o) { return nan_wire ? o.nan : o.of & o.uf; };
  auto exact_zero = [&](const FlagOperand& o) {
    return o.certain && o.man == 0 && !ov(o) && !(nan_wire && o.nan);
  };
  auto noisy_zero = [&](const FlagOperand& o) { return !o.certain && o.man == 0 && !ov(o); };
  auto neg = [](const FlagOperand& o) { return o.man < 0 && !o.of ? 1 : 0; };
  auto pos = [](const FlagOperand& o) { return o.man >= 0 && !o.uf ? 1 : 0; };
  if (exact_zero(x) || exact_zero(y))
    return {0, 0, 0};
  int n = (ov(x) && noisy_zero(y)) || (ov(y) && noisy_zero(x)) || nan(x) || nan(y);
  int of = (x.of & pos(y)) | (x.uf & neg(y)) | (pos(x) & y.of) | (neg(x) & y.uf) | (x.of & y.of) |
           (x.uf & y.uf);
  int uf = (x.uf & pos(y)) | (x.of & neg(y)) | (neg(x) & y.of) | (pos(x) & y.uf) | (x.uf & y.of) |
           (x.of & y.uf);
  if (!nan_wire)
    return {of | n, uf | n, 0};
  return {of, uf, n};
}

// The square's flags: both overflows become a positive one; of and uf together stay.
Flags want_square_flags(const FlagOperand& x) {
  return {x.of | x.uf, x.of & x.uf, x.nan};
}

struct FlagSet {
  bool of, uf, nan;
};

const FlagSet kFlagSets[] = {{false, false, false}, {true, false, false}, {false, true, false},
                             {true, true, false},   {false, false, true}, {true, false, true}};

void add_flags(Module* mm, Link* l, const FlagSet& s) {
  if (s.of)
    l->of = mm->new_flag(l->name() + "_of");
  if (s.uf)
    l->uf = mm->new_flag(l->name() + "_uf");
  if (s.nan)
    l->nan = mm->new_flag(l->name() + "_nan");
}

int set_bit(Wire* w, int bits, int i) {
  int v = (bits >> i) & 1;
  if (!w)
    return 0;
  set_input(w, v);
  return v;
}

TEST_F(MulTest, ProductFlagsFollowTheirRules) {
  for (bool nan_wire : {true, false})
    for (bool c1 : {true, false})
      for (bool c2 : {true, false})
        for (const FlagSet& s1 : kFlagSets)
          for (const FlagSet& s2 : kFlagSets) {
            if (!nan_wire && (s1.nan || s2.nan))
              continue; // without its own wire a not-a-number is of and uf together
            SCOPED_TRACE(std::string(nan_wire ? "nan wire" : "no nan wire") +
                         (c1 ? " ctn" : " unc") + (c2 ? " ctn " : " unc ") + std::to_string(s1.of) +
                         std::to_string(s1.uf) + std::to_string(s1.nan) + "/" +
                         std::to_string(s2.of) + std::to_string(s2.uf) + std::to_string(s2.nan));
            env.nan_wire = nan_wire;
            Module* mm = fresh();
            Link* a = link(mm, "a", -1, 1, 0, c1);
            Link* b = link(mm, "b", -1, 1, 0, c2);
            add_flags(mm, a, s1);
            add_flags(mm, b, s2);
            Link* out = Link::create("out", mm);
            mm->mul_flags(out, a, b);
            if (!nan_wire) {
              EXPECT_EQ(out->nan, nullptr);
            }
            for (int64_t x = -1; x <= 1; ++x)
              for (int64_t y = -1; y <= 1; ++y)
                for (int bits = 0; bits < 64; ++bits) {
                  set_input(a->man, x);
                  set_input(b->man, y);
                  FlagOperand fa{x, c1, set_bit(a->of, bits, 0), set_bit(a->uf, bits, 1),
                                 set_bit(a->nan, bits, 2)};
                  FlagOperand fb{y, c2, set_bit(b->of, bits, 3), set_bit(b->uf, bits, 4),
                                 set_bit(b->nan, bits, 5)};
                  ASSERT_TRUE(evaluate(mm));
                  Flags f = want_product_flags(nan_wire, fa, fb);
                  ASSERT_EQ(value_of(out->of), f.of) << x << " " << y << " " << bits;
                  ASSERT_EQ(value_of(out->uf), f.uf) << x << " " << y << " " << bits;
                  ASSERT_EQ(value_of(out->nan), f.nan) << x << " " << y << " " << bits;
                }
          }
}

TEST_F(MulTest, SquareFlags) {
  for (const FlagSet& s : kFlagSets) {
    Module* mm = fresh();
    Link* a = link(mm, "a", -2, 2);
    add_flags(mm, a, s);
    Link* out = Link::create("sq", mm);
    mm->mul_flags(out, a);
    EXPECT_EQ(out->uf != nullptr, s.of && s.uf);
    for (int bits = 0; bits < 8; ++bits) {
      FlagOperand fa{0, true, set_bit(a->of, bits, 0), set_bit(a->uf, bits, 1),
                     set_bit(a->nan, bits, 2)};
      ASSERT_TRUE(evaluate(mm));
      Flags f = want_square_flags(fa);
      ASSERT_EQ(value_of(out->of), f.of) << bits;
      ASSERT_EQ(value_of(out->uf), f.uf) << bits;
      ASSERT_EQ(value_of(out->nan), f.nan) << bits;
    }
  }
  // mmul of a link by itself takes the square's flags.
  Link* a = link(m, "a", -2, 2);
  a->uf = m->new_flag("a_uf");
  Link* out = Link::create("out", m);
  m->mmul(out, a, a, 1);
  EXPECT_NE(out->of, nullptr);
  EXPECT_EQ(out->uf, nullptr);
}

// ---- Coders ----

TEST_F(MulTest, ConstantOperandsMakeAConstantProduct) {
  struct Case {
    int64_t b1, x1;
    bool c1, e1; // certain, has an exponent
    int64_t b2, x2;
    bool c2, e2;
    int64_t man, exp; // exp 0: no exponent
  };
  const Case cases[] = {
      {3, 0, true, false, 5, 0, true, false, 15, 0},
      {3, 2, true, true, 5, -1, true, true, 15, 1},
      {3, 1, true, true, 5, -1, true, true, 15, 0},
      {100, 0, false, false, 7, 0, true, false, 100, 2}, // 100 * (7 >> 2), the value 400
      {7, 0, true, false, 100, 0, false, false, 175, 2}, // 7 * (100 >> 2), the value 700
  };
  for (Coder coder : {&Coders::mul_coder, &Coders::mull_coder})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.b1) + " * " + std::to_string(c.b2));
      Module* mm = fresh();
      Link* a = link(mm, "a", c.b1, c.b1, c.b1, c.c1);
      Link* b = link(mm, "b", c.b2, c.b2, c.b2, c.c2);
      a->set_guaranteed_bits(4);
      b->set_guaranteed_bits(5);
      if (c.e1)
        a->exp = mm->new_wire("a_exp", true, 0, 0, c.x1);
      if (c.e2)
        b->exp = mm->new_wire("b_exp", true, 0, 0, c.x2);
      Link* out = code(mm, coder, {a, b});
      EXPECT_EQ(out->man->width(), 0);
      EXPECT_EQ(out->man->bias, c.man);
      EXPECT_EQ(out->certain(), c.c1 && c.c2);
      if (c.exp == 0) {
        EXPECT_EQ(out->exp, nullptr);
      } else {
        ASSERT_NE(out->exp, nullptr);
        EXPECT_EQ(out->exp->bias, c.exp);
      }
      // "mull" sets the guaranteed bits in every case, "mul" for certain products only.
      if (coder == &Coders::mull_coder || (c.c1 && c.c2)) {
        EXPECT_EQ(out->guaranteed_bits(), 9);
      }
      EXPECT_TRUE(mm->_nodes.empty());
      EXPECT_TRUE(mm->_modules.empty());
    }
}

TEST_F(MulTest, CodersChooseInlineOrASubModule) {
  struct Case {
    const char* what;
    Coder coder;
    bool logic_setting;
    bool flag;         // in1 has an overflow flag
    bool certain;      // both operands certain
    const char* child; // nullptr: inline
    int mul_nodes;     // multiply nodes anywhere
  };
  const Case cases[] = {
      {"plain mul", &Coders::mul_coder, false, false, true, nullptr, 1},
      {"mul, logic setting", &Coders::mul_coder, true, false, true, "_mul_", 0},
      {"mul with a flag", &Coders::mul_coder, false, true, true, "_mul_", 1},
      {"mul uncertain", &Coders::mul_coder, false, false, false, "_mul_", 1},
      {"plain mull", &Coders::mull_coder, false, false, true, nullptr, 0},
      {"mull, logic setting", &Coders::mull_coder, true, false, true, "_mull_", 0},
      {"mull with a flag", &Coders::mull_coder, false, true, true, "_mull_", 0},
      {"link mul", &Coders::link_mul_coder, false, true, true, "_link_mul_", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.use_logic_mul = c.logic_setting;
    Module* mm = fresh();
    Link* a = link(mm, "a", 0, 15, 0, c.certain);
    Link* b = link(mm, "b", -8, 7, 0, c.certain);
    if (c.flag)
      a->of = mm->new_flag("a_of");
    Link* out = code(mm, c.coder, {a, b});
    int muls = count_ope(mm, kOpeMul);
    for (const Module* child : mm->_modules)
      muls += count_ope(child, kOpeMul);
    EXPECT_EQ(muls, c.mul_nodes);
    if (!c.child) {
      EXPECT_TRUE(mm->_modules.empty());
      EXPECT_EQ(out->of, nullptr);
      continue;
    }
    ASSERT_EQ(mm->_modules.size(), 1u);
    Module* child = mm->_modules[0];
    EXPECT_EQ(child->_name.rfind(c.child, 0), 0u) << child->_name;
    EXPECT_EQ(child->_inports[0]->_local->name, "in1");
    EXPECT_EQ(child->_outports[0]->_external, out->man);
    // The flags: a product of "mul" and "mull" carries them, "_link_mul" never.
    const bool flags = c.flag && c.coder != &Coders::link_mul_coder;
    EXPECT_EQ(out->of != nullptr, flags);
    if (c.flag && c.coder != &Coders::link_mul_coder) {
      for (int64_t x = 0; x <= 15; ++x)
        for (int64_t y = -8; y <= 7; ++y)
          for (int of = 0; of <= 1; ++of) {
            set_input(a->man, x);
            set_input(b->man, y);
            set_input(a->of, of);
            ASSERT_TRUE(evaluate(mm));
            ASSERT_EQ(value_of(out->man), x * y);
            // b is certain: its exact zero makes an exact zero product without flags.
            ASSERT_EQ(value_of(out->of), of && y > 0 ? 1 : 0) << x << " " << y;
            ASSERT_EQ(value_of(out->uf), of && y < 0 ? 1 : 0) << x << " " << y;
          }
    }
  }
  EXPECT_EQ(errors.errors, 0);
}

} // namespace
} // namespace vlm::test

namespace vlm::test {
namespace {

// ---- Test designs: Verilog tools, Icarus against the CSV, the CSV against mathematics ----

// out = in1 * in2 exactly: the mantissas multiply, the exponents add.
void expect_exact(const Row& r, const std::string& out, const std::string& in1,
                  const std::string& in2) {
  SCOPED_TRACE(out);
  ASSERT_EQ(r[out], r[in1] * r[in2]);
  ASSERT_EQ(r.opt(out + "_exp"), r.opt(in1 + "_exp") + r.opt(in2 + "_exp"));
}

TEST(MulDesigns, VariableProductsAreExact) {
  prove_design("mul_plain", [](const Row& r) {
    expect_exact(r, "y", "a", "b");
    expect_exact(r, "z", "b", "c");
    expect_exact(r, "w", "b", "b");
    expect_exact(r, "u", "c", "a");
    ASSERT_EQ(r["v"], r["a"] * r["b"] * r["c"]);
  });
  prove_design("mull_plain", [](const Row& r) {
    expect_exact(r, "y", "a", "b");
    expect_exact(r, "z", "a", "b");
  });
}

TEST(MulDesigns, ExponentsAreAdded) {
  prove_design("mul_exp", [](const Row& r) {
    expect_exact(r, "y", "a", "b");
    expect_exact(r, "z", "a", "c");
    expect_exact(r, "t", "c", "d");
    expect_exact(r, "s", "a", "a");
  });
}

TEST(MulDesigns, ConstantFactors) {
  const struct {
    const char* out;
    const char* in;
    int64_t c;
  } products[] = {{"p1", "x", 1},       {"m1", "x", -1},    {"p8", "x", 8},
                  {"m8", "x", -8},      {"p10", "x", 10},   {"p7", "x", 7},
                  {"m13", "x", -13},    {"p45", "u", 45},   {"p12345", "x", 12345},
                  {"pb", "x", 5242885}, {"pc", "u", 786445}};
  prove_design("mul_const", [&](const Row& r) {
    for (const auto& p : products)
      ASSERT_EQ(r[p.out], r[p.in] * p.c) << p.out;
    ASSERT_EQ(r["k"], 15);
  });
}

// An uncertain product: floor(p / 2^k) with k = the exponent gained, k within the noise
// (kNoise) or the fewest bits that make the mantissa fit its declared width.
void expect_rescaled(const Row& r, const std::string& out, const std::string& in1,
                     const std::string& in2, bool c1, bool c2, bool noise) {
  SCOPED_TRACE(out);
  const int64_t a = r[in1], b = r[in2];
  const int64_t p = a * b;
  const int64_t k = r.opt(out + "_exp") - r.opt(in1 + "_exp") - r.opt(in2 + "_exp");
  ASSERT_GE(k, 0);
  ASSERT_EQ(r[out], shift_value(p, -k));
  if (noise) {
    const int64_t c = in1 == in2 ? 2 * std::abs(a) : noise_factor(a, c1, b, c2);
    ASSERT_LE(int64_t{1} << k, std::max<int64_t>(c, 1));
  }
}

TEST(MulDesigns, UncertainProductsKeepTheirPrecision) {
  for (bool tmax : {false, true})
    prove_design(tmax ? "mul_unc_tmax" : "mul_unc", [&](const Row& r) {
      expect_rescaled(r, "y", "a", "b", false, true, !tmax);
      expect_rescaled(r, "z", "a", "d", false, false, !tmax);
      expect_rescaled(r, "s", "d", "d", false, false, !tmax);
      // A certain constant factor: the chain is exact, the uncertain product then drops the
      // bits the factor 6 multiplies the noise into.
      const int64_t k = r.opt("c_exp");
      ASSERT_GE(k, 0);
      ASSERT_LE(k, 2);
      ASSERT_EQ(r["c"], shift_value(r["a"] * 6, -k));
    });
}

// A certain exact zero times an uncertain value, an uncertain zero squared and a certain
// bit times an uncertain zero: the products are 0, declared as wide as any uncertain
// product.
TEST(MulDesigns, UncertainProductsOfZeroAreZero) {
  prove_design("mul_unc_zero", [&](const Row& r) {
    ASSERT_EQ(r["y"], 0);
    ASSERT_EQ(r["s"], 0);
    ASSERT_EQ(r["t"], 0);
  });
}

TEST(MulDesigns, FlagsUnderEachNanSetting) {
  const struct {
    const char* design;
    bool nan_wire;
  } designs[] = {{"mul_flags", true},
                 {"mul_flags_nr1", true},
                 {"mul_flags_nw0", false},
                 {"mul_flags_nw0_nr0", false}};
  const struct {
    const char* out;
    const char* in1;
    const char* in2;
  } products[] = {
      {"p", "a", "b"}, {"q", "a", "c"}, {"r", "a", "d"}, {"s", "b", "c"}, {"t", "c", "d"}};
  const bool certain[] = {true, true, false, true}; // a, b, c, d
  for (const auto& d : designs)
    prove_design(d.design, [&](const Row& r) {
      auto operand = [&](const std::string& n) {
        return FlagOperand{r[n], certain[n[0] - 'a'], static_cast<int>(r.opt(n + "_of")),
                           static_cast<int>(r.opt(n + "_uf")), static_cast<int>(r.opt(n + "_nan"))};
      };
      for (const auto& p : products) {
        SCOPED_TRACE(p.out);
        const std::string o = p.out;
        FlagOperand x = operand(p.in1), y = operand(p.in2);
        Flags f = want_product_flags(d.nan_wire, x, y);
        ASSERT_EQ(r.opt(o + "_of"), f.of);
        ASSERT_EQ(r.opt(o + "_uf"), f.uf);
        ASSERT_EQ(r.opt(o + "_nan"), f.nan);
        if (x.certain && y.certain) {
          ASSERT_EQ(r[o], x.man * y.man);
        }
      }
      // a * a: both overflows become a positive one; the product is exact.
      ASSERT_EQ(r["v"], r["a"] * r["a"]);
      Flags sq = want_product_flags(d.nan_wire, operand("a"), operand("a"));
      ASSERT_EQ(r.opt("v_of"), sq.of);
      ASSERT_EQ(r.opt("v_uf"), sq.uf);
    });
}

TEST(MulDesigns, LogicMultiplierUnderItsSetting) {
  prove_design("mul_logic", [](const Row& r) {
    expect_exact(r, "y", "a", "b");
    expect_exact(r, "w", "b", "c");
    ASSERT_EQ(r["v"], r["a"] * r["b"] * r["c"]);
    ASSERT_EQ(r["k"], r["a"] * 10);
  });
}

} // namespace
} // namespace vlm::test
