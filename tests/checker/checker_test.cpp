#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "checker/checker.h"
#include "checker/checker_fixture.h"
#include "checker/csv.h"
#include "support/quiet_front_end.h"

namespace vlm::test {
namespace {

// Records what the check run hands to its caller.
class RecordingFrontEnd : public test::QuietFrontEnd {
public:
  int progress_steps() override { return steps; }
  void progress(int value) override { progress_values.push_back(value); }
  void checker_header(const std::vector<std::string>& fields) override { header = fields; }
  void checker_row(const std::vector<std::string>& fields) override { rows.push_back(fields); }

  int steps = 4;
  std::vector<int> progress_values;
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> rows;
};

// A front end that takes no rows, as the command line's: the lines go to the file whole.
class RowlessFrontEnd : public test::QuietFrontEnd {
public:
  bool wants_checker_rows() const override { return false; }
};

class CheckRunTest : public CheckerTest {
protected:
  // Collects the lists and runs the check; the CSV text lands in `csv`.
  int64_t run(uint64_t seed = 1, FrontEnd* to = nullptr) {
    Checker checker(top, root, &log, test_vectors, test_results);
    checker.collect_test_vectors();
    checker.collect_test_results();
    std::ostringstream file;
    int64_t rows = checker.run(env.checker_cases, seed, &file, to ? to : &front_end);
    csv = file.str();
    return rows;
  }

  // The integer value of a data field.
  static int64_t field(const std::vector<std::string>& row, size_t i) { return std::stoll(row[i]); }

