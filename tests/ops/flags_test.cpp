// Flag logic, OR-of-terms, multiplexers, sign selection, one-bit append and sign OR:
// results are evaluated over every input value and compared with plain Boolean and
// integer arithmetic; folding is checked by counting the nodes a builder makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/mod_wire.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/or_nodes.h"
#include "support/exhaustive_bench.h"
#include "support/netlist_fixture.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {
namespace {

using FlagsTest = BuilderFixture;

// ---- and / or / exor ----

// Operands of the folding table: missing, the constants, a reduced flag, a flag read
// without reduction (the builder must reduce it), and a second flag.
enum Kind { kNull, kZero, kOne, kF, kFRaw, kG };

// Maps each Kind to the operand the builders receive: a missing operand is nullptr, the constants
// are constant wires, kF and kG are reduced truth values and kFRaw is f without reduction, so the
// builder has to reduce it itself.
ModWire* operand(Module* mm, Kind k, Wire* f, Wire* g) {
  switch (k) {
  case kNull:
    return nullptr;
  case kZero:
    return mm->mod_wire(int64_t{0});
  case kOne:
    return mm->mod_wire(int64_t{1});
  case kF:
    return mm->mod_true(f);
  case kFRaw:
    return mm->mod_wire(f);
  case kG:
    return mm->mod_true(g);
  }
  return nullptr;
}

// The value a Kind has for given f and g; kNull falls to the default and counts as 0, the same as
// kZero, which is how the model treats a missing operand.
int kind_value(Kind k, int fv, int gv) {
  switch (k) {
  case kOne:
    return 1;
  case kF:
  case kFRaw:
    return fv;
  case kG:
    return gv;
  default:
    return 0;
  }
}

// Kinds that read a flag; a result that depends on the inputs needs the operation node only when
// both operands are variable.
bool variable(Kind k) {
  return k == kF || k == kFRaw || k == kG;
}

// Any ope that is neither and nor or is evaluated as exclusive or.
int apply(int32_t ope, int a, int b) {
  return ope == kOpeAnd ? (a & b) : ope == kOpeOr ? (a | b) : (a ^ b);
}

// Sweeps 3 operations, 5 first kinds, 4 second kinds, 4 inversion pairs and both call forms (480
// cases), each in a fresh module so the node count belongs to one builder call.
TEST_F(FlagsTest, TwoInputFlagsFoldWhatTheOperandsDecide) {
  // Only the first side includes kFRaw; the second side reads g, so two variable operands are
  // always two different flags.
  const Kind kinds1[] = {kNull, kZero, kOne, kF, kFRaw};
  const Kind kinds2[] = {kNull, kZero, kOne, kG};
  for (int32_t ope : {kOpeAnd, kOpeOr, kOpeExor})
    for (Kind k1 : kinds1)
      for (Kind k2 : kinds2)
        for (int inv = 0; inv < 4; ++inv)
          for (bool named : {false, true}) {
            // Bit 0 of inv inverts the first operand and bit 1 the second.
            bool inv1 = inv & 1, inv2 = inv & 2;
            SCOPED_TRACE("ope " + std::to_string(ope) + " kinds " + std::to_string(k1) + "," +
                         std::to_string(k2) + " inv " + std::to_string(inv) +
                         (named ? " named" : " driving"));
            Module* mm = fresh();
            Wire* f = mm->new_flag("f");
            Wire* g = mm->new_flag("g");
            ModWire* r1 = operand(mm, k1, f, g);
            ModWire* r2 = operand(mm, k2, f, g);
            Wire* out = nullptr;
            // The named form creates its own wire or returns nullptr; the driving form writes into
            // an existing flag and must return that same wire.
            if (named) {
              out = ope == kOpeAnd  ? mm->and_flag("r", r1, inv1, r2, inv2)
                    : ope == kOpeOr ? mm->or_flag("r", r1, inv1, r2, inv2)
                                    : mm->exor_flag("r", r1, inv1, r2, inv2);
            } else {
              out = mm->new_flag("out");
              Wire* got = ope == kOpeAnd  ? mm->and_flag(out, r1, inv1, r2, inv2)
                          : ope == kOpeOr ? mm->or_flag(out, r1, inv1, r2, inv2)
                                          : mm->exor_flag(out, r1, inv1, r2, inv2);
              EXPECT_EQ(got, out);
            }
            // What plain Boolean algebra says for every input.
            bool depends = false;
            // first keeps the value for f = g = 0; depends turns true as soon as any of the four
            // input pairs gives a different value, i.e. the result is not a constant.
            int first = -1;
            for (int fv = 0; fv < 2; ++fv)
              for (int gv = 0; gv < 2; ++gv) {
                // Example: or with k1 = kOne and inv1 set gives 1 ^ 1 = 0, so with k2 = kG the
                // expected value is just g and depends becomes true.
                int e = apply(ope, kind_value(k1, fv, gv) ^ inv1, kind_value(k2, fv, gv) ^ inv2);
                if (first < 0)
                  first = e;
                depends = depends || e != first;
                set_input(f, fv);
                set_input(g, gv);
                run(mm);
                EXPECT_EQ(value_of(out), e) << "f=" << fv << " g=" << gv;
              }
            size_t nodes = mm->_nodes.size();
            // A constant result builds no node. A named and/or whose constant is 0 returns
            // nullptr, the missing flag; every other constant is a zero-width wire whose bias
            // holds the value.
            if (!depends) {
              EXPECT_EQ(nodes, 0u);
              if (first == 0 && named && ope != kOpeExor) {
                EXPECT_EQ(out, nullptr);
              } else {
                ASSERT_NE(out, nullptr);
                EXPECT_EQ(out->width(), 0);
                EXPECT_EQ(out->bias, first);
              }
            } else if (variable(k1) && variable(k2)) {
              ASSERT_EQ(nodes, 1u);
              EXPECT_EQ(mm->_nodes[0]->_ope, ope);
            } else {
              ASSERT_EQ(nodes, 1u);
              EXPECT_EQ(mm->_nodes[0]->_ope, kOpeLet);
            }
            // Any result that depends on its inputs is a certain, bias-free flag ranging over 0 ..
            // 1.
            if (depends) {
              EXPECT_EQ(out->minimum, 0);
              EXPECT_EQ(out->maximum, 1);
              EXPECT_EQ(out->bias, 0);
              EXPECT_TRUE(out->certain);
            }
          }
}

TEST_F(FlagsTest, WireWrappersComputeTheirLogic) {
  struct Row {
    const char* what;
    // A pointer to the Module member that drives out from two wires, and the plain formula it must
    // match.
    Wire* (Module::*build)(Wire*, Wire*, Wire*);
    int (*expect)(int, int);
  };
  const Row rows[] = {
      {"and", &Module::and_, [](int a, int b) { return a & b; }},
      {"or", &Module::or_, [](int a, int b) { return a | b; }},
      {"exor", &Module::exor, [](int a, int b) { return a ^ b; }},
      {"and_not", &Module::and_not, [](int a, int b) { return a & !b; }},
      {"or_not", &Module::or_not, [](int a, int b) { return a | !b; }},
      {"not_and_not", &Module::not_and_not, [](int a, int b) { return !a & !b; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Module* mm = fresh();
    // Operands are truth values of wider wires: a is nonzero for 2 of its values.
    Wire* a = mm->new_wire("a", true, 0, 3, -1);
    Wire* b = mm->new_wire("b", true, -2, 1, 0);
    Wire* out = mm->new_flag("out");
    EXPECT_EQ((mm->*row.build)(out, a, b), out);
    ASSERT_EQ(mm->_nodes.size(), 2u); // the bias-free form of a, then the flag node
    for (int av = -1; av <= 2; ++av)
      for (int bv = -2; bv <= 1; ++bv) {
        set_input(a, av);
        set_input(b, bv);
        run(mm);
        // Each operand enters the expectation as its truth value, nonzero meaning 1.
        EXPECT_EQ(value_of(out), row.expect(av != 0, bv != 0)) << av << " " << bv;
      }
  }
}

TEST_F(FlagsTest, NamedWrappersFoldAndCreate) {
  Wire* f = m->new_flag("f");
  // A zero-width wire with bias 1, the constant 1.
  Wire* one = m->new_wire("one", true, 0, 0, 1);
  // and with an always-1 flag copies the variable flag; exor inverts it; or is 1.
  Wire* a = m->and_("a", one, f);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name, "a");
  Wire* x = m->exor("x", one, f);
  Wire* o = m->or_("o", one, f);
  EXPECT_EQ(o->width(), 0);
  EXPECT_EQ(o->bias, 1);
  // Only a and x need nodes, a copy and an inverted copy; o folds to the constant and adds none.
  ASSERT_EQ(m->_nodes.size(), 2u);
  EXPECT_EQ(count_ope(m, kOpeLet), 2);
  for (int fv = 0; fv < 2; ++fv) {
    set_input(f, fv);
    run(m);
    EXPECT_EQ(value_of(a), fv);
    EXPECT_EQ(value_of(x), 1 - fv);
  }
  // A result that is never set is the missing flag.
  EXPECT_EQ(m->and_("z", static_cast<Wire*>(nullptr), f), nullptr);
  // f and not 1 is always 0, so the named result is the missing flag.
  EXPECT_EQ(m->and_not("z", f, one), nullptr);
}

TEST_F(FlagsTest, LetFlagCopiesReducesAndInverts) {
  Wire* w = m->new_wire("w", true, 0, 6, 0);
  Wire* out = m->new_flag("out");
  // The third argument inverts, so out is 1 exactly when w is 0 over its range 0 .. 6.
  m->let_flag(out, m->mod_wire(w), true); // not (w != 0)
  ASSERT_EQ(m->_nodes.size(), 1u);
  for (int v = 0; v <= 6; ++v) {
    set_input(w, v);
    run(m);
    EXPECT_EQ(value_of(out), v == 0 ? 1 : 0);
  }
  // A missing operand: the constant `inv` (driving) or a 1 / nothing (named).
  Wire* c = m->new_flag("c");
  m->let_flag(c, static_cast<ModWire*>(nullptr), true);
  EXPECT_EQ(c->width(), 0);
  EXPECT_EQ(c->bias, 1);
  Wire* n1 = m->let_flag("n1", static_cast<ModWire*>(nullptr), true);
  ASSERT_NE(n1, nullptr);
  EXPECT_EQ(n1->bias, 1);
  EXPECT_EQ(m->let_flag("n0", static_cast<ModWire*>(nullptr), false), nullptr);
  // The constant results add no node; the one node is the inverted copy built for out.
  EXPECT_EQ(m->_nodes.size(), 1u);
}

// Each builder called with a null out writes an error naming itself and its operands and builds
// nothing; both spellings of f are accepted because a reduced operand may print with a leading
// bar.
TEST_F(FlagsTest, NullOutIsLoggedAndBuildsNothing) {
  Wire* f = m->new_flag("f");
  m->and_flag(static_cast<Wire*>(nullptr), m->mod_true(f), false, nullptr, false);
  m->or_flag(static_cast<Wire*>(nullptr), nullptr, false, m->mod_true(f), false);
  m->exor_flag(static_cast<Wire*>(nullptr), nullptr, false, nullptr, false);
  m->let_flag(static_cast<Wire*>(nullptr), static_cast<ModWire*>(nullptr), false);
  // The messages are matched character for character as the builders write them.
  EXPECT_TRUE(logged("*** error(and_flag): out is null. right1(|f), rignt2(null)") ||
              logged("*** error(and_flag): out is null. right1(f), rignt2(null)"));
  EXPECT_TRUE(logged("*** error(or_flag): out is null. right1(null), rignt2(|f)") ||
              logged("*** error(or_flag): out is null. right1(null), rignt2(f)"));
  EXPECT_TRUE(logged("*** error(exor_flag): out is null. right1(null), rignt2(null)"));
  EXPECT_TRUE(logged("*** error(let_flag): out is null. right1(null)"));
  EXPECT_TRUE(m->_nodes.empty());
}

TEST_F(FlagsTest, MpxFlagSelectsBetweenReducedSides) {
  Wire* c = m->new_flag("c");
  Wire* a = m->new_wire("a", true, 0, 3, 0);
  Wire* b = m->new_flag("b");
  // A selector of 1 picks a reduced to its truth value, a selector of 0 picks b inverted, as the
  // expectation below spells out.
  Wire* r = m->mpx_flag("r", m->mod_wire(c), m->mod_wire(a), false, m->mod_wire(b), true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width(), 1);
  for (int cv = 0; cv < 2; ++cv)
    for (int av = 0; av <= 3; ++av)
      for (int bv = 0; bv < 2; ++bv) {
        set_input(c, cv);
        set_input(a, av);
        set_input(b, bv);
        run(m);
        EXPECT_EQ(value_of(r), cv ? (av != 0) : !bv);
      }
  // A selector that is never true picks the second side without a multiplexer.
  Wire* s = m->mpx_flag("s", nullptr, m->mod_wire(a), false, m->mod_true(b), false);
  ASSERT_NE(s, nullptr);
  // Still one multiplexer: the call for s added none.
  EXPECT_EQ(count_ope(m, kOpeMpx), 1);
}

// ---- OR-of-terms ----

TEST_F(FlagsTest, OrNodesAddFoldsDecidedSides) {
  // one and zero are constants by range, neg is never 0 so its truth is always 1, and b is a real
  // flag.
  Wire* one = m->new_wire("one", true, 0, 0, 1);
  Wire* zero = m->new_wire("zero", true, 0, 0, 0);
  Wire* neg = m->new_wire("neg", true, -5, -1, 0); // never 0
  Wire* b = m->new_flag("b");
  // Add collects the added terms (a wire, or a wire and a second one with optional inversion);
  // never and ever record that the added part is decided 0 or 1 so far.
  OrNodes t;
  t.Add(zero);         // always 0: ignored
  t.Add(nullptr);      // missing: ignored
  // not 1 is always 0, so the whole pair is 0 and is dropped.
  t.Add(b, one, true); // b and not 1: always 0, ignored
  EXPECT_TRUE(t.never);
  EXPECT_TRUE(t.flag_nodes.empty());
  // A pair keeps only its undecided side, recorded as "in2" or "in1"; a pair with two undecided
  // sides is kept whole as "and".
  t.Add(one, b);     // only the second side counts
  t.Add(b, neg);     // only the first side counts
  t.Add(b, b, true); // a real and
  ASSERT_EQ(t.flag_nodes.size(), 3u);
  EXPECT_EQ(t.flag_nodes[0].ope, "in2");
  EXPECT_EQ(t.flag_nodes[1].ope, "in1");
  EXPECT_EQ(t.flag_nodes[2].ope, "and");
  EXPECT_FALSE(t.never);
  EXPECT_FALSE(t.ever);
  // one and neg are both always true, so the added part becomes always 1.
  t.Add(one, neg); // both sides always 1
  EXPECT_TRUE(t.ever);
  t.Add(b); // ignored once the added part is always 1
  EXPECT_EQ(t.flag_nodes.size(), 3u);

  // Sub mirrors Add for the subtracted terms, with unflag_never and unflag_ever; an always-true
  // subtraction sets unflag_ever without removing the b entry already kept.
  OrNodes u;
  u.Sub(zero);
  EXPECT_TRUE(u.unflag_never);
  u.Sub(b);
  EXPECT_FALSE(u.unflag_never);
  u.Sub(neg);
  EXPECT_TRUE(u.unflag_ever);
  EXPECT_EQ(u.unflag_nodes.size(), 1u);
}

TEST_F(FlagsTest, OrsOfDecidedTermsIsAConstant) {
  Wire* one = m->new_wire("one", true, 0, 0, 1);
  Wire* s = m->new_flag("s");
  OrNodes empty;
  // An empty set folds to the constant 0 and an always-1 set to the constant 1, both without
  // nodes.
  Wire* r0 = m->ors("r0", empty);
  EXPECT_EQ(r0->width(), 0);
  EXPECT_EQ(r0->bias, 0);
  OrNodes always;
  always.Add(one);
  Wire* r1 = m->ors("r1", always);
  EXPECT_EQ(r1->width(), 0);
  EXPECT_EQ(r1->bias, 1);
  OrNodes killed;
  killed.Add(s);
  // Subtracting an always-1 term forces the result to 0 whatever was added.
  killed.Sub(one);
  Wire* out = m->new_flag("out");
  m->ors(out, killed);
  EXPECT_EQ(out->width(), 0);
  EXPECT_EQ(out->bias, 0);
  EXPECT_TRUE(m->_nodes.empty());

  // Always 1 except when s: the logical not of s.
  OrNodes but;
  but.Add(one);
  but.Sub(s);
  Wire* r2 = m->ors("r2", but);
  ASSERT_EQ(m->_nodes.size(), 1u);
  for (int sv = 0; sv < 2; ++sv) {
    set_input(s, sv);
    run(m);
    EXPECT_EQ(value_of(r2), 1 - sv);
  }
}

// A term whose range allows nonzero values but lies within the noise tolerance folds only
// when the flag is built: the result stays the constant 0 instead of an undriven bit.
TEST_F(FlagsTest, OrsOfATermWithinTheNoiseIsTheConstantZero) {
  // The environment settings under which a narrow uncertain wire counts as within the noise.
  env.noise_bits = 2;
  env.near_zero = 4;
  // An uncertain wire over -3 .. 3: Add keeps it because its range allows nonzero values, so never
  // stays false.
  Wire* w = m->new_wire("w", false, -3, 3, 0);
  OrNodes t;
  t.Add(w);
  EXPECT_FALSE(t.never);
  Wire* r = m->ors("r", t);
  EXPECT_EQ(r->width(), 0);
  EXPECT_EQ(r->bias, 0);
  Wire* out = m->new_flag("out");
  m->ors(out, t);
  EXPECT_EQ(out->width(), 0);
  EXPECT_EQ(out->bias, 0);
  EXPECT_TRUE(m->_nodes.empty());
}

// Terms are paired left to right, the pair results are paired again, and an odd term joins at the
// last level, so five terms need four or nodes and a copy.
TEST_F(FlagsTest, OrsOfFiveTermsIsABalancedTree) {
  std::vector<Wire*> w;
  OrNodes t;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    w.push_back(m->new_flag(name));
    t.Add(w.back());
  }
  Wire* r = m->ors("r", t);
  // ((a | b) | (c | d)) | e, then the copy into r.
  ASSERT_EQ(m->_nodes.size(), 5u);
  auto reads = [&](int node, int idx) { return m->_nodes[node]->_right_wires[idx]->wire(); };
  auto left = [&](int node) { return m->_nodes[node]->_left_wire; };
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(m->_nodes[i]->_ope, kOpeOr);
  EXPECT_EQ(reads(0, 0), w[0]);
  EXPECT_EQ(reads(0, 1), w[1]);
  EXPECT_EQ(reads(1, 0), w[2]);
  EXPECT_EQ(reads(1, 1), w[3]);
  EXPECT_EQ(reads(2, 0), left(0));
  EXPECT_EQ(reads(2, 1), left(1));
  EXPECT_EQ(reads(3, 0), left(2));
  EXPECT_EQ(reads(3, 1), w[4]);
  EXPECT_EQ(m->_nodes[4]->_ope, kOpeLet);
  EXPECT_EQ(left(4), r);
  // All 32 combinations of the five flags; the result is 1 for every nonzero pattern.
  for (int bits = 0; bits < 32; ++bits) {
    for (int i = 0; i < 5; ++i)
      set_input(w[i], (bits >> i) & 1);
    run(m);
    EXPECT_EQ(value_of(r), bits != 0 ? 1 : 0) << bits;
  }
}

TEST_F(FlagsTest, OrsCombinesPairTermsAndSubtractedTerms) {
  Wire* one = m->new_wire("one", true, 0, 0, 1);
  const char* names[] = {"a", "b", "c", "d", "e", "s", "u"};
  std::vector<Wire*> w;
  for (const char* name : names)
    w.push_back(m->new_flag(name));
  // (a | (b & !c) | (d & e) | !d) & !(s | u): plain, and-not, and, inverted single terms.
  OrNodes t;
  t.Add(w[0]);
  t.Add(w[1], w[2], true);
  t.Add(w[3], w[4]);
  // 1 and not d, which is simply not d: an inverted single term.
  t.Add(one, w[3], true);
  t.Sub(w[5]);
  t.Sub(w[6]);
  Wire* out = m->new_flag("out");
  m->ors(out, t);
  // Only inverted added terms: !(a & b) & !s, the not-and-not form.
  OrNodes inv;
  inv.Add(one, w[0], true);
  inv.Add(one, w[1], true);
  inv.Sub(w[5]);
  // An empty name gives the result a generated name starting with "tmp".
  Wire* r2 = m->ors("", inv);
  EXPECT_EQ(r2->name.rfind("tmp", 0), 0u);
  // Inverted and plain entries paired: !a | c.
  OrNodes mixed;
  mixed.Add(one, w[0], true);
  mixed.Add(w[2]);
  // The overload without a name or out still returns a wire that can be evaluated.
  Wire* r3 = m->ors(mixed);
  // All 128 combinations of the seven flags.
  for (int bits = 0; bits < 128; ++bits) {
    auto v = [&](int i) { return (bits >> i) & 1; };
    for (int i = 0; i < 7; ++i)
      set_input(w[i], v(i));
    run(m);
    int added = v(0) | (v(1) & !v(2)) | (v(3) & v(4)) | !v(3);
    EXPECT_EQ(value_of(out), added & !(v(5) | v(6))) << bits;
    EXPECT_EQ(value_of(r2), (!(v(0) & v(1)) && !v(5))) << bits;
    EXPECT_EQ(value_of(r3), (1 - v(0)) | v(2)) << bits;
  }
  // The driven result is a bias-free flag that can reach 1.
  EXPECT_EQ(out->maximum, 1);
  EXPECT_EQ(out->bias, 0);
}

// ---- Multiplexers ----

TEST_F(FlagsTest, MpxSelectsOverBiasFreeOperands) {
  Wire* s = m->new_flag("s");
  Wire* x = m->new_wire("x", true, 0, 5, 0);
  Wire* y = m->new_wire("y", true, -3, 2, 1); // represents -2 .. 3
  x->guaranteed_bits = 5;
  y->guaranteed_bits = 3;
  // The result range is the union of both represented ranges, -2 .. 5, with the bias removed.
  Wire* r = m->mpx("r", m->mod_wire(s), m->mod_wire(x), m->mod_wire(y));
  EXPECT_EQ(r->minimum, -2);
  EXPECT_EQ(r->maximum, 5);
  EXPECT_EQ(r->bias, 0);
  EXPECT_TRUE(r->certain);
  // Width 4 plus the two extra guaranteed bits of x.
  EXPECT_EQ(r->guaranteed_bits, 6);
  EXPECT_EQ(count_ope(m, kOpeMpx), 1);
  for (int sv = 0; sv < 2; ++sv)
    for (int xv = 0; xv <= 5; ++xv)
      for (int yv = -2; yv <= 3; ++yv) {
        set_input(s, sv);
        set_input(x, xv);
        set_input(y, yv);
        run(m);
        EXPECT_EQ(value_of(r), sv ? xv : yv);
      }
  // A missing operand is 0, and uncertainty spreads.
  Wire* e = m->new_wire("e", false, 0, 7, 0);
  Wire* q = m->new_wire("q", true, 0, 0, 0);
  // The missing third operand selects 0; the range 0 .. 7 covers both that and e, and e's
  // uncertainty carries into q.
  m->mpx(q, m->mod_wire(s), m->mod_wire(e), nullptr);
  EXPECT_FALSE(q->certain);
  EXPECT_EQ(q->minimum, 0);
  EXPECT_EQ(q->maximum, 7);
}

TEST_F(FlagsTest, MpxWithDecidedSelectorCopies) {
  Wire* x = m->new_wire("x", true, 0, 5, 0);
  Wire* y = m->new_wire("y", true, 0, 9, 0);
  // Named: the chosen operand's own wire, no node.
  EXPECT_EQ(m->mpx("r", nullptr, m->mod_wire(x), m->mod_wire(y)), y);
  EXPECT_EQ(m->mpx("r", m->mod_wire(int64_t{1}), m->mod_wire(x), m->mod_wire(y)), x);
  EXPECT_EQ(m->mpx("r", m->mod_wire(int64_t{0}), m->mod_wire(x), m->mod_wire(y)), y);
  // With no selector the second operand wins; here it is the constant 7, so the result is a
  // constant wire.
  Wire* c = m->mpx("c", nullptr, m->mod_wire(x), m->mod_wire(int64_t{7}));
  EXPECT_EQ(c->width(), 0);
  EXPECT_EQ(c->bias, 7);
  EXPECT_TRUE(m->_nodes.empty());
  // Driving: a copy.
  Wire* left = m->new_wire("left");
  // The constant selector 3 is nonzero and picks x, so left takes x's range, maximum 5.
  m->mpx(left, m->mod_wire(int64_t{3}), m->mod_wire(x), m->mod_wire(y));
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(m->_nodes[0]->_ope, kOpeLet);
  EXPECT_EQ(left->maximum, 5);
}

TEST_F(FlagsTest, MpxReportsAWideSelectorAndGoesOn) {
  Wire* x = m->new_wire("x", true, 0, 5, 0);
  Wire* y = m->new_wire("y", true, 0, 9, 0);
  // A 3-bit selector is reported, and the multiplexer is built anyway with a range covering y's
  // maximum of 9.
  Wire* r = m->mpx("r", m->mod_wire(x), m->mod_wire(y), m->mod_wire(x));
  EXPECT_TRUE(logged("*** error(mpx): width of sel(x) = 3 != 1"));
  EXPECT_EQ(count_ope(m, kOpeMpx), 1);
  EXPECT_EQ(r->maximum, 9);
}

TEST_F(FlagsTest, MpxOfLinksSelectsEveryPart) {
  Link* a = Link::create("a", m);
  a->man->set_prop(true, 0, 3, 0);
  a->of = m->new_flag("a_of");
  Link* b = Link::create("b", m);
  b->man->set_prop(true, 0, 7, 0);
  b->exp = m->new_wire("b_exp", true, -2, 1, 0);
  Wire* s = m->new_flag("s");
  Link* out = Link::create("o", m);
  // Each part present on either side gets its own multiplexer (mantissa, of, exponent: three); a
  // part absent on one side selects 0 there, and parts absent on both stay null.
  m->mpx(out, m->mod_wire(s), a, b);
  ASSERT_NE(out->of, nullptr);
  ASSERT_NE(out->exp, nullptr);
  EXPECT_EQ(out->of->name, "o_of");
  EXPECT_EQ(out->exp->name, "o_exp");
  EXPECT_EQ(out->uf, nullptr);
  EXPECT_EQ(out->nan, nullptr);
  EXPECT_EQ(count_ope(m, kOpeMpx), 3);
  for (int sv = 0; sv < 2; ++sv)
    for (int av = 0; av <= 3; ++av)
      for (int ov = 0; ov < 2; ++ov)
        for (int ev = -2; ev <= 1; ++ev) {
          set_input(s, sv);
          set_input(a->man, av);
          set_input(a->of, ov);
          set_input(b->man, 6);
          set_input(b->exp, ev);
          run(m);
          EXPECT_EQ(value_of(out->man), sv ? av : 6);
          EXPECT_EQ(value_of(out->of), sv ? ov : 0);
          // a has no exponent, so selecting a gives exponent 0; b has no overflow flag, so
          // selecting b gives of = 0.
          EXPECT_EQ(value_of(out->exp), sv ? 0 : ev);
        }
}

TEST_F(FlagsTest, MpxOfLinksWithBitSelector) {
  Link* a = Link::create("a", m);
  a->man->set_prop(true, 0, 3, 0);
  Link* b = Link::create("b", m);
  b->man->set_prop(true, 4, 7, 0);
  Wire* sel = m->new_wire("sel", true, 0, 7, 0);
  Link* out = Link::create("o", m);
  // The second argument names the bit of sel that selects: bit 1 here, so sel values 2, 3, 6, 7
  // pick a.
  m->mpx(out, sel, 1, a, b);
  for (int sv = 0; sv <= 7; ++sv) {
    set_input(sel, sv);
    set_input(a->man, 2);
    set_input(b->man, 5);
    run(m);
    EXPECT_EQ(value_of(out->man), (sv >> 1) & 1 ? 2 : 5) << sv;
  }
  // Without a selector: a copy of the second link; with a constant one: by its value.
  Module* mm = fresh();
  Link* c = Link::create("c", mm);
  // Without a selector the result copies b, taking its maximum 7, with no multiplexer.
  mm->mpx(c, nullptr, 0, a, b);
  EXPECT_EQ(c->man->maximum, 7);
  EXPECT_EQ(count_ope(mm, kOpeMpx), 0);
  Link* d = Link::create("d", mm);
  // The constant selector 1 with bit 0 chosen selects a, so d takes a's maximum 3.
  mm->mpx(d, mm->new_wire("k", true, 0, 0, 1), 0, a, b);
  EXPECT_EQ(d->man->maximum, 3);
  EXPECT_EQ(count_ope(mm, kOpeMpx), 0);
}

// ---- Sign selection ----

TEST_F(FlagsTest, IfSgnDecidedByRangeBuildsNothing) {
  // cond ranges over 0 .. 7 and is never negative; neg represents -8 .. -1 and is always negative.
  Wire* cond = m->new_wire("cond", true, 0, 7, 0);
  Wire* neg = m->new_wire("neg", true, 0, 7, -8);
  Wire* x = m->new_wire("x", true, 0, 5, 0);
  Wire* y = m->new_wire("y", true, 0, 9, 0);
  // if_sgn picks its first operand when the condition is negative, otherwise the second; a range
  // that settles the sign returns the chosen operand without a node.
  EXPECT_EQ(m->if_sgn("r", cond, x, y), y);
  EXPECT_EQ(m->if_sgn("r", neg, x, y), x);
  Wire* c = m->if_sgn("r", neg, int64_t{5}, y);
  EXPECT_EQ(c->name, "5");
  EXPECT_EQ(c->width(), 0);
  EXPECT_EQ(c->bias, 5);
  // The chosen operand is missing, so the result is nullptr.
  EXPECT_EQ(m->if_sgn("r", cond, x, static_cast<Wire*>(nullptr)), nullptr);
  EXPECT_TRUE(m->_nodes.empty());
  Wire* out = m->new_wire("out");
  m->if_sgn(out, cond, x, int64_t{-3});
  EXPECT_EQ(out->width(), 0);
  EXPECT_EQ(out->bias, -3);
  EXPECT_TRUE(m->_nodes.empty());
}

TEST_F(FlagsTest, IfSgnSelectsBySignOfTheCondition) {
  // This condition can take either sign, so every one of the four calls needs a multiplexer.
  Wire* cond = m->new_wire("cond", true, -4, 3, 1); // represents -3 .. 4
  Wire* x = m->new_wire("x", true, 0, 5, 2);        // 2 .. 7
  Wire* y = m->new_wire("y", true, -8, 7, 0);
  Wire* ww = m->if_sgn("ww", cond, x, y);
  Wire* wc = m->if_sgn("wc", cond, x, int64_t{-20});
  Wire* cw = m->if_sgn("cw", cond, int64_t{9}, y);
  Wire* cc = m->new_wire("cc");
  m->if_sgn(cc, cond, int64_t{-1}, int64_t{0});
  // Each result range is the union of both choices, e.g. -20 .. 7 for x against the constant -20.
  EXPECT_EQ(ww->minimum, -8);
  EXPECT_EQ(ww->maximum, 7);
  EXPECT_EQ(wc->minimum, -20);
  EXPECT_EQ(wc->maximum, 7);
  EXPECT_EQ(cw->maximum, 9);
  EXPECT_EQ(count_ope(m, kOpeMpx), 4);
  for (int c = -3; c <= 4; ++c)
    for (int xv = 2; xv <= 7; ++xv)
      for (int yv : {-8, -1, 0, 7}) {
        set_input(cond, c);
        set_input(x, xv);
        set_input(y, yv);
        run(m);
        EXPECT_EQ(value_of(ww), c < 0 ? xv : yv);
        EXPECT_EQ(value_of(wc), c < 0 ? xv : -20);
        EXPECT_EQ(value_of(cw), c < 0 ? 9 : yv);
        EXPECT_EQ(value_of(cc), c < 0 ? -1 : 0);
      }
  // An uncertain operand makes the selected result uncertain.
  Wire* u = m->if_sgn("u", cond, m->new_wire("e", false, 0, 3, 0), y);
  EXPECT_FALSE(u->certain);
}

TEST_F(FlagsTest, IfSgnNullOutIsLogged) {
  Wire* cond = m->new_wire("cond", true, -4, 3, 0);
  m->if_sgn(static_cast<Wire*>(nullptr), cond, int64_t{1}, int64_t{2});
  // The message lists both constant operands.
  EXPECT_TRUE(logged("*** error(if_sgn): out is null. const1(1), const2(2)"));
  EXPECT_TRUE(m->_nodes.empty());
}

// ---- One-bit append and sign OR ----

TEST_F(FlagsTest, ConcatFlagAppendsOneBit) {
  Wire* q = m->new_wire("q", true, -2, 3, 0);
  Wire* f = m->new_flag("f");
  // The bit becomes the new lowest bit: the value is 2q + bit, so q in -2 .. 3 gives -4 .. 7.
  Wire* plain = m->concat_flag("plain", m->mod_wire(q), f, false);
  Wire* inverted = m->concat_flag("inverted", m->mod_wire(q), f, true);
  // A missing bit appends the constant inv: 1 for one, 0 for zero, which tops out at 2 * 3 = 6.
  Wire* one = m->concat_flag("one", m->mod_wire(q), nullptr, true);
  Wire* zero = m->concat_flag("zero", m->mod_wire(q), nullptr, false);
  EXPECT_EQ(plain->minimum, -4);
  EXPECT_EQ(plain->maximum, 7);
  EXPECT_EQ(zero->maximum, 6);
  EXPECT_EQ(count_ope(m, kOpeConcat), 3);
  for (int qv = -2; qv <= 3; ++qv)
    for (int fv = 0; fv < 2; ++fv) {
      set_input(q, qv);
      set_input(f, fv);
      run(m);
      EXPECT_EQ(value_of(plain), 2 * qv + fv);
      EXPECT_EQ(value_of(inverted), 2 * qv + 1 - fv);
      EXPECT_EQ(value_of(one), 2 * qv + 1);
      EXPECT_EQ(value_of(zero), 2 * qv);
    }
}

TEST_F(FlagsTest, ConcatFlagOfConstantZeroIsACopyOfTheBit) {
  Wire* f = m->new_flag("f");
  // A constant-zero head leaves only the bit, so the result is a copy of the inverted flag, one
  // let node and no concat.
  Wire* r = m->concat_flag("r", m->mod_wire(int64_t{0}), f, true);
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(m->_nodes[0]->_ope, kOpeLet);
  EXPECT_EQ(r->minimum, 0);
  EXPECT_EQ(r->maximum, 1);
  for (int fv = 0; fv < 2; ++fv) {
    set_input(f, fv);
    run(m);
    EXPECT_EQ(value_of(r), 1 - fv);
  }
  // A missing head behaves the same: the bit alone, range 0 .. 1, no concat node.
  Wire* s = m->concat_flag("s", nullptr, f, false);
  EXPECT_EQ(s->maximum, 1);
  EXPECT_EQ(count_ope(m, kOpeConcat), 0);
}

TEST_F(FlagsTest, MakeOrSgnUsesSignBitsOrRanges) {
  Wire* pos = m->new_wire("pos", true, 0, 5, 0);
  Wire* neg = m->new_wire("neg", true, -5, -1, 0);
  Wire* a = m->new_wire("a", true, -4, 3, 0);
  Wire* b = m->new_wire("b", true, 0, 7, -2); // -2 .. 5
  Wire* never = m->new_flag("never");
  // make_or_sgn flags that either operand is negative; two never-negative wires fold to 0, and neg
  // is always negative, so the second call folds to 1.
  m->make_or_sgn(never, pos, pos);
  EXPECT_EQ(never->width(), 0);
  EXPECT_EQ(never->bias, 0);
  Wire* always = m->new_flag("always");
  m->make_or_sgn(always, a, neg);
  EXPECT_EQ(always->bias, 1);
  size_t folded = m->_nodes.size();
  Wire* out = m->new_flag("out");
  // a and b (-2 .. 5) can each be negative, so nodes are needed here.
  m->make_or_sgn(out, a, b);
  EXPECT_GT(m->_nodes.size(), folded);
  for (int av = -4; av <= 3; ++av)
    for (int bv = -2; bv <= 5; ++bv) {
      set_input(a, av);
      set_input(b, bv);
      run(m);
      EXPECT_EQ(value_of(out), (av < 0 || bv < 0) ? 1 : 0) << av << " " << bv;
    }
}

// ---- The Verilog of the builders ----

TEST_F(FlagsTest, VerilogOfTheBuildersAgreesWithArithmetic) {
  // Ports of the generated design; b represents 1 .. 4 through its bias.
  Wire* a = add_input(m, "a", -4, 3);
  Wire* b = add_input(m, "b", 0, 3, 1); // represents 1 .. 4
  Wire* f = add_input(m, "f", 0, 1);
  Wire* g = add_input(m, "g", 0, 1);
  OrNodes terms;
  terms.Add(a);
  terms.Add(f, g, true);
  terms.Sub(g);
  Wire* o_or = m->ors("o_or", terms);
  Wire* o_and = m->and_flag("o_and", m->mod_true(a), false, m->mod_wire(f), true);
  Wire* o_exor = m->exor("o_exor", f, g);
  Wire* o_mf = m->mpx_flag("o_mf", m->mod_wire(g), m->mod_wire(a), false, m->mod_wire(f), true);
  Wire* o_mpx = m->mpx("o_mpx", m->mod_wire(f), m->mod_wire(a), m->mod_wire(b));
  Wire* o_if = m->if_sgn("o_if", a, b, int64_t{-6});
  Wire* o_if2 = m->if_sgn("o_if2", a, f, b);
  Wire* o_cat = m->concat_flag("o_cat", m->mod_wire(a), g, true);
  Wire* o_cat0 = m->concat_flag("o_cat0", m->mod_wire(a), nullptr, false);
  // b is at least 1, so -b is always negative and the sign OR is the constant 1.
  Wire* o_sgn = m->make_or_sgn(m->new_flag("o_sgn"), a, m->neg(b));
  for (Wire* out : {o_or, o_and, o_exor, o_mf, o_mpx, o_if, o_if2, o_cat, o_cat0, o_sgn})
    add_output(m, out);
  // The lambda holds the expected value of every output for the current inputs, written in plain
  // arithmetic.
  expect_verilog_agrees(m, [&] {
    int64_t av = value_of(a), bv = value_of(b), fv = value_of(f), gv = value_of(g);
    // (a nonzero or (f and not g)) and not g, following the terms added and subtracted above.
    EXPECT_EQ(value_of(o_or), ((av != 0) || (fv && !gv)) && !gv);
    EXPECT_EQ(value_of(o_and), av != 0 && !fv);
    EXPECT_EQ(value_of(o_exor), fv ^ gv);
    EXPECT_EQ(value_of(o_mf), gv ? av != 0 : !fv);
    EXPECT_EQ(value_of(o_mpx), fv ? av : bv);
    EXPECT_EQ(value_of(o_if), av < 0 ? bv : -6);
    EXPECT_EQ(value_of(o_if2), av < 0 ? fv : bv);
    EXPECT_EQ(value_of(o_cat), 2 * av + (1 - gv));
    EXPECT_EQ(value_of(o_cat0), 2 * av);
    EXPECT_EQ(value_of(o_sgn), 1); // -b is always negative
  });
}

} // namespace
} // namespace vlm::test
