/*
 * Checks make_fd, which builds a Func graph from a procedure, and set_external_inlinks, which
 * binds the entry function's ports to outside links. A built graph holds one "inport" function per
 * input, then one "outport" per output, then one function per call in call order, so funcs[2] is
 * the first call when there is one input and one output. A call of a procedure nests a fresh
 * instance holding its own inner graph. Faults become numbered messages in compile_errors,
 * coder_errors or the listing.
 */
#include "front/compile_commons.h"
#include "graph_fixture.h"

namespace vlm::test {
namespace {

class MakeFd : public GraphFixture {
protected:
  Func* build(Proc* p) { return make_fd(p, ctx); }
  // "-" marks a port that has no link.
  static std::string link_name(const Port* p) { return p->link ? p->link->name() : "-"; }
};

TEST_F(MakeFd, ProcedureWithOneCall) {
  Proc* f = proc("f", {"f"}, {"a"}, 0);
  call(f, "_add", {"f"}, {"a", "1"}, 1);
  Func* F = build(f);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->name, "f");
  EXPECT_EQ(F->ln, 0);
  // Three functions: inport a, outport f and the _add call.
  ASSERT_EQ(F->funcs.size(), 3u);
  Func* in = F->funcs[0];
  Func* out = F->funcs[1];
  Func* add = F->funcs[2];
  EXPECT_EQ(in->name, "inport");
  EXPECT_EQ(out->name, "outport");
  EXPECT_EQ(add->name, "_add");
  EXPECT_EQ(add->ln, 1);
  ASSERT_EQ(F->inports.size(), 1u);
  ASSERT_EQ(F->outports.size(), 1u);
  EXPECT_EQ(F->inports[0]->name, "a");
  EXPECT_EQ(F->inports[0]->func, in);
  EXPECT_EQ(F->outports[0]->name, "f");
  EXPECT_EQ(F->outports[0]->func, out);
  EXPECT_EQ(F->inports[0]->link, nullptr); // the caller's links come later

  // "inport" produces a, which "_add" reads; "_add" produces the link "outport" reads.
  ASSERT_EQ(in->inports.size(), 1u);
  EXPECT_EQ(in->inports[0]->link, nullptr);
  Link* a = in->outports[0]->link;
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->name(), "a");
  EXPECT_EQ(add->inports[0]->link, a);
  Link* one = add->inports[1]->link;
  ASSERT_NE(one, nullptr);
  // A literal becomes its own specified link whose mantissa bias holds the value, here 1.
  EXPECT_EQ(one->name(), "1");
  EXPECT_TRUE(one->specified);
  EXPECT_EQ(one->man->bias, 1);
  Link* result = add->outports[0]->link;
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->name(), "f");
  EXPECT_EQ(out->inports[0]->link, result);
  EXPECT_EQ(out->outports[0]->link, nullptr);
  // Standard-function ports are named in1, in2 and out, and the coder comes from the standard
  // function's entry.
  EXPECT_EQ(add->inports[0]->name, "in1");
  EXPECT_EQ(add->outports[0]->name, "out");
  EXPECT_EQ(add->coder, find_std_func("_add")->coder);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
  EXPECT_EQ(coder_errors.err_msgs.size(), 0u);
}

TEST_F(MakeFd, NameDefinedTwice) {
  Proc* f = proc("f", {"f"}, {"a"}, 0);
  call(f, "_let", {"f"}, {"a"}, 2);
  call(f, "_neg", {"f"}, {"a"}, 3);
  Func* F = build(f);
  EXPECT_EQ(messages(coder_errors), std::vector<std::string>{});
  EXPECT_EQ(messages(compile_errors), (std::vector<std::string>{
                                          "3: link(f) defined more than once",
                                          "3:   stored links: a f ",
                                      }));
  // funcs[3] is the second call. Its duplicate output is left unbound, and the message is raised
  // at that call's line.
  EXPECT_EQ(F->funcs[3]->outports[0]->link, nullptr);
}

TEST_F(MakeFd, LinkReadBeforeItIsProduced) {
  Proc* f = proc("f", {"f"}, {"a"}, 0);
  call(f, "_add", {"f"}, {"a", "b"}, 2);
  call(f, "_let", {"b"}, {"a"}, 3);
  build(f);
  EXPECT_EQ(messages(compile_errors),
            (std::vector<std::string>{"2: link(b) not defined a", "2: illegal link(b)"}));
}

