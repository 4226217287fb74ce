/*
 * Tests procedure declarations and the compile state that depends on them. Source text goes
 * through test::Front, and results are read from the procedure tree (children, parent, ports,
 * root_terms), from messages() and from the raw log in list. Later tests cover the recursion check
 * on call paths and how CompileCommons picks the entry procedure. An EditorCounter counts
 * entry_editor calls there. The remaining tests cover "#inport" links and how get_var and tmp_var
 * share "_var" names.
 */
#include <gtest/gtest.h>

#include "front/front_fixture.h"
#include "graph/link.h"
#include "netlist/wire.h"
#include "support/quiet_front_end.h"

namespace vlm {
namespace {

// Keeps declaration order, so the comparisons check order as well as content.
std::vector<std::string> names(const std::vector<Var*>& vars) {
  std::vector<std::string> out;
  for (const Var* v : vars)
    out.push_back(v->name);
  return out;
}

std::vector<std::string> children(const Proc* p) {
  std::vector<std::string> out;
  for (const Proc* c : p->children)
    out.push_back(c->name);
  return out;
}

TEST(Declarations, NestingFollowsIndentation) {
  test::Front f;
  // f and h sit at indentation 0 and attach to the root, and g, indented under f, becomes f's
  // child.
  f.parse_text("f(a)\r\n  g(b)\r\nh(c)\r\n");
  EXPECT_EQ(children(f.root), (std::vector<std::string>{"f", "h"}));
  EXPECT_EQ(children(f.find("f")), std::vector<std::string>{"g"});
  EXPECT_EQ(f.find("g")->parent, f.find("f"));
  EXPECT_EQ(f.find("h")->parent, f.root);

  test::Front f2;
  f2.parse_text("f\r\n    g\r\n  h\r\n");
  EXPECT_EQ(children(f2.root), std::vector<std::string>{"f"});
  EXPECT_EQ(children(f2.find("f")), (std::vector<std::string>{"g", "h"}));
  EXPECT_EQ(f2.find("h")->level, 2);
  EXPECT_EQ(f2.find("h")->ln, 2);
}

TEST(Declarations, FormsOfOutputsAndInputs) {
  struct Case {
    const char* text;
    std::vector<std::string> outs, ins, messages;
  };
  // "f(a, b)" makes the function name its only output, and "f.y" or "f.(y, z)" name the outputs
  // instead. A stray word as in "f y" is dropped. Abnormal names are logged but still kept as
  // ports.
  const std::vector<Case> cases = {
      {"f(a, b)", {"f"}, {"a", "b"}, {}},
      {"f.y(a)", {"y"}, {"a"}, {}},
      {"f.(y, z)(a, b)", {"y", "z"}, {"a", "b"}, {}},
      {"f", {"f"}, {}, {}},
      {"f y", {"f"}, {}, {}},
      {"f.(y, 3x)(a, %b)",
       {"y", "3x"},
       {"a", "%b"},
       {"0: abnormal token(3x)", "0: abnormal inport name(%b)"}},
      {"f.%y", {"%y"}, {}, {"0: abnormal outport name(%y)"}},
      {"%f(a)", {"%f"}, {"a"}, {"0: illegal func name(%f)"}},
      {"f.(y, z",
       {"y", "z"},
       {},
       {"0: parentheses not matched", "0: tokens: f . ( y , z ", "0: outport list broken"}},
      {"f(a, b",
       {"f"},
       {"a", "b"},
       {"0: parentheses not matched", "0: tokens: f ( a , b ", "0: inport list broken"}},
  };
  for (const Case& c : cases) {
    test::Front f;
    f.parse_text(c.text);
    // Each row declares one top-level procedure; ASSERT stops before children[0] is read when it
    // does not.
    ASSERT_EQ(f.root->children.size(), 1u) << c.text;
    const Proc* p = f.root->children[0];
    EXPECT_EQ(names(p->outports), c.outs) << c.text;
    EXPECT_EQ(names(p->inports), c.ins) << c.text;
    EXPECT_EQ(f.messages(), c.messages) << c.text;
  }
}

TEST(Declarations, AbnormalNamesAreLogged) {
  test::Front f;
  f.parse_text("%f(a)\r\ng.%y\r\n");
  ASSERT_EQ(f.list.list.size(), 2u);
  // The log wording differs from the message text: the message says "illegal func name(%f)" while
  // the log says the name cannot be an output.
  EXPECT_EQ(f.list.list[0].str, "*** error(parse): func name(%f) cannot be out var name");
  EXPECT_EQ(f.list.list[1].str, "*** error(parse): abnormal outport name(%y)");
}

TEST(Declarations, PortsShareTheVariablesOfTheStatements) {
  test::Front f;
  f.parse_text("f(a)\r\n  f = a + 1\r\n");
  const Proc* p = f.find("f");
  // terms[0] of the statement is the assigned f and terms[1] is "a + 1", whose first operand must
  // be the same Var as the inport.
  const Terms* st = p->root_terms->terms[0]->terms;
  EXPECT_EQ(st->terms[0]->var, p->outports[0]);
  EXPECT_EQ(st->terms[1]->terms->terms[0]->var, p->inports[0]);
}

TEST(Statements, BelongToTheProcedureDeclaredLast) {
  test::Front f;
  // "x = a" comes before any declaration and stays at the root. "y = a", the directive and "z = a"
  // at indentation 0 all follow f. "w = b" follows g, so each statement joins the last declared
  // procedure whatever its indent.
  f.parse_text("x = a\r\nf(a)\r\n      y = a\r\n#nonstop\r\nz = a\r\n  g(b)\r\nw = b\r\n");
  EXPECT_EQ(f.statements(), std::vector<std::string>{"{3: x = a}"});
  EXPECT_EQ(f.statements(f.find("f")), (std::vector<std::string>{"{3: y = a}", "{3: z = a}"}));
  EXPECT_EQ(f.statements(f.find("g")), std::vector<std::string>{"{3: w = b}"});
  EXPECT_EQ(f.root->root_terms->terms[0]->ln, 0);
  EXPECT_EQ(f.find("f")->root_terms->terms[1]->ln, 4);
}

TEST(Directives, EntryNonstopAndIllegalOnes) {
  struct Case {
    const char* text;
    std::string entry;
    bool nonstop;
    std::vector<std::string> messages, log;
  };
  // Leading spaces, a space after "#" and a trailing extra word are all tolerated. An unknown
  // directive gets both a message and a log line, and "#entry" without a name gets only a message.
  const std::vector<Case> cases = {
      {"#entry top\r\n#nonstop\r\n", "top", true, {}, {}},
      {"  # entry top extra\r\n", "top", false, {}, {}},
      {"x = 1\r\n#foo\r\n",
       "",
       false,
       {"1: illegal derective(#foo)"},
       {"*** error(parse): derective(#foo) illegal"}},
      {"#\r\n", "", false, {"0: illegal derective(#)"}, {"*** error(parse): derective(#) illegal"}},
      {"#entry\r\n", "", false, {"0: no entry name"}, {}},
  };
  for (const Case& c : cases) {
    test::Front f;
    f.parse_text(c.text);
    EXPECT_EQ(f.commons.entry, c.entry) << c.text;
    EXPECT_EQ(f.commons.nonstop, c.nonstop) << c.text;
    EXPECT_EQ(f.messages(), c.messages) << c.text;
    std::vector<std::string> log;
    for (const IntStr& l : f.list.list)
      log.push_back(l.str);
    EXPECT_EQ(log, c.log) << c.text;
  }
}

TEST(Procedures, SearchSeesChildrenSiblingsAndEnclosingScopesNearestFirst) {
  test::Front f;
  // The tree is f{g{k}, k} and h, so one name k appears at two depths.
  f.parse_text("f\r\n  g\r\n    k\r\n  k\r\nh\r\n");
  Proc* g = f.find("g");
  Proc* f_proc = f.find("f");
  EXPECT_EQ(g->search("k"), g->children[0]); // own child before the sibling
  EXPECT_EQ(f_proc->search("k"), f_proc->children[1]);
  EXPECT_EQ(g->search("h"), f.find("h")); // child of an enclosing procedure
  EXPECT_EQ(g->search("g"), g);           // itself, as a child of its parent
  EXPECT_EQ(g->search("nothing"), nullptr);
  // From the root only its own children are seen, and g is not one of them.
  EXPECT_EQ(f.root->search("g"), nullptr); // only top-level names from the root
}

TEST(Procedures, InferredPortsOfTheRoot) {
  test::Front f;
  f.compile_text("y = a + b\r\nz = y * c - 1\r\n");
  f.root->make_ioports();
  // a, b and c are read but never assigned, and z is assigned but never read, while y is both and
  // so is neither.
  EXPECT_EQ(names(f.root->inports), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(names(f.root->outports), std::vector<std::string>{"z"});

  test::Front none;
  // All statements belong to f, so the root has none from which to infer ports.
  none.compile_text("f(a)\r\n  f = a\r\n");
  none.root->make_ioports();
  EXPECT_TRUE(none.root->inports.empty());
  EXPECT_TRUE(none.root->outports.empty());
}

struct RecCase {
  const char* text;
  const char* entry;
  bool recursive;
  std::vector<std::string> messages;
};

TEST(Procedures, RecursionIsACycleOnTheCallPath) {
  const std::vector<RecCase> cases = {
      {"f(a)\r\n  f = f(a)\r\n", "f", true, {"0: f called recursivly"}},
      {"f(a)\r\n  f = g(a)\r\ng(a)\r\n  g = h(a)\r\nh(a)\r\n  h = f(a)\r\n",
       "f",
       true,
       {"0: f called recursivly"}},
      {"top(a)\r\n  top = g(a)\r\ng(a)\r\n  g = h(a)\r\nh(a)\r\n  h = g(a)\r\n",
       "top",
       true,
       {"2: g called recursivly"}},
      // Called twice by one caller, or by two callers: separate instances, no cycle.
      {"top(a)\r\n  top = sq(a) + sq(a)\r\nsq(x)\r\n  sq = x * x\r\n", "top", false, {}},
      {"top(a)\r\n  top = f(a) + g(a)\r\nf(a)\r\n  f = h(a)\r\ng(a)\r\n  g = h(a)\r\nh(a)\r\n  h = "
       "a\r\n",
       "top",
       false,
       {}},
      // A child named like its parent is another procedure.
      {"f(a)\r\n  f = f(a)\r\n  f(b)\r\n    f = b\r\n", "f", false, {}},
  };
  for (const RecCase& c : cases) {
    test::Front f;
    f.compile_text(c.text);
    // The compile must be clean, so every message checked afterwards comes from rec_check.
    ASSERT_EQ(f.messages(), std::vector<std::string>{}) << c.text;
    std::vector<std::string> path;
    EXPECT_EQ(f.find(c.entry)->rec_check(path, &f.list, &f.errors), c.recursive) << c.text;
    EXPECT_EQ(f.messages(), c.messages) << c.text;
  }
}

TEST(Procedures, RecursionCheckWalksEachProcedureOnce) {
  // p0 calls p1 twice, p1 calls p2 twice, ...: 2^40 call paths, 41 procedures.
  std::string text;
  // p0 to p39 each call the next twice, so walking every path would take 2^40 steps, and the test
  // only ends in time if each procedure is visited once.
  for (int i = 0; i < 40; ++i)
    text += "p" + std::to_string(i) + "(a)\r\n  p" + std::to_string(i) + " = p" +
            std::to_string(i + 1) + "(a) + p" + std::to_string(i + 1) + "(a)\r\n";
  text += "p40(a)\r\n  p40 = a\r\n";
  // A chain of 3000 procedures, each calling the next.
  for (int i = 0; i < 3000; ++i)
    text += "q" + std::to_string(i) + "(a)\r\n  q" + std::to_string(i) + " = q" +
            std::to_string(i + 1) + "(a)\r\n";
  text += "q3000(a)\r\n  q3000 = q0(a)\r\n";
  test::Front f;
  f.compile_text(text);
  std::vector<std::string> path;
  EXPECT_FALSE(f.find("p0")->rec_check(path, &f.list, &f.errors));
  // A clean walk leaves the path empty again, so the same vector can be reused for the q check.
  EXPECT_TRUE(path.empty());
  EXPECT_TRUE(f.find("q0")->rec_check(path, &f.list, &f.errors));
  EXPECT_EQ(f.messages(), std::vector<std::string>{"82: q0 called recursivly"});
}

// Counts entry_editor calls instead of opening an editor, so make's choice can be checked.
class EditorCounter : public test::QuietFrontEnd {
public:
  int opened = 0;
  void entry_editor(Proc*, CompileCommons&, Eiviron&, IndentedList&) override { ++opened; }
};

TEST(CompileCommons, ChoiceOfTheEntry) {
  struct Case {
    const char* text;
    const char* entry; // expected proc_entry name, "" for none
    bool editor;
  };
  const std::vector<Case> cases = {
      {"", "", true},
      {"#nonstop\r\n", "", true},
      {"#nonstop\r\ny = 1\r\n", "_root", false},
      {"y = 1\r\n", "_root", true},
      {"#entry top\r\n#nonstop\r\ntop\r\n  top = 1\r\n", "top", false},
      {"#entry top\r\ntop\r\n  top = 1\r\n", "top", true},
      // Root statements win over "#entry".
      {"#entry top\r\n#nonstop\r\ny = 2\r\ntop\r\n  top = 1\r\n", "_root", false},
      // Only a procedure declared at indentation 0 can be named.
      {"#entry g\r\n#nonstop\r\nf\r\n  g\r\n    g = 1\r\n", "", true},
      {"#entry nothing\r\n#nonstop\r\nf\r\n  f = 1\r\n", "", true},
  };
  for (const Case& c : cases) {
    test::Front f;
    EditorCounter editor;
    f.commons.front_end = &editor;
    f.compile_text(c.text);
    f.root->make_ioports();
    // make returns whether it opened the editor, which is checked against the counter.
    EXPECT_EQ(f.commons.make(f.root, &f.list), c.editor) << c.text;
    EXPECT_EQ(editor.opened, c.editor ? 1 : 0) << c.text;
    EXPECT_EQ(f.commons.proc_entry ? f.commons.proc_entry->name : "", c.entry) << c.text;
  }
}

TEST(CompileCommons, ClearKeepsTheFileName) {
  CompileCommons commons;
  commons.entry = "top";
  commons.nonstop = true;
  commons.fname = "a.tessel";
  // clear resets entry, nonstop and proc_entry but keeps fname, and set_inports(nullptr) reports
  // failure.
  commons.clear();
  EXPECT_EQ(commons.entry, "");
  EXPECT_FALSE(commons.nonstop);
  EXPECT_EQ(commons.proc_entry, nullptr);
  EXPECT_EQ(commons.fname, "a.tessel");
  EXPECT_FALSE(commons.set_inports(nullptr));
}

} // namespace
} // namespace vlm

namespace vlm {
namespace {

// a gets a range of 0 to 15, while b's line carries one more word than a's, and the tests below
// find b not certain.
const char* const two_inputs = "#entry top\r\n"
                               "#inport a man(0, 15, 0)\r\n"
                               "#inport b e man(-8, 7, 0)\r\n"
                               "top(a, b)\r\n"
                               "  top = a + b\r\n";

TEST(CompileCommons, InportLinksCompleteTheEntry) {
  test::Front f;
  EditorCounter editor;
  f.commons.front_end = &editor;
  f.compile_text(std::string("#nonstop\r\n") + two_inputs);
  // Both "#inport" lines become links before make runs.
  ASSERT_EQ(f.commons.inlinks.size(), 2u);
  EXPECT_FALSE(f.commons.make(f.root, &f.list));
  EXPECT_EQ(editor.opened, 0);
  ASSERT_EQ(f.commons.inports.size(), 2u);
  const Link* a = f.commons.inports[0];
  EXPECT_EQ(a->name(), "a");
  EXPECT_TRUE(a->specified);
  EXPECT_EQ(a->man->minimum, 0);
  EXPECT_EQ(a->man->maximum, 15);
  // inports holds copies, so changing them leaves the links parsed from the directives as they
  // are.
  EXPECT_NE(a, f.commons.inlinks[0]); // a copy, not the "#inport" link itself
  EXPECT_FALSE(f.commons.inports[1]->certain());
  EXPECT_EQ(f.messages(), std::vector<std::string>{});
}

TEST(CompileCommons, AMissingInportOpensTheEditor) {
  test::Front f;
  EditorCounter editor;
  f.commons.front_end = &editor;
  f.compile_text(
      "#nonstop\r\n#entry top\r\n#inport a man(0, 15, 0)\r\ntop(a, b)\r\n  top = a + b\r\n");
  // b has no "#inport" line, so it stays unspecified and make opens the editor even under
  // "#nonstop".
  EXPECT_TRUE(f.commons.make(f.root, &f.list));
  EXPECT_EQ(editor.opened, 1);
  ASSERT_EQ(f.commons.inports.size(), 2u);
  EXPECT_TRUE(f.commons.inports[0]->specified);
  EXPECT_FALSE(f.commons.inports[1]->specified);
}

TEST(CompileCommons, SetInportsFillsGuaranteedBitsAndErrorRatio) {
  test::Front f;
  f.compile_text(two_inputs);
  Proc* top = f.find("top");
  EXPECT_TRUE(f.commons.set_inports(top));
  ASSERT_EQ(f.commons.inports.size(), 2u);
  const Link* a = f.commons.inports[0];
  const Link* b = f.commons.inports[1];
  EXPECT_TRUE(a->specified);
  EXPECT_EQ(a->guaranteed_bits(), a->man->swidth());
  // The range 0 to 15 gives a width of 4, and guaranteed bits equal that width for a fully
  // specified input.
  EXPECT_EQ(a->guaranteed_bits(), 4);
  EXPECT_FALSE(b->certain());
  // An input that is not certain gets an error ratio of 1.0.
  EXPECT_EQ(b->error_ratio(), 1.0);

  test::Front g;
  g.compile_text("#inport a man(0, 3, 0)\r\ntop(a, b)\r\n  top = a + b\r\n");
  // g lacks an "#inport" for b, so set_inports fails yet still fills both slots, leaving the
  // second unspecified.
  EXPECT_FALSE(g.commons.set_inports(g.find("top")));
  ASSERT_EQ(g.commons.inports.size(), 2u);
  EXPECT_TRUE(g.commons.inports[0]->specified);
  EXPECT_FALSE(g.commons.inports[1]->specified);
}

TEST(Directives, InportWithoutNameGoesToTheCoderList) {
  test::Front f;
  f.commons.fname = "design.tessel";
  f.parse_text("x = 1\r\n#inport\r\n");
  // With no name nothing is added to inlinks, and the message goes to coder_errors at level 1,
  // naming the file from commons.fname.
  EXPECT_TRUE(f.commons.inlinks.empty());
  ASSERT_EQ(f.coder_errors.err_msgs.size(), 1u);
  EXPECT_EQ(f.coder_errors.err_msgs[0].level, 1);
  EXPECT_EQ(f.coder_errors.err_msgs[0].str, "no inport name for func(design.tessel)");
}

// A name that reads like a temporary's is that temporary once it exists, and stays the
// variable made first otherwise.
TEST(Variables, NamesLikeTemporaries) {
  test::Front f;
  Proc* p = f.root;
  // "_var1" is made as an ordinary variable before any temporary has that number.
  Var* early = p->get_var("_var1"); // before the temporary of that number
  Var* t0 = p->tmp_var();
  Var* t1 = p->tmp_var();
  EXPECT_EQ(t0->name, "_var0");
  EXPECT_EQ(t1->name, "_var1");
  EXPECT_TRUE(t0->is_tmp);
  EXPECT_EQ(p->get_var("_var0"), t0);
  // The temporary numbered 1 does not take over the name, so a lookup still returns the variable
  // made first.
  EXPECT_EQ(p->get_var("_var1"), early);
  EXPECT_FALSE(early->is_tmp);
  // Near misses with leading zeros, a missing number, a suffix or a sign never resolve to a
  // temporary, and each one resolves to the same Var every time it is looked up.
  for (const char* other : {"_var00", "_var2", "_var", "_var0x", "_var-1"}) {
    Var* v = p->get_var(other);
    EXPECT_NE(v, t0) << other;
    EXPECT_FALSE(v->is_tmp) << other;
    EXPECT_EQ(p->get_var(other), v) << other;
  }
  Var* t2 = p->tmp_var(); // "_var2" was made as a variable first: it keeps the name
  // "_var2" was made in the loop before this temporary, so a lookup still returns that variable.
  EXPECT_NE(p->get_var("_var2"), t2);
}

} // namespace
} // namespace vlm
