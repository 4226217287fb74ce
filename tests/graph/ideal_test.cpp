// The ideal evaluation of compiled designs: each function family as the mathematics the
// source states, on input values given here and results worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/ideal.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

// A design compiled as the Workbench compiles it, with the settings' value of nan and nan
// wire choice.
class Compiled {
public:
  explicit Compiled(const std::string& source, int32_t nan_result = -1, bool nan_wire = true)
      : wb(nullptr, "") {
    wb.eiviron.nan_result = nan_result;
    wb.eiviron.nan_wire = nan_wire;
    wb.new_source();
    wb.set_source_text(source_text(source));
    wb.compile();
  }
  bool ok() const {
    return wb.top_func && wb.compile_errors.errors == 0 && wb.coder_errors.errors == 0;
  }
  IdealSettings settings() const { return {wb.eiviron.nan_result, wb.eiviron.nan_wire}; }
  Workbench wb;
};

IdealValue value(const std::string& text) {
  using Kind = IdealValue::Kind;
  if (text == "+overflow")
    return IdealValue::of_kind(Kind::kPlusOver);
  if (text == "-overflow")
    return IdealValue::of_kind(Kind::kMinusOver);
  if (text == "nan")
    return IdealValue::of_kind(Kind::kNan);
  IdealValue v;
  v.set_rational(mpq_class(text));
  return v;
}

// One row: the inputs in port order and the outputs expected, as exact texts ("3/4"), or
// "nan", "+overflow", "-overflow", "undefined".
struct Row {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
};

void expect_rows(const std::string& source, const std::vector<Row>& rows, int32_t nan_result = -1,
                 bool nan_wire = true) {
  Compiled c(source, nan_result, nan_wire);
  ASSERT_TRUE(c.ok()) << source << c.wb.log_text;
  IdealProgram program(c.wb.top_func, c.settings());
  for (const Row& row : rows) {
    std::string shown;
    for (const std::string& in : row.inputs)
      shown += in + " ";
    SCOPED_TRACE("inputs " + shown);
    ASSERT_EQ(program.input_count(), row.inputs.size());
    ASSERT_EQ(program.output_count(), row.outputs.size());
    for (size_t i = 0; i < row.inputs.size(); ++i)
      program.input(i) = value(row.inputs[i]);
    program.run();
    for (size_t j = 0; j < row.outputs.size(); ++j)
      EXPECT_EQ(program.output(j).text(), row.outputs[j]) << "output " << j;
  }
}

TEST(IdealProgram, ArithmeticIsExact) {
  expect_rows("#nonstop\r\n#inport a man(-8, 7, 0)\r\n#inport b man(1, 9, 0)\r\n"
              "s = a + b\r\nd = a - b\r\nn = -a - b\r\nq = -a + b\r\np = a * b\r\n"
              "r = a / b\r\nm = mull(a, b)\r\n",
              {
                  {{"-8", "3"}, {"-5", "-11", "5", "11", "-24", "-8/3", "-24"}},
                  {{"7", "9"}, {"16", "-2", "-16", "2", "63", "7/9", "63"}},
                  {{"0", "7"}, {"7", "-7", "-7", "7", "0", "0", "0"}},
              });
}

// The source's numbers as written: a decimal fraction is its exact value, not the inexact
// constant the hardware holds for it.
TEST(IdealProgram, ConstantsAreTheNumbersWritten) {
  expect_rows("#nonstop\r\n#inport a man(0, 7, 0)\r\n"
              "w = a * 0.1\r\nx = a + 1.5\r\ny = 3d2 + a\r\nz = 43b-8 * a\r\nv = 3e2\r\n",
              {{{"3"}, {"3/10", "9/2", "303", "129/256", "300"}},
               {{"0"}, {"0", "3/2", "300", "0", "300"}}});
  EXPECT_EQ(IdealProgram::constant("12").text(), "12");
  EXPECT_EQ(IdealProgram::constant("0.125").text(), "1/8");
  EXPECT_EQ(IdealProgram::constant("5b3").text(), "40");
  EXPECT_EQ(IdealProgram::constant("2.5d-1").text(), "1/4");
  EXPECT_EQ(IdealProgram::constant("7e").text(), "7");
  EXPECT_EQ(IdealProgram::constant("-4").text(), "-4");
  EXPECT_EQ(IdealProgram::constant("-1.5").text(), "-3/2");
  EXPECT_EQ(IdealProgram::constant("-0.5").text(), "-1/2");
  EXPECT_EQ(IdealProgram::constant("x1").kind(), IdealValue::Kind::kUndefined);
}

