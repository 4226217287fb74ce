/*
 * Checks the front end's vocabulary tables against fixed cases: how an Ope is built from its text
 * or from its level, inv and sel triple, how Uty::classify_token sorts token texts into classes 0
 * to 3, and which texts Uty::is_unary accepts. It also checks how a Var sorts its name into
 * constant, zero, name or abnormal, and how unstruct flattens nested Var members. Each loop prints
 * the failing text beside its expectation.
 */
#include <gtest/gtest.h>

#include "front/ope.h"
#include "front/proc.h"
#include "front/token_class.h"

namespace vlm {
namespace {

// Texts with no row of their own, such as "(", "~&" and "b", come back at level 13 with inv clear
// and sel 0.
TEST(Ope, FromTextTakesTheFirstRow) {
  struct Case {
    const char* text;
    int32_t level;
    bool inv;
    int32_t sel;
  };
  // "<=" is level 8 with inv set and sel 1, and ">" has the same level and sel with inv clear, so
  // the two differ only in inv.
  const std::vector<Case> cases = {
      {"^", 11, false, 0}, {"/", 10, true, 0},  {"-", 9, true, 0},   {"<=", 8, true, 1},
      {">", 8, false, 1},  {"!=", 8, true, 0},  {"==", 8, false, 0}, {">=", 8, true, -1},
      {"<", 8, false, -1}, {"&", 7, false, 0},  {"!", 6, false, 0},  {"-!!", 6, true, -1},
      {"|", 5, false, 0},  {":", 4, true, 0},   {"?", 4, false, 0},  {"=", 3, true, 0},
      {",", 2, false, 0},  {")", 1, true, 0},   {"$", 0, true, 0},   {"~&", 13, false, 0},
      {"(", 13, false, 0}, {"b", 13, false, 0},
  };
  for (const Case& c : cases) {
    Ope ope = Ope::from_text(c.text);
    EXPECT_EQ(ope.str, c.text);
    EXPECT_EQ(ope.level, c.level) << c.text;
    EXPECT_EQ(ope.inv, c.inv) << c.text;
    EXPECT_EQ(ope.sel, c.sel) << c.text;
  }
}

TEST(Ope, FromPropsTakesTheLastRowAndInvertFlipsTheFlag) {
  EXPECT_EQ(Ope::from_props(8, true, 0).str, "<>");
  EXPECT_EQ(Ope::from_props(8, true, 1).str, "<=");
  EXPECT_EQ(Ope::from_props(8, true, -1).str, ">=");
  EXPECT_EQ(Ope::from_props(6, true, 0).str, "!!");
  EXPECT_EQ(Ope::from_props(10, false, 0).str, "*");
  EXPECT_EQ(Ope::from_props(9, false, 0).str, "+");
  EXPECT_EQ(Ope::from_props(11, true, 0).str, "???");
  EXPECT_EQ(Ope::from_text("-").invert().str, "+");
  EXPECT_EQ(Ope::from_text("*").invert().str, "/");
  // invert keeps level and sel: "<" is (8, false, -1), which flips to (8, true, -1), the triple of
  // ">=".
  EXPECT_EQ(Ope::from_text("<").invert().str, ">=");
  EXPECT_EQ(Ope::from_text("?").invert().str, ":");
  EXPECT_EQ(Ope::from_text("==").invert().str, "<>");
}

TEST(TokenClass, ClassesAndUnaryOperators) {
  // A leading sign or a trailing exponent letter with no digits still counts as a number ("-3",
  // "7e", "1e"), but "1e+" and ".5" fall to class 3.
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"*", 0},      {"(", 0},   {")", 0},   {",", 0},   {"!=", 0},    {"<=", 0},   {"a", 1},
      {"_x1", 1},    {"A_b", 1}, {"12", 2},  {"-3", 2},  {"+4", 2},    {"1.5", 2},  {"1.", 2},
      {"1.5e-3", 2}, {"3d2", 2}, {"5b3", 2}, {"7e", 2},  {"2e3E", 2},  {"2emy", 3}, {"=", 3},
      {"^", 3},      {".", 3},   {"#", 3},   {"~", 3},   {"~&", 3},    {"1a", 3},   {"a.b", 3},
      {"", 3},       {".5", 3},  {"1e", 2},  {"1e+", 3}, {"1.5.2", 3}, {"a%", 3},   {"\x80", 3},
  };
  for (const auto& [token, cls] : cases)
    EXPECT_EQ(Uty::classify_token(token), cls) << token;
  for (const char* u : {"-", "+", "!", "!!", "-!", "-!!"})
    EXPECT_TRUE(Uty::is_unary(u)) << u;
  // Only the sign and not forms in the listed orders are unary: "!-" reverses "-!", and "--"
  // doubles the minus.
  for (const char* u : {"*", "~", "!-", "--", ""})
    EXPECT_FALSE(Uty::is_unary(u)) << u;
}

TEST(Var, ClassifiesItsName) {
  struct Case {
    const char* name;
    bool is_const, is_zero, is_name, is_abnormal;
  };
  // "-0" and "0e5" are zero constants while "07" is a nonzero one; "^", "1a" and "" are abnormal,
  // neither constant nor name.
  const std::vector<Case> cases = {
      {"a", false, false, true, false},  {"_var0", false, false, true, false},
      {"0", true, true, false, false},   {"00", true, true, false, false},
      {"0.0", true, true, false, false}, {"-0", true, true, false, false},
      {"0e5", true, true, false, false}, {"0.5", true, false, false, false},
      {"07", true, false, false, false}, {"10", true, false, false, false},
      {"-1", true, false, false, false}, {"^", false, false, false, true},
      {"1a", false, false, false, true}, {"", false, false, false, true},
  };
  for (const Case& c : cases) {
    Var v(c.name);
    EXPECT_EQ(v.is_const, c.is_const) << c.name;
    EXPECT_EQ(v.is_zero, c.is_zero) << c.name;
    EXPECT_EQ(v.is_name, c.is_name) << c.name;
    EXPECT_EQ(v.is_abnormal, c.is_abnormal) << c.name;
    EXPECT_FALSE(v.is_tmp);
  }
}

TEST(Var, UnstructFlattensMembersInOrder) {
  // "a" appears twice in outer and keeps both places in the flat list, in depth-first order.
  Var a("a"), b("b"), c("c"), inner("_var1"), outer("_var0");
  inner.vars = {&b, &c};
  outer.vars = {&a, &inner, &a};
  std::vector<Var*> flat = outer.unstruct();
  EXPECT_EQ(flat, (std::vector<Var*>{&a, &b, &c, &a}));
  EXPECT_EQ(a.unstruct(), std::vector<Var*>{&a});
  inner.vars.push_back(&outer); // a cycle is skipped, not followed
  EXPECT_EQ(outer.unstruct(), (std::vector<Var*>{&a, &b, &c, &a}));
}

} // namespace
} // namespace vlm
