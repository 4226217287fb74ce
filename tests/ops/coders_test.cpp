// The coder dispatch and the pass-through coders on hand-built function graphs: the order
// in which a body is coded, the port checks and their messages, the modules made for
// procedures, and the values that copies, negations and not-a-number tests compute.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "graph/link.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "support/netlist_fixture.h"
#include "support/reference_eval.h"

namespace vlm::test {
namespace {

// A procedure instance under construction: the Func, and its local links by name.
struct ProcInst {
  Func* func = nullptr;
  std::map<std::string, Link*> locals;
};

// Fixture whose helpers build function graphs by hand: `input` and `link` make links in `root`,
// `call` and `proc` make instances bound to them, and `code` runs the dispatcher on a procedure so
// the tests can inspect the module it leaves in `root`.
class CoderTest : public NetlistFixture {
protected:
  // The entry module of every test is numbered 0.
  void SetUp() override { make_compile_root(); }

  // A link in the design's container, not yet specified.
  Link* link(const std::string& name) { return Link::create(name, root); }

  // A specified link with a mantissa range, as an external input carries it.
  Link* input(const std::string& name, int64_t lo, int64_t hi, int64_t bias = 0,
              bool certain = true) {
    // Certain inputs get every bit of their signed width guaranteed and an error ratio of 0;
    // uncertain ones get no guaranteed bits and a ratio of 1.0, which some tests then overwrite.
    Link* l = link(name);
    l->man->set_prop(certain, lo, hi, bias);
    l->man->guaranteed_bits = certain ? l->man->swidth() : 0;
    l->man->error_ratio = certain ? 0.0 : 1.0;
    // The coders tested below return false while an input link is not yet specified, so this flag
    // is what makes the link ready.
    l->specified = true;
    return l;
  }

  // An optional wire of a link: a variable flag, a constant flag, or an exponent.
  Wire* add_wire(Link* l, Wire* Link::*field, const char* suffix, int64_t lo, int64_t hi,
                 int64_t bias) {
    // The wire is named after its link, e.g. link "a" with suffix "_of" gives "a_of"; the
    // pointer-to-member lets one helper fill the exp, of, uf or nan slot.
    Wire* w = arena.make<Wire>(l->name() + suffix, true, lo, hi, bias, root);
    l->*field = w;
    return w;
  }

  // An instance of a standard function appended to `parent`, its ports bound to the links.
  Func* call(Func* parent, const std::string& name, std::vector<Link*> ins, std::vector<Link*> outs,
             int32_t ln = 3) {
    // EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
    // returning void.
    const StdFunc* s = find_std_func(name);
    EXPECT_NE(s, nullptr) << name;
    Func* f = arena.make<Func>(name, ln);
    // One port per in-variable of the table entry: surplus links in `ins` are ignored and missing
    // ones leave the port's link null, which the port-check tests rely on.
    for (size_t i = 0; i < s->invar_names.size(); ++i) {
      Port* p = arena.make<Port>(s->invar_names[i]);
      p->link = i < ins.size() ? ins[i] : nullptr;
      f->inports.push_back(p);
    }
    for (size_t i = 0; i < s->outvar_names.size(); ++i) {
      Port* p = arena.make<Port>(s->outvar_names[i]);
      p->link = i < outs.size() ? outs[i] : nullptr;
      f->outports.push_back(p);
    }
    // The coder is taken from the table row, so the dispatcher and the tests can call it through
    // `f->coder`.
    f->coder = s->coder;
    // A null parent gives a standalone instance that a test codes directly against its own module.
    if (parent)
      parent->funcs.push_back(f);
    return f;
  }

  // A procedure instance with "inport"/"outport" instances for its ports, as graph
  // construction makes it; the body is added with `call`.
  ProcInst proc(const std::string& name, const std::vector<std::string>& ins,
                const std::vector<std::string>& outs) {
    // Level 1, so errors reported for the procedure itself carry "1:" and the module it yields has
    // ln 1.
    ProcInst p;
    p.func = arena.make<Func>(name, 1);
    p.func->coder = procedure_coder;
    for (const std::string& n : ins) {
      Port* port = arena.make<Port>(n);
      // Each in-port gets an "inport" instance that writes the local link; `port->func` points at
      // it, while `port->link` stays null until a test binds the caller's link.
      p.locals[n] = link(n);
      port->func = call(p.func, "inport", {}, {p.locals[n]});
      p.func->inports.push_back(port);
    }
    for (const std::string& n : outs) {
      Port* port = arena.make<Port>(n);
      // An out-port named like an in-port reuses that local link instead of making a second one.
      if (!p.locals.count(n))
        p.locals[n] = link(n);
      port->func = call(p.func, "outport", {p.locals[n]}, {});
      p.func->outports.push_back(port);
    }
    return p;
  }

  // Creates the local on first use, so every later call naming it gets the same link; this is how
  // the body's instances are wired to each other.
  Link* local(ProcInst& p, const std::string& n) {
    if (!p.locals.count(n))
      p.locals[n] = link(n);
    return p.locals[n];
  }

