/*
 * Checks the module's calls that make wires and references against the single module "top" that
 * the fixture builds. It covers temporary naming, the bias-free copies made by simple, and ModWire
 * references to wires, constants, signs, bits and truth values. It also covers unify, node
 * building and the verifier's reports. Every test works on the fixture's m, so temporary numbers
 * and node counts build up within a test and the expected names depend on the order of calls. Most
 * tests end with expect_consistent, which requires verify_netlist to find no problems, and
 * last_log reads the module's own log.
 */
#include <gtest/gtest.h>

#include "graph/link.h"
#include "netlist/module_fixture.h"

namespace vlm::test {
namespace {

// Adds nothing to the fixture; it only gives this file's tests their own suite name.
class ModuleTest : public NetlistTest {};

// Each unnamed wire, flag or link draws its name tmp0, tmp1, ... from one counter per module,
// while named wires leave the counter alone.
TEST_F(ModuleTest, TemporariesAreNumberedPerModule) {
  EXPECT_EQ(m->tmp_wire()->name, "tmp0");
  EXPECT_EQ(m->tmp_wire()->name, "tmp1");
  // A child module starts again at tmp0, so the counter is not shared with the parent.
  Module* other = make_module("_add", m, 2);
  EXPECT_EQ(other->tmp_wire()->name, "tmp0");

  // Read as certainty, then range and bias: an uncertain temporary over -3..4 has width 4 and no
  // guaranteed bits.
  Wire* t = m->tmp_wire(false, -3, 4, 1);
  EXPECT_EQ(t->name, "tmp2");
  EXPECT_FALSE(t->certain);
  EXPECT_EQ(t->width(), 4);
  EXPECT_EQ(t->guaranteed_bits, 0);
  // A flag is a one-bit wire whose one bit is guaranteed.
  Wire* f = m->tmp_flag();
  EXPECT_EQ(f->width(), 1);
  EXPECT_EQ(f->guaranteed_bits, 1);
  // Given a value, tmp_flag makes a constant: zero width, with the value carried in the bias, 1
  // for true and 0 for false.
  Wire* one = m->tmp_flag(true);
  EXPECT_EQ(one->width(), 0);
  EXPECT_EQ(one->bias, 1);
  EXPECT_EQ(m->tmp_flag(false)->bias, 0);
  // A temporary link takes the next number for its name, and its man wire belongs to this module.
  Link* l = m->tmp_link();
  EXPECT_EQ(l->name(), "tmp6");
  EXPECT_EQ(l->man->module, m);

  // An empty name falls back to the temporary counter; a given name is used as it is.
  EXPECT_EQ(m->new_wire("")->name, "tmp7");
  EXPECT_EQ(m->new_wire("x")->name, "x");
  // s_max is the maximum plus the bias: 9 + (-2) = 7.
  Wire* y = m->new_wire("y", false, 0, 9, -2);
  EXPECT_EQ(y->s_max(), 7);
  EXPECT_EQ(y->guaranteed_bits, 0);
  EXPECT_EQ(m->new_wire("", true, 0, 1, 0)->name, "tmp8");
  EXPECT_EQ(m->new_flag("")->name, "tmp9");
  EXPECT_EQ(m->new_flag("g")->maximum, 1);
  // ever_flag makes a certain constant 1 under the given name: width 0 and bias 1.
  Wire* ever = m->ever_flag("e");
  EXPECT_EQ(ever->width(), 0);
  EXPECT_EQ(ever->bias, 1);
  EXPECT_TRUE(ever->certain);
  // Ten unnamed wires, flags and links were made in m, tmp0 to tmp9, so the counter stands at 10.
  EXPECT_EQ(m->_tmp_idx, 10);
}

// simple gives a bias-free wire with the same signed values; a wire that already has no bias comes
// back as it is, and no node is added.
TEST_F(ModuleTest, SimpleMakesTheBiasFreeFormOnce) {
  Wire* plain = wire("p", 0, 9);
  EXPECT_EQ(m->simple(plain), plain);
  EXPECT_TRUE(m->_nodes.empty());

  // x covers 0..255 with bias -128, so its values are -128..127; the copy s_x takes that range
  // with bias 0, built by one add node s_x = x + (-128).
  Wire* x = wire("x", 0, 255, -128);
  Wire* s = m->simple(x);
  ASSERT_NE(s, x);
  EXPECT_EQ(s->name, "s_x");
  EXPECT_EQ(s->minimum, -128);
  EXPECT_EQ(s->maximum, 127);
  EXPECT_EQ(s->bias, 0);
  ASSERT_EQ(m->_nodes.size(), 1u);
  Node* n = m->_nodes[0];
  EXPECT_EQ(n->_ope, kOpeAdd);
  EXPECT_EQ(n->_left_wire, s);
  ASSERT_EQ(n->_right_wires.size(), 2u);
  EXPECT_EQ(n->_right_wires[0]->_wire, x);
  EXPECT_EQ(n->_right_wires[1]->_value, -128);
  // A second call returns the same copy and adds no node.
  EXPECT_EQ(m->simple(x), s);
  EXPECT_EQ(m->_nodes.size(), 1u);

  // A zero-width wire with bias 6 is the constant 6, so its bias-free form is a let of the value 6
  // and stays uncertain.
  Wire* c = wire("c", 0, 0, 6, false);
  Wire* sc = m->simple(c);
  EXPECT_EQ(sc->minimum, 6);
  EXPECT_EQ(sc->maximum, 6);
  EXPECT_FALSE(sc->certain);
  EXPECT_EQ(m->_nodes.back()->_ope, kOpeLet);
  EXPECT_EQ(m->_nodes.back()->_right_wires[0]->_value, 6);

  // A null wire returns null and logs an error that names the module as top_0.
  EXPECT_EQ(m->simple(static_cast<Wire*>(nullptr)), nullptr);
  EXPECT_EQ(last_log(), "*** error(simple): wire is null. module(top_0)");
  expect_consistent();
}

// simple with a name and an adjustment builds r = w + bias + adj. For 0..15 with bias 3 and adj 2
// an add gives 5..20; bias -2 plus 2 is 0, so a let copies 0..15. The constant 4 plus 1 becomes a
// let of 5, and 4 minus 4 is the constant 0, so nothing is made.
TEST_F(ModuleTest, SimpleWithAdjustment) {
  // Each row gives the wire's range and bias, the adjustment, whether a wire is made, the expected
  // node operation and the result range.
  struct Case {
    int64_t lo, hi, bias, adj;
    bool made;
    int32_t ope;
    int64_t rmin, rmax;
  } cases[] = {
      {0, 15, 3, 2, true, kOpeAdd, 5, 20},
      {0, 15, -2, 2, true, kOpeLet, 0, 15}, // b = 0: a plain copy
      {0, 0, 4, 1, true, kOpeLet, 5, 5},
      {0, 0, 4, -4, false, 0, 0, 0}, // the constant 0: nothing
  };
  for (const Case& c : cases) {
    // The node count is taken before each call, so a made result must add exactly one node.
    Wire* w = wire("w", c.lo, c.hi, c.bias);
    size_t nodes = m->_nodes.size();
    Wire* r = m->simple("r", w, c.adj);
    if (!c.made) {
      EXPECT_EQ(r, nullptr);
      EXPECT_EQ(m->_nodes.size(), nodes);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, "r");
    EXPECT_EQ(r->bias, 0);
    EXPECT_EQ(r->minimum, c.rmin);
    EXPECT_EQ(r->maximum, c.rmax);
    ASSERT_EQ(m->_nodes.size(), nodes + 1);
    EXPECT_EQ(m->_nodes.back()->_ope, c.ope);
  }
  // A null wire with adjustment 3 gives the constant 3, built as a let of the value 3.
  Wire* none = m->simple("", nullptr, 3);
  EXPECT_EQ(none->minimum, 3);
  EXPECT_EQ(m->_nodes.back()->_right_wires[0]->_value, 3);
  Wire* same = wire("same", 0, 3, 1);
  // With zero adjustment, the named form and the plain simple of the wire give the same wire.
  EXPECT_EQ(m->simple("x", same, 0), m->simple(same));
  expect_consistent();
}

// simple of a link returns a link with no bias unchanged. Otherwise it makes s_l, whose man is the
// bias-free copy: 0..7 with bias 1 becomes 1..8. The new link shares the same exp and of wires,
// and a missing uf stays missing.
TEST_F(ModuleTest, SimpleOfALink) {
  Link* plain = Link::create("p", m);
  EXPECT_EQ(m->simple(plain), plain);
  Link* l = Link::create("l", m);
  l->man->set_prop(0, 7, 1);
  l->exp = wire("l_exp", 0, 3);
  l->of = wire("l_of", 0, 1);
  Link* s = m->simple(l);
  ASSERT_NE(s, l);
  EXPECT_EQ(s->name(), "s_l");
  EXPECT_EQ(s->man->bias, 0);
  EXPECT_EQ(s->man->maximum, 8);
  EXPECT_EQ(s->exp, l->exp);
  EXPECT_EQ(s->of, l->of);
  EXPECT_EQ(s->uf, nullptr);
}

// mod_wire and mod_s_wire build the ModWire references that node operands hold; a null wire gives
// null.
TEST_F(ModuleTest, References) {
  EXPECT_EQ(m->mod_wire(static_cast<Wire*>(nullptr)), nullptr);
  EXPECT_EQ(m->mod_s_wire(static_cast<Wire*>(nullptr)), nullptr);

  // The constant 7 becomes a value reference with no wire that keeps the uncertainty.
  Wire* c = wire("c", 0, 0, 7, false);
  ModWire* rc = m->mod_wire(c);
  EXPECT_EQ(rc->_wire, nullptr);
  EXPECT_EQ(rc->_value, 7);
  EXPECT_FALSE(rc->certain());
  // Shifted by 1, the constant is placed on its bias-free wire s_c, and its minimum doubles to 7
  // << 1 = 14.
  ModWire* rc2 = m->mod_wire(c, 1);
  EXPECT_EQ(rc2->_wire->name, "s_c"); // shifted: the bias-free form
  EXPECT_EQ(rc2->minimum(), 14);

  Wire* x = wire("x", 0, 255, -128);
  ModWire* rs = m->mod_s_wire(x, -1, 0);
  EXPECT_EQ(rs->_wire->name, "s_x");
  EXPECT_EQ(rs->_st_left, 1);

  // Through mod_s_wire, the constant 0 stays a plain value, while 5 is put on the wire s_tmp1,
  // driven by a let.
  ModWire* k0 = m->mod_s_wire(int64_t{0}, true);
  EXPECT_EQ(k0->_wire, nullptr);
  EXPECT_EQ(k0->_value, 0);
  ModWire* k5 = m->mod_s_wire(int64_t{5}, true);
  ASSERT_NE(k5->_wire, nullptr);
  EXPECT_EQ(k5->_wire->name, "s_tmp1");
  EXPECT_EQ(k5->_wire->minimum, 5);
  EXPECT_EQ(k5->_wire->src->_ope, kOpeLet);

  // The reference keeps the fp_wire's scale and negation: f over 0..3 scaled by 2 and negated has
  // minimum -(3 << 2) = -12.
  ModWire* fp = m->mod_wire(m->fp_wire(wire("f", 0, 3), 2, true));
  EXPECT_EQ(fp->_lg_right, 2);
  EXPECT_TRUE(fp->_neg);
  EXPECT_EQ(fp->minimum(), -12);
  // A negated constant folds the sign into the value: 9 becomes -9.
  ModWire* fk = m->mod_wire(m->fp_wire(9, true));
  EXPECT_EQ(fk->_value, -9);

  // fp_wire of an FPWire and a number scales it further: a constant 5 by 2 gives 5 << 2 = 20, and
  // -5 by -1 gives -3, rounding down.
  FPWire scaled = m->fp_wire(m->fp_wire(wire("g", 0, 3)), 3);
  EXPECT_EQ(scaled.fp, 3);
  FPWire kscaled = m->fp_wire(m->fp_wire(5, false), 2);
  EXPECT_EQ(kscaled.value, 20);
  EXPECT_TRUE(kscaled.certain());
  FPWire down = m->fp_wire(m->fp_wire(-5, false), -1);
  EXPECT_EQ(down.value, -3);
  // The wire's uncertainty carries into the FPWire; invert_neg flips the negation and copy_negnot
  // copies it to another FPWire.
  FPWire negs = m->fp_wire(wire("h", 0, 1, 0, false), 0, false);
  EXPECT_FALSE(negs.certain());
  negs.invert_neg();
  EXPECT_TRUE(negs.neg);
  FPWire other = m->fp_wire(1, false);
  other.copy_negnot(negs);
  EXPECT_TRUE(other.neg);
  expect_consistent();
}

// mod_sgn refers to a wire's sign: null gives the constant 0, a signed range gives its top bit,
// and a range that is always negative gives the constant 1.
TEST_F(ModuleTest, SignAndBitReferences) {
  ModWire* none = m->mod_sgn(nullptr);
  EXPECT_EQ(none->_wire, nullptr);
  EXPECT_EQ(none->_value, 0);
  EXPECT_EQ(m->mod_sgn(wire("p", 0, 9, -3))->_value, 0); // s_min -3: variable
  EXPECT_NE(m->mod_sgn(wire("p2", 0, 9, -3))->_wire, nullptr);
  EXPECT_EQ(m->mod_sgn(wire("q", 0, 9, 0))->_value, 0);
  // With its bias, n covers -10..-7, always negative, so its sign is the constant 1, kept
  // uncertain.
  ModWire* negk = m->mod_sgn(wire("n", 0, 3, -10, false));
  EXPECT_EQ(negk->_value, 1);
  EXPECT_FALSE(negk->certain());

  // -128..127 takes eight bits, so the sign is bit 7, read as unsigned 0..1.
  Wire* s = wire("s", -128, 127);
  ModWire* sg = m->mod_sgn(s);
  EXPECT_TRUE(sg->_force_unsigned);
  EXPECT_EQ(sg->minimum(), 0);
  EXPECT_EQ(sg->maximum(), 1);
  EXPECT_EQ(sg->fstr(&log), "s[7]");

  // With a bias, the sign is taken from the bias-free copy s_b.
  Wire* b = wire("b", 0, 255, -128);
  ModWire* top = m->mod_sgn(b);
  EXPECT_EQ(top->_wire->name, "s_b");
  EXPECT_EQ(top->fstr(&log), "s_b[7]");

  // mod_bit reads one bit of the vector: bit 3 of a gives 0 or 1.
  ModWire* bit3 = m->mod_bit(wire("a", 0, 255), 3);
  EXPECT_EQ(bit3->fstr(&log), "a[3]");
  EXPECT_EQ(bit3->minimum(), 0);
  EXPECT_EQ(bit3->maximum(), 1);
  int tmp = m->_tmp_idx;
  ModWire* past = m->mod_bit(wire("a8", 0, 255), 8);
  EXPECT_EQ(past->_wire, nullptr);
  EXPECT_EQ(past->_value, 0);
  EXPECT_EQ(m->_tmp_idx, tmp + 1); // a temporary number was used
  // A negative bit index also gives the constant 0.
  EXPECT_EQ(m->mod_bit(wire("a9", 0, 255), -1)->_value, 0);

  // One bit of the raw vector, through a copy without bias.
  Wire* raw = wire("raw", -8, 7, 100);
  // mod_wire_bit slices the stored vector, ignoring the bias, from a bias-free copy of raw. In the
  // four-bit field, bit 3 gives _st_left 4 - 1 - 3 = 0 and _st_right 3, and bit 0 gives _st_left
  // 3.
  ModWire* rb = m->mod_wire_bit(raw, 3);
  ASSERT_NE(rb->_wire, nullptr);
  EXPECT_NE(rb->_wire, raw);
  EXPECT_EQ(rb->_wire->bias, 0);
  EXPECT_EQ(rb->_wire->minimum, -8);
  EXPECT_EQ(rb->_wire->src->_right_wires[0]->_wire, raw);
  EXPECT_EQ(rb->_st_left, 0);
  EXPECT_EQ(rb->_st_right, 3);
  EXPECT_FALSE(rb->_valid);
  EXPECT_EQ(rb->minimum(), -1); // the top bit of a signed wire
  EXPECT_EQ(rb->maximum(), 0);
  // Making the reference leaves the copy's dests list empty.
  EXPECT_TRUE(rb->_wire->dests.empty());
  ModWire* low = m->mod_wire_bit(raw, 0);
  EXPECT_EQ(low->_st_left, 3);
  EXPECT_EQ(low->minimum(), -1); // a one-bit field of a signed vector reads as signed
  EXPECT_EQ(low->maximum(), 0);
  // An unsigned wire's bit reads 0..1; the slice sits on the temporary copy that was numbered
  // last.
  ModWire* ubit = m->mod_wire_bit(wire("u", 0, 15), 2);
  EXPECT_EQ(ubit->minimum(), 0);
  EXPECT_EQ(ubit->maximum(), 1);
  EXPECT_EQ(ubit->fstr(&log), "tmp" + std::to_string(m->_tmp_idx - 1) + "[2]");
  // Bit 4 lies outside the four-bit field, and a null wire gives the constant 0.
  EXPECT_EQ(m->mod_wire_bit(raw, 4)->_wire, nullptr);
  EXPECT_EQ(m->mod_wire_bit(nullptr, 0)->_value, 0);
  expect_consistent();
}

// mod_true tells whether a wire is nonzero. It gives null when the wire is always zero and the
// constant 1 when the range excludes zero. Otherwise it gives a one-bit OR reduction of the wire.
TEST_F(ModuleTest, TruthReferences) {
  EXPECT_EQ(m->mod_true(wire("z", 0, 0)), nullptr);
  ModWire* one = m->mod_true(wire("p", 1, 5));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->_wire, nullptr);
  EXPECT_EQ(one->_value, 1);
  EXPECT_EQ(m->mod_true(wire("n", -9, -2))->_value, 1);
  ModWire* any = m->mod_true(wire("a", 0, 5));
  ASSERT_NE(any, nullptr);
  EXPECT_EQ(any->_ope, kOpeOr);
  EXPECT_EQ(any->fstr(&log), "|a");
  EXPECT_EQ(any->mod_width(), 1);

