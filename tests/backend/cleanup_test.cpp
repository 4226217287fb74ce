// Activity marking and let reduction.

#include <functional>
#include <string>
#include <vector>

#include "backend/cleanup.h"
#include "backend/verilog.h"
#include "backend/worked_designs.h"
#include "support/exhaustive_bench.h"

namespace vlm::test {
namespace {

class ActivityTest : public DesignTest {};

TEST_F(ActivityTest, OnlyWhatReachesAnOutputIsActive) {
  PipelinedAdder d = pipelined_adder();
  Wire* unused = add_input(d.top, "c", 0, 15);
  Wire* dead = wire(d.top, "dead", 0, 256);
  d.top->mod_node(kOpeAdd, dead, d.top->mod_wire(d.a), d.top->mod_wire(int64_t{1}));
  dead->active = true; // a stale mark from an earlier run must not survive

  mark_active(d.top, &log);
  for (Wire* w : {d.a, d.b, d.x0, d.x1, d.s, d.t, d.y}) {
    SCOPED_TRACE(w->name);
    EXPECT_TRUE(w->active);
  }
  EXPECT_TRUE(d.top->_outports[0]->_external->active);
  EXPECT_TRUE(d.top->_inports[0]->_external->active);
  EXPECT_FALSE(unused->active);
  EXPECT_FALSE(dead->active);
  const std::string text = make_vlog(d.top);
  EXPECT_EQ(text.find("dead"), std::string::npos);
  EXPECT_EQ(text.find(" c,"), std::string::npos);
}

TEST_F(ActivityTest, ClearReachesSubModulesAndBackActivationCrossesThem) {
  PipelinedAdder d = pipelined_adder();
  mark_active(d.top, &log);
  clear_active(d.top, &log);
  for (Wire* w : {d.a, d.b, d.x0, d.x1, d.s, d.t, d.y}) {
    SCOPED_TRACE(w->name);
    EXPECT_FALSE(w->active);
  }
  // From the net the instance drives, back into the sub-module and out to the inputs.
  back_activate(d.t, &log);
  for (Wire* w : {d.a, d.b, d.x0, d.x1, d.s, d.t}) {
    SCOPED_TRACE(w->name);
    EXPECT_TRUE(w->active);
  }
  EXPECT_FALSE(d.y->active);
  back_activate(nullptr, &log);
  clear_active(nullptr, &log);
}

TEST_F(ActivityTest, LongChainsAndLoopsEnd) {
  Module* m = module("top", root, true);
  Wire* a = add_input(m, "a", 0, 255);
  Wire* prev = a;
  for (int i = 0; i < 50000; ++i) {
    Wire* w = wire(m, "c" + std::to_string(i), 0, 255);
    raw_node(m, w, kOpeLet, {m->mod_wire(prev)});
    prev = w;
  }
  // A combinational loop: p = q, q = p.
  Wire* p = wire(m, "p", 0, 255);
  Wire* q = wire(m, "q", 0, 255);
  raw_node(m, p, kOpeLet, {m->mod_wire(q)});
  raw_node(m, q, kOpeLet, {m->mod_wire(p)});
  Wire* y = wire(m, "y", 0, 510);
  raw_node(m, y, kOpeAdd, {m->mod_wire(prev), m->mod_wire(p)});
  add_output(m, y);
  mark_active(m, &log);
  EXPECT_TRUE(a->active);
  EXPECT_TRUE(p->active);
  EXPECT_TRUE(q->active);
}

class LetReductionTest : public DesignTest {
protected:
  Wire* named(Module* m, const std::string& name) { return arena.make<Wire>(name, m); }

  // s = a + b of two inputs a and b, both of the range [lo, hi].
  Wire* sum_of_inputs(Module* m, int64_t lo, int64_t hi) {
    Wire* a = add_input(m, "a", lo, hi);
    Wire* b = add_input(m, "b", lo, hi);
    Wire* s = wire(m, "s", 2 * lo, 2 * hi);
    m->mod_node(kOpeAdd, s, m->mod_wire(a), m->mod_wire(b));
    return s;
  }

  // Reduces the module and checks by exhaustive simulation that its outputs still compute
  // the same values; returns the text after reduction. As in a compile, the activity
  // marks are made before the reduction and not made again after it.
  std::string reduce_keeping_function(Module* top) {
    mark_active(top, &log);
    const std::string before = exhaustive_outputs(top);
    const size_t logged = log.list.size();
    reduce_let(top, &log);
    EXPECT_EQ(log.list.size(), logged) << log.report();
    EXPECT_EQ(exhaustive_outputs(top), before);
    const std::string text = make_vlog(top);
    EXPECT_EQ(text.find("error"), std::string::npos) << text;
    expect_verilog_ok(text, top->_name);
    return text;
  }

