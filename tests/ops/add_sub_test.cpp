// Link-level add and subtract: every builder is swept over all values of small operands
// (mantissas, exponents and flags) and compared with a reference model written from the
// exponent policy: the result exponent e0 is chosen by the operands' certainty, each
// mantissa is scaled to e0 with floor(m * 2^(e - e0)), and the flags follow their truth
// tables. Structure tests pin the exponent choice and the names of the built wires.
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

// The four operations as the reference computes them: in1 + in2, in1 - in2, neg_add as in2 - in1,
// and neg_sub as -in1 - in2.
enum class Op { kAdd, kSub, kNegAdd, kNegSub };

const char* op_name(Op op) {
  switch (op) {
  case Op::kAdd:
    return "add";
  case Op::kSub:
    return "sub";
  case Op::kNegAdd:
    return "neg_add";
  default:
    return "neg_sub";
  }
}

// One operand: a mantissa range (represented) with its bias, its certainty, and an
// exponent that is missing (has_exp false), a constant (lo == hi) or a range.
struct Operand {
  // lo..hi is the represented range, the kept range plus bias.
  int64_t lo, hi, bias;
  bool certain;
  bool has_exp;
  // With has_exp false, elo and ehi are unused and the operand counts as exponent 0.
  int64_t elo, ehi;
};

// The mantissa keeps lo - bias .. hi - bias, so its represented values are lo..hi. For example
// {-5, 2, 3} keeps -8..-1 with bias 3. A constant exponent becomes a zero-width wire whose bias
// holds it, and a range becomes a wire over elo..ehi with bias 0.
Link* make_operand(OpsTest& t, Module* mm, const std::string& name, const Operand& o) {
  Link* l = Link::create(name, mm);
  l->man->set_prop(o.certain, o.lo - o.bias, o.hi - o.bias, o.bias);
  if (o.has_exp)
    l->exp = o.elo == o.ehi ? mm->new_wire(name + "_exp", true, 0, 0, o.elo)
                            : mm->new_wire(name + "_exp", true, o.elo, o.ehi, 0);
  l->specified = true;
  (void)t;
  return l;
}

// The exponent the result takes.
int64_t result_exp(Op op, const Operand& o1, const Operand& o2, int64_t e1, int64_t e2) {
  bool c1 = o1.certain, c2 = o2.certain;
  bool const_eq = (!o1.has_exp || o1.elo == o1.ehi) && (!o2.has_exp || o2.elo == o2.ehi) &&
                  (o1.has_exp ? o1.elo : 0) == (o2.has_exp ? o2.elo : 0);
  if (const_eq)
    return e1;
  if (c1 && c2)
    return std::min(e1, e2);
  if (!c1 && !c2) {
    // Uncertain neg_sub takes e2 when in1's lowest exponent is at most in2's highest. For 0..1
    // against 2..3 it takes e2. For 3..4 against 0..2 it takes e1.
    if (op == Op::kNegSub) {
      int64_t r1lo = o1.has_exp ? o1.elo : 0, r2hi = o2.has_exp ? o2.ehi : 0;
      return r1lo <= r2hi ? e2 : e1;
    }
    return std::max(e1, e2);
  }
  bool neg = op == Op::kNegAdd || op == Op::kNegSub;
  // add/sub take the uncertain operand's exponent, neg_add/neg_sub the certain one's.
  return (c1 != neg) ? e2 : e1;
}

// Each mantissa is moved to e0 by shift_value. A positive shift multiplies: 5 at exponent 2 moved
// to -1 becomes 40. A negative shift floors: -5 at exponent -1 moved to 2 becomes -1.
int64_t result_man(Op op, int64_t a, int64_t e1, int64_t b, int64_t e2, int64_t e0) {
  int64_t x = shift_value(a, e1 - e0);
  int64_t y = shift_value(b, e2 - e0);
  switch (op) {
  case Op::kAdd:
    return x + y;
  case Op::kSub:
    return x - y;
  case Op::kNegAdd:
    return y - x;
  default:
    return -x - y;
  }
}

