/*
 * Checks the text list_func produces for a function graph built by make_fd. A header
 * "name.outputs(inputs)" is followed by one line per call, indented two spaces per level and ended
 * with "\r\n"; standard functions end in " : standard". Nested procedures follow as blocks after a
 * blank line.
 */
#include "graph_fixture.h"

namespace vlm::test {
namespace {

class ListFunc : public GraphFixture {};

TEST_F(ListFunc, OneProcedureWithOneCall) {
  Proc* f = proc("f", {"f"}, {"a"}, 0);
  call(f, "_add", {"f"}, {"a", "1"}, 1);
  // A single output is written bare, so f.f(a) rather than f.(f)(a).
  EXPECT_EQ(list_func(make_fd(f, ctx), 0), "f.f(a)\r\n"
                                           "  f = _add(a, 1) : standard\r\n");
}

TEST_F(ListFunc, NestedProcedureFollowsAsAnIndentedBlock) {
  Proc* root = proc("_root", {}, {}, -1);
  Proc* g = proc("g", {"p", "q"}, {"x"}, 0, root);
  call(g, "_let", {"p"}, {"x"}, 1);
  call(g, "_neg", {"q"}, {"x"}, 2);
  Proc* top = proc("top", {"y", "z"}, {"a", "b"}, 3, root);
  call(top, "g", {"_var2", "_var3"}, {"a"}, 4);
  call(top, "_let", {"y"}, {"_var2"}, 4);
  call(top, "_let", {"z"}, {"_var3"}, 4);
  Func* F = make_fd(top, ctx);
  // Several outputs are put in parentheses. The procedure call carries no " : standard" suffix,
  // and its body is listed after a blank line, one level deeper.
  EXPECT_EQ(list_func(F, 0), "top.(y, z)(a, b)\r\n"
                             "  (_var2, _var3) = g(a)\r\n"
                             "  y = _let(_var2) : standard\r\n"
                             "  z = _let(_var3) : standard\r\n"
                             "\r\n"
                             "  g.(p, q)(x)\r\n"
                             "    p = _let(x) : standard\r\n"
                             "    q = _neg(x) : standard\r\n");
  // Listed one level deeper, the whole text moves right and starts with a line break.
  EXPECT_EQ(list_func(F->funcs[4], 2), "\r\n"
                                       "    g.(p, q)(x)\r\n"
                                       "      p = _let(x) : standard\r\n"
                                       "      q = _neg(x) : standard\r\n");
}

TEST_F(ListFunc, EdgeForms) {
  Proc* no_inputs = proc("f", {"f"}, {}, 0);
  call(no_inputs, "_let", {"f"}, {"5"}, 1);
  EXPECT_EQ(list_func(make_fd(no_inputs, ctx), 0), "f.f()\r\n"
                                                   "  f = _let(5) : standard\r\n");

  Proc* empty = proc("e", {}, {}, 0);
  // A procedure with no ports and no calls, and a null graph, both list as empty text.
  EXPECT_EQ(list_func(make_fd(empty, ctx), 0), "");
  EXPECT_EQ(list_func(nullptr, 0), "");

  // A port without link, a function without outputs bound, several outputs of a call.
  Proc* h = proc("h", {"x"}, {"a"}, 0);
  call(h, "add", {"x"}, {"a"}, 1);
  call(h, "div2", {"q", "r"}, {"a", "x"}, 2);
  call(h, "_div2", {}, {"a", "x"}, 3);
  Func* H = make_fd(h, ctx);
  // add has two inports but gets one argument, so the second shows this:null. _div2 binds no
  // outputs, so both show this:null.
  EXPECT_EQ(list_func(H, 0), "h.x(a)\r\n"
                             "  x = add(a, this:null) : standard\r\n"
                             "  (q, r) = div2(a, x) : standard\r\n"
                             "  (this:null, this:null) = _div2(a, x) : standard\r\n");
  // A standard-function instance on its own lists as nothing.
  EXPECT_EQ(list_func(H->funcs[2], 1), "");
}

} // namespace
} // namespace vlm::test