// Names starting with _var are temporaries. A missing one leaves the port unlinked without any
// message.
TEST_F(MakeFd, MissingTemporariesAreNotReported) {
  Proc* f = proc("f", {"f"}, {"a"}, 0);
  call(f, "_add", {"f"}, {"a", "_var0"}, 2);
  Func* F = build(f);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
  EXPECT_EQ(F->funcs[2]->inports[1]->link, nullptr);
}

TEST_F(MakeFd, OutputThatNothingProduces) {
  Proc* f = proc("f", {"y", "z"}, {"a"}, 4);
  call(f, "_let", {"y"}, {"a"}, 5);
  build(f);
  // The message carries the procedure's own line, 4.
  EXPECT_EQ(messages(compile_errors), std::vector<std::string>{"4: outport(z) not connected"});
}

TEST_F(MakeFd, OutputThatIsAnInput) {
  Proc* f = proc("f", {"a"}, {"a"}, 0);
  Func* F = build(f);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
  // An output that is also an input makes the outport read the inport's link directly.
  EXPECT_EQ(F->funcs[1]->inports[0]->link, F->funcs[0]->outports[0]->link);
}

TEST_F(MakeFd, StandardFunctionCountsAndNames) {
  Proc* f = proc("f", {"x"}, {"a", "b", "c"}, 0);
  call(f, "add", {"x"}, {"a", "b", "c"}, 1);
  call(f, "_div2", {"q", "r", "s"}, {"a", "b"}, 2);
  call(f, "nosuch", {"t"}, {"a"}, 3);
  Func* F = build(f);
  EXPECT_EQ(messages(compile_errors),
            (std::vector<std::string>{
                "1: number of inlinks(3) not match inports(2) of function(add)",
                "2: excess number of outlinks(3) for outports(2) of function(_div2)",
                "3: function(nosuch) not found"}));
  // nosuch adds no function. add keeps its two inports despite three arguments, and _div2 its two
  // outports, with out2 bound to r and s dropped.
  ASSERT_EQ(F->funcs.size(), 6u); // 3 inports, 1 outport, add, _div2
  EXPECT_EQ(F->funcs[4]->inports.size(), 2u);
  EXPECT_EQ(F->funcs[5]->outports.size(), 2u);
  EXPECT_EQ(F->funcs[5]->outports[1]->name, "out2");
  EXPECT_EQ(link_name(F->funcs[5]->outports[1]), "r");
}

TEST_F(MakeFd, AbnormalPortNames) {
  Proc* f = proc("f", {"y%"}, {"a%"}, 6);
  build(f);
  // Each bad name is reported twice, once among the errors and once in the listing.
  EXPECT_EQ(messages(compile_errors), (std::vector<std::string>{"6: illegal inport_name(a%)",
                                                                "6: illegal outport name(y%)"}));
  ASSERT_GE(list.list.size(), 2u);
  EXPECT_EQ(list.list[0].str, "*** error(parse): abnormal inport_name(a%)");
  EXPECT_EQ(list.list[1].str, "*** error(parse): abnormal outport_name(y%)");
}

// Members are initialized in declaration order, so root exists before g and top are placed under
// it.
class MakeFdCalls : public MakeFd {
protected:
  Proc* root = proc("_root", {}, {}, -1);
  Proc* g = proc("g", {"p", "q"}, {"x", "w"}, 0, root);
  Proc* top = proc("top", {"y"}, {"a"}, 5, root);
};