  // Codes `top` against `root`; the result is the dispatcher's return value, and the module it
  // makes appears in `root->_modules`.
  bool code(Func* top) { return Coders::fd_coder(root, top, &log, &env, &errors); }

  // Each message becomes "level:text"; in these tests the level is the ln of the instance being
  // coded, e.g. 7 for the port-check instances.
  std::vector<std::string> error_texts() const {
    std::vector<std::string> v;
    for (const IntStr& m : errors.err_msgs)
      v.push_back(std::to_string(m.level) + ":" + m.str);
    return v;
  }

  // The first module made under `root`, or null while coding has produced none.
  Module* top_module() const { return root->_modules.empty() ? nullptr : root->_modules[0]; }

  void expect_consistent() {
    ASSERT_NE(top_module(), nullptr);
    NetlistFixture::expect_consistent(top_module());
  }
};

// ---- The port check ----

TEST_F(CoderTest, IoCheckReportsEveryBrokenPortAndPassesOnlyComplete) {
  // One row per port-check case: how the instance's ports are built, the counts passed to
  // `io_check`, and the result and messages expected.
  struct Case {
    const char* what;
    int in_ports;    // ports of the instance
    int null_in;     // index of a null in-port, -1 none
    int unlinked_in; // index of an in-port without link, -1 none
    int unready_in;  // index of an in-port with an unspecified link, -1 none
    int out_ports;
    bool out_linked;
    int32_t in_cnt, out_cnt;
    bool ok;
    std::vector<std::string> messages;
  };
  // "counts below the ports" shows that extra ports beyond the requested counts are accepted, and
  // "input not ready" shows that an unspecified input fails the check without any message.
  const std::vector<Case> cases = {
      {"complete", 2, -1, -1, -1, 1, true, 2, 1, true, {}},
      {"counts below the ports", 2, -1, -1, -1, 1, true, 1, 0, true, {}},
      {"input not ready", 2, -1, -1, 1, 1, true, 2, 1, false, {}},
      {"too few in-ports",
       1,
       -1,
       -1,
       -1,
       1,
       true,
       2,
       1,
       false,
       {"7:inports count(2) > func->inports->Count(1)"}},
      {"too few out-ports",
       1,
       -1,
       -1,
       -1,
       1,
       true,
       1,
       2,
       false,
       {"7:outport count(2) > func->outports->Count(1)"}},
      {"null in-port", 2, 0, -1, -1, 1, true, 2, 1, false, {"7:inport(0) is null"}},
      {"in-port without link, all ports examined",
       3,
       -1,
       1,
       2,
       1,
       true,
       3,
       1,
       false,
       {"7:link of inport(1) is null"}},
      {"out-port without link",
       1,
       -1,
       -1,
       -1,
       1,
       false,
       1,
       1,
       false,
       {"7:outlink(0) not connected"}},
      {"inputs and outputs broken together",
       2,
       1,
       -1,
       -1,
       1,
       false,
       2,
       1,
       false,
       {"7:inport(1) is null", "7:outlink(0) not connected"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errors.Clear();
    // Level 7, so every expected message starts with "7:".
    Func* f = arena.make<Func>("x", 7);
    for (int i = 0; i < c.in_ports; ++i) {
      if (i == c.null_in) {
        f->inports.push_back(nullptr);
        continue;
      }
      Port* p = arena.make<Port>("in" + std::to_string(i + 1));
      // A port is left without a link only at `unlinked_in`; otherwise it gets an unspecified link
      // at `unready_in` and a specified 0..3 input elsewhere.
      if (i != c.unlinked_in)
        p->link = i == c.unready_in ? link("u") : input("i", 0, 3);
      f->inports.push_back(p);
    }
    for (int i = 0; i < c.out_ports; ++i) {
      Port* p = arena.make<Port>("out");
      if (c.out_linked)
        p->link = link("o");
      f->outports.push_back(p);
    }
    EXPECT_EQ(Coders::io_check(f, c.in_cnt, c.out_cnt, &log, &env, &errors), c.ok);
    EXPECT_EQ(error_texts(), c.messages);
    // The error counter must match the number of messages, one per broken port.
    EXPECT_EQ(errors.errors, static_cast<int32_t>(c.messages.size()));
    // Once an instance is marked done, `io_check` refuses it at once and reports nothing.
    f->done = true;
    errors.Clear();
    EXPECT_FALSE(Coders::io_check(f, c.in_cnt, c.out_cnt, &log, &env, &errors));
    EXPECT_TRUE(errors.err_msgs.empty()) << "a coded instance is not checked again";
  }
}

// ---- Coding a procedure ----

// Coders that count how often the dispatcher offers them their instance.
int g_offers = 0;
// Counts the offers and then defers to the real outport coder, so the coding result is unchanged.
bool counting_outport(Module* m, Func* f, IndentedList* l, Eiviron* e, Errors* x) {
  ++g_offers;
  return Coders::outport_coder(m, f, l, e, x);
}

TEST_F(CoderTest, BodyInReverseDataFlowOrderIsCodedCompletely) {
  // y = t2, t2 = t1, t1 = a, listed last producer first.
  ProcInst p = proc("f", {"a"}, {"y"});
  call(p.func, "_let", {local(p, "a")}, {local(p, "t1")});
  call(p.func, "_let", {local(p, "t1")}, {local(p, "t2")});
  call(p.func, "_let", {local(p, "t2")}, {local(p, "y")});
  // Graph construction lists inport, outport, then the calls; here every instance comes
  // before the one it depends on: outport, y = t2, t2 = t1, t1 = a, inport.
  std::vector<Func*>& body = p.func->funcs;
  // From [inport, outport, t1=a, t2=t1, y=t2], the reverse gives [inport, outport, y=t2, t2=t1,
  // t1=a] and the left rotation by one gives [outport, y=t2, t2=t1, t1=a, inport].
  std::reverse(body.begin() + 2, body.end());
  std::rotate(body.begin(), body.begin() + 1, body.end());
  ASSERT_EQ(body.front()->name, "outport");
  ASSERT_EQ(body.back()->name, "inport");
  // Only the outport instance is counted, since it is the last to become ready and so is offered
  // on every pass.
  p.func->outports[0]->func->coder = counting_outport;

  Link* a = input("ext1", -100, 27, 5);
  Link* y = link("ext2");
  p.func->inports[0]->link = a;
  p.func->outports[0]->link = y;
  g_offers = 0;
  // Each instance precedes the one it reads from, so a pass over the list can only finish one more
  // level of the chain.
  EXPECT_TRUE(code(p.func));

  // inport, three copies and outport: five levels, each one pass, plus the pass that
  // finds nothing left.
  EXPECT_EQ(g_offers, 6);
  EXPECT_TRUE(p.func->done);
  for (const Func* f : p.func->funcs)
    EXPECT_TRUE(f->done) << f->name;
  EXPECT_TRUE(errors.err_msgs.empty());
  EXPECT_TRUE(y->specified);
  // Three copies carry a's range and bias unchanged, so y spans -100..27 with bias 5.
  EXPECT_EQ(y->man->minimum, -100);
  EXPECT_EQ(y->man->maximum, 27);
  EXPECT_EQ(y->man->bias, 5);

  Module* m = top_module();
  ASSERT_NE(m, nullptr);
  // The entry module takes the procedure's name with the module number 0 appended.
  EXPECT_EQ(m->_name, "f_0");
  EXPECT_TRUE(m->_users);
  EXPECT_EQ(m->ln, 1);
  ASSERT_EQ(m->_inports.size(), 1u);
  ASSERT_EQ(m->_outports.size(), 1u);
  // Module ports connect the caller's wires: a's mantissa enters and y's mantissa leaves.
  EXPECT_EQ(m->_inports[0]->_external, a->man);
  EXPECT_EQ(m->_outports[0]->_external, y->man);
  // One node for each of the three copies; the inport and outport add no node here.
  EXPECT_EQ(m->_nodes.size(), 3u);
  expect_consistent();

  // Every input value is tried: stored value v reads back as v + 5 on y, e.g. -100 gives -95.
  for (int64_t v = a->man->minimum; v <= a->man->maximum; ++v) {
    a->man->set_value(v);
    ASSERT_TRUE(evaluate(m));
    ASSERT_EQ(value_of(y->man), v + 5);
  }
}

TEST_F(CoderTest, FunctionsFeedingEachOtherStayUncodedSilently) {
  ProcInst p = proc("f", {"a"}, {"y"});
  // `first` reads q and writes p, `second` reads p and writes q, so neither input ever becomes
  // specified.
  Func* first = call(p.func, "_let", {local(p, "q")}, {local(p, "p")});
  Func* second = call(p.func, "_neg", {local(p, "p")}, {local(p, "q")});
  call(p.func, "_let", {local(p, "a")}, {local(p, "y")});
  p.func->inports[0]->link = input("ext1", 0, 15);
  Link* y = link("ext2");
  p.func->outports[0]->link = y;

  // The procedure is still coded, because its own outport is fed by the independent copy of a.
  EXPECT_TRUE(code(p.func));
  EXPECT_TRUE(p.func->done);
  EXPECT_FALSE(first->done);
  EXPECT_FALSE(second->done);
  EXPECT_FALSE(local(p, "p")->specified);
  EXPECT_FALSE(local(p, "q")->specified);
  EXPECT_TRUE(y->specified);
  EXPECT_EQ(errors.errors, 0);
  EXPECT_TRUE(errors.err_msgs.empty());
  // The uncoded cycle leaves no message in either the error list or the log.
  EXPECT_TRUE(log.list.empty());
  EXPECT_FALSE(code(p.func)) << "a coded procedure is not coded again";
  // The refused second call made no further module.
  EXPECT_EQ(root->_modules.size(), 1u);
}

TEST_F(CoderTest, ProcedureWaitsForItsCallerAndReportsMissingLinks) {
  // g has two in-ports; only x is bound below, and z's link stays null.
  ProcInst p = proc("g", {"x", "z"}, {"y"});
  call(p.func, "_let", {local(p, "x")}, {local(p, "y")});
  Link* pending = link("t");
  p.func->inports[0]->link = pending;

  // An unready caller value and a missing one: the first ends the check silently.
  EXPECT_FALSE(code(p.func));
  EXPECT_TRUE(errors.err_msgs.empty());
  EXPECT_TRUE(root->_modules.empty());

  // The caller value becomes ready, so the check now reaches z and reports it.
  pending->man->set_prop(0, 3, 0);
  pending->specified = true;
  EXPECT_FALSE(code(p.func));
  // Level 1 comes from the ln of the procedure instance.
  EXPECT_EQ(error_texts(), std::vector<std::string>{"1:port(z) has no link"});
  ASSERT_EQ(log.list.size(), 1u);
  // The same text also goes to the log, prefixed with the procedure's name and ending in "\r\n".
  EXPECT_EQ(log.list[0].str, "*** error(func [g]): port(z) has no link\r\n");
  // A failed port check makes no module and leaves the procedure uncoded, so it can be offered
  // again.
  EXPECT_TRUE(root->_modules.empty());
  EXPECT_FALSE(p.func->done);
}

TEST_F(CoderTest, InstanceWithoutCoderIsReported) {
  ProcInst p = proc("f", {"a"}, {"y"});
  // Level 4, so the message below begins "4:".
  Func* odd = call(p.func, "_let", {local(p, "a")}, {local(p, "y")}, 4);
  odd->name = "custom";
  odd->coder = nullptr;
  p.func->inports[0]->link = input("ext1", 0, 1);
  p.func->outports[0]->link = link("ext2");
  // A missing coder is reported, yet the dispatcher still returns true for the procedure.
  EXPECT_TRUE(code(p.func));
  EXPECT_EQ(error_texts(), std::vector<std::string>{"4:no coder for function(custom)"});
}

TEST_F(CoderTest, ProcedureCalledTwiceGivesTwoModules) {
  // f(a): t = g(a); y = g(t), with g(x) = -x, so y = a and t = -a.
  ProcInst f = proc("f", {"a"}, {"y"});
  Link* t = local(f, "t");
  // Each iteration builds a fresh g procedure and appends it to f's body: the first reads a and
  // writes t, the second reads t and writes y.
  for (Link* in : {local(f, "a"), t}) {
    ProcInst g = proc("g", {"x"}, {"r"});
    call(g.func, "_neg", {local(g, "x")}, {local(g, "r")});
    g.func->inports[0]->link = in;
    g.func->outports[0]->link = in == t ? local(f, "y") : t;
    f.func->funcs.push_back(g.func);
  }
  Link* a = input("ext1", -8, 7);
  Link* y = link("ext2");
  f.func->inports[0]->link = a;
  f.func->outports[0]->link = y;

  EXPECT_TRUE(code(f.func));
  EXPECT_TRUE(errors.err_msgs.empty());
  Module* m = top_module();
  ASSERT_NE(m, nullptr);
  // Each call of g yields its own sub-module of f's module.
  ASSERT_EQ(m->_modules.size(), 2u);
  Module* g1 = m->_modules[0];
  Module* g2 = m->_modules[1];
  EXPECT_NE(g1->_id, g2->_id);
  // Sub-module numbers continue after the entry module's 0, so the two calls become g_1 and g_2.
  EXPECT_EQ(g1->_name, "g_1");
  EXPECT_EQ(g2->_name, "g_2");
  EXPECT_TRUE(g1->_users && g2->_users);
  EXPECT_EQ(g1->_inports[0]->_external, local(f, "a")->man) << "the first call reads a";
  EXPECT_EQ(g2->_inports[0]->_external, t->man) << "the second call reads t";
  expect_consistent();

  // Negating -8..7 gives -7..8 for t, and negating again brings y back to -8..7.
  EXPECT_EQ(t->man->minimum, -7);
  EXPECT_EQ(t->man->maximum, 8);
  EXPECT_EQ(y->man->minimum, -8);
  EXPECT_EQ(y->man->maximum, 7);
  for (int64_t v = -8; v <= 7; ++v) {
    a->man->set_value(v);
    ASSERT_TRUE(evaluate(m));
    EXPECT_EQ(value_of(t->man), -v);
    EXPECT_EQ(value_of(y->man), v);
  }
}

// ---- Procedure ports ----

TEST_F(CoderTest, InportTakesExactlyTheCallersWires) {
  Module* m = make_module("p", root, 0);
  // Uncertain caller whose error ratio is then set to 0.25, so the test can check that the ratio
  // is carried over.
  Link* caller = input("c", -4, 3, 0, false);
  caller->man->error_ratio = 0.25;
  add_wire(caller, &Link::of, "_of", 0, 1, 0);
  add_wire(caller, &Link::nan, "_nan", 0, 0, 1);
  Link* local = link("x");
  add_wire(local, &Link::exp, "_exp", 0, 3, 0); // left over: the caller has no exponent
  Func* f = call(nullptr, "inport", {caller}, {local});

  EXPECT_TRUE(Coders::inport_coder(m, f, &log, &env, &errors));
  // The local link is given exactly the caller's optional wires: of and nan are made under the
  // local's name, exp is dropped, and uf stays absent.
  EXPECT_TRUE(f->done && local->specified);
  EXPECT_EQ(local->exp, nullptr);
  EXPECT_EQ(local->uf, nullptr);
  ASSERT_NE(local->of, nullptr);
  ASSERT_NE(local->nan, nullptr);
  EXPECT_EQ(local->of->name, "x_of");
  EXPECT_EQ(local->nan->name, "x_nan");
  EXPECT_EQ(local->nan->bias, 1);
  EXPECT_EQ(local->man->minimum, -4);
  EXPECT_FALSE(local->certain());
  EXPECT_EQ(local->error_ratio(), 0.25);
  // Three module inputs in the order man, of, nan, each pairing a caller wire with the matching
  // local wire.
  ASSERT_EQ(m->_inports.size(), 3u);
  const std::vector<std::pair<Wire*, Wire*>> pairs = {
      {caller->man, local->man}, {caller->of, local->of}, {caller->nan, local->nan}};
  for (size_t i = 0; i < pairs.size(); ++i) {
    EXPECT_EQ(m->_inports[i]->_external, pairs[i].first);
    EXPECT_EQ(m->_inports[i]->_local, pairs[i].second);
  }
  // A coded inport instance is refused on a second call.
  EXPECT_FALSE(Coders::inport_coder(m, f, &log, &env, &errors));
}

TEST_F(CoderTest, InportWaitsForItsCallerAndFindsItThroughThePortFunction) {
  Module* m = make_module("p", root, 0);
  Link* caller = link("c");
  Link* local = link("x");
  // This instance has no input link of its own; its port's `func` points at `outer`, whose in-port
  // holds the caller's link.
  Func* f = call(nullptr, "inport", {}, {local});
  Func* outer = call(nullptr, "inport", {caller}, {});
  f->inports[0]->func = outer;

  EXPECT_FALSE(Coders::inport_coder(m, f, &log, &env, &errors)) << "caller not ready";
  caller->man->set_prop(true, 0, 9, 0);
  // Six guaranteed bits, checked below to reach the local link unchanged.
  caller->man->guaranteed_bits = 6;
  caller->specified = true;
  EXPECT_TRUE(Coders::inport_coder(m, f, &log, &env, &errors));
  EXPECT_EQ(local->man->maximum, 9);
  EXPECT_TRUE(local->certain());
  EXPECT_EQ(local->guaranteed_bits(), 6);
  EXPECT_TRUE(errors.err_msgs.empty());
}

TEST_F(CoderTest, OutportMirrorsTheLocalLink) {
  Module* m = make_module("p", root, 0);
  // Mantissa 0..200 with bias -100, certain, with 11 guaranteed bits set next.
  Link* local = input("y", 0, 200, -100);
  local->man->guaranteed_bits = 11;
  add_wire(local, &Link::exp, "_exp", -3, 0, 2);
  add_wire(local, &Link::uf, "_uf", 0, 1, 0);
  Link* caller = link("ext2");
  // The caller already has an of wire that the local lacks; the coder is expected to remove it.
  Wire* stale = add_wire(caller, &Link::of, "_of", 0, 1, 0);
  (void)stale;
  Func* f = call(nullptr, "outport", {local}, {});
  Func* outer = call(nullptr, "outport", {}, {caller});
  // The caller's link is found through `outer`, the port function of the out-port.
  f->outports[0]->func = outer;

  EXPECT_TRUE(Coders::outport_coder(m, f, &log, &env, &errors));
  EXPECT_EQ(f->outports[0]->link, caller) << "the caller's link is bound to the port";
  EXPECT_TRUE(caller->specified);
  EXPECT_EQ(caller->of, nullptr);
  ASSERT_NE(caller->exp, nullptr);
  ASSERT_NE(caller->uf, nullptr);
  EXPECT_EQ(caller->exp->name, "ext2_exp");
  EXPECT_EQ(caller->uf->name, "ext2_uf");
  EXPECT_EQ(caller->exp->minimum, -3);
  EXPECT_EQ(caller->exp->bias, 2);
  EXPECT_EQ(caller->man->minimum, 0);
  EXPECT_EQ(caller->man->maximum, 200);
  EXPECT_EQ(caller->man->bias, -100);
  EXPECT_EQ(caller->guaranteed_bits(), 11);
  // Three module outputs in the order man, exp, uf: index 1 carries the local exp and index 2 the
  // caller's new uf.
  ASSERT_EQ(m->_outports.size(), 3u);
  EXPECT_EQ(m->_outports[1]->_local, local->exp);
  EXPECT_EQ(m->_outports[2]->_external, caller->uf);
}

TEST_F(CoderTest, OutportWaitsForTheLocalValue) {
  Module* m = make_module("p", root, 0);
  Link* local = link("y");
  Func* f = call(nullptr, "outport", {local}, {link("ext2")});
  // An unspecified local value stops the coder before any module output is added.
  EXPECT_FALSE(Coders::outport_coder(m, f, &log, &env, &errors));
  EXPECT_TRUE(m->_outports.empty());
  Func* lonely = call(nullptr, "outport", {input("y", 0, 1)}, {});
  // Without a caller link or a port function on the out-port, the coder returns false and leaves
  // the instance uncoded.
  EXPECT_FALSE(Coders::outport_coder(m, lonely, &log, &env, &errors)) << "no caller link";
  EXPECT_FALSE(lonely->done);
}

// ---- Copy and negation ----

struct RangeCase {
  // A mantissa range lo..hi; the value read is the stored value plus `bias`.
  int64_t lo, hi, bias;
};

// Includes a one-bit range, a constant 9 with an empty range, and a constant 0.
const std::vector<RangeCase> kRanges = {
    {0, 255, 0}, {-128, 127, 0}, {0, 255, -128}, {-3, 12, 40}, {0, 1, 0}, {0, 0, 9}, {0, 0, 0},
};

TEST_F(CoderTest, CopyKeepsEveryValue) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + "+" + std::to_string(c.bias));
    Module* m = make_module("p", root, 0);
    Link* in = input("a", c.lo, c.hi, c.bias);
    Link* out = link("y");
    Func* f = call(nullptr, "_let", {in}, {out});
    ASSERT_TRUE(Coders::let_coder(m, f, &log, &env, &errors));
    EXPECT_TRUE(out->specified && f->done);
    // Signed bounds include the bias, e.g. {-3, 12, 40} gives 37..52.
    EXPECT_EQ(out->man->s_min(), c.lo + c.bias);
    EXPECT_EQ(out->man->s_max(), c.hi + c.bias);
    EXPECT_EQ(out->guaranteed_bits(), in->guaranteed_bits());
    // Only the all-zero range is copied without a node; the constant 9 still gets one.
    EXPECT_EQ(m->_nodes.size(), c.lo == c.hi && c.lo == 0 ? 0u : 1u);
    for (int64_t v = c.lo; v <= c.hi; ++v) {
      in->man->set_value(v);
      ASSERT_TRUE(evaluate(m));
      ASSERT_EQ(value_of(out->man), v + c.bias);
    }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(CoderTest, CopyMakesOneWirePerOptionalWireOfTheInput) {
  Module* m = make_module("p", root, 0);
  Link* in = input("a", 0, 7, 0, false);
  in->man->error_ratio = 0.5;
  add_wire(in, &Link::exp, "_exp", -2, 1, 0);
  add_wire(in, &Link::of, "_of", 0, 1, 0);
  add_wire(in, &Link::nan, "_nan", 0, 0, 1);
  Link* out = link("y");
  Wire* kept = add_wire(out, &Link::uf, "_uf", 0, 1, 0);
  // The two-input form copies its first input.
  Func* f = call(nullptr, "let", {in, input("b", 0, 1000)}, {out});
  ASSERT_TRUE(Coders::let_coder(m, f, &log, &env, &errors));
  EXPECT_FALSE(out->certain());
  EXPECT_EQ(out->error_ratio(), 0.5);
  EXPECT_EQ(out->man->maximum, 7);
  EXPECT_EQ(out->uf, kept) << "a wire the input lacks is left as it is";
  ASSERT_NE(out->exp, nullptr);
  ASSERT_NE(out->of, nullptr);
  ASSERT_NE(out->nan, nullptr);
  EXPECT_EQ(out->exp->name, "y_exp");
  EXPECT_EQ(out->of->name, "y_of");
  EXPECT_EQ(out->nan->name, "y_nan");
  EXPECT_EQ(out->exp->minimum, -2);
  EXPECT_EQ(out->exp->maximum, 1);
  // A zero-width nan wire with bias 1 is the constant 1 and is copied as a constant.
  EXPECT_EQ(out->nan->width(), 0);
  EXPECT_EQ(out->nan->bias, 1);
  // man, exp and of are copied by nodes; the constant nan needs none.
  EXPECT_EQ(m->_nodes.size(), 3u);
  // Each exponent value is tried together with of = e & 1, which is 1 for e = -1 in two's
  // complement.
  for (int64_t e = -2; e <= 1; ++e) {
    in->exp->set_value(e);
    in->of->set_value(e & 1);
    ASSERT_TRUE(evaluate(m));
    EXPECT_EQ(value_of(out->exp), e);
    EXPECT_EQ(value_of(out->of), e & 1);
  }
}

TEST_F(CoderTest, NegationNegatesEveryValue) {
  for (const RangeCase& c : kRanges) {
    SCOPED_TRACE(std::to_string(c.lo) + ".." + std::to_string(c.hi) + "+" + std::to_string(c.bias));
    Module* m = make_module("p", root, 0);
    Link* in = input("a", c.lo, c.hi, c.bias);
    Link* out = link("y");
    Func* f = call(nullptr, "neg", {in}, {out});
    ASSERT_TRUE(Coders::neg_coder(m, f, &log, &env, &errors));
    EXPECT_TRUE(out->specified && f->done);
    // Negation flips and swaps the bounds and negates the bias, e.g. {-3, 12, 40} gives -12..3
    // with bias -40, so an input value of 52 reads back as -52.
    EXPECT_EQ(out->man->minimum, -c.hi);
    EXPECT_EQ(out->man->maximum, -c.lo);
    EXPECT_EQ(out->man->bias, -c.bias);
    EXPECT_TRUE(out->certain());
    const bool constant = c.lo == 0 && c.hi == 0;
    // As with the copy, only the all-zero range needs no node, so {0, 0, 9} still gets one.
    ASSERT_EQ(m->_nodes.size(), constant ? 0u : 1u);
    if (!constant) {
      const Node* n = m->_nodes[0];
      // A single let node whose right operand is marked as negated.
      EXPECT_EQ(n->_ope, kOpeLet);
      EXPECT_EQ(n->_left_wire, out->man);
      EXPECT_EQ(n->_right_wires[0]->_wire, in->man);
      EXPECT_TRUE(n->_right_wires[0]->_neg);
    }
    for (int64_t v = c.lo; v <= c.hi; ++v) {
      in->man->set_value(v);
      ASSERT_TRUE(evaluate(m));
      ASSERT_EQ(value_of(out->man), -(v + c.bias));
    }
  }
  EXPECT_EQ(errors.errors, 0);
  EXPECT_TRUE(log.list.empty());
}

TEST_F(CoderTest, NegationExchangesTheOverflowFlags) {
  struct Case {
    bool of, uf, nan, exp;
  };
  // Cases: only of, only uf, all four optional wires, and only nan.
  for (const Case c : {Case{true, false, false, false}, Case{false, true, false, false},
                       Case{true, true, true, true}, Case{false, false, true, false}}) {
    SCOPED_TRACE(std::to_string(c.of) + std::to_string(c.uf) + std::to_string(c.nan));
    Module* m = make_module("p", root, 0);
    Link* in = input("a", -5, 5, 0, false);
    // An error ratio of 2.0 must pass to the output unchanged.
    in->man->error_ratio = 2.0;
    if (c.of)
      add_wire(in, &Link::of, "_of", 0, 1, 0);
    if (c.uf)
      add_wire(in, &Link::uf, "_uf", 0, 1, 0);
    if (c.nan)
      add_wire(in, &Link::nan, "_nan", 0, 1, 0);
    if (c.exp)
      add_wire(in, &Link::exp, "_exp", 0, 3, -1);
    Link* out = link("y");
    Func* f = call(nullptr, "_neg", {in}, {out});
    ASSERT_TRUE(Coders::neg_coder(m, f, &log, &env, &errors));
    EXPECT_FALSE(out->certain());
    EXPECT_EQ(out->error_ratio(), 2.0);
    // A negated value swaps its overflow flags: the output's uf exists exactly when the input has
    // of, and the reverse.
    EXPECT_EQ(out->uf != nullptr, c.of);
    EXPECT_EQ(out->of != nullptr, c.uf);
    EXPECT_EQ(out->nan != nullptr, c.nan);
    EXPECT_EQ(out->exp != nullptr, c.exp);
    if (out->uf) {
      EXPECT_EQ(out->uf->name, "y_uf");
    }
    if (out->of) {
      EXPECT_EQ(out->of->name, "y_of");
    }
    if (out->exp) {
      EXPECT_EQ(out->exp->name, "y_exp");
      // The exponent is carried over unnegated: the input's 0..3 with bias -1 stays -1..2.
      EXPECT_EQ(out->exp->s_min(), -1);
      EXPECT_EQ(out->exp->s_max(), 2);
    }
    // Bit 0 drives the input's of, bit 1 its uf and bit 2 its nan, so the eight rounds cover every
    // combination.
    for (int bits = 0; bits < 8; ++bits) {
      if (in->of)
        in->of->set_value(bits & 1);
      if (in->uf)
        in->uf->set_value((bits >> 1) & 1);
      if (in->nan)
        in->nan->set_value((bits >> 2) & 1);
      ASSERT_TRUE(evaluate(m));
      if (out->uf) {
        EXPECT_EQ(value_of(out->uf), bits & 1) << "uf copies the input's of";
      }
      if (out->of) {
        EXPECT_EQ(value_of(out->of), (bits >> 1) & 1) << "of copies the input's uf";
      }
      if (out->nan) {
        EXPECT_EQ(value_of(out->nan), (bits >> 2) & 1);
      }
    }
  }
}

TEST_F(CoderTest, CopyAndNegationWaitForTheirInput) {
  Module* m = make_module("p", root, 0);
  // The same check is run against the copy and negation coders through each table name they are
  // registered under.
  for (const char* name : {"_let", "let", "_neg", "neg"}) {
    SCOPED_TRACE(name);
    Link* pending = link("a");
    // Instances with one in-variable ignore the extra input "b", since `call` binds only as many
    // links as the table names.
    Func* f = call(nullptr, name, {pending, input("b", 0, 1)}, {link("y")});
    EXPECT_FALSE(f->coder(m, f, &log, &env, &errors));
    // Specified without a range being set; this is enough for each coder to proceed.
    pending->specified = true;
    EXPECT_TRUE(f->coder(m, f, &log, &env, &errors));
    // Refused once the instance is done.
    EXPECT_FALSE(f->coder(m, f, &log, &env, &errors));
    // An instance with no output link fails the port check.
    Func* broken = call(nullptr, name, {input("a", 0, 1)}, {});
    EXPECT_FALSE(broken->coder(m, broken, &log, &env, &errors));
  }
  // Four identical messages, one per name, at the default level 3 of `call`.
  EXPECT_EQ(error_texts(), std::vector<std::string>(4, "3:outlink(0) not connected"));
}

// ---- Not-a-number test ----

TEST_F(CoderTest, NanFollowsTheLinksNotANumberCondition) {
  // Whether an optional flag is absent, a variable 0..1 wire, or the constant 1.
  enum Flag { kNone, kVariable, kOne };
  struct Case {
    const char* what;
    bool nan_wire;
    Flag of, uf, nan;
    bool constant; // the result is a constant, made without a node
    int64_t constant_value;
  };
  // With `nan_wire` set, the result follows only the input's nan wire and is 0 when that wire is
  // absent; otherwise it is the AND of of and uf, and is constant 0 unless both are present.
  const std::vector<Case> cases = {
      {"own nan wire", true, kNone, kNone, kVariable, false, 0},
      {"constant nan wire", true, kNone, kNone, kOne, true, 1},
      {"no nan wire", true, kVariable, kVariable, kNone, true, 0},
      {"of and uf together", false, kVariable, kVariable, kNone, false, 0},
      {"only of", false, kVariable, kNone, kNone, true, 0},
      {"nothing", false, kNone, kNone, kNone, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    env.nan_wire = c.nan_wire;
    Module* m = make_module("p", root, 0);
    Link* in = input("a", -8, 7);
    add_wire(in, &Link::exp, "_exp", 0, 2, 0);
    const std::pair<Flag, std::pair<Wire * Link::*, const char*>> flags[] = {
        {c.of, {&Link::of, "_of"}}, {c.uf, {&Link::uf, "_uf"}}, {c.nan, {&Link::nan, "_nan"}}};
    for (const auto& [flag, field] : flags)
      if (flag != kNone)
        add_wire(in, field.first, field.second, 0, flag == kOne ? 0 : 1, flag == kOne ? 1 : 0);
    Link* out = link("y");
    // The output's leftover of wire is expected to be removed, as the checks below show.
    add_wire(out, &Link::of, "_of", 0, 1, 0);
    Func* f = call(nullptr, "nan", {in}, {out});
    ASSERT_TRUE(Coders::nan_coder(m, f, &log, &env, &errors));
    // The result is always specified and certain, with no exponent, of or uf.
    EXPECT_TRUE(out->specified && out->certain() && f->done);
    EXPECT_EQ(out->exp, nullptr);
    EXPECT_EQ(out->of, nullptr);
    EXPECT_EQ(out->uf, nullptr);
    if (c.constant) {
      EXPECT_EQ(out->man->width(), 0);
      EXPECT_EQ(out->man->bias, c.constant_value);
      EXPECT_TRUE(m->_nodes.empty());
      continue;
    }
    EXPECT_EQ(out->man->minimum, 0);
    EXPECT_EQ(out->man->maximum, 1);
    EXPECT_EQ(out->man->bias, 0);
    for (int bits = 0; bits < 4; ++bits) {
      Wire* const sources[] = {in->of, in->uf, c.nan_wire ? in->nan : nullptr};
      // Expected bit: nan itself, or of AND uf, e.g. bits = 3 gives 1 and bits = 1 gives 0.
      int64_t expected = c.nan_wire ? (bits & 1) : ((bits & 1) & ((bits >> 1) & 1));
      if (c.nan_wire)
        sources[2]->set_value(bits & 1);
      else {
        sources[0]->set_value(bits & 1);
        sources[1]->set_value((bits >> 1) & 1);
      }
      ASSERT_TRUE(evaluate(m));
      EXPECT_EQ(value_of(out->man), expected);
    }
  }
  EXPECT_EQ(errors.errors, 0);
}

TEST_F(CoderTest, NanWaitsForItsInput) {
  Module* m = make_module("p", root, 0);
  Link* pending = link("a");
  Func* f = call(nullptr, "nan", {pending}, {link("y")});
  // An unspecified input makes the coder return false.
  EXPECT_FALSE(Coders::nan_coder(m, f, &log, &env, &errors));
  pending->specified = true;
  EXPECT_TRUE(Coders::nan_coder(m, f, &log, &env, &errors));
  // Refused once the instance is done.
  EXPECT_FALSE(Coders::nan_coder(m, f, &log, &env, &errors));
}

// ---- The standard-function table ----

TEST(CoderTable, PassThroughRowsCarryTheirCoders) {
  // Each pass-through name paired with the coder its table row must hold.
  const std::vector<std::pair<const char*, Coder>> rows = {
      {"_let", &Coders::let_coder},        {"let", &Coders::let_coder},
      {"_neg", &Coders::neg_coder},        {"neg", &Coders::neg_coder},
      {"nan", &Coders::nan_coder},         {"inport", &Coders::inport_coder},
      {"outport", &Coders::outport_coder},
  };
  for (const auto& [name, coder] : rows) {
    const StdFunc* s = find_std_func(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->coder, coder) << name;
  }
  // `proc` installs `procedure_coder` on procedures, so this equality ties the procedure tests to
  // `fd_coder`.
  EXPECT_EQ(procedure_coder, &Coders::fd_coder);
}

} // namespace
} // namespace vlm::test
