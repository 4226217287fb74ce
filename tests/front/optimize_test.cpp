#include <gtest/gtest.h>

#include "front/front_fixture.h"

namespace vlm {
namespace {

struct OptCase {
  const char* text;
  std::vector<std::string> statements; // root statements after the three passes
  std::vector<std::string> messages;
};

TEST(Optimizer, RootStatements) {
  const std::vector<OptCase> cases = {
      {"x = -5", {"{3: x = -5}"}, {}},
      {"x = -(-5)", {"{3: x = 5}"}, {}},
      {"x = !0", {"{3: x = 1}"}, {}},
      {"x = !3", {"{3: x = 0}"}, {}},
      {"x = !0.5", {"{3: x = 0}"}, {}},
      {"x = -!0", {"{3: x = -1}"}, {}},
      {"x = -!!0", {"{3: x = -0}"}, {}},
      {"x = -!!7", {"{3: x = -1}"}, {}},
      {"x = !!y", {"{3: x = !!(y)}"}, {}},
      {"x = -!y", {"{3: x = -!(y)}"}, {}},
      {"x = !-y", {"{3: x = !(y)}"}, {}},
      {"x = - -y", {"{3: x = y}"}, {}},
      {"x = !!!y", {"{3: x = !(y)}"}, {}},
      {"x = !-!y", {"{3: x = !!(y)}"}, {}},
      {"x = -!!y", {"{3: x = -!!(y)}"}, {}},
      // No row for an inner pair with "+": the chain is kept as it is.
      {"x = -+-y", {"{3: x = -(+(-(y)))}"}, {}},
      {"x = +!y", {"{3: x = +(!(y))}"}, {}},
      {"x = +5", {"{3: x = +(5)&5}"}, {"0: illegal unary(+)"}},
      // A removed double negation keeps the operator written before it.
      {"x = a - - -b", {"{3: x = {9: a - b}}"}, {}},
      {"x = c ? - -a : b", {"{3: x = {4: c ? a : b}}"}, {}},
      // Constants of a commutative list are gathered.
      {"c = 4\r\ny = a + c + 1", {"{3: c = 4}", "{3: y = {9: a + {9: + c + 1}}}"}, {}},
      {"x = a - 1 - 2", {"{3: x = {9: a - {9: + 1 + 2}}}"}, {}},
      {"x = 1 - a - 2", {"{3: x = {9: + {9: 1 - 2} - a}}"}, {}},
      {"x = a / 2 / 4", {"{3: x = {10: a / {10: * 2 * 4}}}"}, {}},
      {"x = a & 1 & b & 0", {"{3: x = {7: a & b & {7: & 1 & 0}}}"}, {}},
      {"x = 1 | a | 2", {"{3: x = {5: | {5: 1 | 2} | a}}"}, {}},
      {"y = 1 + 2", {"{3: y = {9: 1 + 2}}"}, {}},
      {"y = a + 1", {"{3: y = {9: a + 1}}"}, {}},
      {"y = a < 1", {"{3: y = {8: a < 1}}"}, {}},
      {"y = a ^ 2 ^ 3", {"{3: y = {11: a ^ 2 ^ 3}}"}, {}},
      {"y = sqrt(a + 1 + 2)", {"{3: y = sqrt({9: a + 1 + 2})}"}, {}},
      // Negated operands of sums become subtractions.
      {"x = a + -b", {"{3: x = {9: a - b}}"}, {}},
      {"x = a - -b", {"{3: x = {9: a + b}}"}, {}},
      {"x = -b + a", {"{3: x = {9: - b + a}}"}, {}},
      {"x = a * -b", {"{3: x = {10: a * -(b)}}"}, {}},
      // Only real constants fold; an estimated one stays a variable.
      {"c = 4\r\nx = -c", {"{3: c = 4}", "{3: x = -(c)}"}, {}},
  };
  for (const OptCase& c : cases) {
    test::Front f;
    f.compile_text(c.text);
    EXPECT_EQ(f.statements(), c.statements) << c.text;
    std::vector<std::string> messages = f.messages();
    EXPECT_EQ(messages, c.messages) << c.text;
  }
}

TEST(Optimizer, DeclaredProceduresKeepTheirUnaryOperators) {
  test::Front f;
  f.compile_text("f(a)\r\n  x = -5\r\n  y = a - 1 - 2\r\n");
  EXPECT_EQ(f.statements(f.find("f")),
            (std::vector<std::string>{"{3: x = -(5)}", "{3: y = {9: a - 1 - 2}}"}));
}

TEST(Optimizer, LongUnaryChainsEndQuickly) {
  std::string chain;
  for (int i = 0; i < 400; ++i)
    chain += "-+";
  test::Front f;
  f.compile_text("x = " + chain + "y\r\nz = " + std::string(901, '!') + "y\r\n");
  EXPECT_EQ(f.statements()[1], "{3: z = !(y)}");
  EXPECT_EQ(f.messages(), std::vector<std::string>{});
  EXPECT_EQ(f.calls().size(), 401u); // one "_neg" per kept "-" and the "_not"
}

TEST(EstimateConst, MarksVariablesAssignedConstants) {
  test::Front f;
  f.parse_text("c = 4\r\nd = c * -2\r\ne = sqrt(1)\r\nx = (y = 3) + a\r\nk = m = 1 + 2\r\n");
  auto est = [&](const char* name) { return f.root->get_var(name)->est_const; };
  EXPECT_TRUE(est("c"));
  EXPECT_TRUE(est("d"));  // through an estimated variable and a unary operator
  EXPECT_FALSE(est("e")); // a call is never constant
  EXPECT_TRUE(est("y"));  // a nested assignment is visited after a non-constant term
  EXPECT_FALSE(est("x"));
  EXPECT_TRUE(est("k"));
  EXPECT_TRUE(est("m"));
  EXPECT_FALSE(est("a"));
}

} // namespace
} // namespace vlm