  // The expression texts of the module's nodes, "left = right" each.
  std::vector<std::string> statements(const Module* m) {
    std::vector<std::string> out;
    for (const Node* n : m->_nodes)
      out.push_back(n->_left_wire->name + " = " +
                    n->eq_str(n->_left_wire->width(), n->_left_wire->sd(), &env, &log));
    return out;
  }
};

TEST_F(LetReductionTest, ChainOfCopiesBecomesOneCopy) {
  Module* m = module("top", root, true);
  Wire* a = add_input(m, "a", 0, 255);
  Wire* t1 = m->let(named(m, "t1"), m->mod_wire(a));
  Wire* t2 = m->let(named(m, "t2"), m->mod_wire(t1));
  Wire* y = m->let(named(m, "y"), m->mod_wire(t2));
  add_output(m, y);
  WirePair* in = m->_inports[0];
  WirePair* out = m->_outports[0];

  reduce_keeping_function(m);
  EXPECT_EQ(statements(m), std::vector<std::string>{"y = a"});
  EXPECT_EQ(y->src, m->_nodes[0]);
  EXPECT_EQ(in->_local, a);
  EXPECT_EQ(out->_local, y);
  ASSERT_EQ(m->_inports.size(), 1u);
  ASSERT_EQ(m->_outports.size(), 1u);
}

// A copy of an input, a copy of a wire that drives an output, and copies that feed a
// sub-module all stay: renaming would take a port's wire away.
TEST_F(LetReductionTest, CopiesAtPortsStay) {
  Module* m = module("top", root, true);
  Wire* a = add_input(m, "a", 0, 127);
  Wire* b = add_input(m, "b", 0, 127);
  Wire* s = wire(m, "s", 0, 254);
  m->mod_node(kOpeAdd, s, m->mod_wire(a), m->mod_wire(b));
  add_output(m, s);
  Wire* t = m->let(named(m, "t"), m->mod_wire(s));
  Wire* u = m->let(named(m, "u"), m->mod_wire(a));
  Module* sub = module("_sink", m, false);
  Wire* x0 = add_input(sub, "x0", 0, 0, 0, t);
  Wire* x1 = add_input(sub, "x1", 0, 0, 0, u);
  Wire* q = wire(sub, "q", 0, 381);
  sub->mod_node(kOpeAdd, q, sub->mod_wire(x0), sub->mod_wire(x1));
  Wire* w = named(m, "w");
  add_output(sub, q, w);
  add_output(m, w);

  reduce_keeping_function(m);
  EXPECT_EQ(statements(m),
            (std::vector<std::string>{"s = {1'd0, a} + {1'd0, b}", "t = s", "u = a"}));
  EXPECT_EQ(m->_outports[0]->_local, s);
  EXPECT_EQ(sub->_inports[0]->_external, t);
  EXPECT_EQ(sub->_inports[1]->_external, u);
}

// A copy l = s renames s away only where every other reader of s and every port on s
// reads l as it read s: l as wide as s and, unless the reader is a select (which looks
// at the bits alone), signed alike. Here s = a + b is 4 bits signed.
TEST_F(LetReductionTest, RenamingKeepsWhatTheOtherReadersSee) {
  struct Case {
    const char* what;
    int64_t l_min, l_max;                                        // range of the copy l
    std::function<void(Module*, Wire* s, Wire* a, Wire* y)> use; // another reader of s
    int64_t y_min, y_max;
    bool renamed;
  };
  auto sign_bit = [](Module* m, Wire* s, Wire*, Wire* y) {
    m->mod_node(kOpeLet, y, m->mod_wire(s, 0, -3)); // s[3]
  };
  const std::vector<Case> cases = {
      {"narrower copy, sign bit read elsewhere", -2, 1, sign_bit, 0, 1, false},
      {"wider copy, sign bit read elsewhere", -32, 31, sign_bit, 0, 1, false},
      {"unsigned copy, s read by a sum", 0, 15,
       [](Module* m, Wire* s, Wire* a, Wire* y) {
         m->mod_node(kOpeAdd, y, m->mod_wire(s), m->mod_wire(a));
       },
       -12, 9, false},
      {"unsigned copy, s read by a select", 0, 15,
       [](Module* m, Wire* s, Wire* a, Wire* y) {
         m->mod_node(kOpeMpx, y, m->mod_wire(s), m->mod_wire(a), m->mod_wire(int64_t{0}));
       },
       -4, 3, true},
      {"copy as wide and signed as s, s read by a sum", -8, 7,
       [](Module* m, Wire* s, Wire* a, Wire* y) {
         m->mod_node(kOpeAdd, y, m->mod_wire(s), m->mod_wire(a));
       },
       -12, 9, true},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    Uty::reset_module_id();
    Module* m = module("top", root, true);
    Wire* s = sum_of_inputs(m, -4, 3);
    Wire* a = m->_inports[0]->_local;
    Wire* l = wire(m, "l", cs.l_min, cs.l_max);
    m->mod_node(kOpeLet, l, m->mod_wire(s));
    add_output(m, l);
    Wire* y = wire(m, "y", cs.y_min, cs.y_max);
    cs.use(m, s, a, y);
    add_output(m, y);
    reduce_keeping_function(m);
    EXPECT_EQ(m->_nodes.size(), cs.renamed ? 2u : 3u);
    ASSERT_NE(l->src, nullptr);
    EXPECT_EQ(l->src->_ope, cs.renamed ? kOpeAdd : kOpeLet); // l took over the sum
  }
}

// s drives the input of a sub-module: a narrower copy l = s cannot take the port over
// (the connection would be narrower than the port).
TEST_F(LetReductionTest, NarrowerCopyOfAPortWireStays) {
  Module* m = module("top", root, true);
  Wire* a = add_input(m, "a", 0, 15);
  Wire* s = wire(m, "s", 0, 30);
  m->mod_node(kOpeAdd, s, m->mod_wire(a), m->mod_wire(a));
  Wire* l = wire(m, "l", 0, 7);
  m->mod_node(kOpeLet, l, m->mod_wire(s));
  add_output(m, l);
  Module* sub = module("_pass", m, false);
  Wire* x = add_input(sub, "x", 0, 0, 0, s);
  Wire* q = wire(sub, "q", 0, 1);
  sub->mod_node(kOpeLet, q, sub->mod_wire(x, 0, -4)); // x[4]
  add_output(m, add_output(sub, q, named(m, "top_bit")));
  reduce_keeping_function(m);
  EXPECT_EQ(sub->_inports[0]->_external, s);
  EXPECT_EQ(statements(m), (std::vector<std::string>{"s = {1'd0, a} + {1'd0, a}", "l = s[2:0]"}));
}

// A copy of a live wire that nothing reads is not marked live; renaming makes it the
// wire the live readers read, so it is written (the marks are not made again).
TEST_F(LetReductionTest, RenamedUnreadCopyIsWritten) {
  Module* m = module("top", root, true);
  Wire* s = sum_of_inputs(m, 0, 15);
  Wire* unread = wire(m, "unread", 0, 30);
  m->mod_node(kOpeLet, unread, m->mod_wire(s));
  Wire* y = wire(m, "y", 0, 31);
  m->mod_node(kOpeAdd, y, m->mod_wire(s), m->mod_wire(int64_t{1}));
  add_output(m, y);
  const std::string text = reduce_keeping_function(m);
  EXPECT_EQ(statements(m),
            (std::vector<std::string>{"unread = {1'd0, a} + {1'd0, b}", "y = unread + 5'd1"}));
  EXPECT_NE(text.find("unread = "), std::string::npos) << text;
}

TEST_F(LetReductionTest, ShiftedCopyMergesIntoAPartSelect) {
  Module* m = module("top", root, true);
  Wire* x = add_input(m, "x", 0, 255);
  Wire* t = m->let(named(m, "t"), m->mod_wire(x, -1, 1)); // {x[6:0], 1'd0}
  ASSERT_EQ(t->width(), 8);
  Wire* y = m->let(named(m, "y"), m->mod_wire(t, 0, -4)); // t[7:4]
  add_output(m, y);

  reduce_keeping_function(m);
  ASSERT_EQ(m->_nodes.size(), 1u);
  const ModWire* o = m->_nodes[0]->_right_wires[0];
  EXPECT_EQ(o->_wire, x);
  EXPECT_EQ(o->_st_left, 1);
  EXPECT_EQ(o->_st_right, 3);
  EXPECT_EQ(o->_lg_left + o->_lg_right, 0);
  EXPECT_EQ(statements(m), std::vector<std::string>{"y = x[6:3]"});
}

TEST_F(LetReductionTest, NarrowerCopyReadByAPartSelectStays) {
  Module* m = module("top", root, true);
  Wire* x = add_input(m, "x", 0, 255);
  Wire* t = m->let(named(m, "t"), m->mod_wire(x, 0, -4)); // x[7:4]
  Wire* y = m->let(named(m, "y"), m->mod_wire(t, 0, -2)); // t[3:2]
  add_output(m, y);
  reduce_keeping_function(m);
  EXPECT_EQ(statements(m), (std::vector<std::string>{"t = x[7:4]", "y = t[3:2]"}));
}

TEST_F(LetReductionTest, UnreadCopyIsRemovedAndUnwritten) {
  Module* m = module("top", root, true);
  Wire* x = add_input(m, "x", 0, 255);
  Wire* y = wire(m, "y", 0, 256);
  m->mod_node(kOpeAdd, y, m->mod_wire(x), m->mod_wire(int64_t{1}));
  add_output(m, y);
  m->let(named(m, "unread"), m->mod_wire(x, 0, -1));
  mark_active(m, &log);
  EXPECT_EQ(make_vlog(m).find("unread"), std::string::npos);
  reduce_keeping_function(m);
  EXPECT_EQ(statements(m), std::vector<std::string>{"y = {1'd0, x} + 9'd1"});
}

// Readers take the copied signal over only where they then compute the same value.
TEST_F(LetReductionTest, ReadersTakeOverOnlyWhatKeepsTheirValue) {
  struct Case {
    const char* what;
    int64_t x_min, x_max;
    std::function<ModWire*(Module*, Wire*)> copy_of_x;           // r of the copy t = r
    std::function<void(Module*, Wire* t, Wire* x, Wire* y)> use; // assigns y from t
    int64_t y_min, y_max;
    size_t nodes_after;
  };
  auto reduced = [](ModWire* mw, bool not_) {
    if (not_)
      mw->invert_not();
    else
      mw->set_redor();
    return mw;
  };
  auto negated = [](ModWire* mw) {
    mw->invert_neg();
    return mw;
  };
  const std::vector<Case> cases = {
      // t = {x[6:0], 1'd0}: |t is |x[6:0], not {|x[6:0], 1'd0}.
      {"or over appended zeros", 0, 255, [](Module* m, Wire* x) { return m->mod_wire(x, -1, 1); },
       [&](Module* m, Wire* t, Wire*, Wire* y) { m->let(y, reduced(m->mod_wire(t), false)); }, 0, 1,
       2},
      // |t[7:1] drops exactly the appended bit: it becomes |x[6:0].
      {"or of the copied bits only", 0, 255,
       [](Module* m, Wire* x) { return m->mod_wire(x, -1, 1); },
       [&](Module* m, Wire* t, Wire*, Wire* y) {
         m->let(y, reduced(m->mod_wire(t, 0, -1), false));
       },
       0, 1, 1},
      // t = -x: (!t) + x must not become (-(!x)) + x.
      {"not of a negated copy", -127, 127,
       [&](Module* m, Wire* x) { return negated(m->mod_wire(x)); },
       [&](Module* m, Wire* t, Wire* x, Wire* y) {
         m->mod_node(kOpeAdd, y, reduced(m->mod_wire(t), true), m->mod_wire(x));
       },
       -127, 128, 2},
      // t = |x of a one-bit x: !t becomes ~x.
      {"not of a reduced copy", 0, 1,
       [&](Module* m, Wire* x) { return reduced(m->mod_wire(x), false); },
       [&](Module* m, Wire* t, Wire*, Wire* y) { m->let(y, reduced(m->mod_wire(t), true)); }, 0, 1,
       1},
      // t = {x[6:0], 1'd0} of a signed x is a signed wire: t * z must stay a signed
      // product, not a product of an unsigned concatenation.
      {"signed shifted copy in a product", -128, 127,
       [](Module* m, Wire* x) { return m->mod_wire(x, -1, 1); },
       [&](Module* m, Wire* t, Wire*, Wire* y) {
         Wire* z = add_input(m, "z", -8, 7);
         m->mod_node(kOpeMul, y, m->mod_wire(t), m->mod_wire(z));
       },
       -1008, 1024, 2},
      // !!t[7:1] likewise becomes !!x[6:0].
      {"truth of the copied bits only", 0, 255,
       [](Module* m, Wire* x) { return m->mod_wire(x, -1, 1); },
       [&](Module* m, Wire* t, Wire*, Wire* y) {
         m->let(y, reduced(reduced(m->mod_wire(t, 0, -1), true), true));
       },
       0, 1, 1},
      // t[0] reads only the appended bit: no bit of x is left to select.
      {"appended bit alone", 0, 255, [](Module* m, Wire* x) { return m->mod_wire(x, -1, 1); },
       [&](Module* m, Wire* t, Wire*, Wire* y) { m->let(y, m->mod_wire(t, -7, 0)); }, 0, 1, 2},
      // t = !x, u = !t is the truth of x, which stays 1 for a one-bit signed x of -1
      // when u is read by a sum: u + x must not become x + x.
      {"truth of a one-bit signed wire", -1, 0,
       [&](Module* m, Wire* x) { return reduced(m->mod_wire(x), true); },
       [&](Module* m, Wire* t, Wire* x, Wire* y) {
         Wire* u = m->let(named(m, "u"), reduced(m->mod_wire(t), true));
         m->mod_node(kOpeAdd, y, m->mod_wire(u), m->mod_wire(x));
       },
       -1, 1, 1},
      // t = !x: -t must not become -!x, which has no Verilog text (a unary minus cannot
      // take a unary operator).
      {"negation of a logical not", 0, 1,
       [&](Module* m, Wire* x) { return reduced(m->mod_wire(x), true); },
       [&](Module* m, Wire* t, Wire*, Wire* y) { m->let(y, negated(m->mod_wire(t))); }, -1, 0, 2},
      // t = {2'd0, x} is printed as the 8 bits of x: t[5:0] is x[5:0], not x.
      {"top bits dropped from a padded copy", 0, 255,
       [](Module* m, Wire* x) { return m->mod_wire(x, 2, 0); },
       [&](Module* m, Wire* t, Wire* x, Wire* y) {
         m->mod_node(kOpeAdd, y, m->mod_wire(t, -2, 0), m->mod_wire(x));
       },
       0, 318, 2},
  };
  env.reduce_let = true; // products of signed results print in their signed form
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    Uty::reset_module_id();
    Module* m = module("top", root, true);
    Wire* x = add_input(m, "x", cs.x_min, cs.x_max);
    Wire* t = m->let(named(m, "t"), cs.copy_of_x(m, x));
    ASSERT_EQ(t->width(), x->width());
    Wire* y = wire(m, "y", cs.y_min, cs.y_max);
    cs.use(m, t, x, y);
    add_output(m, y);
    reduce_keeping_function(m);
    EXPECT_EQ(m->_nodes.size(), cs.nodes_after);
  }
}

TEST_F(LetReductionTest, SubModulesAreReducedToo) {
  PipelinedAdder d = pipelined_adder();
  Wire* c = d.add->let(named(d.add, "c"), d.add->mod_wire(d.x0));
  Wire* e = wire(d.add, "e", 0, 255);
  d.add->mod_node(kOpeLet, e, d.add->mod_wire(c));
  Wire* f = wire(d.add, "f", 0, 255);
  d.add->mod_node(kOpeOr, f, d.add->mod_wire(e), d.add->mod_wire(d.x1));
  add_output(d.add, f, named(d.top, "ff"));
  reduce_let(d.top, &log);
  EXPECT_EQ(statements(d.add),
            (std::vector<std::string>{"s = {1'd0, x0} + {1'd0, x1}", "f = x0 | x1"}));
}

TEST_F(LetReductionTest, EndsOnLoopsAndLongChains) {
  Module* m = module("top", root, true);
  Wire* a = add_input(m, "a", 0, 255);
  Wire* prev = a;
  for (int i = 0; i < 2000; ++i)
    prev = m->let(named(m, "c" + std::to_string(i)), m->mod_wire(prev));
  Wire* y = m->let(named(m, "y"), m->mod_wire(prev));
  add_output(m, y);
  // A loop of copies, p = q and q = p, read by nothing.
  Wire* p = wire(m, "p", 0, 255);
  Wire* q = wire(m, "q", 0, 255);
  raw_node(m, p, kOpeLet, {m->mod_wire(q)});
  raw_node(m, q, kOpeLet, {m->mod_wire(p)});
  reduce_let(m, &log);
  EXPECT_EQ(statements(m), std::vector<std::string>{"y = a"});
}

} // namespace
} // namespace vlm::test