void build(Module* mm, Op op, Link*& out, Link* in1, Link* in2, bool in_module) {
  switch (op) {
  case Op::kAdd:
    if (in_module)
      mm->add_in_module(out, in1, in2);
    else
      mm->add_smpl(out, in1, in2, 4);
    break;
  case Op::kSub:
    if (in_module)
      mm->sub_in_module(out, in1, in2);
    else
      mm->sub_smpl(out, in1, in2, 4);
    break;
  case Op::kNegAdd:
    out = mm->neg_add("out", in1, in2);
    break;
  case Op::kNegSub:
    out = mm->neg_sub("out", in1, in2);
    break;
  }
}

struct Pairing {
  Operand a, b;
};

// Constant exponents (the inline forms) and variable ones, every certainty combination.
std::vector<Pairing> pairings(bool variable) {
  std::vector<Pairing> out;
  const bool certainties[2] = {true, false};
  for (bool c1 : certainties)
    for (bool c2 : certainties) {
      if (!variable) {
        out.push_back({{0, 7, 0, c1, true, 2, 2}, {-4, 3, 0, c2, true, -1, -1}});
        // A missing exponent against a constant one, and a nonzero bias on the first operand.
        out.push_back({{-5, 2, 3, c1, false, 0, 0}, {0, 6, 0, c2, true, 1, 1}});
        // Equal constant exponents, which take the equal-constant branch of result_exp.
        out.push_back({{1, 6, 0, c1, true, 1, 1}, {-3, 4, -2, c2, true, 1, 1}});
      } else {
        out.push_back({{0, 7, 0, c1, true, 0, 3}, {-4, 3, 0, c2, true, 1, 2}});
        // A variable exponent against a missing one.
        out.push_back({{-4, 3, 0, c1, true, -2, 1}, {0, 5, 2, c2, false, 0, 0}});
        out.push_back({{0, 6, 0, c1, true, 0, 1}, {-3, 3, 0, c2, true, 2, 3}});
        out.push_back({{-3, 3, 0, c1, true, 3, 4}, {0, 6, 0, c2, true, -1, 1}});
        // A constant exponent inside the other's variable range.
        out.push_back({{0, 4, 0, c1, true, 2, 2}, {-2, 3, 0, c2, true, -1, 3}});
      }
    }
  return out;
}

// The link is built once, then every mantissa and exponent value is driven, the module is
// evaluated, and the result exponent and mantissa are compared with the reference. The declared
// range must hold each result, and the result is certain only when both operands are.
void sweep(OpsTest& t, Module* mm, Op op, const Pairing& p, bool in_module) {
  Link* in1 = make_operand(t, mm, "a", p.a);
  Link* in2 = make_operand(t, mm, "b", p.b);
  Link* out = Link::create("out", mm);
  build(mm, op, out, in1, in2, in_module);
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->certain(), p.a.certain && p.b.certain);
  // A missing exponent gives the single value 0.
  std::vector<int64_t> e1s = p.a.has_exp ? values(p.a.elo, p.a.ehi) : std::vector<int64_t>{0};
  std::vector<int64_t> e2s = p.b.has_exp ? values(p.b.elo, p.b.ehi) : std::vector<int64_t>{0};
  for (int64_t a : values(p.a.lo, p.a.hi))
    for (int64_t b : values(p.b.lo, p.b.hi))
      for (int64_t e1 : e1s)
        for (int64_t e2 : e2s) {
          set_input(in1->man, a);
          set_input(in2->man, b);
          // Constant exponents are zero-width wires and cannot be driven, so only variable ones
          // get inputs.
          if (in1->exp && in1->exp->width() > 0)
            set_input(in1->exp, e1);
          if (in2->exp && in2->exp->width() > 0)
            set_input(in2->exp, e2);
          ASSERT_TRUE(evaluate(mm));
          int64_t e0 = result_exp(op, p.a, p.b, e1, e2);
          int64_t want = result_man(op, a, e1, b, e2, e0);
          ASSERT_EQ(value_of(out->exp), e0) << a << "*2^" << e1 << ", " << b << "*2^" << e2;
          ASSERT_EQ(value_of(out->man), want) << a << "*2^" << e1 << ", " << b << "*2^" << e2;
          ASSERT_LE(out->man->s_min(), want);
          ASSERT_GE(out->man->s_max(), want);
        }
}