TEST_F(MakeFdCalls, ProcedureCallNestsAnInstance) {
  call(g, "_let", {"p"}, {"x"}, 1);
  call(g, "_neg", {"q"}, {"w"}, 2);
  call(top, "g", {"_var0", "_var1"}, {"a", "3"}, 6);
  call(top, "_add", {"y"}, {"_var0", "_var1"}, 6);
  Func* F = build(top);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
  ASSERT_EQ(F->funcs.size(), 4u);
  Func* G = F->funcs[2];
  EXPECT_EQ(G->name, "g");
  EXPECT_EQ(G->ln, 0);
  EXPECT_EQ(G->coder, procedure_coder);
  // Six: inports x and w, outports p and q, and the two calls.
  ASSERT_EQ(G->funcs.size(), 6u);
  Link* a = F->funcs[0]->outports[0]->link;
  EXPECT_EQ(G->inports[0]->link, a);
  // The caller's link reaches both the instance's port and the input of the instance's own inport
  // function.
  EXPECT_EQ(G->inports[0]->func->inports[0]->link, a);
  EXPECT_EQ(link_name(G->inports[1]), "3"); // a constant link of its own
  EXPECT_EQ(G->inports[1]->func->inports[0]->link, G->inports[1]->link);
  Link* v0 = G->outports[0]->link;
  ASSERT_NE(v0, nullptr);
  EXPECT_EQ(v0->name(), "_var0");
  EXPECT_EQ(G->outports[0]->func->outports[0]->link, v0);
  EXPECT_EQ(F->funcs[3]->inports[0]->link, v0);
  EXPECT_EQ(F->funcs[3]->inports[1]->link, G->outports[1]->link);
  // Inside g, its own links: x produced by its "inport", p read by its "outport".
  EXPECT_EQ(link_name(G->funcs[2]->inports[0]), "p");
  // G->funcs[4] is the first _let call, and its output is the link that outport p reads.
  EXPECT_EQ(G->funcs[4]->outports[0]->link, G->funcs[2]->inports[0]->link);
}

