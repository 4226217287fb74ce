// Derived signals of wires and links: what the ranges decide is a constant without logic,
// everything else is built once, cached, and evaluates to the value it stands for.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "support/exhaustive_bench.h"
#include "support/netlist_fixture.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {
namespace {

class DerivedTest : public BuilderFixture {
protected:
  // Sets the noise tolerance in bits together with near_zero, which is derived from it, so the two
  // stay paired.
  void set_noise(int32_t bits) {
    env.noise_bits = bits;
    env.near_zero = Eiviron::pow2(bits);
  }
};

// Width 0 means the value is the bias alone; a null wire is not a constant.
bool is_const(const Wire* w, int64_t value) {
  return w && w->width() == 0 && w->bias == value;
}

// ---- Arithmetic derivations ----

TEST_F(DerivedTest, NegUnsigAbsEvaluateExactly) {
  // The stored range -6..3 shifted by bias 2 gives the values -4..5.
  Wire* x = m->new_wire("x", true, -6, 3, 2); // -4 .. 5
  Wire* n = m->neg(x);
  Wire* u = m->unsig(x);
  Wire* a = m->abs(x);
  EXPECT_EQ(n->name, "neg_x");
  EXPECT_EQ(u->name, "u_x");
  EXPECT_EQ(a->name, "a_x");
  // Negating -4..5 gives -5..4.
  EXPECT_EQ(n->s_min(), -5);
  EXPECT_EQ(n->s_max(), 4);
  // unsig moves the range to start at 0 and carries the offset in the bias: 0..9 with bias -4 is
  // again -4..5.
  EXPECT_EQ(u->minimum, 0);
  EXPECT_EQ(u->maximum, 9);
  EXPECT_EQ(u->bias, -4);
  EXPECT_EQ(a->minimum, 0);
  EXPECT_EQ(a->maximum, 5);
  // Cached, and the negation points back.
  EXPECT_EQ(m->neg(x), n);
  // The negation of the negation is x itself, so no second node is built.
  EXPECT_EQ(m->neg(n), x);
  EXPECT_EQ(m->unsig(x), u);
  EXPECT_EQ(m->abs(x), a);
  // abs of the bias-free form of x finds the same cached result as abs(x).
  EXPECT_EQ(m->abs(m->simple(x)), a);
  // Across all the repeated calls above, only one subtraction and one multiplexer exist; the
  // caches stop repeats from building more.
  EXPECT_EQ(count_ope(m, kOpeSub), 1);
  EXPECT_EQ(count_ope(m, kOpeMpx), 1);
  for (int v = -4; v <= 5; ++v) {
    set_input(x, v);
    run(m);
    EXPECT_EQ(value_of(n), -v);
    EXPECT_EQ(value_of(u), v);
    EXPECT_EQ(value_of(a), std::abs(v));
  }
}

TEST_F(DerivedTest, AbsAndUnsigOfUnsignedWires) {
  Wire* x = m->new_wire("x", true, 0, 9, 0);
  // A bias-free wire with no negative values is its own absolute and unsigned form.
  EXPECT_EQ(m->abs(x), x);
  EXPECT_EQ(m->unsig(x), x);
  // Values 4..13 are never negative, so abs only needs to drop the bias.
  Wire* b = m->new_wire("b", true, 0, 9, 4);
  Wire* sb = m->abs(b);
  EXPECT_EQ(sb, m->simple(b)); // the bias-free form
  Wire* s = m->new_wire("s", true, -128, 127, 0);
  // The magnitude of -128 is 128, which needs the full 8 unsigned bits.
  Wire* a = m->abs(s);
  EXPECT_EQ(a->minimum, 0);
  EXPECT_EQ(a->maximum, 128);
  EXPECT_EQ(a->width(), 8);
  Wire* k = m->new_wire("k", true, 0, 0, -3);
  // k is the constant -3 (width 0, bias -3), so its negation folds to the constant 3.
  Wire* nk = m->neg(k);
  EXPECT_TRUE(is_const(nk, 3));
}

// ---- Flags of a wire ----

TEST_F(DerivedTest, NotOfConstantsAndFlags) {
  Wire* zero = m->new_wire("zero", true, 0, 0, 0);
  Wire* pos = m->new_wire("pos", true, 1, 1, 0);
  Wire* f = m->new_flag("f");
  // not of the constant 0 is 1, and not of the constant 1 is 0.
  EXPECT_TRUE(is_const(m->not_(zero), 1));
  EXPECT_TRUE(is_const(m->not_(pos), 0));
  EXPECT_EQ(m->not_(zero), m->not_(zero)); // constants of not are cached
  Wire* nf = m->not_(f);
  EXPECT_EQ(nf->name, "not_f");
  EXPECT_EQ(m->not_(nf), f);
  // The constants folded and not(nf) returned f, so only nf needed a node.
  EXPECT_EQ(m->_nodes.size(), 1u);
  for (int v = 0; v < 2; ++v) {
    set_input(f, v);
    run(m);
    EXPECT_EQ(value_of(nf), 1 - v);
  }
  // The warning is logged only once not is applied to a multi-bit wire; the result is then 1
  // exactly when the whole value is 0.
  EXPECT_FALSE(logged("*** warning(not): width > 1"));
  Wire* w = m->new_wire("w", true, 0, 6, 0);
  Wire* nw = m->not_(w);
  EXPECT_TRUE(logged("*** warning(not): width > 1"));
  for (int v = 0; v <= 6; ++v) {
    set_input(w, v);
    run(m);
    EXPECT_EQ(value_of(nw), v == 0 ? 1 : 0);
  }
}

TEST_F(DerivedTest, SgnAndZeroDecidedByRange) {
  // pos is 0..5 and never negative; neg is 0..5 with bias -9, that is -9..-4, always negative and
  // never zero; off is 1..5 and never zero.
  Wire* pos = m->new_wire("pos", true, 0, 5, 0);
  Wire* neg = m->new_wire("neg", true, 0, 5, -9);
  Wire* off = m->new_wire("off", true, 1, 5, 0);
  Wire* zero = m->new_wire("zero", true, 0, 0, 0);
  Wire* s1 = m->sgn(pos);
  Wire* s2 = m->sgn(pos);
  EXPECT_TRUE(is_const(s1, 0));
  // Unlike the constants of not_, a constant sign is not cached.
  EXPECT_NE(s1, s2); // made anew on every call
  EXPECT_EQ(s1->name, "sgn_pos");
  EXPECT_TRUE(is_const(m->sgn(neg), 1));
  EXPECT_TRUE(is_const(m->zero(off), 0));
  EXPECT_TRUE(is_const(m->zero(neg), 0));
  Wire* z = m->zero(zero);
  EXPECT_TRUE(is_const(z, 1));
  EXPECT_EQ(z->name, "z_zero");
  // Every result here is decided by a range alone, so no node was built.
  EXPECT_TRUE(m->_nodes.empty());
}

TEST_F(DerivedTest, SgnAndZeroOfVariableWires) {
  // Stored range -3..4 with bias 1 gives the values -2..5.
  Wire* x = m->new_wire("x", true, -3, 4, 1); // -2 .. 5
  Wire* u = m->new_wire("u", true, 0, 5, 0);
  Wire* s = m->sgn(x);
  Wire* z = m->zero(x);
  Wire* zu = m->zero(u);
  EXPECT_EQ(m->sgn(x), s);
  EXPECT_EQ(m->zero(x), z);
  for (Wire* flag : {s, z, zu}) {
    EXPECT_EQ(flag->minimum, 0);
    EXPECT_EQ(flag->maximum, 1);
  }
  // zero of [0, 5] is the negated or-reduction of the wire itself.
  const Node* zn = zu->src;
  ASSERT_NE(zn, nullptr);
  EXPECT_EQ(zn->_ope, kOpeLet);
  EXPECT_EQ(zn->_right_wires[0]->wire(), u);
  EXPECT_EQ(zn->_right_wires[0]->_ope, 6);
  EXPECT_TRUE(zn->_right_wires[0]->_not);
  for (int v = -2; v <= 5; ++v) {
    set_input(x, v);
    // u cannot hold negative values, so they are clamped to 0, which is why zu is 1 for every v <=
    // 0.
    set_input(u, v < 0 ? 0 : v);
    run(m);
    EXPECT_EQ(value_of(s), v < 0 ? 1 : 0) << v;
    EXPECT_EQ(value_of(z), v == 0 ? 1 : 0) << v;
    EXPECT_EQ(value_of(zu), v <= 0 ? 1 : 0) << v;
  }
}

TEST_F(DerivedTest, IsTrueWithNoiseTolerance) {
  // Two noise bits make every magnitude below 4 count as zero.
  set_noise(2);
  Wire* small = m->new_wire("small", false, -3, 3, 0);
  // small stays within -3..3, so it can never reach magnitude 4.
  EXPECT_TRUE(m->never_true(small));
  EXPECT_TRUE(is_const(m->is_true(small), 0));
  Wire* big = m->new_wire("big", false, -8, 8, 0);
  EXPECT_FALSE(m->never_true(big));
  Wire* far = m->new_wire("far", false, 4, 9, 0);
  // far is always at least 4, so its truth is the constant 1.
  EXPECT_TRUE(is_const(m->is_true(far), 1));
  EXPECT_TRUE(m->_nodes.empty());
  Wire* t = m->is_true(big);
  EXPECT_EQ(t->name, "t_big");
  // The flag is certain although big was made uncertain.
  EXPECT_TRUE(t->certain);
  EXPECT_EQ(m->is_true(big), t);
  // The magnitude with its two noise bits dropped: nonzero from |v| >= 4 on.
  ASSERT_NE(t->src, nullptr);
  EXPECT_EQ(t->src->_right_wires[0]->wire(), m->abs(big));
  // Shifting the magnitude right by 2 drops the noise bits: 3 >> 2 is 0, while 4 >> 2 is 1.
  EXPECT_EQ(t->src->_right_wires[0]->_st_right, 2);
  for (int v = -8; v <= 8; ++v) {
    set_input(big, v);
    run(m);
    EXPECT_EQ(value_of(t), std::abs(v) >= 4 ? 1 : 0) << v;
  }
}

TEST_F(DerivedTest, IsTrueOfCertainAndBiasedWires) {
  Wire* zero = m->new_wire("zero", true, 0, 0, 0);
  EXPECT_TRUE(is_const(m->is_true(zero), 0));
  // A null wire counts as zero, so its truth is the constant 0.
  EXPECT_TRUE(is_const(m->is_true(static_cast<Wire*>(nullptr)), 0));
  EXPECT_TRUE(m->never_true(zero));
  Wire* x = m->new_wire("x", true, 0, 7, -3); // -3 .. 4
  Wire* t = m->is_true(x);
  // Stored 0..7 with bias -3 gives -3..4; the truth is cached on the bias-free form, so both forms
  // share one wire.
  EXPECT_EQ(m->simple(x)->cached(&Wire::Derived::is_true), t);
  for (int v = -3; v <= 4; ++v) {
    set_input(x, v);
    run(m);
    EXPECT_EQ(value_of(t), v != 0 ? 1 : 0) << v;
  }
}

// ---- Flags of a link ----

TEST_F(DerivedTest, OverPicksTheFlagsThatCount) {
  Link* a = Link::create("a", m);
  // A fresh link has no flags, so there is no overflow wire to return.
  EXPECT_EQ(m->over(a), nullptr);
  a->of = m->new_flag("a_of");
  // A constant-0 flag can never fire, so over is just the other flag.
  a->uf = m->new_wire("a_uf", true, 0, 0, 0); // the constant 0 does not count
  EXPECT_EQ(m->over(a), a->of);
  Link* b = Link::create("b", m);
  // A constant-1 overflow already decides the answer, so it is returned as it stands.
  b->of = m->new_wire("b_of", true, 0, 0, 1);
  b->uf = m->new_flag("b_uf");
  EXPECT_EQ(m->over(b), b->of); // a constant 1 needs no node
  EXPECT_TRUE(m->_nodes.empty());
  Link* c = Link::create("c", m);
  c->of = m->new_flag("c_of");
  c->uf = m->new_flag("c_uf");
  // With both flags variable, over builds one or node and caches it.
  Wire* o = m->over(c);
  EXPECT_EQ(o->name, "ov_c");
  EXPECT_EQ(m->over(c), o);
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(m->_nodes[0]->_ope, kOpeOr);
}

TEST_F(DerivedTest, NanOfALinkWithAndWithoutANanWire) {
  Link* a = Link::create("a", m);
  a->of = m->new_flag("a_of");
  a->uf = m->new_flag("a_uf");
  // With nan_wire on, a NaN is signalled only by the link's own nan wire, and a has none.
  env.nan_wire = true;
  EXPECT_EQ(m->is_nan(a), nullptr);
  EXPECT_TRUE(m->never_nan(a));
  EXPECT_FALSE(m->ever_nan(a));
  // With nan_wire off, a NaN is of and uf together: one and node, stored in a->nan.
  env.nan_wire = false;
  EXPECT_FALSE(m->never_nan(a));
  Wire* n = m->is_nan(a);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->name, "a_nan");
  EXPECT_EQ(a->nan, n);
  EXPECT_EQ(m->is_nan(a), n);
  EXPECT_EQ(count_ope(m, kOpeAnd), 1);
  Link* b = Link::create("b", m);
  b->of = m->new_flag("b_of");
  // With only of present, of and uf can never both be set.
  EXPECT_EQ(m->is_nan(b), nullptr);
  EXPECT_TRUE(m->never_nan(b));
  Link* c = Link::create("c", m);
  // Both flags constant 1 make a NaN certain when it is encoded as of & uf; with nan_wire on, only
  // c->nan counts, until it is set to 1.
  c->of = m->new_wire("c_of", true, 0, 0, 1);
  c->uf = m->new_wire("c_uf", true, 0, 0, 1);
  EXPECT_TRUE(m->ever_nan(c));
  env.nan_wire = true;
  EXPECT_FALSE(m->ever_nan(c));
  c->nan = m->new_wire("c_nan", true, 0, 0, 1);
  EXPECT_TRUE(m->ever_nan(c));
  EXPECT_FALSE(m->never_nan(c));
}

