#include <gtest/gtest.h>

#include "front/front_fixture.h"
#include "front/reader.h"

namespace vlm {
namespace {

std::string joined(const std::vector<std::string>& tokens) {
  std::string out;
  for (const std::string& t : tokens)
    out += (out.empty() ? "" : "|") + t;
  return out;
}

TEST(Reader, PhysicalLinesSplitAtCrLfAndDollar) {
  EXPECT_EQ(physical_lines("a\r\nb$c\r\n"), (std::vector<std::string>{"a", "b", "c", ""}));
  // A lone CR or LF does not end a line.
  EXPECT_EQ(physical_lines("a\nb\rc"), (std::vector<std::string>{"a\nb\rc"}));
}

struct LogicalCase {
  const char* source;
  std::vector<std::pair<int32_t, std::string>> lines; // (ln, text)
};

TEST(Reader, CommentsAndContinuedLines) {
  const std::vector<LogicalCase> cases = {
      {"x = a + // note\r\n    b\r\n", {{1, "x = a +     b"}}},
      {"y = a /* one */ + /* two\r\nthree */ b\r\n", {{1, "y = a  +  b"}}},
      {"a // x /* y\r\nb\r\n", {{0, "a "}, {1, "b"}}},
      {"a /* x // y */ b\r\n", {{0, "a  b"}}},
      // Blank and comment-only lines inside a continuation are skipped.
      {"x = a *\r\n\r\n// c\r\n b\r\n", {{3, "x = a * b"}}},
      // Trailing spaces after the operator still continue; a tab does not.
      {"x = a +   \r\nb\r\nz = c +\t\r\nd\r\n", {{1, "x = a +   b"}, {2, "z = c +\t"}, {3, "d"}}},
      // An unterminated block comment swallows the rest without a message.
      {"a\r\n/* open\r\nb\r\n", {{0, "a"}}},
      // A continuation still open at the end of the text is kept, not lost.
      {"x = a +\r\n", {{0, "x = a +"}}},
      {"x = a + $ y = b", {{1, "x = a +  y = b"}}},
      {"x = a $ y = b", {{0, "x = a "}, {1, " y = b"}}},
  };
  for (const LogicalCase& c : cases) {
    std::vector<LogicalLine> lines = logical_lines(c.source);
    std::vector<std::pair<int32_t, std::string>> got;
    for (const LogicalLine& l : lines)
      got.emplace_back(l.ln, l.text);
    EXPECT_EQ(got, c.lines) << c.source;
  }
}

// Each token knows the physical line and column it came from, across continued lines,
// comments and merged operator pairs; a logical line knows its first line.
TEST(Reader, TokensKnowTheLineAndColumnThatHoldThem) {
  struct Case {
    const char* source;
    int32_t first_ln;
    std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> tokens; // (ln, col)
  };
  const std::vector<Case> cases = {
      {"y = a +\r\n  b\r\n",
       0,
       {{"y", {0, 0}}, {"=", {0, 2}}, {"a", {0, 4}}, {"+", {0, 6}}, {"b", {1, 2}}}},
      // A comment before a token, a blank line and a comment line inside the continuation.
      {"x = a /* c */ *\r\n\r\n// note\r\n /* d */ 1.5e-3\r\n",
       0,
       {{"x", {0, 0}}, {"=", {0, 2}}, {"a", {0, 4}}, {"*", {0, 14}}, {"1.5e-3", {3, 9}}}},
      // A merged pair stands where its first character stood.
      {"\r\nz = a ! =\r\n b\r\n",
       1,
       {{"z", {1, 0}}, {"=", {1, 2}}, {"a", {1, 4}}, {"!=", {1, 6}}, {"b", {2, 1}}}},
      // A statement whose first piece follows a comment that ended on its line.
      {"/* a\r\n b */ y = c\r\n", 1, {{"y", {1, 6}}, {"=", {1, 8}}, {"c", {1, 10}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::vector<LogicalLine> lines = logical_lines(c.source);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first_ln, c.first_ln);
    std::vector<int32_t> offsets;
    std::vector<std::string> tokens = tokenize(lines[0].text, offsets);
    ASSERT_EQ(tokens.size(), offsets.size());
    std::vector<std::pair<std::string, std::pair<int32_t, int32_t>>> got;
    for (size_t i = 0; i < tokens.size(); ++i) {
      const SourcePos at = lines[0].pos_at(static_cast<size_t>(offsets[i]));
      got.push_back({tokens[i], {at.ln, at.col}});
    }
    EXPECT_EQ(got, c.tokens);
  }
}

TEST(Reader, IndentationCountsLeadingSpacesOfTheFirstPhysicalLine) {
  std::vector<LogicalLine> lines = logical_lines("  f(a,\r\n      b)\r\n\tg\r\n \t h\r\n");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].level, 2);
  EXPECT_EQ(lines[1].level, 0); // a tab ends the count
  EXPECT_EQ(lines[2].level, 1);
}

TEST(Reader, Const2NameProtectsOnlyNumbers) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x = 1.5e-3", "x = 1f5em3"},
      {"x = a1.5", "x = a1.5"},
      {"x=2e-y", "x=2emy"},
      {"f.y", "f.y"},
      {"(1.5.2)", "(1f5.2)"},
      {"-3d+2", "-3dp2"},
      {"x=1.e5", "x=1fe5"},
      {"x=1.5.", "x=1f5."},
      {"1.5", "1.5"},
      {"x=)1.5", "x=)1.5"},
      {"x=4b-2", "x=4bm2"},
      {"x=7e--1", "x=7em-1"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(const2name(in), out) << in;
}

TEST(Reader, Tokens) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"x = 1.5e-3", "x|=|1.5e-3"},
      {"x = a1.5", "x|=|a1|.|5"},
      {"x=2e-y", "x|=|2emy"},
      {"a >= b", "a|>=|b"},
      {"a => b", "a|>=|b"},
      {"a ! < b", "a|>=|b"},
      {"a >< b", "a|!=|b"},
      {"a <> b", "a|!=|b"},
      {"a ! = b", "a|!=|b"},
      {"a < = b", "a|<=|b"},
      {"a =< b", "a|<=|b"},
      {"a ! > b", "a|<=|b"},
      {"a == b", "a|==|b"},
      {"a ~ & b", "a|~&|b"},
      {"a ~| b", "a|~||b"},
      {"a ~^ b", "a|~^|b"},
      {"a !! b", "a|!|!|b"},
      {"a && b", "a|&|&|b"},
      {"x = = = = y", "x|==|=|=|y"},
      // The first token cannot open a pair, the last cannot close one.
      {"= = x", "=|=|x"},
      {"x = =", "x|=|="},
      {"f.(y,z)(a)", "f|.|(|y|,|z|)|(|a|)"},
      {"#entry top", "#|entry|top"},
      {"x = 3.25 * 2b4", "x|=|3.25|*|2b4"},
      {"x=1.e5", "x|=|1.e5"},
      {"x = 1f5", "x|=|1.5"}, // a protected-looking number is restored all the same
      {"a%b 'c", "a%b|'c"},
      {"  \t ", ""},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(joined(tokenize(in)), out) << in;
}

TEST(Reader, UnbalancedParenthesesAreReportedWithTheTokens) {
  test::Front f;
  f.parse_text("y = 1\r\nx = (a + b\r\n");
  EXPECT_EQ(f.messages(),
            (std::vector<std::string>{"1: parentheses not matched", "1: tokens: x = ( a + b ",
                                      "1: illegal form", "1: illegal form"}));
  ASSERT_FALSE(f.list.list.empty());
  EXPECT_EQ(f.list.list[0].str, "tokens: x = ( a + b ");
}

} // namespace
} // namespace vlm