std::string trace(Op op, const Pairing& p) {
  auto one = [](const Operand& o) {
    return std::to_string(o.lo) + ".." + std::to_string(o.hi) + "+" + std::to_string(o.bias) +
           (o.certain ? " ctn" : " unc") +
           (o.has_exp ? " exp " + std::to_string(o.elo) + ".." + std::to_string(o.ehi) : "");
  };
  return std::string(op_name(op)) + " [" + one(p.a) + "] [" + one(p.b) + "]";
}

// Only constant exponents are swept here; the inline forms report variable ones, as a later test
// checks.
TEST_F(OpsTest, InlineAddAndSubtractWithConstantExponents) {
  for (Op op : {Op::kAdd, Op::kSub})
    for (const Pairing& p : pairings(false)) {
      SCOPED_TRACE(trace(op, p));
      sweep(*this, fresh(), op, p, false);
    }
  EXPECT_EQ(errors.errors, 0);
}

// The general forms take both constant and variable exponents.
TEST_F(OpsTest, GeneralAddAndSubtractAlignVariableExponents) {
  for (Op op : {Op::kAdd, Op::kSub})
    for (bool variable : {false, true})
      for (const Pairing& p : pairings(variable)) {
        SCOPED_TRACE(trace(op, p));
        sweep(*this, fresh(), op, p, true);
      }
  EXPECT_EQ(errors.errors, 0);
}

// build ignores in_module for the negated forms, so one pass per pairing covers them.
TEST_F(OpsTest, NegatedAddAndSubtract) {
  for (Op op : {Op::kNegAdd, Op::kNegSub})
    for (bool variable : {false, true})
      for (const Pairing& p : pairings(variable)) {
        SCOPED_TRACE(trace(op, p));
        sweep(*this, fresh(), op, p, false);
      }
  // Uncertain operands whose exponent ranges order them one way or the other.
  const Pairing ordered[] = {
      {{0, 7, 0, false, true, 0, 1}, {-4, 3, 0, false, true, 2, 3}},
      {{0, 7, 0, false, true, 3, 4}, {-4, 3, 0, false, true, 0, 2}},
      {{-4, 3, 0, true, true, 0, 1}, {0, 7, 0, true, true, 1, 3}},
      {{-4, 3, 0, true, true, 2, 3}, {0, 7, 0, true, true, -1, 2}},
  };
  for (Op op : {Op::kNegAdd, Op::kNegSub})
    for (const Pairing& p : ordered) {
      SCOPED_TRACE(trace(op, p));
      sweep(*this, fresh(), op, p, false);
    }
  EXPECT_EQ(errors.errors, 0);
}

// With exponents 2 and -1, a result at -1 shifts the first mantissa left by 3 (2 - (-1)). A result
// at 2 shifts the second right by 3. Which one applies follows result_exp.
TEST_F(OpsTest, ExponentPolicyOfTheInlineAdd) {
  struct Case {
    bool c1, c2;
    int64_t e0;
    int32_t lg1, st2; // shift of the first mantissa left, of the second right
  };
  // Exponents 2 and -1.
  const Case cases[] = {{true, true, -1, 3, 0},
                        {false, false, 2, 0, 3},
                        {true, false, -1, 3, 0},
                        {false, true, 2, 0, 3}};
  for (const Case& c : cases) {
    Module* mm = fresh();
    Link* a = make_operand(*this, mm, "a", {0, 7, 0, c.c1, true, 2, 2});
    Link* b = make_operand(*this, mm, "b", {0, 31, 0, c.c2, true, -1, -1});
    Link* out = Link::create("out", mm);
    mm->add_smpl(out, a, b, 4);
    ASSERT_NE(out->exp, nullptr);
    EXPECT_EQ(out->exp->name, "out_exp");
    // The chosen exponent is a constant, a zero-width wire whose bias holds it.
    EXPECT_EQ(out->exp->width(), 0);
    EXPECT_EQ(out->exp->bias, c.e0);
    const Node* add = out->man->src;
    ASSERT_NE(add, nullptr);
    // The add node's right wires are the two mantissas after alignment.
    ASSERT_EQ(add->_ope, kOpeAdd);
    EXPECT_EQ(add->_right_wires[0]->_lg_right, c.lg1);
    EXPECT_EQ(add->_right_wires[1]->_st_right, c.st2);
  }
}