  // With noise_bits 2, an uncertain wire ignores its two lowest bits: -3..3 is never true, 4..9 is
  // always true, and -8..8 ORs only bits 4..2.
  env.noise_bits = 2;
  EXPECT_EQ(m->mod_true(wire("u", -3, 3, 0, false)), nullptr);
  EXPECT_EQ(m->mod_true(wire("u2", 4, 9, 0, false))->_value, 1);
  ModWire* noisy = m->mod_true(wire("u3", -8, 8, 0, false));
  ASSERT_NE(noisy, nullptr);
  EXPECT_EQ(noisy->_st_right, 2);
  EXPECT_EQ(noisy->fstr(&log), "|u3[4:2]");
  env.noise_bits = 0;

  EXPECT_EQ(m->mod_true(nullptr, 0, 0), nullptr);
  // The two extra arguments choose the slice; -4 and -2 give b[3:2].
  ModWire* part = m->mod_true(wire("b", 0, 255), -4, -2);
  EXPECT_EQ(part->fstr(&log), "|b[3:2]");
  // For a constant, the OR is taken over its bias-free wire s_k.
  ModWire* kb = m->mod_true(wire("k", 0, 0, 3), 0, 0);
  EXPECT_EQ(kb->fstr(&log), "|s_k"); // the constant placed on its bias-free wire
  expect_consistent();
}

// unify makes a reference bias-free: null gives the constant 0, and a constant or a bias-free wire
// comes back as it is. A biased wire gets a new reference to its copy, so x's 0..15 with bias -8
// becomes -8..7.
TEST_F(ModuleTest, UnifyRemovesTheBias) {
  ModWire* zero = m->unify(nullptr);
  EXPECT_EQ(zero->_value, 0);
  ModWire* k = m->mod_wire(4);
  EXPECT_EQ(m->unify(k), k);
  ModWire* p = m->mod_wire(wire("p", 0, 7));
  EXPECT_EQ(m->unify(p), p);

  Wire* x = wire("x", 0, 15, -8);
  ModWire* r = m->mod_wire(x);
  ModWire* u = m->unify(r);
  ASSERT_NE(u, r);
  EXPECT_EQ(u->_wire->name, "s_x");
  EXPECT_EQ(u->minimum(), -8);
  EXPECT_EQ(u->maximum(), 7);
  EXPECT_EQ(u->bias(), 0);
  EXPECT_EQ(r->_wire, x); // the original is left alone

  // Once p is held by a node, unify logs an error instead of replacing it.
  m->mod_node(kOpeLet, m->tmp_wire(), p);
  m->unify(p);
  EXPECT_EQ(last_log(), "*** error(unify): mw(p) already reffered");
  expect_consistent();
}

// mod_node sets the driven wire's src, marks each operand's _node, counts its uses in
// _link_counter and appends the node to _nodes.
TEST_F(ModuleTest, NodesCountTheirOperands) {
  Wire* a = wire("a", 0, 15);
  Wire* b = wire("b", 0, 15);
  ModWire* ra = m->mod_wire(a);
  ModWire* rb = m->mod_wire(b);
  Wire* s = m->tmp_wire(true, 0, 30, 0);
  Node* n = m->mod_node(kOpeAdd, s, ra, rb);
  EXPECT_EQ(s->src, n);
  EXPECT_EQ(ra->_node, n);
  EXPECT_EQ(rb->_link_counter, 1);
  ASSERT_EQ(m->_nodes.size(), 1u);
  EXPECT_EQ(n->_right_wires[1], rb);
  EXPECT_EQ(log.list.size(), 0u);
  expect_consistent();

  // A reference handed to a second node: both hold it, one warning, and the verifier sees
  // that the first node's operand now belongs to the other.
  Wire* t = m->tmp_wire(true, 0, 15, 0);
  Node* n2 = m->mod_node(kOpeLet, t, ra);
  EXPECT_EQ(n->_right_wires[0], ra);
  EXPECT_EQ(n2->_right_wires[0], ra);
  EXPECT_EQ(ra->_link_counter, 2);
  EXPECT_EQ(log.list.size(), 1u);
  EXPECT_EQ(last_log(), "*** warning: right_wire(a) used more than once in module(top_0)");
  // The verifier names the first node by the wire it drives, tmp0.
  std::vector<std::string> problems = verify_netlist(m);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "operand 0 of wire(tmp0) is held by another node in module(top_0)");