TEST(IdealProgram, RootsAndPowers) {
  const char* source = "#nonstop\r\n#inport x man(-4, 100, 0)\r\n"
                       "r = sqrt(x)\r\ns = sqrt2(x, 8)\r\nh = pow(x, 0.5)\r\nc = x ^ 3\r\n"
                       "i = pow(x, -1)\r\nt = pow(x, 1.5)\r\nz = pow(x, 0)\r\n";
  expect_rows(source, {
                          {{"16"}, {"4", "4", "4", "4096", "1/16", "64", "1"}},
                          {{"1/4"}, {"1/2", "1/2", "1/2", "1/64", "4", "1/8", "1"}},
                          {{"-4"}, {"nan", "nan", "nan", "-64", "-1/4", "nan", "1"}},
                          {{"0"}, {"0", "0", "0", "0", "nan", "0", "1"}},
                      });
  // Irrational results: the correctly rounded reals.
  Compiled c(source);
  ASSERT_TRUE(c.ok());
  IdealProgram program(c.wb.top_func, c.settings());
  program.input(0) = value("2");
  program.run();
  EXPECT_NEAR(program.output(0).to_double(), 1.4142135623730951, 1e-16);
  EXPECT_NEAR(program.output(5).to_double(), 2.8284271247461903, 1e-15);
}

// Conversions that round on purpose round the ideal value as the source defines them.
TEST(IdealProgram, ConversionsRoundAsDefined) {
  // to_fix into the format of t (4-bit mantissa -8..7 with exponent 1: steps of 2, -16..14),
  // to_int rounds down, clip saturates an overflow to the largest or smallest value.
  expect_rows("#nonstop\r\n#inport x man(-64, 63, 0) exp(0, 0, -2)\r\n#inport t man(-8, 7, 0) "
              "exp(0, 0, 1)\r\nf = to_fix(x, t)\r\ng = f\r\ni = to_int(x)\r\nk = clip(f)\r\n"
              "n = norm(x, 3)\r\nr = reduce(x)\r\n",
              {
                  {{"-11/4", "0"}, {"-4", "-3", "-4", "-11/4", "-11/4"}},
                  {{"15/4", "0"}, {"2", "3", "2", "15/4", "15/4"}},
                  {{"15", "0"}, {"14", "15", "14", "15", "15"}},
                  {{"16", "0"}, {"+overflow", "16", "14", "16", "16"}},
                  {{"-16", "0"}, {"-16", "-16", "-16", "-16", "-16"}},
                  {{"-65/4", "0"}, {"-overflow", "-17", "-16", "-65/4", "-65/4"}},
              });
}

// The shifts are integer shifts: floor(x * 2^k) for the count each defines.
TEST(IdealProgram, ShiftsByTheirCounts) {
  expect_rows("#nonstop\r\n#inport x man(-8, 7, 0)\r\n#inport n man(-3, 4, 0)\r\n"
              "la = shl_all(x, n)\r\nra = shr_all(x, n)\r\nlp = shl_pos(x, n)\r\n"
              "rp = shr_pos(x, n)\r\nlg = shl_neg(x, n)\r\nrg = shr_neg(x, n)\r\n",
              {
                  {{"-7", "2"}, {"-28", "-2", "-28", "-2", "-7", "-7"}},
                  {{"-7", "-2"}, {"-2", "-28", "-7", "-7", "-28", "-2"}},
                  {{"5", "-3"}, {"0", "40", "5", "5", "40", "0"}},
                  {{"5", "0"}, {"5", "5", "5", "5", "5", "5"}},
              });
}

TEST(IdealProgram, DivisionWithRemainder) {
  // Certain integers: floor division with 0 <= r < |b|; an uncertain divisor: the quotient
  // and the remainder 0.
  expect_rows("#nonstop\r\n#inport a man(-16, 15, 0)\r\n#inport b man(-4, 5, 0)\r\n"
              "(q, r) = div2(a, b)\r\n",
              {
                  {{"7", "2"}, {"3", "1"}},
                  {{"-7", "2"}, {"-4", "1"}},
                  {{"7", "-2"}, {"-3", "1"}},
                  {{"-7", "-2"}, {"4", "1"}},
                  {{"5", "0"}, {"nan", "nan"}},
              });
  // The quotient's unit is 2^(e1 - e2): a with exponent -2 over 3 counts in quarters.
  expect_rows("#nonstop\r\n#inport a man(0, 63, 0) exp(0, 0, -2)\r\n"
              "(q, r) = div2(a, 3)\r\n",
              {{{"23/4"}, {"7/4", "1/2"}}, {{"3"}, {"1", "0"}}});
  expect_rows("#nonstop\r\n#inport a man(-16, 15, 0)\r\n#inport u e man(1, 5, 0)\r\n"
              "(q, r) = div2(a, u)\r\n",
              {{{"7", "2"}, {"7/2", "0"}}});
}