// The link conditions against their definitions, over every value of the mantissa and
// the flags, for both NaN representations and each NaN result setting.
TEST_F(DerivedTest, LinkConditionsMatchTheirDefinitions) {
  // Each of the six settings builds its signals on the module returned by fresh(), not on m.
  for (bool nan_wire : {true, false})
    for (int32_t nan_result : {-1, 0, 1}) {
      SCOPED_TRACE(std::string("nan_wire ") + (nan_wire ? "on" : "off") + " nan_result " +
                   std::to_string(nan_result));
      env.nan_wire = nan_wire;
      env.nan_result = nan_result;
      Module* mm = fresh();
      Link* l = Link::create("l", mm);
      // The mantissa range -2..1 is walked in full by the inner loop.
      l->man->set_prop(true, -2, 1, 0);
      l->of = mm->new_flag("l_of");
      l->uf = mm->new_flag("l_uf");
      if (nan_wire)
        l->nan = mm->new_flag("l_nan");
      Wire* z = mm->zero(l);
      Wire* to = mm->true_over(l);
      Wire* t = mm->is_true(l);
      Wire* f = mm->is_false(l);
      EXPECT_EQ(mm->zero(l), z);
      EXPECT_EQ(mm->is_true(l), t);
      EXPECT_EQ(mm->is_false(l), f);
      ASSERT_NE(t, nullptr);
      ASSERT_NE(f, nullptr);
      for (int man = -2; man <= 1; ++man)
        for (int bits = 0; bits < 8; ++bits) {
          // bits packs of, uf and the nan wire into bits 0, 1 and 2: bits 5 gives of 1, uf 0, nw
          // 1. Combinations with nw set are skipped when there is no nan wire.
          int of = bits & 1, uf = (bits >> 1) & 1, nw = (bits >> 2) & 1;
          if (!nan_wire && nw)
            continue;
          set_input(l->man, man);
          set_input(l->of, of);
          set_input(l->uf, uf);
          if (nan_wire)
            set_input(l->nan, nw);
          run(mm);
          int nan = nan_wire ? nw : (of & uf);
          int true_over = man != 0 || of || uf;
          int expect_zero = man == 0 && !of && !uf && !(nan_wire && nw);
          // nan_result -1 makes a NaN false, 0 ignores it, and 1 makes it true; in every setting,
          // is_false is the complement of is_true.
          int expect_true = nan_result == -1  ? (true_over && !nan)
                            : nan_result == 0 ? true_over
                                              : (true_over || nan);
          int expect_false = nan_result == -1  ? (!true_over || nan)
                             : nan_result == 0 ? !true_over
                                               : (!true_over && !nan);
          SCOPED_TRACE("man " + std::to_string(man) + " flags " + std::to_string(bits));
          EXPECT_EQ(value_of(z), expect_zero);
          EXPECT_EQ(value_of(to), true_over);
          EXPECT_EQ(value_of(t), expect_true);
          EXPECT_EQ(value_of(f), expect_false);
        }
    }
}

