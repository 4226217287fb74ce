// Whole sources through the front end into the function graph and the func view.
#include "front/compile_commons.h"
#include "front/parse.h"
#include "graph_fixture.h"
#include "support/front_stages.h"

namespace vlm::test {
namespace {

class FromSource : public GraphFixture {
protected:
  CompileCommons commons;
  Proc* root = nullptr;

  // The front end's stages up to allocation, as a compile runs them.
  void front(const std::string& text) {
    root = make_root_proc(&arena, &env, &compile_errors, &list);
    parse(root, text, commons, compile_errors, list, dummy);
    // These stages run in the order a compile uses; make_ioports comes last, after allocation.
    optimize_and_allocate(root);
    root->make_ioports();
  }
  // The graph of `entry` (the root when empty) and its func view.
  std::string view(const std::string& text, const std::string& entry = "") {
    front(text);
    // An entry name that search cannot find gives a marker string instead of a graph.
    Proc* p = entry.empty() ? root : root->search(entry);
    if (!p)
      return "<no entry>";
    return list_func(make_fd(p, ctx), 0);
  }
};

// The allocator puts the constants of a sum first.
TEST_F(FromSource, ProcedureWithOneStatement) {
  EXPECT_EQ(view("f(a)\r\n  f = a + 1\r\n", "f"), "f.f(a)\r\n"
                                                  "  f = _add(1, a) : standard\r\n");
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(FromSource, CallOfAProcedureWithTwoOutputs) {
  const char* text = "g.(p, q)(x)\r\n"
                     "  p = x\r\n"
                     "  q = -x\r\n"
                     "top.(y, z)(a, b)\r\n"
                     "  (y, z) = g(a)\r\n";
  // The two results pass through temporaries _var2 and _var3, which _let copies into y and z.
  EXPECT_EQ(view(text, "top"), "top.(y, z)(a, b)\r\n"
                               "  (_var2, _var3) = g(a)\r\n"
                               "  y = _let(_var2) : standard\r\n"
                               "  z = _let(_var3) : standard\r\n"
                               "\r\n"
                               "  g.(p, q)(x)\r\n"
                               "    p = _let(x) : standard\r\n"
                               "    q = _neg(x) : standard\r\n");
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(FromSource, RootStatementsWithoutInputs) {
  // Statements outside any procedure are listed under _root with no inputs.
  EXPECT_EQ(view("y = 5\r\n"), "_root.y()\r\n"
                               "  y = _let(5) : standard\r\n");
}

TEST_F(FromSource, MessagesCarryTheirLines) {
  const struct {
    const char* text;
    const char* entry;
    std::vector<std::string> compile;
    std::vector<std::string> coder;
  } cases[] = {
      {"f(a)\r\n  f = a + 1\r\n  f = a\r\n",
       "f",
       {"2: link(f) defined more than once", "2:   stored links: a f "},
       {}},
      {"f(a)\r\n  f = a + b\r\n  b = a\r\n",
       "f",
       {"1: link(b) not defined a", "1: illegal link(b)"},
       {}},
      {"f.(y, z)(a)\r\n  y = a\r\n", "f", {"0: outport(z) not connected"}, {}},
      {"g(p, q)\r\n  g = p + q\r\nf(a)\r\n  f = g(a, a, a)\r\n",
       "f",
       {"3: inport counts(2) less than arguments(2)"},
       {}},
      {"f(a, b, c)\r\n  f = add(a, b, c)\r\n",
       "f",
       {"1: number of inlinks(3) not match inports(2) of function(add)"},
       {}},
      // Once from allocation, once from graph construction.
      {"f(a)\r\n  f = nosuch(a)\r\n",
       "f",
       {"1: function(nosuch) not found", "1: function(nosuch) not found"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The fixture is shared across cases, so messages and listing are cleared each time to keep
    // them from adding up.
    compile_errors.Clear();
    coder_errors.Clear();
    list.Clear();
    view(c.text, c.entry);
    EXPECT_EQ(messages(compile_errors), c.compile);
    EXPECT_EQ(messages(coder_errors), c.coder);
  }
}

TEST_F(FromSource, EntryInputsGetExternalLinksWithTheirProperties) {
  front("#inport a e man(-8, 7, 0) of\r\n"
        "#inport b man(0, 15, 0) exp(0, 3, -2)\r\n"
        "#entry f\r\n"
        "#nonstop\r\n"
        "f(a, b)\r\n"
        "  f = a + b\r\n");
  ASSERT_EQ(commons.inlinks.size(), 2u);
  // Expected to return false here and to set proc_entry to f, the procedure named by "#entry".
  EXPECT_FALSE(commons.make(root, &list));
  ASSERT_NE(commons.proc_entry, nullptr);
  Func* F = make_fd(commons.proc_entry, ctx);
  // a and b become ext1 and ext2 and f's output becomes ext3. ext1 takes a's uncertainty and of
  // wire, and ext2 takes b's exponent with bias -2.
  set_external_inlinks(F, commons, dummy);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
  EXPECT_EQ(coder_errors.err_msgs.size(), 0u);
  Link* ext1 = F->inports[0]->link;
  Link* ext2 = F->inports[1]->link;
  Link* ext3 = F->outports[0]->link;
  ASSERT_TRUE(ext1 && ext2 && ext3);
  EXPECT_EQ(ext1->name(), "ext1");
  EXPECT_EQ(ext2->name(), "ext2");
  EXPECT_EQ(ext3->name(), "ext3");
  EXPECT_FALSE(ext1->certain());
  EXPECT_EQ(ext1->man->minimum, -8);
  ASSERT_NE(ext1->of, nullptr);
  EXPECT_EQ(ext1->of->name, "ext1_of");
  EXPECT_EQ(ext1->exp, nullptr);
  ASSERT_NE(ext2->exp, nullptr);
  EXPECT_EQ(ext2->exp->bias, -2);
  EXPECT_TRUE(ext1->specified && ext2->specified);
  // Each external link also reaches the inner inport or outport function, as the unit tests show.
  EXPECT_EQ(F->inports[0]->func->inports[0]->link, ext1);
  EXPECT_EQ(F->outports[0]->func->outports[0]->link, ext3);
}

} // namespace
} // namespace vlm::test
