/*
 * Tests the expression parser and the messages it leaves. parse_expression runs one line through a
 * fresh Front: it tokenizes the text, calls Line::proc_terms, and returns the shape of the
 * resulting tree together with the messages. The table test compares both for each row. Further
 * tests check the log depth for an empty right side, that repeated names share one Var, and that
 * very deep nesting is refused with one message rather than by exhausting the stack.
 */
#include <gtest/gtest.h>

#include "front/front_fixture.h"
#include "front/reader.h"
#include "front/token_class.h"

namespace vlm {
namespace {

struct ParseCase {
  const char* text;
  const char* shape;
  std::vector<std::string> messages;
};

// Reads one expression the way a statement line is read.
struct ExprResult {
  std::string shape;
  std::vector<std::string> messages;
};
// Every call builds its own Front, so variables and messages never carry over from one case to the
// next.
ExprResult parse_expression(const std::string& text) {
  test::Front f;
  // The 4 given here and to proc_terms becomes the "4: " that starts each expected message.
  Line line(f.root, 4);
  line.tokens = tokenize(text);
  Terms* terms = line.proc_terms(&f.list, &f.errors, f.root, 4);
  return {test::shape(terms), f.messages()};
}

TEST(ExpressionParser, ShapesAndMessages) {
  const std::vector<ParseCase> cases = {
      {"a + b - c", "{9: a + b - c}", {}},
      {"a + b * c", "{9: a + {10: b * c}}", {}},
      {"a * b + c", "{10: a * b}", {}},
      {"x = a * b + c", "{3: x = {9: {10: a * b} + c}}", {}},
      {"x = c ? a : b", "{3: x = {4: c ? a : b}}", {}},
      {"(a, b) = f(x)", "{3: {2: a , b} = f({1: x})}", {}},
      {"-a ^ 2", "{11: -(a) ^ 2}", {}},
      {"x = (a + b) * c", "{3: x = {10: {9: a + b} * c}}", {}},
      {"x = ((a))", "{3: x = a}", {}},
      {"y = a | b & c ! d", "{3: y = {5: a | {6: {7: b & c} ! d}}}", {}},
      {"y = a < b + 1", "{3: y = {8: a < {9: b + 1}}}", {}},
      {"x = f(a + b, c)", "{3: x = f({2: {9: a + b} , c})}", {}},
      {"x = f(a * b + c)", "{3: x = f({9: {10: a * b} + c})}", {}},
      {"x = f(g(a), -b)", "{3: x = f({2: g({1: a}) , -(b)})}", {}},
      {"x = f()", "{3: x = f({1: #})}", {"4: illegal unary operator())"}},
      // The list of level 9 ends at "=", and nothing encloses it: the rest is not read.
      {"a + b = c", "{9: a + b}", {}},
      {"x = a + b = c", "{3: x = {9: a + b} = c}", {}},
      {"x = a, b", "{3: x = a}", {}},
      {"x = a b", "{3: x = a}", {"4: illegal operator(b)"}},
      {"x = a ~& b", "{3: x = a}", {"4: illegal operator(~&)", "4: illegal operator(b)"}},
      {"x = ^a", "{3: x = ^}", {"4: illegal link(^)", "4: illegal operator(a)"}},
      {"x = --a", "{3: x = -(-(a))}", {}},
      {"x = -(-a)", "{3: x = -(-(a))}", {}},
      {"x = !!y", "{3: x = !(!(y))}", {}},
      {"x = 3(a)", "{3: x = 3({1: a})}", {"4: function name(3) not proper"}},
      {"x = a%b", "{3: x = a%b}", {"4: illegal link(a%b)"}},
      {"x = * a", "#", {"4: illegal unary operator(*)", "4: illegal form"}},
      {"x = a + )", "#", {"4: illegal unary operator())", "4: illegal form", "4: illegal form"}},
      {"x =", "#", {"4: no tokens", "4: illegal form"}},
      {"x = (a + b", "#", {"4: illegal form", "4: illegal form"}},
      {"x = f(a, b", "{3: x = f(#)}", {"4: illegal form"}},
  };
  // Streaming the source text after each expectation names the failing row.
  for (const ParseCase& c : cases) {
    ExprResult r = parse_expression(c.text);
    EXPECT_EQ(r.shape, c.shape) << c.text;
    EXPECT_EQ(r.messages, c.messages) << c.text;
  }
}

TEST(ExpressionParser, NoTokensIsLoggedOneLevelDeeper) {
  test::Front f;
  Line line(f.root, 0);
  line.tokens = tokenize("x = ");
  line.proc_terms(&f.list, &f.errors, f.root, 0);
  // Exactly one log entry is expected, so the failure is logged once and not again by each level
  // that returns it.
  ASSERT_EQ(f.list.list.size(), 1u);
  EXPECT_EQ(f.list.list[0].str, "no tokens error");
  EXPECT_EQ(f.list.list[0].level, 2); // inside proc_terms and get_term
  // The entry was written at level 2, yet the current level is back to 0, so every level entered
  // while logging was left again.
  EXPECT_EQ(f.list.cur_level, 0);
}

TEST(ExpressionParser, OneNameIsOneVariablePerProcedure) {
  test::Front f;
  f.parse_text("y = a + a * b\r\nz = a\r\n");
  Var* a = f.root->get_var("a");
  // a is used three times but counted once, so the four are y, a, b and z.
  EXPECT_EQ(f.root->vars.size(), 4u); // y, a, b, z
  // The statement is "y = {9: a + {10: a * b}}": terms[1] of the statement is the sum, whose first
  // operand is a and whose second is the product that starts with a.
  const Terms* sum = f.root->root_terms->terms[0]->terms->terms[1]->terms;
  EXPECT_EQ(sum->terms[0]->var, a);
  EXPECT_EQ(sum->terms[1]->terms->terms[0]->var, a);
  EXPECT_EQ(f.root->root_terms->terms[1]->terms->terms[1]->var, a);
}

TEST(ExpressionParser, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  // The three forms are balanced parentheses, a long unary chain and unclosed parentheses, each
  // well past the 1000-level limit.
  const std::vector<std::string> texts = {
      "x = " + std::string(3000, '(') + "a" + std::string(3000, ')'),
      "x = " + std::string(5000, '-') + "a",
      "x = " + std::string(3000, '(') + "a",
  };
  for (const std::string& text : texts) {
    test::Front f;
    f.compile_text(text);
    std::vector<std::string> messages = f.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "0: illegal form: nested deeper than 1000 levels"),
              messages.end());
    // At most four messages, so the refusal is not repeated once per nested level.
    EXPECT_LE(messages.size(), 4u);
  }
  // Nesting within the limit still parses.
  test::Front f;
  // 300 levels stay under the limit, and the result still compiles to a single add whose inputs
  // print as "1, a".
  f.compile_text("x = " + std::string(300, '(') + "a + 1" + std::string(300, ')'));
  EXPECT_EQ(f.messages(), std::vector<std::string>{});
  EXPECT_EQ(f.calls(), (std::vector<std::string>{"x = _add(1, a)"}));
}

} // namespace
} // namespace vlm