TEST_F(OpsTest, InlineAddReportsVariableExponentsAndAMissingResult) {
  Link* a = make_operand(*this, m, "a", {0, 7, 0, true, true, 0, 3});
  Link* b = make_operand(*this, m, "b", {0, 7, 0, true, false, 0, 0});
  m->add_smpl(nullptr, a, b, 9);
  ASSERT_EQ(errors.err_msgs.size(), 1u);
  EXPECT_EQ(errors.err_msgs[0].str, "out is null");
  EXPECT_EQ(errors.err_msgs[0].level, 9);
  EXPECT_TRUE(m->_nodes.empty());
  m->sub_smpl(Link::create("out", m), b, a, 9);
  ASSERT_EQ(errors.err_msgs.size(), 2u);
  EXPECT_EQ(errors.err_msgs[1].str, "in2_exp is not constant");
}

// Exponents 0 and 3 are both certain, so the result takes the smaller, 0. Both forms then leave
// out->exp null.
TEST_F(OpsTest, ConstantZeroExponentIsDropped) {
  for (bool inline_form : {true, false}) {
    Module* mm = fresh();
    Link* a = make_operand(*this, mm, "a", {0, 7, 0, true, true, 0, 0});
    Link* b = make_operand(*this, mm, "b", {0, 7, 0, true, true, 3, 3});
    Link* out = Link::create("out", mm);
    if (inline_form)
      mm->add_smpl(out, a, b, 1);
    else
      mm->add_in_module(out, a, b);
    EXPECT_EQ(out->exp, nullptr);
  }
}

// ---- Coders: inline or a child module of their own ----