TEST_F(MakeFdCalls, EveryCallGetsItsOwnInstance) {
  call(g, "_let", {"p"}, {"x"}, 1);
  call(g, "_let", {"q"}, {"w"}, 2);
  call(top, "g", {"_var0", "_var1"}, {"a", "a"}, 6);
  call(top, "g", {"_var2", "_var3"}, {"a", "a"}, 7);
  call(top, "_let", {"y"}, {"_var3"}, 7);
  Func* F = build(top);
  ASSERT_EQ(F->funcs.size(), 5u);
  EXPECT_NE(F->funcs[2], F->funcs[3]);
  EXPECT_NE(F->funcs[2]->funcs[0], F->funcs[3]->funcs[0]);
  // Two calls give two instances whose inner functions and links are all distinct.
  EXPECT_NE(F->funcs[2]->funcs[0]->outports[0]->link, F->funcs[3]->funcs[0]->outports[0]->link);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(MakeFdCalls, MoreArgumentsThanInputs) {
  call(g, "_let", {"p"}, {"x"}, 1);
  call(g, "_let", {"q"}, {"w"}, 2);
  call(top, "g", {"_var0", "_var1"}, {"a", "a", "a"}, 8);
  call(top, "_let", {"y"}, {"_var0"}, 8);
  build(top);
  // The extra argument is reported at the call's line, and the listing ends with an error line.
  EXPECT_EQ(messages(compile_errors),
            std::vector<std::string>{"8: inport counts(2) less than arguments(2)"});
  ASSERT_FALSE(list.list.empty());
  EXPECT_EQ(list.list.back().str, "*** error ***");
}

TEST_F(MakeFdCalls, ProcedureResultDefinedTwice) {
  call(g, "_let", {"p"}, {"x"}, 1);
  call(g, "_let", {"q"}, {"w"}, 2);
  call(top, "_let", {"y"}, {"a"}, 6);
  call(top, "g", {"y", "_var1"}, {"a", "a"}, 7);
  build(top);
  EXPECT_EQ(messages(coder_errors), std::vector<std::string>{});
  EXPECT_EQ(messages(compile_errors), (std::vector<std::string>{
                                          "7: link(y) defined more than once",
                                          "7:   stored links: a y ",
                                      }));
}

// The third result, y, is reported and not bound, and the instance keeps two outports.
TEST_F(MakeFdCalls, MoreResultsThanOutputsAreReportedNotBound) {
  call(g, "_let", {"p"}, {"x"}, 1);
  call(g, "_let", {"q"}, {"w"}, 2);
  call(top, "g", {"_var0", "_var1", "y"}, {"a", "a"}, 9);
  Func* F = build(top);
  EXPECT_EQ(messages(compile_errors),
            std::vector<std::string>{"9: outport counts(2) less than results(2)"});
  EXPECT_EQ(F->funcs[2]->outports.size(), 2u);
}

TEST_F(MakeFdCalls, ANearerProcedureHidesAStandardFunction) {
  Proc* add = proc("add", {"s"}, {"u", "v"}, 10, top);
  call(add, "_add", {"s"}, {"u", "v"}, 11);
  call(top, "add", {"y"}, {"a", "a"}, 12);
  Func* F = build(top);
  EXPECT_EQ(F->funcs[2]->name, "add");
  // add, declared inside top, is found before the standard add and expands as a procedure with an
  // inner graph.
  EXPECT_FALSE(F->funcs[2]->funcs.empty());
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(MakeFdCalls, RecursionIsReportedAndEnds) {
  call(top, "top", {"y"}, {"a"}, 6);
  Func* F = build(top);
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(messages(compile_errors),
            (std::vector<std::string>{"5: top called recursivly", "5: outport(y) not connected"}));
}

class ExternalLinks : public MakeFd {
protected:
  CompileCommons commons;
  // Makes an outside input with the given range, guaranteed bits 6 and a variable of wire, and
  // queues it in commons.inports.
  Link* input(const std::string& name, int64_t minimum, int64_t maximum) {
    Link* l = Link::create(name, dummy);
    l->man->set_prop(minimum, maximum, 0);
    l->set_guaranteed_bits(6);
    l->of = arena.make<Wire>(name + "_of", true, 0, 1, 0, dummy);
    commons.inports.push_back(l);
    return l;
  }
};

TEST_F(ExternalLinks, InputsThenOutputsAreNumberedFromOne) {
  Proc* f = proc("f", {"y"}, {"a", "b"}, 2);
  call(f, "_add", {"y"}, {"a", "b"}, 3);
  Func* F = build(f);
  input("a", -4, 3);
  input("b", 0, 9);
  // Inputs are numbered ext1 and ext2, then the output ext3. Each link sits on the outer port and
  // on the matching inner inport or outport function.
  set_external_inlinks(F, commons, dummy);
  const struct {
    Port* port;
    Port* inner;
    const char* name;
  } ports[] = {{F->inports[0], F->inports[0]->func->inports[0], "ext1"},
               {F->inports[1], F->inports[1]->func->inports[0], "ext2"},
               {F->outports[0], F->outports[0]->func->outports[0], "ext3"}};
  for (const auto& p : ports) {
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.port->link, nullptr);
    EXPECT_EQ(p.port->link->name(), p.name);
    EXPECT_EQ(p.inner->link, p.port->link);
    EXPECT_EQ(p.port->link->man->module, dummy);
  }
  Link* ext1 = F->inports[0]->link;
  EXPECT_TRUE(ext1->specified);
  EXPECT_EQ(ext1->man->minimum, -4);
  EXPECT_EQ(ext1->man->maximum, 3);
  EXPECT_EQ(ext1->guaranteed_bits(), 6);
  ASSERT_NE(ext1->of, nullptr);
  // Properties are carried over, and the copied of wire is renamed after the new link.
  EXPECT_EQ(ext1->of->name, "ext1_of");
  EXPECT_EQ(F->inports[1]->link->man->maximum, 9);
  EXPECT_FALSE(F->outports[0]->link->specified);
  EXPECT_EQ(coder_errors.err_msgs.size(), 0u);
}

TEST_F(ExternalLinks, InputWithoutLinkIsReportedToTheCoderList) {
  Proc* f = proc("f", {"y"}, {"a", "b"}, 2);
  call(f, "_add", {"y"}, {"a", "b"}, 3);
  Func* F = build(f);
  input("b", 0, 9);
  // Only b is queued, yet it lands on the second input, so inputs are matched by name. a is
  // reported to the coder list and skipped in the numbering.
  set_external_inlinks(F, commons, dummy);
  EXPECT_EQ(messages(coder_errors), std::vector<std::string>{"2: inport(a) not set"});
  EXPECT_EQ(F->inports[0]->link, nullptr);
  EXPECT_EQ(F->inports[1]->link->name(), "ext1");
  EXPECT_EQ(F->outports[0]->link->name(), "ext2");
}

} // namespace
} // namespace vlm::test