TEST_F(DerivedTest, KnownNanDecidesTruthWithoutLogic) {
  env.nan_wire = true;
  env.nan_result = 1;
  Link* l = Link::create("l", m);
  // A constant-1 nan wire makes the link always NaN, so with nan_result 1 the truth is the
  // constant 1 and is_false the constant 0, and with -1 the reverse.
  l->man->set_prop(true, 0, 3, 0);
  l->nan = m->new_wire("l_nan", true, 0, 0, 1);
  Wire* t = m->is_true(l);
  Wire* f = m->is_false(l);
  EXPECT_TRUE(is_const(t, 1));
  EXPECT_EQ(t->name, "true_l");
  EXPECT_TRUE(is_const(f, 0));
  EXPECT_EQ(f->name, "false_l");
  env.nan_result = -1;
  Link* k = Link::create("k", m);
  k->man->set_prop(true, 0, 3, 0);
  k->nan = m->new_wire("k_nan", true, 0, 0, 1);
  EXPECT_TRUE(is_const(m->is_true(k), 0));
  EXPECT_TRUE(is_const(m->is_false(k), 1));
  // Any other setting has no answer.
  env.nan_result = 2;
  Link* n = Link::create("n", m);
  n->nan = m->new_flag("n_nan");
  EXPECT_EQ(m->is_true(n), nullptr);
  EXPECT_EQ(m->is_false(n), nullptr);
}

