// velmora-cli end to end: the program is run on small files in a fresh directory and
// its exit status, messages and output files are checked.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "support/cli_run.h"
#include "workbench/number_text.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

using test::CliResult;
using test::TempDir;

// Fixture for end-to-end runs of the program: each test gets its own fresh TempDir, and run hands
// that directory to run_cli, so the bare file names the tests write and pass ("ok.tessel",
// "out/neg.csv") refer to the same place.
class CliTest : public ::testing::Test {
protected:
  // A member, so it is made anew for every TEST_F and no test sees another's files.
  TempDir dir;

  // Runs the program in the test directory with these arguments.
  CliResult run(const std::vector<std::string>& args) { return test::run_cli(dir, args); }
};

// Counts newline characters, so text without a final '\n' counts one line short: "a\nb\n" gives 2
// and "a\nb" gives 1. The tests use it to demand exactly one message line.
size_t line_count(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    n += c == '\n';
  return n;
}

// Both queries succeed with status 0 and print to standard output; the version text is compared
// whole, the help only for its usage line, with nothing on standard error.
TEST_F(CliTest, VersionAndHelp) {
  CliResult v = run({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "Velmora\n Version: 1.08g\n");
  CliResult h = run({"--help"});
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(h.out.find("usage: velmora-cli"), std::string::npos);
  EXPECT_EQ(h.err, "");
}

// Every bad argument list or unusable named path ends with status 2 and exactly one line on
// standard error that starts with the program's name, before any compiling, unlike source errors,
// which end with status 1.
TEST_F(CliTest, UsageAndFileProblemsExitWithTwoAndOneLine) {
  // A valid source, so that in each case below the only problem lies in the arguments or in the
  // other paths they name.
  dir.write("ok.tessel", "#nonstop\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--bogus", "ok.tessel"},
      {"ok.tessel", "other.tessel"},
      {"ok.tessel", "--out-dir"},
      {"--env", "missing.env", "ok.tessel"},
      {"missing.tessel"},
      {"."},
      {"--out-dir", "ok.tessel/sub", "ok.tessel"}, // a file is in the way
      {"--set", "limit=2", "ok.tessel"},
      {"--set", "noise_bits=many", "ok.tessel"},
      {"--set", "checker_cases=0", "ok.tessel"},
      {"--set", "nan_wire=1", "ok.tessel"},
      {"--set", "noise_bits", "ok.tessel"},
      {"ok.tessel", "--set"},
      {"--clock-mhz", "fast", "ok.tessel"},
      {"--clock-mhz", "0", "ok.tessel"},
      {"--clock-mhz", "-50", "ok.tessel"},
      {"--clock-mhz", "inf", "ok.tessel"},
      {"--clock-mhz", "100MHz", "ok.tessel"},
      {"ok.tessel", "--clock-mhz"},
      {"--device", "xc7", "ok.tessel"},
      {"ok.tessel", "--device"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const std::string& a : args)
      shown += a + " ";
    // The argument list, joined with spaces, is attached to every failure in this iteration to
    // tell the cases apart.
    SCOPED_TRACE(shown);
    CliResult r = run(args);
    EXPECT_EQ(r.status, 2);
    // Exactly one '\n' on standard error: one message, not a list.
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
    EXPECT_EQ(r.err.rfind("velmora-cli: ", 0), 0u) << r.err;
  }
}

