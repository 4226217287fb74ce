/*
 * Checks the settings record Eiviron and the text helpers it rests on. A thirteen-line settings
 * file, in a fixed order of settings, is read into a record, each unusable line keeping its
 * setting and adding a warning to the returned notes. Settings can also be changed one at a time
 * by field name with the same checks, and listed as name=value lines that set() reads back.
 * EivironFields holds the same settings as editable text and ticks: from_record fills it, store
 * writes it into a record, and save_file and read_file carry it through a file that Eiviron::read
 * also accepts.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "support/temp_dir.h"
#include "workbench/eiviron.h"
#include "workbench/number_text.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

using test::TempDir;

// Puts eol after every line, the last one too, so a file built here always ends with a line end.
std::string lines(std::initializer_list<const char*> ls, const char* eol = "\r\n") {
  std::string s;
  for (const char* l : ls)
    s += std::string(l) + eol;
  return s;
}

// The values of every setting of a record; a default-made one holds the defaults.
struct Settings {
  double limit_delay = 4.0;
  double add_sub_delay = 1.0;
  bool use_logic_mul = false;
  double mul_delay = 1.0;
  int32_t const_mul_bits = 16;
  // The two derived values are pow2 of the bits setting before them: 65536 is 2^16 here, and
  // near_zero 1 is 2^0 for noise_bits 0.
  int64_t const_mul_limit = 65536;
  double and_or_delay = 1.0;
  double if_delay = 1.0;
  int32_t noise_bits = 0;
  int64_t near_zero = 1;
  bool nan_wire = true;
  int32_t nan_result = -1;
  int32_t checker_cases = 512;
  bool reduce_let = false;
  bool trans_max = false;
};

// Every field is compared, the derived ones too, so a case also shows that no setting it did not
// name has moved.
void expect_settings(const Eiviron& e, const Settings& want) {
  EXPECT_EQ(e.limit_delay, want.limit_delay);
  EXPECT_EQ(e.add_sub_delay, want.add_sub_delay);
  EXPECT_EQ(e.use_logic_mul, want.use_logic_mul);
  EXPECT_EQ(e.mul_delay, want.mul_delay);
  EXPECT_EQ(e.const_mul_bits, want.const_mul_bits);
  EXPECT_EQ(e.const_mul_limit, want.const_mul_limit);
  EXPECT_EQ(e.and_or_delay, want.and_or_delay);
  EXPECT_EQ(e.if_delay, want.if_delay);
  EXPECT_EQ(e.noise_bits, want.noise_bits);
  EXPECT_EQ(e.near_zero, want.near_zero);
  EXPECT_EQ(e.nan_wire, want.nan_wire);
  EXPECT_EQ(e.nan_result, want.nan_result);
  EXPECT_EQ(e.checker_cases, want.checker_cases);
  EXPECT_EQ(e.reduce_let, want.reduce_let);
  EXPECT_EQ(e.trans_max, want.trans_max);
}

// read returns the notes text; a path that is missing or is a directory gives no notes and changes
// nothing.
TEST(EivironRead, MissingFileOrDirectoryLeavesDefaultsSilently) {
  TempDir dir;
  Eiviron e;
  EXPECT_EQ(e.read(dir.file("nothing.env")), "");
  expect_settings(e, Settings{});
  EXPECT_EQ(e.read(dir.path()), "");
  expect_settings(e, Settings{});
}

TEST(EivironRead, FullFileWithEitherLineEnd) {
  for (const char* eol : {"\r\n", "\n"}) {
    TempDir dir;
    // File order, one setting per line: limit, add-sub, logic-mul y/n, multiply, mul-const bits,
    // and-or, if, noise bits, nan-wire y/n, nan value, checker cases, reduce-let y/n, trans-max
    // y/n. Bits 8 give limit 256 and noise 3 gives near_zero 8.
    std::string f =
        dir.write("full.env",
                  lines({"4", "1", "y", "2", "8", "1", "1", "3", "n", "1", "1000", "y", "y"}, eol));
    Eiviron e;
    EXPECT_EQ(e.read(f), "");
    expect_settings(e, {.limit_delay = 4.0,
                        .add_sub_delay = 1.0,
                        .use_logic_mul = true,
                        .mul_delay = 2.0,
                        .const_mul_bits = 8,
                        .const_mul_limit = 256,
                        .and_or_delay = 1.0,
                        .if_delay = 1.0,
                        .noise_bits = 3,
                        .near_zero = 8,
                        .nan_wire = false,
                        .nan_result = 1,
                        .checker_cases = 1000,
                        .reduce_let = true,
                        .trans_max = true});
  }
}

TEST(EivironRead, ShortFileReadsMissingNumbersAsZeroUpToTheNextYesNoLine) {
  TempDir dir;
  Eiviron e;
  e.read(dir.write("four.env", lines({"3.5", "0.25", "y", "2"})));
  // Reading ended at the missing yes/no line 9: the rest keep their defaults.
  expect_settings(e, {.limit_delay = 3.5,
                      .add_sub_delay = 0.25,
                      .use_logic_mul = true,
                      .mul_delay = 2.0,
                      .const_mul_bits = 0,
                      .const_mul_limit = 1,
                      .and_or_delay = 0.0,
                      .if_delay = 0.0,
                      .noise_bits = 0,
                      .near_zero = 1});
}

TEST(EivironRead, EmptyFileZeroesTheFirstTwoDelays) {
  TempDir dir;
  Eiviron e;
  e.read(dir.write("empty.env", ""));
  EXPECT_EQ(e.limit_delay, 0.0);
  EXPECT_EQ(e.add_sub_delay, 0.0);
  EXPECT_FALSE(e.use_logic_mul);
  EXPECT_EQ(e.mul_delay, 1.0);
}

TEST(EivironRead, YesNoLinesAndUnparsableNumbers) {
  struct Case {
    const char* line3; // use_logic_mul line
    const char* line1; // limit_delay line
    bool want_logic_mul;
    double want_limit;
    bool reading_ended; // later lines not read
  };
  // A number line that does not parse, or a negative delay, keeps the setting (4).
  const Case cases[] = {
      {"yes", "2.5", true, 2.5, false}, {"Y", "2.5", false, 2.5, false},
      {"n", "abc", false, 4.0, false},  {"y", "1.5x", true, 4.0, false},
      {"y", " 7 ", true, 7.0, false},   {"y", "-1e1", true, 4.0, false},
      {"", "6", false, 6.0, true},
  };
  // Only lowercase "y" or "yes" ticks a yes/no line: "Y" reads as no, and an empty one stops
  // reading. Limit " 7 " shows that spaces around a number are accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line1) + " / " + c.line3);
    TempDir dir;
    Eiviron e;
    e.read(dir.write("e.env", lines({c.line1, "1", c.line3, "9", "xx", "1", "1", "2", "y", "0",
                                     "77", "y", "n"})));
    EXPECT_EQ(e.use_logic_mul, c.want_logic_mul);
    EXPECT_EQ(e.limit_delay, c.want_limit);
    EXPECT_EQ(e.mul_delay, c.reading_ended ? 1.0 : 9.0);
    EXPECT_EQ(e.const_mul_bits, 16); // "xx" is not taken
    EXPECT_EQ(e.checker_cases, c.reading_ended ? 512 : 77);
  }
}

TEST(EivironRead, UnusableLinesKeepTheirSettingWithANote) {
  struct Case {
    size_t line; // 0-based line of the settings file
    const char* text;
    const char* note; // expected in the notes
  };
  // Each note names the setting's label and the raw text, then the file name, the reason and the
  // kept value. 1e999 overflows a double and 99999999999 overflows 32 bits, and both count as not
  // a number.
  const Case cases[] = {
      {0, "fast", "limit logic delay(fast) in e.env is not a number; kept 4\r\n"},
      {1, "-1", "add-sub(-1) in e.env is negative; kept 1\r\n"},
      {3, "1e999", "multiply(1e999) in e.env is not a number; kept 1\r\n"},
      {4, "99999999999", "mul-const block size(99999999999) in e.env is not a number; kept 16"},
      {6, "-0.5", "if-then-else(-0.5) in e.env is negative; kept 1\r\n"},
      {9, "nan", "value of nan(nan) in e.env is not -1, 0 or 1; kept -1\r\n"},
      {10, "0", "maximum checker cases(0) in e.env is not above 0; kept 512\r\n"},
      {10, "-5", "maximum checker cases(-5) in e.env is not above 0; kept 512\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // These values equal the defaults, so after any single refused line the whole record must
    // still equal Settings{}.
    std::vector<std::string> file = {"4", "1", "n",  "1",   "16", "1", "1",
                                     "0", "y", "-1", "512", "n",  "n"};
    file[c.line] = c.text;
    Eiviron e;
    std::string text;
    for (const std::string& l : file)
      text += l + "\r\n";
    // read_text takes the file's text directly; the second argument is only the name shown in the
    // notes.
    std::string notes = e.read_text(text, "e.env");
    EXPECT_NE(notes.find(std::string("*** warning(environ): ") + c.note), std::string::npos)
        << notes;
    expect_settings(e, Settings{});
  }
}

TEST(EivironRead, ValueOfNanOutsideTheThreeChoicesIsKeptAndNoted) {
  TempDir dir;
  Eiviron e;
  // The starting value 1 differs from the default, so "kept 1" proves the record's current value
  // is kept rather than the default.
  e.nan_result = 1;
  std::string f = dir.write(
      "nan.env", lines({"4", "1", "n", "1", "16", "1", "1", "0", "y", "5", "100", "n", "n"}));
  std::string notes = e.read(f);
  EXPECT_EQ(e.nan_result, 1);
  EXPECT_EQ(e.checker_cases, 100); // the rest of the file is still read
  EXPECT_NE(notes.find("value of nan(5)"), std::string::npos) << notes;
  EXPECT_NE(notes.find("kept 1"), std::string::npos) << notes;
  // The last note ends with CRLF, like every note.
  EXPECT_EQ(notes.substr(notes.size() - 2), "\r\n");
  for (const char* v : {"-1", "0", "1"}) {
    // This file has eleven lines. The missing yes/no lines end reading without a note, so the
    // notes stay empty.
    std::string g =
        dir.write("ok.env", lines({"4", "1", "n", "1", "16", "1", "1", "0", "y", v, "100"}));
    EXPECT_EQ(e.read(g), "");
    EXPECT_EQ(e.nan_result, std::stoi(v));
  }
}

// Setting by field name takes the text a file line would hold, with the file's checks; the
// derived limits follow, and a refused value leaves every setting as it was.
TEST(EivironSet, ByFieldNameWithTheChecksOfTheFile) {
  struct Case {
    const char* name;
    const char* value;
    const char* refusal; // "" when the value is taken
    Settings want;       // the record afterwards
  };
  // Builds the expected record from the defaults plus one change.
  auto with = [](auto change) {
    Settings s;
    change(s);
    return s;
  };
  const Case cases[] = {
      {"limit_delay", "2.5", "", with([](Settings& s) { s.limit_delay = 2.5; })},
      {"add_sub_delay", "0", "", with([](Settings& s) { s.add_sub_delay = 0; })},
      {"use_logic_mul", "yes", "", with([](Settings& s) { s.use_logic_mul = true; })},
      {"mul_delay", "3", "", with([](Settings& s) { s.mul_delay = 3; })},
      {"const_mul_bits", "8", "",
       with([](Settings& s) { s.const_mul_bits = 8, s.const_mul_limit = 256; })},
      {"and_or_delay", "0.25", "", with([](Settings& s) { s.and_or_delay = 0.25; })},
      {"if_delay", "2", "", with([](Settings& s) { s.if_delay = 2; })},
      {"noise_bits", "3", "", with([](Settings& s) { s.noise_bits = 3, s.near_zero = 8; })},
      {"nan_wire", "n", "", with([](Settings& s) { s.nan_wire = false; })},
      {"nan_result", "0", "", with([](Settings& s) { s.nan_result = 0; })},
      {"checker_cases", "1000", "", with([](Settings& s) { s.checker_cases = 1000; })},
      {"reduce_let", "y", "", with([](Settings& s) { s.reduce_let = true; })},
      {"trans_max", "y", "", with([](Settings& s) { s.trans_max = true; })},
      {"limit_delay", "fast", "limit logic delay(fast) is not a number", Settings{}},
      {"add_sub_delay", "-1", "add-sub(-1) is negative", Settings{}},
      {"const_mul_bits", "1.5", "mul-const block size(1.5) is not a number", Settings{}},
      {"checker_cases", "0", "maximum checker cases(0) is not above 0", Settings{}},
      {"nan_result", "2", "value of nan(2) is not -1, 0 or 1", Settings{}},
      {"reduce_let", "Y", "reduce simple assignment(Y) is not y or n", Settings{}},
      {"trans_max", "", "transfer maximum width() is not y or n", Settings{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    Eiviron e;
    // set gives no value for a name it does not know. Otherwise it gives "" when it takes the
    // value, or the refusal text, which names the setting without a file.
    std::optional<std::string> r = e.set(c.name, c.value);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, c.refusal);
    expect_settings(e, c.want);
  }
  Eiviron e;
  // const_mul_limit is only derived from const_mul_bits, so set does not know it as a name, just
  // as it does not know "limit".
  EXPECT_FALSE(e.set("limit", "3").has_value());
  EXPECT_FALSE(e.set("const_mul_limit", "3").has_value()); // derived, not a setting
  expect_settings(e, Settings{});
}

TEST(EivironSet, NamesAndListingFollowTheFileOrder) {
  const std::vector<std::string> names = Eiviron::setting_names();
  const std::vector<std::string> want = {
      "limit_delay",   "add_sub_delay", "use_logic_mul", "mul_delay", "const_mul_bits",
      "and_or_delay",  "if_delay",      "noise_bits",    "nan_wire",  "nan_result",
      "checker_cases", "reduce_let",    "trans_max"};
  EXPECT_EQ(names, want);

  TempDir dir;
  Eiviron e;
  e.read(dir.write("e.env",
                   lines({"4.5", "1", "y", "2", "8", "1", "1", "3", "n", "1", "1000", "y", "n"})));
  // Lines end in a bare \n. Each value is written back in the text form a settings file would
  // hold, e.g. 4.5, y, n.
  EXPECT_EQ(e.listing(), "limit_delay=4.5  # limit logic delay\n"
                         "add_sub_delay=1  # add-sub\n"
                         "use_logic_mul=y  # always multiply by logic\n"
                         "mul_delay=2  # multiply\n"
                         "const_mul_bits=8  # mul-const block size\n"
                         "and_or_delay=1  # and-or\n"
                         "if_delay=1  # if-then-else\n"
                         "noise_bits=3  # noise bits\n"
                         "nan_wire=n  # independent nan wire\n"
                         "nan_result=1  # value of nan (-1 false, 0 nan, 1 true)\n"
                         "checker_cases=1000  # maximum checker cases\n"
                         "reduce_let=y  # reduce simple assignment\n"
                         "trans_max=n  # transfer maximum width\n");
  // Every listed line set back by name gives the same record.
  Eiviron again;
  for (const std::string& line : split_lines(e.listing())) {
    // The value lies between '=' and the two spaces before '#', which is why "  #" is searched
    // rather than '#' alone.
    const size_t eq = line.find('='), hash = line.find("  #");
    ASSERT_NE(eq, std::string::npos);
    EXPECT_EQ(again.set(line.substr(0, eq), line.substr(eq + 1, hash - eq - 1)),
              std::optional<std::string>(""));
  }
  EXPECT_EQ(again.listing(), e.listing());
}

TEST(EivironPow2, DoublesAndWraps) {
  // Shifts outside 0..62 do not saturate: a negative n gives 1, 63 sets only the sign bit, and 64
  // or more give 0.
  const std::pair<int32_t, int64_t> cases[] = {
      {-5, 1},         {0, 1},  {1, 2},         {16, 65536}, {62, int64_t{1} << 62},
      {63, INT64_MIN}, {64, 0}, {2000000000, 0}};
  for (auto [n, want] : cases)
    EXPECT_EQ(Eiviron::pow2(n), want) << n;
}

TEST(EivironFields, FromDefaultRecord) {
  // Numbers come out as general_format text, so 4.0 is "4". The nan value -1 is one of the three
  // choices, so it is selected.
  EivironFields f = EivironFields::from_record(Eiviron());
  EXPECT_EQ(f.limit_delay, "4");
  for (const std::string* t : {&f.add_sub_delay, &f.mul_delay, &f.and_or_delay, &f.if_delay})
    EXPECT_EQ(*t, "1");
  EXPECT_EQ(f.const_mul_bits, "16");
  EXPECT_EQ(f.noise_bits, "0");
  EXPECT_EQ(f.checker_cases, "512");
  EXPECT_TRUE(f.nan_wire);
  EXPECT_FALSE(f.use_logic_mul);
  EXPECT_TRUE(f.nan_selected);
  EXPECT_EQ(f.nan_choice, -1);

  Eiviron e;
  e.nan_result = 7;
  e.limit_delay = 0.5;
  f = EivironFields::from_record(e);
  // A nan value outside -1, 0 and 1 leaves no choice selected.
  EXPECT_FALSE(f.nan_selected);
  EXPECT_EQ(f.limit_delay, "0.5");
}

TEST(EivironFields, SetChecksTheLimitAgainstEveryOperationDelay) {
  Eiviron e;
  EivironFields f = EivironFields::from_record(e);
  f.limit_delay = "1";
  // A limit not above the largest operation delay makes store return false. All delays are 1 here,
  // so a limit of 1 fails.
  EXPECT_FALSE(f.store(e));
  EXPECT_EQ(f.limit_delay, "1");
  EXPECT_EQ(e.limit_delay, 1.0); // the rejected limit is stored all the same

  f.mul_delay = "2.25";
  EXPECT_FALSE(f.store(e));
  // On refusal the field is set to the largest operation delay, here 2.25 from multiply. The
  // record still takes the refused limit.
  EXPECT_EQ(f.limit_delay, "2.25");

  f.limit_delay = "2.5";
  EXPECT_TRUE(f.store(e));
  EXPECT_EQ(e.limit_delay, 2.5);
  EXPECT_EQ(e.mul_delay, 2.25);
}

TEST(EivironFields, SetKeepsSettingsWhoseFieldDoesNotParse) {
  Eiviron e;
  e.noise_bits = 3;
  e.near_zero = 8;
  EivironFields f = EivironFields::from_record(e);
  f.noise_bits = "abc";
  f.const_mul_bits = "4";
  f.checker_cases = "99999999999"; // beyond 32 bits
  f.reduce_let = true;
  f.nan_selected = true;
  f.nan_choice = 0;
  // store returns true even though two fields do not parse; each such setting just keeps its
  // record value, and noise's derived near_zero stays 8 with it.
  EXPECT_TRUE(f.store(e));
  EXPECT_EQ(e.noise_bits, 3);
  EXPECT_EQ(e.near_zero, 8);
  EXPECT_EQ(e.const_mul_bits, 4);
  EXPECT_EQ(e.const_mul_limit, 16);
  EXPECT_EQ(e.checker_cases, 512);
  EXPECT_TRUE(e.reduce_let);
  EXPECT_EQ(e.nan_result, 0);

  f.nan_selected = false;
  f.nan_choice = 1;
  f.store(e);
  // The nan choice is stored only while one is selected.
  EXPECT_EQ(e.nan_result, 0); // no choice selected: unchanged
}

TEST(EivironFields, SaveThenReadGivesTheSameFields) {
  TempDir dir;
  Eiviron e;
  EivironFields f = EivironFields::from_record(e);
  f.limit_delay = "7.5";
  f.noise_bits = "not a number"; // saved as it stands
  f.use_logic_mul = true;
  f.trans_max = true;
  f.nan_choice = 1;
  // Field text is written unchecked, so a later read_file gives back exactly what was typed.
  ASSERT_TRUE(f.save_file(dir.file("s.env"), e));

  EivironFields g; // different starting contents
  g.nan_selected = false;
  ASSERT_TRUE(g.read_file(dir.file("s.env")));
  EXPECT_EQ(g.limit_delay, "7.5");
  EXPECT_EQ(g.noise_bits, "not a number");
  EXPECT_EQ(g.add_sub_delay, "1");
  EXPECT_EQ(g.checker_cases, "512");
  EXPECT_TRUE(g.use_logic_mul);
  EXPECT_TRUE(g.nan_wire);
  EXPECT_FALSE(g.reduce_let);
  EXPECT_TRUE(g.trans_max);
  EXPECT_TRUE(g.nan_selected);
  EXPECT_EQ(g.nan_choice, 1);

  // The saved file is also what the record reader expects.
  Eiviron r;
  // For the record reader the unparsable noise line keeps its default 0, while the other lines
  // apply.
  r.read(dir.file("s.env"));
  EXPECT_EQ(r.limit_delay, 7.5);
  EXPECT_EQ(r.noise_bits, 0);
  EXPECT_TRUE(r.trans_max);
  EXPECT_EQ(r.nan_result, 1);
}

TEST(EivironFields, SaveWithoutNanChoiceWritesTheRecordValueOnLineTen) {
  TempDir dir;
  Eiviron e;
  e.nan_result = 0;
  EivironFields f = EivironFields::from_record(e);
  f.nan_selected = false;
  f.checker_cases = "64";
  ASSERT_TRUE(f.save_file(dir.file("s.env"), e));
  std::vector<std::string> saved = split_lines(*read_text_file(dir.file("s.env")));
  // All thirteen lines are written even with no nan choice; line ten then carries the record's nan
  // value, here 0.
  ASSERT_EQ(saved.size(), 13u);
  EXPECT_EQ(saved[9], "0");
  EXPECT_EQ(saved[10], "64");
  EXPECT_EQ(*read_text_file(dir.file("s.env")),
            "4\r\n1\r\nn\r\n1\r\n16\r\n1\r\n1\r\n0\r\ny\r\n0\r\n64\r\nn\r\nn\r\n");
}

TEST(EivironFields, ReadOfShortFileKeepsLaterFieldsAndIgnoresBadNanLine) {
  TempDir dir;
  EivironFields f = EivironFields::from_record(Eiviron());
  f.reduce_let = true;
  ASSERT_TRUE(
      f.read_file(dir.write("s.env", lines({"9", "2", "", "3", "x", "1", "1", "0", "n", "42"}))));
  EXPECT_EQ(f.limit_delay, "9");
  EXPECT_FALSE(f.use_logic_mul); // an empty yes/no line unticks
  EXPECT_EQ(f.const_mul_bits, "x");
  EXPECT_FALSE(f.nan_wire);
  EXPECT_TRUE(f.nan_selected); // 42 selects nothing: the choice stays
  EXPECT_EQ(f.nan_choice, -1);
  EXPECT_EQ(f.checker_cases, "512");
  EXPECT_TRUE(f.reduce_let);
  // Only a file that cannot be read gives false.
  EXPECT_FALSE(f.read_file(dir.file("missing.env")));
}

TEST(NumberText, ParseAndFormat) {
  // A dot needs a digit on at least one side, an exponent needs digits, and inf, nan, hex and
  // commas are refused.
  EXPECT_EQ(parse_decimal(".5"), 0.5);
  EXPECT_EQ(parse_decimal("5."), 5.0);
  EXPECT_EQ(parse_decimal("+1E2"), 100.0);
  for (const char* bad : {"", " ", ".", "e5", "1e", "1e+", "inf", "nan", "0x10", "1,5", "--1"})
    EXPECT_FALSE(parse_decimal(bad).has_value()) << bad;
  // The integer parsers take the full signed range and refuse one past it, or any decimal point.
  EXPECT_EQ(parse_int32("-2147483648"), INT32_MIN);
  EXPECT_FALSE(parse_int32("2147483648").has_value());
  EXPECT_FALSE(parse_int32("1.0").has_value());
  EXPECT_EQ(parse_int64("-9223372036854775808"), INT64_MIN);
  EXPECT_FALSE(parse_int64("9223372036854775808").has_value());
  const std::pair<double, const char*> formats[] = {
      {4.0, "4"},      {0.5, "0.5"},       {1e20, "1E+20"},
      {1e-5, "1E-05"}, {0.0001, "0.0001"}, {123456789012345.0, "123456789012345"},
      {1e15, "1E+15"}, {0.1 + 0.2, "0.3"}, {-2.5, "-2.5"}};
  for (auto [v, want] : formats)
    EXPECT_EQ(general_format(v), want);
}

// The general format is printf's "%.15G", digit for digit: values rounded at the 15th digit
// (halves included), the ends of the double range, infinities and not-a-number, and a
// spread of m * 2^e as the check's floating-point columns make them.
TEST(NumberText, GeneralFormatIsPrintfs) {
  // The reference text for each value comes from the C library's own formatting.
  auto printf_text = [](double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", v);
    return std::string(buf);
  };
  std::vector<double> values = {0.0,
                                -0.0,
                                999999999999999.5,
                                1234567890123456.5,
                                0.1234567890123455,
                                1e-4,
                                9.99999999999999e-5,
                                std::ldexp(1.0, -1074),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // Marsaglia's 13, 7, 17 xorshift, so the spread is fixed and a failure repeats.
  uint64_t x = 88172645463325252u; // xorshift: the same spread on every run
  for (int k = 0; k < 200000; ++k) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Shifting the signed value right by x % 64 spreads mantissas from 64-bit magnitudes down to 0
    // or -1.
    const auto m = static_cast<int64_t>(x) >> (x % 64);
    // Exponents run from -1100 to 1099, past both ends of the double range. Even k uses e % 64 to
    // keep most values near 1.
    const int e = static_cast<int>((x >> 20) % 2200) - 1100;
    values.push_back(std::ldexp(static_cast<double>(m), k % 2 ? e : e % 64));
    // Sixteen-digit integers ending in 5, e.g. 1234567890123455, sit exactly halfway at the 15th
    // digit and test the rounding of halves.
    values.push_back(static_cast<double>(static_cast<int64_t>(x % 900000000000000) * 10 + 5));
  }
  int differ = 0;
  // Only the first five differences are reported, to keep the output short; differ still counts
  // them all.
  for (double v : values)
    if (general_format(v) != printf_text(v) && ++differ <= 5)
      ADD_FAILURE() << printf_text(v) << " written as " << general_format(v);
  EXPECT_EQ(differ, 0);
}

TEST(TextFile, SplitLinesLikeALineReader) {
  using V = std::vector<std::string>;
  // A final line end adds no empty line, and an empty text gives no lines.
  EXPECT_EQ(split_lines(""), V{});
  EXPECT_EQ(split_lines("a"), V{"a"});
  EXPECT_EQ(split_lines("a\r\n"), V{"a"});
  EXPECT_EQ(split_lines("a\n\nb"), (V{"a", "", "b"}));
  // Only a \r directly before \n is dropped, so a lone \r stays inside its line.
  EXPECT_EQ(split_lines("a\r\r\nb\rc\n"), (V{"a\r", "b\rc"}));
  EXPECT_EQ(split_lines("\r\n\r\n"), (V{"", ""}));
}

TEST(TextFile, WritingReplacesTheWholeTextOfAnExistingFile) {
  TempDir dir;
  const std::string path = dir.file("out.v");
  const std::string longer(100000, 'x');
  // Each text over the one before: longer, shorter, equal, empty, longer again.
  for (const std::string& text :
       {longer, std::string("short\r\n"), std::string("SHORT\r\n"), std::string(), longer + "y"}) {
    // Writing a shorter text over a longer one must cut the file, or the old tail would be read
    // back.
    ASSERT_TRUE(write_text_file(path, text));
    EXPECT_EQ(read_text_file(path), text);
  }
  // Writing to a device still succeeds, since there is no length to cut.
  EXPECT_TRUE(write_text_file("/dev/null", longer)); // a device has no length to cut

  errno = 0;
  // On failure write_text_file returns false and leaves errno as the system set it.
  EXPECT_FALSE(write_text_file(dir.path(), "text")); // a directory
  EXPECT_EQ(errno, EISDIR);
  errno = 0;
  EXPECT_FALSE(write_text_file(dir.file("missing/out.v"), "text"));
  EXPECT_EQ(errno, ENOENT);
}

} // namespace
} // namespace vlm