TEST_F(DerivedTest, TrueOverWithoutFlagsIsTheMantissaTruth) {
  Link* l = Link::create("l", m);
  l->man->set_prop(true, 0, 3, 0);
  Wire* t = m->true_over(l);
  // Without flags, true_over is the mantissa's own truth, and is_true of the link returns that
  // same wire.
  EXPECT_EQ(t, m->is_true(l->man));
  EXPECT_EQ(m->is_true(l), t); // never a NaN: the plain truth
  // A mantissa that is never true leaves only the overflow.
  Link* z = Link::create("z", m);
  z->of = m->new_flag("z_of");
  // z keeps the mantissa Link::create gave it, so the overflow flag alone decides.
  EXPECT_EQ(m->true_over(z), z->of);
}

TEST_F(DerivedTest, VerilogOfTheDerivedSignalsAgreesWithArithmetic) {
  env.nan_wire = false;
  env.nan_result = -1;
  Wire* x = add_input(m, "x", -4, 3, 1); // -3 .. 4
  Wire* u = add_input(m, "u", 0, 7);
  Wire* of = add_input(m, "of", 0, 1);
  Wire* uf = add_input(m, "uf", 0, 1);
  Link* l = Link::create("l", m);
  l->man = u;
  l->of = of;
  l->uf = uf;
  std::vector<Wire*> outs = {m->neg(x),  m->unsig(x),   m->abs(x),      m->sgn(x),
                             m->zero(x), m->is_true(x), m->not_(of),    m->zero(u),
                             m->zero(l), m->is_true(l), m->is_false(l), m->true_over(l)};
  for (Wire* out : outs)
    add_output(m, out);
  // The lambda recomputes every output from the input values read with value_of;
  // expect_verilog_agrees decides which input values it is called with.
  expect_verilog_agrees(m, [&] {
    int64_t xv = value_of(x), uv = value_of(u), ov = value_of(of), fv = value_of(uf);
    // nan_wire is off, so a NaN is of & uf, and nan_result -1 counts it as false.
    int64_t nan = ov & fv, true_over = uv != 0 || ov || fv;
    // The entries follow the order of outs.
    const int64_t expect[] = {-xv,
                              xv,
                              std::abs(xv),
                              xv < 0,
                              xv == 0,
                              xv != 0,
                              !ov,
                              uv == 0,
                              uv == 0 && !ov && !fv,
                              true_over && !nan,
                              !true_over || nan,
                              true_over};
    for (size_t i = 0; i < outs.size(); ++i)
      EXPECT_EQ(value_of(outs[i]), expect[i]) << outs[i]->name;
  });
}

} // namespace
} // namespace vlm::test