TEST_F(CliTest, FrontEndErrorsAreListedByLineAndOnlyTheLogIsWritten) {
  dir.write("bad.tessel", "#nonstop\r\n#foo\r\n#inport a man(0, 3, 0)\r\n#bar\r\nx = a + 1\r\n");
  CliResult r = run({"bad.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "bad.tessel:2: illegal derective(#foo)\nbad.tessel:4: illegal derective(#bar)\n");
  EXPECT_TRUE(dir.exists("bad.log"));
  EXPECT_FALSE(dir.exists("bad.func"));
  EXPECT_FALSE(dir.exists("bad.v"));
  std::string log = dir.read("bad.log");
  EXPECT_NE(log.find("derective(#foo) illegal\r\n"), std::string::npos) << log;
}

TEST_F(CliTest, ParserMessagesAreSortedByLineWithRepeatsOnALineShownOnce) {
  // Line 7's messages come from allocation, which runs after line 8 was parsed; the list
  // is sorted by line. Line 6 reports "illegal operator(~&)" twice; it is shown once.
  dir.write("msgs.tessel", "#nonstop\r\n"
                           "#inport a man(0, 3, 0)\r\n"
                           "#inport b man(0, 3, 0)\r\n"
                           "#inport c man(0, 3, 0)\r\n"
                           "x = (a + b\r\n"
                           "y = a ~& b ~& c\r\n"
                           "z = a ? b\r\n"
                           "#foo\r\n");
  CliResult r = run({"msgs.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "msgs.tessel:5: parentheses not matched\n"
                   "msgs.tessel:5: tokens: x = ( a + b \n"
                   "msgs.tessel:5: illegal form\n"
                   "msgs.tessel:6: illegal operator(~&)\n"
                   "msgs.tessel:6: illegal operator(b)\n"
                   "msgs.tessel:6: illegal operator(c)\n"
                   "msgs.tessel:7: illegal if operands. first(?) should be '?' and second(none) "
                   "should be ':'\n"
                   "msgs.tessel:7: null var detected\n"
                   "msgs.tessel:7: var counts not match for '=' operator. left(1), right(1)\n"
                   "msgs.tessel:8: illegal derective(#foo)\n");
  // With parser errors no view is produced.
  EXPECT_FALSE(dir.exists("msgs.func"));
}

// The bundled FIR filter with a misspelled link on the first line of a statement that
// goes on over the next: the message names the line that holds the link.
TEST_F(CliTest, MessageNamesTheLineOfItsTokenNotTheStatementsLastLine) {
  // The bundled example is read from the source tree and copied into the test directory after one
  // edit.
  std::string fir =
      read_text_file(std::string(VELMORA_SOURCE_DIR) + "/examples/fir8.tessel").value();
  const size_t at = fir.find("5 * x1 +");
  ASSERT_NE(at, std::string::npos);
  // "5 * x1 +" and "5 * xl +" are both eight characters, so the edit changes no offsets or line
  // breaks and the line numbers of the original file still hold.
  fir.replace(at, 8, "5 * xl +");
  dir.write("fir8.tessel", fir);
  CliResult r = run({"fir8.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("fir8.tessel:37: link(xl) not defined a\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("fir8.tessel:38:"), std::string::npos) << r.err;
}

// An empty file has no entry procedure; "#entry h" names a procedure absent from a file that
// defines only f and g; and --entry with an unknown name makes a message that quotes the name. All
// three exit with status 1.
TEST_F(CliTest, MissingEntryIsNamed) {
  dir.write("empty.tessel", "");
  CliResult r = run({"empty.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("empty.tessel: no entry procedure"), std::string::npos) << r.err;

  dir.write("two.tessel", "#entry h\r\nf(a)\r\n  f = a\r\ng(b)\r\n  g = b\r\n");
  r = run({"two.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("entry procedure 'h' not found"), std::string::npos) << r.err;
  r = run({"--entry", "nope", "two.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("'nope'"), std::string::npos) << r.err;
}

TEST_F(CliTest, EntryOptionChoosesAProcedureWhoseInputsAllHaveInportLines) {
  dir.write("two.tessel", "#inport a man(0, 7, 0)\r\n"
                          "f(a)\r\n  f = -a\r\n"
                          "g(a, b)\r\n  g = a + b\r\n");
  CliResult r = run({"--entry", "g", "two.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "two.tessel:4: input 'b' of 'g' has no \"#inport\" line\n");
  EXPECT_FALSE(dir.exists("two.func"));

  r = run({"--entry", "f", "two.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::string func = dir.read("two.func");
  EXPECT_EQ(func.rfind("f.f(a)\r\n", 0), 0u) << func;
}

// The source uses bare LF endings, yet every view must end with CR LF and hold no LF without a CR
// before it; a clean compile prints nothing on either stream.
TEST_F(CliTest, SuccessfulCompileWritesEveryViewWithCrLf) {
  dir.write("d.tessel", "#nonstop\n#inport a man(0, 7, 0)\ny = -a\n");
  CliResult r = run({"d.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "");
  for (const char* ext : {".func", ".node", ".v"}) {
    SCOPED_TRACE(ext);
    std::string text = dir.read(std::string("d") + ext);
    ASSERT_GT(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // The i > 0 check keeps a '\n' at the very start from reading before the text.
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
      }
    }
  }
  EXPECT_NE(dir.read("d.v").find("module "), std::string::npos);
}

TEST_F(CliTest, CompileErrorsStopBeforeTheCodersWhoseErrorsAreListedOtherwise) {
  // "#inport" without a name is a coder-list message; the illegal directive is a compile
  // error, which ends the compile before the coders, and only its list is shown.
  dir.write("mixed.tessel", "#nonstop\r\n#foo\r\n#inport\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n");
  CliResult r = run({"mixed.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "mixed.tessel:2: illegal derective(#foo)\n");
  // Without the illegal directive the nameless "#inport" reaches the coders and their message is
  // listed; the node view is still written but the Verilog view is not.
  dir.write("coder.tessel", "#nonstop\r\n#inport\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n");
  r = run({"coder.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "coder.tessel:2: no inport name for func(coder.tessel)\n");
  EXPECT_TRUE(dir.exists("coder.node"));
  EXPECT_FALSE(dir.exists("coder.v"));
}

// Only the last extension is dropped from the file name: "d.x.tessel" gives "d.x.func", and the
// dot in the directory "v1.2" is never taken for one ("v1.func" must not appear). Without
// --out-dir the views go beside the source.
TEST_F(CliTest, OutDirTakesTheFileNameWithoutItsExtension) {
  std::filesystem::create_directory(dir.file("out"));
  std::filesystem::create_directory(dir.file("v1.2"));
  dir.write("v1.2/d.x.tessel", "#nonstop\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n");
  CliResult r = run({"--out-dir", "out", "v1.2/d.x.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("out/d.x.func"));
  r = run({"v1.2/d.x.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("v1.2/d.x.func"));
  EXPECT_FALSE(dir.exists("v1.func"));
}

// A missing --out-dir is made with all its parents, and --check adds the .csv to the three views
// written there.
TEST_F(CliTest, OutDirIsMadeWithItsParents) {
  dir.write("d.tessel", "#nonstop\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n");
  CliResult r = run({"--check", "--out-dir", "o/p/q", "d.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"o/p/q/d.func", "o/p/q/d.node", "o/p/q/d.v", "o/p/q/d.csv"})
    EXPECT_TRUE(dir.exists(name)) << name;
  r = run({"--out-dir", "o/p/q/", "d.tessel"}); // it is there now: used as it is
  EXPECT_EQ(r.status, 0) << r.err;

  // A path through an existing file cannot become a directory: status 2 with the system's reason.
  r = run({"--out-dir", "d.tessel/o", "d.tessel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora-cli: cannot make directory 'd.tessel/o': Not a directory\n");
}

// --set changes settings after the file, in order, with the file's checks; --show-settings
// prints what is in effect and stops without a source.
TEST_F(CliTest, SettingsByNameOverTheFileAndShown) {
  // A settings file of thirteen lines, read here without a source since --show-settings ends the
  // run.
  dir.write("e.env", "4\r\n1\r\nn\r\n1\r\n16\r\n1\r\n1\r\n0\r\ny\r\n-1\r\n512\r\nn\r\nn\r\n");
  // noise_bits is set twice; the later value, 3, is the one shown.
  CliResult r = run({"--env", "e.env", "--set", "noise_bits=2", "--set", "trans_max=y", "--set",
                     "noise_bits=3", "--show-settings"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("\nnoise_bits=3  # noise bits\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\ntrans_max=y  # transfer maximum width\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.rfind("limit_delay=4  # limit logic delay\n", 0), 0u) << r.out;
  // Thirteen lines, as many as the setting names listed in the rejection message below, with
  // limit_delay first.
  EXPECT_EQ(line_count(r.out), 13u) << r.out;

  // The limit given by name is the one the timing command applies.
  dir.write("sum.tessel", "#nonstop\r\n#inport a man(-3, 4, 0)\r\n#inport b man(0, 5, 0)\r\n"
                          "y = a + b\r\n");
  r = run({"--set", "limit_delay=2.5", "--timing", "--report", "sum.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string report = dir.read("sum.rpt");
  EXPECT_NE(report.find("pipelined with the logic-delay limit 2.5\r\n"), std::string::npos)
      << report;

  // Removed so that its absence below proves a rejected --set stops the run before anything is
  // written.
  std::filesystem::remove(dir.file("sum.func"));
  r = run({"--set", "if_delay=-2", "sum.tessel"});
  EXPECT_EQ(r.status, 2);
  // A negative delay is rejected with status 2, and the message lists every setting name that
  // --set accepts.
  EXPECT_EQ(r.err, "velmora-cli: --set if_delay=-2: if-then-else(-2) is negative (the settings: "
                   "limit_delay, add_sub_delay, use_logic_mul, mul_delay, const_mul_bits, "
                   "and_or_delay, if_delay, noise_bits, nan_wire, nan_result, checker_cases, "
                   "reduce_let, trans_max)\n");
  EXPECT_FALSE(dir.exists("sum.func"));
}

// Splits the fields of a CSV text (each field followed by ", ", lines by CR LF).
std::vector<std::vector<std::string>> csv_rows(const std::string& text) {
  // Each field must be followed by ", ", so text after the last separator is dropped: "a, b, "
  // gives {"a", "b"}, and a line with no separator gives an empty row.
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line : split_lines(text)) {
    std::vector<std::string> fields;
    size_t start = 0, comma;
    while ((comma = line.find(", ", start)) != std::string::npos) {
      fields.push_back(line.substr(start, comma - start));
      start = comma + 2;
    }
    rows.push_back(fields);
  }
  return rows;
}

// The input sweeps -3..4, eight values, so the CSV has one header row and eight data rows; the
// header names the column "a+10", and row i holds -3 + 10 + (i - 1) with the output as its
// negation.
TEST_F(CliTest, CheckWritesTheExpectedValuesOfEveryInput) {
  std::filesystem::create_directory(dir.file("out"));
  dir.write("neg.tessel", "#nonstop\r\n#inport a man(-3, 4, 10)\r\ny = -a\r\n");
  CliResult r = run({"--check", "--seed", "7", "--out-dir", "out", "neg.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(dir.exists("out/neg.v"));
  // The .v view is written beside the CSV in the same output directory.
  std::string csv = dir.read("out/neg.csv");
  std::vector<std::vector<std::string>> rows = csv_rows(csv);
  ASSERT_EQ(rows.size(), 9u) << csv;
  ASSERT_EQ(rows[0].size(), 2u);
  EXPECT_EQ(rows[0][0], "a+10");
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i].size(), 2u);
    int64_t a = std::stoll(rows[i][0]);
    EXPECT_EQ(a, 7 + static_cast<int64_t>(i) - 1); // -3 + 10 upwards
    EXPECT_EQ(std::stoll(rows[i][1]), -a);
  }

  // Written again over longer files (of an earlier run), every output is exactly as before.
  std::vector<std::string> outputs;
  for (const char* name : {"out/neg.csv", "out/neg.v", "out/neg.node", "out/neg.func"}) {
    outputs.push_back(dir.read(name));
    // 5000 '#' characters appended to each output: a rewrite that did not cut the old file short
    // would leave them behind and fail the comparison below.
    dir.write(name, outputs.back() + std::string(5000, '#'));
  }
  r = run({"--check", "--seed", "7", "--out-dir", "out", "neg.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  int i = 0;
  for (const char* name : {"out/neg.csv", "out/neg.v", "out/neg.node", "out/neg.func"})
    EXPECT_EQ(dir.read(name), outputs[i++]) << name;
}

// --ideal adds a column per output after all the others; the other fields are those of the
// CSV without it. In a pipelined design a row's ideal value is that of the vector whose answer
// the row shows, the output's latency before; the rows before hold none.
TEST_F(CliTest, IdealColumnsFollowAllOthers) {
  // Sixteen vectors (x from 0 to 15); sqrt and times three give one output with fractions and one
  // exact, each with its own latency after timing.
  dir.write("r.tessel", "#nonstop\r\n#inport x man(0, 15, 0)\r\ny = sqrt(x)\r\nz = x * 3\r\n");
  const std::vector<std::string> common = {"--check", "--timing", "--set",   "limit_delay=2",
                                           "--seed",  "4",        "r.tessel"};
  std::vector<std::string> plain_args = {"--out-dir", "plain"},
                           ideal_args = {"--out-dir", "id", "--ideal"};
  plain_args.insert(plain_args.end(), common.begin(), common.end());
  ideal_args.insert(ideal_args.end(), common.begin(), common.end());
  // The two runs differ only in the output directory and --ideal, so with the same seed their
  // other fields must match.
  CliResult plain = run(plain_args), ideal = run(ideal_args);
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(ideal.status, 0) << ideal.err;
  const std::string plain_csv = dir.read("plain/r.csv"), ideal_csv = dir.read("id/r.csv");
  const std::vector<std::string> plain_lines = split_lines(plain_csv),
                                 ideal_lines = split_lines(ideal_csv);
  ASSERT_EQ(plain_lines.size(), ideal_lines.size());
  ASSERT_EQ(ideal_csv.substr(ideal_csv.size() - 2), "\r\n");
  // Each line of the ideal CSV must start with the whole corresponding plain line; the ideal
  // fields only follow.
  for (size_t i = 0; i < plain_lines.size(); ++i)
    ASSERT_EQ(ideal_lines[i].rfind(plain_lines[i], 0), 0u) << ideal_lines[i];
  std::vector<std::vector<std::string>> rows = csv_rows(ideal_csv);
  // n is the number of fields in the plain header, so the ideal columns sit at n and n + 1.
  const size_t n = csv_rows(plain_csv)[0].size();
  EXPECT_EQ(rows[0][n], "y ideal");
  EXPECT_EQ(rows[0][n + 1], "z ideal");
  EXPECT_EQ(rows[0].size(), n + 2);
  // Each output's latency: the rows before its first answer hold no ideal value.
  auto latency = [&](size_t column) {
    size_t s = 0;
    while (s + 1 < rows.size() && rows[s + 1][column].empty())
      ++s;
    return s;
  };
  const size_t y_stage = latency(n), z_stage = latency(n + 1);
  ASSERT_GT(y_stage, 0u) << ideal_csv;
  // One header, sixteen vector rows and one flush row per stage of the longer latency.
  EXPECT_EQ(rows.size(), 1 + 16 + std::max(y_stage, z_stage)) << ideal_csv; // and flush rows
  for (size_t r = 0; r + 1 < rows.size(); ++r) {
    SCOPED_TRACE(r);
    // Data row r shows the answer for the vector latency rows earlier: with y_stage = 2, data row
    // 2 holds the sqrt of the x in data row 0; rows outside that window hold an empty field.
    if (r >= y_stage && r - y_stage < 16) {
      const int64_t x = std::stoll(rows[1 + r - y_stage][0]);
      EXPECT_EQ(rows[1 + r][n], general_format(std::sqrt(static_cast<double>(x))));
    } else {
      EXPECT_EQ(rows[1 + r][n], "");
    }
    if (r >= z_stage && r - z_stage < 16)
      EXPECT_EQ(rows[1 + r][n + 1], std::to_string(3 * std::stoll(rows[1 + r - z_stage][0])));
    else
      EXPECT_EQ(rows[1 + r][n + 1], "");
  }
  // The ideal of x = 2 appears as general_format writes it, followed by the field separator.
  EXPECT_NE(ideal_csv.find(", 1.4142135623731, "), std::string::npos) << ideal_csv;
}

// The report ends with the accuracy of every output once the design was checked.
TEST_F(CliTest, ReportEndsWithTheAccuracyOfACheck) {
  // Without --check the report has no accuracy section; with it the report ends with one line per
  // output over the sixteen vectors, and z, being exact, shows zeros.
  dir.write("r.tessel", "#nonstop\r\n#inport x man(0, 15, 0)\r\ny = sqrt(x)\r\nz = x * 3\r\n");
  ASSERT_EQ(run({"--report", "r.tessel"}).status, 0);
  EXPECT_EQ(dir.read("r.rpt").find("accuracy"), std::string::npos);
  CliResult r = run({"--report", "--check", "r.tessel"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string report = dir.read("r.rpt");
  EXPECT_NE(report.find("\r\naccuracy against the ideal mathematics over the check's 16 vectors"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\n  z       16       16     0              0             0           "
                        "0        0\r\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("\r\n  y       16       4      "), std::string::npos) << report;
}

// The testbench (and the trace it is made from) only when asked for; the CSV is the same.
TEST_F(CliTest, CheckWritesTheTestbenchOnlyWhenAskedFor) {
  // The same seed in both runs: --testbench adds only the testbench file, and the CSV is byte for
  // byte the same.
  std::filesystem::create_directory(dir.file("plain"));
  std::filesystem::create_directory(dir.file("tb"));
  dir.write("sum.tessel", "#nonstop\r\n#inport a man(-3, 4, 0)\r\n#inport b man(0, 5, 0)\r\n"
                          "y = a + b\r\n");
  CliResult plain = run({"--check", "--seed", "3", "--out-dir", "plain", "sum.tessel"});
  CliResult tb = run({"--check", "--testbench", "--seed", "3", "--out-dir", "tb", "sum.tessel"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  ASSERT_EQ(tb.status, 0) << tb.err;
  EXPECT_FALSE(dir.exists("plain/sum_tb.v"));
  EXPECT_NE(dir.read("tb/sum_tb.v").find("module sum_tb"), std::string::npos);
  EXPECT_EQ(dir.read("plain/sum.csv"), dir.read("tb/sum.csv"));
  EXPECT_FALSE(dir.read("plain/sum.csv").empty());
}

// The report is written only when asked for, after timing of the pipelined netlist; the
// other views are the same either way.
TEST_F(CliTest, ReportIsWrittenOnlyWhenAskedFor) {
  // Both compiled and timed, --report adds only the .rpt: its first word is "design", it names the
  // logic-delay limit only after timing, and the other three views match the run without it.
  dir.write("sum.tessel", "#nonstop\r\n#inport a man(-3, 4, 0)\r\n#inport b man(0, 5, 0)\r\n"
                          "y = a + b\r\n");
  for (bool timing : {false, true}) {
    SCOPED_TRACE(timing ? "timing" : "compile");
    // Compiles into a directory of its own; the outputs' path without the extension.
    auto outputs = [&](bool report) {
      const std::string sub = std::string(report ? "rpt" : "plain") + (timing ? "_timed" : "");
      std::filesystem::create_directories(dir.file(sub));
      std::vector<std::string> args = {"--out-dir", sub, "sum.tessel"};
      if (report)
        args.push_back("--report");
      if (timing)
        args.push_back("--timing");
      CliResult r = run(args);
      EXPECT_EQ(r.status, 0) << r.err;
      return sub + "/sum";
    };
    const std::string plain = outputs(false);
    const std::string report = outputs(true);
    EXPECT_FALSE(dir.exists(plain + ".rpt"));
    const std::string text = dir.read(report + ".rpt");
    EXPECT_EQ(text.rfind("design ", 0), 0u) << text;
    EXPECT_EQ(text.find("pipelined with the logic-delay limit") != std::string::npos, timing)
        << text;
    for (const char* ext : {".v", ".node", ".func"})
      EXPECT_EQ(dir.read(plain + ext), dir.read(report + ext)) << ext;
  }
}

TEST_F(CliTest, AViewThatCannotBeWrittenStopsTheWritingWithItsReason) {
  dir.write("neg.tessel", "#nonstop\r\n#inport a man(0, 3, 0)\r\ny = -a\r\n");
  // A directory in the way of the Verilog text (written on its own thread), then of the
  // node view before it: the views before the failed one are written, the report after it
  // not.
  struct Case {
    const char* blocked;
    std::vector<const char*> written;
  };
  for (const Case& c : {Case{"neg.v", {"neg.func", "neg.node"}}, Case{"neg.node", {"neg.func"}}}) {
    SCOPED_TRACE(c.blocked);
    // remove_all clears both the files and the blocking directory left by the case before.
    for (const char* ext : {".func", ".node", ".v", ".rpt"})
      std::filesystem::remove_all(dir.file(std::string("neg") + ext));
    std::filesystem::create_directory(dir.file(c.blocked));
    CliResult r = run({"--report", "neg.tessel"});
    // A view that cannot be written is a file problem, status 2, its message naming the path and
    // the system's reason.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err,
              "velmora-cli: cannot write '" + std::string(c.blocked) + "': Is a directory\n");
    for (const char* name : c.written)
      EXPECT_FALSE(dir.read(name).empty()) << name;
    EXPECT_FALSE(dir.exists("neg.rpt"));
  }
}

// A directory named like the CSV makes the check's output a file problem with status 2, while the
// views before it are still written.
TEST_F(CliTest, CheckOutputThatCannotBeCreatedIsAFileProblem) {
  dir.write("neg.tessel", "#nonstop\r\n#inport a man(0, 3, 0)\r\ny = -a\r\n");
  std::filesystem::create_directory(dir.file("neg.csv"));
  CliResult r = run({"--check", "neg.tessel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("cannot write 'neg.csv'"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.exists("neg.v")); // the views are written all the same

  // A negative seed, one that is not a number, 2^64 (one past the largest unsigned 64-bit value)
  // and an empty one are each rejected with status 2 and a single message line.
  for (const char* seed : {"-1", "x", "18446744073709551616", ""}) {
    r = run({"--check", "--seed", seed, "neg.tessel"});
    EXPECT_EQ(r.status, 2) << seed;
    EXPECT_EQ(line_count(r.err), 1u) << r.err;
  }
}

// A rejected value in the settings file is only a warning: the compile still succeeds with status
// 0, and the warning, prefixed with the file's name, is printed and also written to the log.
TEST_F(CliTest, SettingsFileIsReadAndItsRejectedValueReported) {
  dir.write("d.tessel", "#nonstop\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n");
  dir.write("odd.env", "4\r\n1\r\nn\r\n1\r\n16\r\n1\r\n1\r\n0\r\ny\r\n3\r\n512\r\nn\r\nn\r\n");
  CliResult r = run({"--env", "odd.env", "d.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("odd.env: *** warning(environ): value of nan(3)"), std::string::npos)
      << r.err;
  std::string log = dir.read("d.log");
  EXPECT_NE(log.find("value of nan(3)"), std::string::npos) << log;

  // environ.env in the working directory is read without being named.
  dir.write("environ.env", "4\r\n1\r\nn\r\n1\r\n16\r\n1\r\n1\r\n0\r\ny\r\n7\r\n");
  r = run({"d.tessel"});
  EXPECT_NE(r.err.find("environ.env: *** warning(environ): value of nan(7)"), std::string::npos)
      << r.err;
}

// Each source is hostile to the front end (a 5000-character name, 3000 open parentheses, every
// byte value, an unclosed comment, a procedure that calls itself); the run may succeed or report
// errors but must end normally with status 0 or 1, never 2 and never a crash.
TEST_F(CliTest, MalformedInputNeverCrashes) {
  std::string long_line(5000, 'a');
  std::string binary;
  for (int i = 0; i < 256; ++i)
    binary += static_cast<char>(i);
  const std::vector<std::string> sources = {
      "x = " + long_line + "\r\n",
      "x = " + std::string(3000, '(') + "\r\n",
      "x = a " + std::string(2500, '+') + " b\r\n",
      std::string(2000, '\n'),
      binary,
      "/* never closed\r\nx = a\r\n",
      "#\r\n#entry\r\n#inport\r\nf.(\r\n",
      "f(a)\r\n  f = f(a)\r\n",
  };
  // The source's index names the case in any failure, and only the first 500 characters of the
  // messages are shown.
  for (size_t i = 0; i < sources.size(); ++i) {
    SCOPED_TRACE(i);
    dir.write("m.tessel", sources[i]);
    CliResult r = run({"m.tessel"});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.status << " " << r.err.substr(0, 500);
  }
}

} // namespace
} // namespace vlm