// Comparisons, selections and logic follow the ideal values; a not-a-number condition
// counts as the value of nan says.
TEST(IdealProgram, ConditionsFollowTheIdealValues) {
  const char* source = "#nonstop\r\n#inport a man(-8, 7, 0)\r\n#inport b man(-8, 7, 0)\r\n"
                       "n = a / b\r\nm = n\r\nlt = a < b\r\nge = a >= b\r\neq = a == b\r\n"
                       "c = n > 1\r\ns = a > b ? a : b\r\nt = n ? 5 : 6\r\nk = n & b\r\n"
                       "o = n | b\r\nx = exor(n, b)\r\nnt = !n\r\nnn = notnot(n)\r\n"
                       "sn = signot(n)\r\nnt2 = nan(n)\r\n";
  expect_rows(
      source,
      {
          {{"3", "2"}, {"3/2", "0", "1", "0", "1", "3", "5", "1", "1", "0", "0", "1", "0", "0"}},
          {{"-2", "-2"}, {"1", "0", "1", "1", "0", "-2", "5", "1", "1", "0", "0", "1", "0", "0"}},
          {{"0", "3"}, {"0", "1", "0", "0", "0", "3", "6", "0", "1", "1", "1", "0", "-1", "0"}},
          // a / 0: not-a-number, which counts as false.
          {{"3", "0"}, {"nan", "0", "1", "0", "0", "3", "6", "0", "0", "0", "nan", "0", "-1", "1"}},
      });
  // Counted as true, or passed on.
  expect_rows(
      source,
      {{{"3", "0"}, {"nan", "0", "1", "0", "1", "3", "5", "0", "1", "1", "nan", "1", "0", "1"}}},
      1);
  expect_rows(
      source,
      {{{"3", "0"},
        {"nan", "0", "1", "0", "nan", "3", "nan", "0", "nan", "nan", "nan", "nan", "nan", "1"}}},
      0);
}

// Flagged inputs are beyond the numbers: an overflow keeps its sign, clip saturates it.
TEST(IdealProgram, FlaggedInputs) {
  expect_rows("#nonstop\r\n#inport x man(-8, 7, 0) of uf nan\r\ny = x + 1\r\nm = -x * 2\r\n"
              "c = clip(x)\r\nh = of(x)\r\nl = uf(x)\r\ng = x > 100\r\n",
              {
                  {{"+overflow"}, {"+overflow", "-overflow", "7", "1", "0", "1"}},
                  {{"-overflow"}, {"-overflow", "+overflow", "-8", "0", "1", "0"}},
                  {{"nan"}, {"nan", "nan", "0", "0", "0", "0"}},
                  {{"3"}, {"4", "-6", "3", "0", "0", "0"}},
              });
}

// Procedures pass values through their ports; bit-level functions and intermediate results
// have no ideal value, and neither has anything computed from them.
TEST(IdealProgram, ProceduresAndWhatHasNoIdealValue) {
  expect_rows("#entry top\r\n#nonstop\r\n#inport a man(-3, 3, 0)\r\nsq(x)\r\n  sq = x * x\r\n"
              "top.(y, z)(a)\r\n  y = sq(a) + sq(a + 1)\r\n  z = sq(sq(a))\r\n",
              {{{"2"}, {"13", "16"}}, {{"-3"}, {"13", "81"}}});

  Compiled c("#nonstop\r\n#inport x man(0, 15, 0)\r\n#inport y man(0, 3, 0)\r\n"
             "a = mod(x, 0, 2, 0, 0, 0, 0, 0, 0) + 1\r\n(p, s, t, u, v) = pow2(x, y)\r\n"
             "w = x + 1\r\n");
  ASSERT_TRUE(c.ok()) << c.wb.log_text;
  IdealProgram program(c.wb.top_func, c.settings());
  ASSERT_EQ(program.output_count(), 7u);
  EXPECT_EQ(program.output_reason(0), "the bit-level function mod has no ideal value");
  EXPECT_EQ(program.output_reason(1), "");
  for (size_t j = 2; j < 6; ++j)
    EXPECT_EQ(program.output_reason(j), "an intermediate result of pow2") << j;
  EXPECT_EQ(program.output_reason(6), "");
  program.input(0) = value("3");
  program.input(1) = value("2");
  program.run();
  EXPECT_EQ(program.output(0).kind(), IdealValue::Kind::kUndefined);
  EXPECT_EQ(program.output(1).text(), "9");
  EXPECT_EQ(program.output(6).text(), "4");

  program.input_unknown(1, "y is not swept");
  EXPECT_EQ(program.output_reason(1), "y is not swept");
  EXPECT_EQ(program.output_reason(6), "");
}

} // namespace
} // namespace vlm