  Wire* sel = wire("sel", 0, 1);
  // A multiplexer takes three operands, with the selector first.
  Node* mpx = m->mod_node(kOpeMpx, m->tmp_wire(), m->mod_wire(sel), m->mod_wire(a), m->mod_wire(b));
  EXPECT_EQ(mpx->_right_wires.size(), 3u);
  EXPECT_EQ(mpx->_right_wires[0]->_wire, sel);

  // A null operand is dropped with a logged error, so the node keeps one operand.
  Node* broken = m->mod_node(kOpeAdd, m->tmp_wire(), m->mod_wire(a), nullptr);
  EXPECT_EQ(broken->_right_wires.size(), 1u);
  EXPECT_EQ(last_log(), "*** error(mod_node): right_wire is null. module(top_0)");

  // With a null wire, set_prop logs the range as min~max+bias, followed by unc or ctn for the
  // certainty.
  m->set_prop(nullptr, false, -1, 2, 3);
  EXPECT_EQ(last_log(), "*** error(set_prop): wire is null. (-1~2+3, unc)");
  m->set_prop(nullptr, true, 0, 1, 0);
  EXPECT_EQ(last_log(), "*** error(set_prop): wire is null. (0~1+0, ctn)");
  // On a real wire it sets the properties: s_max is 2 + 3 = 5.
  m->set_prop(t, false, -1, 2, 3);
  EXPECT_FALSE(t->certain);
  EXPECT_EQ(t->s_max(), 5);
}