  std::vector<Wire*> test_vectors, test_results;
  RecordingFrontEnd front_end;
  std::string csv;
};

TEST_F(CheckRunTest, SweepsEveryVectorWithTheFirstInputFastest) {
  Wire* a = input("a", 0, 2);
  Wire* b = input("b", 0, 3, 10); // represented 10..13
  Wire* y = wire("y", 0, 5);
  top->mod_node(kOpeAdd, y, top->mod_wire(a), top->mod_wire(b));
  output(y);
  EXPECT_EQ(run(), 12);
  EXPECT_EQ(front_end.header, (std::vector<std::string>{"a+0", "b+10", "y+0"}));
  ASSERT_EQ(front_end.rows.size(), 12u);
  for (size_t i = 0; i < 12; ++i) {
    const auto& row = front_end.rows[i];
    EXPECT_EQ(field(row, 0), static_cast<int64_t>(i % 3));
    EXPECT_EQ(field(row, 1), static_cast<int64_t>(10 + i / 3));
    EXPECT_EQ(field(row, 2), field(row, 0) + field(row, 1) - 10); // the vector sum
  }
  EXPECT_EQ(a->value(), 2); // resting at `to` after the run
  EXPECT_EQ(b->value(), 3);
  EXPECT_EQ(csv.substr(0, csv.find("\r\n", csv.find("\r\n") + 2) + 2),
            "a+0, b+10, y+0, \r\n0, 10, 0, \r\n");
  EXPECT_EQ(front_end.progress_values.back(), 4);
}

TEST_F(CheckRunTest, WholeFileOfASmallDesign) {
  Wire* x = input("x", -2, 1, -128);
  Wire* y = wire("y", -1, 2);
  top->mod_node(kOpeSub, y, top->mod_wire(int64_t{0}), top->mod_wire(x)); // y = -x
  output(y);
  run();
  EXPECT_EQ(csv, "x+-128, y+0, \r\n"
                 "-130, 2, \r\n"
                 "-129, 1, \r\n"
                 "-128, 0, \r\n"
                 "-127, -1, \r\n");
}

TEST_F(CheckRunTest, WhichPortsTakePart) {
  Wire* used = input("used", 0, 3);
  Wire* unused = input("unused", 0, 3);
  unused->active = false; // inactive variable input: left out
  Wire* constant = input("k", 0, 0, 7);
  constant->active = false; // constant inputs take part even when inactive
  Wire* y = wire("y", 0, 3);
  let(y, top->mod_wire(used));
  output(y);
  output(wire("c", 0, 0, 5));   // constant without source: left out
  Wire* z = wire("z", 0, 0, 9); // constant with a source node: taken
  let(z, top->mod_wire(int64_t{0}));
  output(z);
  run();
  EXPECT_EQ(front_end.header, (std::vector<std::string>{"used+0", "k+7", "y+0", "z+9"}));
  ASSERT_EQ(front_end.rows.size(), 4u);
  EXPECT_EQ(front_end.rows[3], (std::vector<std::string>{"3", "7", "3", "9"}));
}

TEST_F(CheckRunTest, MantissaExponentPairsGetAFloatingPointColumn) {
  Wire* m = input("m", -4, 3);
  Wire* e = input("m_exp", -4, 3);
  Wire* x = wire("x", -4, 3);
  Wire* x_exp = wire("x_exp", -4, 3);
  let(x, top->mod_wire(m));
  let(x_exp, top->mod_wire(e));
  output(x);
  output(x_exp);
  m->from = m->to = 3;
  e->from = e->to = -2;
  m->check_cond_set = e->check_cond_set = true;
  run();
  EXPECT_EQ(front_end.header,
            (std::vector<std::string>{"m+0", "m_exp+0", "(m)", "x+0", "x_exp+0", "(x)"}));
  ASSERT_EQ(front_end.rows.size(), 1u);
  EXPECT_EQ(front_end.rows[0], (std::vector<std::string>{"3", "-2", "0.75", "3", "-2", "0.75"}));
}

// Lines written whole, without fields, are the same text: integers of every size and the
// floating-point columns of mantissa-exponent pairs.
TEST_F(CheckRunTest, LinesWithoutFieldsAreTheSame) {
  Wire* m = input("m", -4, 3);
  Wire* e = input("m_exp", -70, 70);
  e->step = 7;
  Wire* big = input("big", INT64_MIN / 2, INT64_MAX / 2);
  big->step = INT64_MAX / 3;
  m->check_cond_set = e->check_cond_set = big->check_cond_set = true;
  Wire* x = wire("x", -4, 3);
  Wire* x_exp = wire("x_exp", -70, 70);
  Wire* y = wire("y", INT64_MIN / 2, INT64_MAX / 2);
  let(x, top->mod_wire(m));
  let(x_exp, top->mod_wire(e));
  let(y, top->mod_wire(big));
  output(x);
  output(x_exp);
  output(y);
  env.checker_cases = 1000;
  const int64_t rows = run();
  const std::string with_fields = csv;
  RowlessFrontEnd rowless;
  EXPECT_EQ(run(1, &rowless), rows);
  EXPECT_EQ(csv, with_fields);
  EXPECT_EQ(front_end.rows.size(), static_cast<size_t>(rows));
  EXPECT_NE(with_fields.find("-4611686018427387904, "), std::string::npos);
  EXPECT_NE(with_fields.find("E+21, "), std::string::npos); // 3 * 2^70
}

// The header and the data lines pair the same wires, so every line has as many fields as
// the header, also for a chain of "_exp" names.
TEST_F(CheckRunTest, ExponentColumnsLineUpWithTheHeader) {
  input("x", 0, 1);
  input("x_exp", 0, 1);
  input("x_exp_exp", 0, 1);
  Wire* y = wire("y", 0, 1);
  let(y, top->mod_wire(int64_t{1}));
  output(y);
  run();
  EXPECT_EQ(front_end.header,
            (std::vector<std::string>{"x+0", "x_exp+0", "(x)", "x_exp_exp+0", "y+0"}));
  ASSERT_EQ(front_end.rows.size(), 8u);
  for (const auto& row : front_end.rows)
    EXPECT_EQ(row.size(), front_end.header.size());
  EXPECT_EQ(front_end.rows[3], (std::vector<std::string>{"1", "1", "2", "0", "1"}));
}

class RegisterStagesTest : public CheckRunTest, public ::testing::WithParamInterface<int> {};

// y is a delay line of `stages` registers after a: `stages` flush cycles follow the last
// vector, with the input resting at its last value, so that the last vector's answer is
// the last row.
TEST_P(RegisterStagesTest, AddFlushCycles) {
  const int stages = GetParam();
  Wire* a = input("a", 0, 4);
  Wire* prev = a;
  for (int s = 1; s <= stages; ++s) {
    Wire* r = wire("r" + std::to_string(s), 0, 4);
    r->registered = true;
    r->clock_delay = s;
    let(r, top->mod_wire(prev));
    prev = r;
  }
  output(prev);
  const int64_t rows = run();
  ASSERT_EQ(rows, 5 + stages);
  for (int64_t i = 0; i < rows; ++i) {
    const auto& row = front_end.rows[static_cast<size_t>(i)];
    EXPECT_EQ(field(row, 0), std::min<int64_t>(i, 4));
    // Row i shows the input of `stages` cycles before (0 before the pipeline fills).
    EXPECT_EQ(field(row, 1), i < stages ? 0 : i - stages) << "row " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Stages, RegisterStagesTest, ::testing::Values(0, 1, 3));

TEST_F(CheckRunTest, LargeSweepsAreSampledReproducibly) {
  Wire* a = input("a", 0, 999);
  Wire* y = wire("y", -999, 0);
  top->mod_node(kOpeSub, y, top->mod_wire(int64_t{0}), top->mod_wire(a));
  output(y);
  const int64_t rows = run(42);
  EXPECT_LE(rows, 512);
  EXPECT_GE(rows, 400); // about 512: one vector per mean skip of 1000 / 512
  const std::string first = csv;
  int64_t last_input = -1;
  for (const auto& row : front_end.rows) {
    EXPECT_GT(field(row, 0), last_input); // in sweep order
    EXPECT_EQ(field(row, 1), -field(row, 0));
    last_input = field(row, 0);
  }
  EXPECT_GE(last_input, 900); // spread over the whole sweep
  front_end.rows.clear();
  run(42);
  EXPECT_EQ(csv, first);
  run(43);
  EXPECT_NE(csv, first);
}

TEST_F(CheckRunTest, HugeSweepsFinishWithinTheLimit) {
  Wire* a = input("a", INT64_MIN / 4, INT64_MAX / 4);
  Wire* b = input("b", 0, (int64_t{1} << 40) - 1);
  Wire* y = wire("y", INT64_MIN / 2, INT64_MAX / 2);
  top->mod_node(kOpeAdd, y, top->mod_wire(a), top->mod_wire(b));
  output(y);
  env.checker_cases = 100;
  front_end.steps = 7;
  const int64_t rows = run(5);
  EXPECT_LE(rows, 100);
  EXPECT_GE(rows, 50);
  for (const auto& row : front_end.rows)
    EXPECT_EQ(field(row, 2), field(row, 0) + field(row, 1));
  // Progress moves one step at a time up to the step count.
  ASSERT_FALSE(front_end.progress_values.empty());
  for (size_t i = 1; i < front_end.progress_values.size(); ++i)
    EXPECT_LE(front_end.progress_values[i - 1], front_end.progress_values[i]);
  EXPECT_EQ(front_end.progress_values.back(), 7);
}

// An empty sweep (from above to) counts 0 vectors, so the run does not sample; the other
// input's whole range must still not be walked past the limit.
TEST_F(CheckRunTest, AnEmptySweepStillStopsAtTheLimit) {
  Wire* a = input("a", 0, (int64_t{1} << 32) - 1);
  Wire* b = input("b", 0, 3);
  b->from = 3;
  b->to = 0;
  b->check_cond_set = true;
  Wire* y = wire("y", 0, int64_t{1} << 33);
  top->mod_node(kOpeAdd, y, top->mod_wire(a), top->mod_wire(b));
  output(y);
  env.checker_cases = 20;
  EXPECT_EQ(run(), 20);
  EXPECT_EQ(front_end.rows.size(), 20u);
}

TEST(CsvFormat, FloatingPointColumn) {
  const struct {
    int64_t m, e;
    const char* text;
  } cases[] = {
      {3, -2, "0.75"},
      {1, 0, "1"},
      {-5, 1, "-10"},
      {0, 5000, "0"},
      {1, -17, "7.62939453125E-06"},
      {1, 66, "7.37869762948382E+19"},
      {100000000000000000, 3, "8E+17"},
      {1, -14, "6.103515625E-05"},
      {1, 2000, "Infinity"},
      {-1, 2000, "-Infinity"},
      {12345, -3, "1543.125"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(csv_float(c.m, c.e), c.text) << c.m << " * 2^" << c.e;
}

// The lines of many rows written at once are the lines of their fields: integers at every
// change of length, the ends of the 64-bit range, biases that wrap; with a floating-point
// column and without one (integer fields alone are written another way).
TEST_F(CheckRunTest, LinesOfManyRowsAreTheLinesOfTheirFields) {
  Wire* m = wire("m", INT64_MIN, INT64_MAX, -5);
  Wire* m_exp = wire("m_exp", -100, 100, 3);
  Wire* v = wire("v", INT64_MIN, INT64_MAX, 7);
  const std::vector<Wire*> wires = {m, m_exp, v};
  std::vector<int64_t> numbers = {0, INT64_MIN, INT64_MAX, INT64_MIN + 3, INT64_MAX - 9};
  for (int64_t p = 1; p <= INT64_MAX / 10; p *= 10)
    for (int64_t x : {p - 1, p, p + 1, 10 * p - 1})
      numbers.insert(numbers.end(), {x, -x});
  const size_t rows = numbers.size();
  std::vector<int64_t> by_value(3 * rows); // the values of each wire, row after row
  for (size_t r = 0; r < rows; ++r) {
    by_value[r] = numbers[r];
    by_value[rows + r] = static_cast<int64_t>(r % 40) - 20;
    by_value[2 * rows + r] = numbers[rows - 1 - r];
  }
  const std::vector<std::vector<CsvColumn>> column_sets = {
      csv_columns(wires, {v}), // m, m_exp, (m), v, v
      csv_columns({v, m}, {v, m, v})};
  ASSERT_EQ(column_sets[0].size(), 5u);
  for (const std::vector<CsvColumn>& columns : column_sets) {
    const std::vector<CsvSource> sources = csv_sources(columns, wires);
    std::string expected, line;
    std::vector<std::string> fields;
    for (size_t r = 0; r < rows; ++r) {
      const int64_t row[] = {by_value[r], by_value[rows + r], by_value[2 * rows + r]};
      csv_data(columns, sources, row, fields);
      csv_line(fields, line);
      expected += line;
    }
    // The rows in three parts, each written after the one before: the second from columns
    // that start at its first row, the third from the first row of its own on.
    const int64_t* first[] = {&by_value[0], &by_value[rows], &by_value[2 * rows]};
    const int64_t* second[] = {first[0] + 7, first[1] + 7, first[2] + 7};
    const CsvRows csv_rows(columns, sources);
    std::string text;
    size_t end = csv_rows.write(first, 0, 7, text, 0);
    end = csv_rows.write(second, 0, 5, text, end);
    end = csv_rows.write(first, 12, rows - 12, text, end);
    EXPECT_EQ(text.substr(0, end), expected) << columns.size() << " columns";
  }
}

TEST(CsvFormat, LinesEndEveryFieldWithCommaSpace) {
  std::string line;
  csv_line({"a+0", "(a)"}, line);
  EXPECT_EQ(line, "a+0, (a), \r\n");
  csv_line({}, line);
  EXPECT_EQ(line, "\r\n");
}

} // namespace
} // namespace vlm::test