TEST_F(OpsTest, CodersChooseInlineOrAChildModule) {
  struct Case {
    const char* what;
    Coder coder;
    bool of1, uf1, of2, uf2;
    bool exp1; // in1 has a variable exponent
    bool nan_wire;
    const char* child; // nullptr: inline
  };
  const Case cases[] = {
      {"plain add", &Coders::add_coder, false, false, false, false, false, true, nullptr},
      {"add of + uf", &Coders::add_coder, true, false, false, true, false, true, "_add_"},
      {"add uf + of", &Coders::add_coder, false, true, true, false, false, true, "_add_"},
      {"add of + of", &Coders::add_coder, true, false, true, false, false, true, nullptr},
      {"add of + uf, no nan wire", &Coders::add_coder, true, false, false, true, false, false,
       nullptr},
      {"add variable exponent", &Coders::add_coder, false, false, false, false, true, true,
       "_add_"},
      {"sub of - of", &Coders::sub_coder, true, false, true, false, false, true, "_sub_"},
      {"sub uf - uf", &Coders::sub_coder, false, true, false, true, false, true, "_sub_"},
      {"sub of - uf", &Coders::sub_coder, true, false, false, true, false, true, nullptr},
      {"neg_sub plain", &Coders::neg_sub_coder, false, false, false, false, false, true, nullptr},
      {"neg_sub flag", &Coders::neg_sub_coder, true, false, false, false, false, true, "_neg_sub_"},
      {"neg_add exponent", &Coders::neg_add_coder, false, false, false, false, true, true,
       "_neg_add_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.nan_wire = c.nan_wire;
    Module* mm = fresh();
    // Only a can have a variable exponent, 0..2. b never has one.
    Link* a = make_operand(*this, mm, "a", {0, 3, 0, true, c.exp1, 0, 2});
    Link* b = make_operand(*this, mm, "b", {0, 3, 0, true, false, 0, 0});
    if (c.of1)
      a->of = flag(mm, "a_of");
    if (c.uf1)
      a->uf = flag(mm, "a_uf");
    if (c.of2)
      b->of = flag(mm, "b_of");
    if (c.uf2)
      b->uf = flag(mm, "b_uf");
    Link* out = code(mm, c.coder, {a, b});
    if (!c.child) {
      EXPECT_TRUE(mm->_modules.empty());
      continue;
    }
    ASSERT_EQ(mm->_modules.size(), 1u);
    Module* child = mm->_modules[0];
    // rfind from position 0 returns 0 only when the child's name begins with the coder's prefix.
    EXPECT_EQ(child->_name.rfind(c.child, 0), 0u) << child->_name;
    // The local links and result.
    ASSERT_FALSE(child->_inports.empty());
    EXPECT_EQ(child->_inports[0]->_local->name, "in1");
    EXPECT_EQ(child->_outports[0]->_local->name, "out");
    // The child's out port drives the outer result's mantissa.
    EXPECT_EQ(child->_outports[0]->_external, out->man);
    // Opposite overflows meeting give the result a not-a-number.
    bool makes_nan = c.nan_wire && c.coder != &Coders::neg_add_coder &&
                     (c.coder == &Coders::add_coder ? (c.of1 && c.uf2) || (c.uf1 && c.of2)
                                                    : (c.of1 && c.of2) || (c.uf1 && c.uf2));
    EXPECT_EQ(out->nan != nullptr, makes_nan);
  }
}

// ---- Flags ----

struct FlagSet {
  bool of, uf, nan;
};

// Reference truth tables of the result flags.
struct Flags {
  int of, uf, nan;
};

// Subtracting flips the sign of in2, so in2's overflow becomes the result's underflow and the
// other way round. neg_add flips in1, and neg_sub flips both. The general add and sub also give
// nan when opposite flags meet or one operand has both. For example, sub with of1 and of2 set
// gives nan = 1. The inline forms only or the nans together.
Flags want_flags(Op op, bool general, int of1, int uf1, int n1, int of2, int uf2, int n2) {
  Flags f{};
  switch (op) {
  case Op::kAdd:
    f = {of1 | of2, uf1 | uf2, 0};
    f.nan = n1 | n2 | (general ? ((of1 & uf2) | (uf1 & of2) | (of1 & uf1) | (of2 & uf2)) : 0);
    break;
  case Op::kSub:
    f = {of1 | uf2, uf1 | of2, 0};
    f.nan = n1 | n2 | (general ? ((of1 & of2) | (uf1 & uf2) | (of1 & uf1) | (of2 & uf2)) : 0);
    break;
  case Op::kNegAdd:
    f = {uf1 | of2, of1 | uf2, 0};
    // The negated forms give nan whenever the result would be both overflowing and underflowing.
    f.nan = n1 | n2 | (f.of & f.uf);
    break;
  case Op::kNegSub:
    f = {uf1 | uf2, of1 | of2, 0};
    f.nan = n1 | n2 | (f.of & f.uf);
    break;
  }
  return f;
}

TEST_F(OpsTest, ResultFlagsFollowTheirTruthTables) {
  const FlagSet sets[] = {{true, false, false}, {false, true, false}, {true, true, false},
                          {false, false, true}, {true, true, true},   {false, false, false}};
  for (Op op : {Op::kAdd, Op::kSub, Op::kNegAdd, Op::kNegSub})
    for (bool general : {false, true})
      for (const FlagSet& s1 : sets)
        for (const FlagSet& s2 : sets) {
          // The negated forms have no inline variant in build, so the inline pass would repeat the
          // general one.
          if (!general && (op == Op::kNegAdd || op == Op::kNegSub))
            continue;
          SCOPED_TRACE(std::string(op_name(op)) + (general ? " general" : " inline") + " flags " +
                       std::to_string(s1.of) + std::to_string(s1.uf) + std::to_string(s1.nan) +
                       "/" + std::to_string(s2.of) + std::to_string(s2.uf) +
                       std::to_string(s2.nan));
          Module* mm = fresh();
          Link* in1 = make_operand(*this, mm, "a", {0, 3, 0, true, false, 0, 0});
          Link* in2 = make_operand(*this, mm, "b", {0, 3, 0, true, false, 0, 0});
          auto add_flags = [&](Link* l, const FlagSet& s) {
            if (s.of)
              l->of = flag(mm, l->name() + "_of");
            if (s.uf)
              l->uf = flag(mm, l->name() + "_uf");
            if (s.nan)
              l->nan = flag(mm, l->name() + "_nan");
          };
          add_flags(in1, s1);
          add_flags(in2, s2);
          Link* out = Link::create("out", mm);
          build(mm, op, out, in1, in2, general);
          // Six bits, one per possible flag wire across both operands, so the 64 patterns cover
          // every combination.
          for (int bits = 0; bits < 64; ++bits) {
            // Drives wire w with bit i of the pattern. A missing wire reads as 0, so patterns that
            // differ only in its bit repeat a case.
            auto bit = [&](Wire* w, int i) {
              int v = (bits >> i) & 1;
              if (w)
                set_input(w, v);
              return w ? v : 0;
            };
            int of1 = bit(in1->of, 0), uf1 = bit(in1->uf, 1), n1 = bit(in1->nan, 2);
            int of2 = bit(in2->of, 3), uf2 = bit(in2->uf, 4), n2 = bit(in2->nan, 5);
            ASSERT_TRUE(evaluate(mm));
            Flags f = want_flags(op, general, of1, uf1, n1, of2, uf2, n2);
            ASSERT_EQ(value_of(out->of), f.of) << bits;
            ASSERT_EQ(value_of(out->uf), f.uf) << bits;
            ASSERT_EQ(value_of(out->nan), f.nan) << bits;
          }
        }
}

// Result flag wires take the result's name plus _of, _uf or _nan.
TEST_F(OpsTest, FlagWiresAreNamedAfterTheResult) {
  Link* a = make_operand(*this, m, "a", {0, 3, 0, true, false, 0, 0});
  Link* b = make_operand(*this, m, "b", {0, 3, 0, true, false, 0, 0});
  a->of = flag(m, "a_of");
  b->uf = flag(m, "b_uf");
  Link* out = Link::create("sum", m);
  m->add_in_module(out, a, b);
  ASSERT_NE(out->of, nullptr);
  ASSERT_NE(out->uf, nullptr);
  ASSERT_NE(out->nan, nullptr);
  EXPECT_EQ(out->of->name, "sum_of");
  EXPECT_EQ(out->uf->name, "sum_uf");
  EXPECT_EQ(out->nan->name, "sum_nan");
  // Without a separate nan wire the general add makes none.
  env.nan_wire = false;
  Module* mm = fresh();
  Link* c = make_operand(*this, mm, "c", {0, 3, 0, true, false, 0, 0});
  Link* d = make_operand(*this, mm, "d", {0, 3, 0, true, false, 0, 0});
  c->of = flag(mm, "c_of");
  d->uf = flag(mm, "d_uf");
  Link* o2 = Link::create("o2", mm);
  mm->add_in_module(o2, c, d);
  EXPECT_EQ(o2->nan, nullptr);
  // A candidate flag that is always set makes a constant-1 result flag.
  Module* m3 = fresh();
  Link* e = make_operand(*this, m3, "e", {0, 3, 0, true, false, 0, 0});
  Link* g = make_operand(*this, m3, "g", {0, 3, 0, true, false, 0, 0});
  // A zero-width wire with bias 1 is a constant-1 underflow. neg_add's overflow is uf1 | of2,
  // which is constant 1. Its underflow, of1 | uf2, has no wire to build from and stays null.
  e->uf = m3->new_wire("e_uf", true, 0, 0, 1);
  g->of = flag(m3, "g_of");
  Link* o3 = m3->neg_add("o3", e, g);
  ASSERT_NE(o3->of, nullptr);
  EXPECT_EQ(o3->of->name, "o3_of");
  EXPECT_EQ(o3->of->width(), 0);
  EXPECT_EQ(o3->of->bias, 1);
  EXPECT_EQ(o3->uf, nullptr);
}

TEST_F(OpsTest, NegatedFormsNameTheirAlignmentWires) {
  // Both certain, exponents that cannot be ordered at compile time.
  Link* a = make_operand(*this, m, "a", {0, 7, 0, true, true, 0, 3});
  Link* b = make_operand(*this, m, "b", {0, 7, 0, true, true, 1, 2});
  Link* out = m->neg_sub("out", a, b);
  // Every alignment wire must be built and driven in m.
  for (const char* name : {"dexp1", "dexp2", "adj1", "adj2", "adj1s", "adj2s", "out_exp"})
    EXPECT_NE(driven(m, name), nullptr) << name;
  EXPECT_EQ(out->exp, driven(m, "out_exp"));
  // Equal constant exponents: neg_add names the copy after its first operand.
  Module* mm = fresh();
  Link* c = make_operand(*this, mm, "c", {0, 7, 0, true, true, 2, 2});
  Link* d = make_operand(*this, mm, "d", {0, 7, 0, false, true, 2, 2});
  Link* o2 = mm->neg_add("o2", c, d);
  ASSERT_NE(o2->exp, nullptr);
  EXPECT_EQ(o2->exp->name, "c_exp");
  // The copy keeps the shared constant exponent 2 in its bias.
  EXPECT_EQ(o2->exp->bias, 2);
}

// ---- Test designs: Verilog tools, Icarus against the CSV, the CSV against mathematics ----

// One operation of a design: its output, the operator and its two inputs, each with its
// certainty and exponent range as the design declares them.
struct DesignOp {
  const char* out;
  Op op;
  const char* in1;
  Operand o1;
  const char* in2;
  Operand o2;
};

// Each design row is checked against the same reference as the sweeps. r.opt reads the exponent
// columns, which plain operands do not have.
void check_ops(const Row& r, const std::vector<DesignOp>& ops) {
  for (const DesignOp& d : ops) {
    SCOPED_TRACE(d.out);
    int64_t a = r[d.in1], b = r[d.in2];
    int64_t e1 = r.opt(std::string(d.in1) + "_exp"), e2 = r.opt(std::string(d.in2) + "_exp");
    int64_t e0 = result_exp(d.op, d.o1, d.o2, e1, e2);
    ASSERT_EQ(r.opt(std::string(d.out) + "_exp"), e0);
    ASSERT_EQ(r[d.out], result_man(d.op, a, e1, b, e2, e0));
  }
}

// Operands: mantissa ranges do not matter to the model, certainty and exponents do.
Operand ctn(int64_t elo, int64_t ehi) {
  return {0, 0, 0, true, true, elo, ehi};
}
Operand unc(int64_t elo, int64_t ehi) {
  return {0, 0, 0, false, true, elo, ehi};
}
// A certain operand with no exponent.
const Operand kPlain{0, 0, 0, true, false, 0, 0};

TEST(AddSubDesigns, PlainValues) {
  const std::vector<DesignOp> ops = {
      {"s", Op::kAdd, "a", kPlain, "b", kPlain},    {"d", Op::kSub, "a", kPlain, "b", kPlain},
      {"m", Op::kNegSub, "a", kPlain, "b", kPlain}, {"q", Op::kNegAdd, "a", kPlain, "b", kPlain},
      {"t", Op::kAdd, "a", kPlain, "c", kPlain},    {"u", Op::kSub, "c", kPlain, "b", kPlain},
      {"v", Op::kNegSub, "c", kPlain, "b", kPlain}, {"w", Op::kNegAdd, "b", kPlain, "c", kPlain},
  };
  // The lambda runs on each row of the design's output.
  prove_design("add_plain", [&](const Row& r) {
    check_ops(r, ops);
    // The same in plain words.
    ASSERT_EQ(r["s"], r["a"] + r["b"]);
    ASSERT_EQ(r["q"], r["b"] - r["a"]);
    ASSERT_EQ(r["v"], -r["c"] - r["b"]);
  });
}

TEST(AddSubDesigns, CertainVariableExponentsAreExact) {
  const Operand a = ctn(0, 1), b = ctn(-1, 1);
  const std::vector<DesignOp> ops = {{"s", Op::kAdd, "a", a, "b", b},
                                     {"d", Op::kSub, "a", a, "b", b},
                                     {"m", Op::kNegSub, "a", a, "b", b},
                                     {"q", Op::kNegAdd, "a", a, "b", b}};
  prove_design("add_exp", [&](const Row& r) {
    check_ops(r, ops);
    // Exact: the values scaled by 2^8 are integers.
    auto v = [&](const std::string& n) { return shift_value(r[n], r.opt(n + "_exp") + 8); };
    ASSERT_EQ(v("s"), v("a") + v("b"));
    ASSERT_EQ(v("d"), v("a") - v("b"));
    ASSERT_EQ(v("m"), -v("a") - v("b"));
    ASSERT_EQ(v("q"), v("b") - v("a"));
  });
}

// Uncertain alignment floors the values, so only the reference model is checked here.
TEST(AddSubDesigns, UncertainAndMixedVariableExponents) {
  const Operand a = unc(0, 1), b = unc(-1, 1), c = ctn(1, 2);
  const std::vector<DesignOp> ops = {
      {"s", Op::kAdd, "a", a, "b", b},    {"d", Op::kSub, "a", a, "b", b},
      {"m", Op::kNegSub, "a", a, "b", b}, {"q", Op::kNegAdd, "a", a, "b", b},
      {"t", Op::kAdd, "a", a, "c", c},    {"u", Op::kSub, "c", c, "a", a},
      {"v", Op::kNegSub, "c", c, "a", a}, {"w", Op::kNegAdd, "a", a, "c", c},
  };
  prove_design("add_exp_unc", [&](const Row& r) { check_ops(r, ops); });
}

TEST(AddSubDesigns, ConstantExponentsInline) {
  const Operand a = ctn(2, 2), b = ctn(-1, -1), u = unc(-1, -1), v = unc(2, 2);
  const std::vector<DesignOp> ops = {
      {"s", Op::kAdd, "a", a, "b", b},    {"d", Op::kSub, "a", a, "b", b},
      {"uv", Op::kAdd, "u", u, "v", v},   {"dv", Op::kSub, "v", v, "u", u},
      {"au", Op::kAdd, "a", a, "u", u},   {"ua", Op::kSub, "u", u, "a", a},
      {"m", Op::kNegSub, "a", a, "u", u}, {"q", Op::kNegAdd, "v", v, "b", b},
  };
  prove_design("add_const_exp", [&](const Row& r) {
    check_ops(r, ops);
    ASSERT_EQ(r["s"], r["a"] * 8 + r["b"]);               // exponent -1: a shifted left by 3
    ASSERT_EQ(r["uv"], r["v"] + shift_value(r["u"], -3)); // exponent 2: u loses 3 bits
  });
}

struct FlagOp {
  const char* out;
  Op op;
  bool general; // built by the general form (the inline form ors only the nans)
  const char* in1;
  const char* in2;
};

// Mantissas here all have exponent 0. The nan column is compared with the truth table only when
// the design has a nan wire.
void check_flags(const Row& r, const std::vector<FlagOp>& ops, bool nan_wire) {
  for (const FlagOp& f : ops) {
    SCOPED_TRACE(f.out);
    std::string a = f.in1, b = f.in2, o = f.out;
    Flags want = want_flags(f.op, f.general, r.opt(a + "_of"), r.opt(a + "_uf"), r.opt(a + "_nan"),
                            r.opt(b + "_of"), r.opt(b + "_uf"), r.opt(b + "_nan"));
    ASSERT_EQ(r.opt(o + "_of"), want.of);
    ASSERT_EQ(r.opt(o + "_uf"), want.uf);
    ASSERT_EQ(r.opt(o + "_nan"), nan_wire ? want.nan : 0);
    // With every exponent 0, the mantissa is plain integer arithmetic.
    ASSERT_EQ(r[o], result_man(f.op, r[a], 0, r[b], 0, 0));
  }
}

TEST(AddSubDesigns, FlagsWithANanWire) {
  const std::vector<FlagOp> ops = {
      {"s", Op::kAdd, true, "a", "b"},    {"d", Op::kSub, true, "a", "b"},
      {"k", Op::kAdd, true, "b", "c"},    {"i", Op::kAdd, false, "c", "c"},
      {"m", Op::kNegSub, true, "a", "b"}, {"q", Op::kNegAdd, true, "a", "b"}};
  prove_design("add_flags", [&](const Row& r) { check_flags(r, ops, true); });
}

TEST(AddSubDesigns, FlagsWithoutANanWire) {
  const std::vector<FlagOp> ops = {{"s", Op::kAdd, false, "a", "b"},
                                   {"d", Op::kSub, false, "a", "b"},
                                   {"k", Op::kSub, false, "b", "c"},
                                   {"m", Op::kNegSub, true, "a", "c"},
                                   {"q", Op::kNegAdd, true, "c", "b"}};
  prove_design("add_flags_nw0", [&](const Row& r) {
    check_flags(r, ops, false);
    ASSERT_TRUE(r.has("b_of") && r.has("b_uf")); // "nan" made b's overflow and underflow
  });
}

} // namespace
} // namespace vlm::test