// let builds x from a; a second node driving x takes over src, so the verifier reports both the
// stale src and the double drive.
TEST_F(ModuleTest, VerifierFindsBrokenLinks) {
  Wire* a = wire("a", 0, 15);
  Wire* x = m->let("x", m->mod_wire(a), true);
  m->mod_node(kOpeLet, x, m->mod_wire(a)); // x driven twice; src now the second node
  std::vector<std::string> problems = verify_netlist(m);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "src of wire(x) is not its node in module(top_0)");
  EXPECT_EQ(problems[1], "wire(x) driven 2 times in module(top_0)");

  // add_inport joins the parent's wire a to the local wire l, and the verifier checks the pair
  // from both sides, so clearing either back pointer gives a problem.
  Module* sub = make_module("_s", m, 1);
  Wire* local = wire("l", 0, 15);
  WirePair* in = sub->add_inport(a, local);
  EXPECT_TRUE(verify_netlist(sub).empty());
  local->inport = nullptr;
  a->outports.clear();
  problems = verify_netlist(sub);
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_EQ(problems[0], "input pair not the inport of its local wire(l) in module(_s_1)");
  EXPECT_EQ(problems[1],
            "input pair missing from outports of its external wire(a) in module(_s_1)");
  // Clearing _io on the input pair adds one more problem.
  in->_io = false;
  EXPECT_EQ(verify_netlist(sub).size(), 3u);
  // Verifying the parent adds the sub-module's three problems to its own two.
  EXPECT_EQ(verify_netlist(m).size(), 5u); // the sub-module's problems are included
  EXPECT_TRUE(verify_netlist(nullptr).empty());
}

} // namespace
} // namespace vlm::test
