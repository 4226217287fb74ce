// The check command of the Workbench (file, availability, views, "no test vectors") and of
// velmora-cli (--check, --seed, the progress bar).
#include <gtest/gtest.h>

#include <algorithm>

#include "support/cli_run.h"
#include "support/quiet_front_end.h"
#include "workbench/text_file.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

using test::CliResult;
using test::TempDir;

// Keeps the CSV text in memory and records what the check asks of its caller.
class CheckFrontEnd : public test::QuietFrontEnd {
public:
  void disp(const std::string& view) override { shown.push_back(view); }
  std::unique_ptr<std::ostream> open_output_file(const std::string& file_name,
                                                 const std::string& filter,
                                                 const std::string& title) override {
    opened.push_back(file_name + " | " + filter + " | " + title);
    if (cancel)
      return nullptr;
    return std::make_unique<test::StringSink>(&csv);
  }
  void message_box(const std::string& text, const std::string& caption) override {
    messages.push_back(caption + ": " + text);
  }
  void checker_begin() override { ++begins; }
  void checker_end() override { ++ends; }
  void checker_row(const std::vector<std::string>&) override { ++rows; }
  int progress_steps() override { return 10; }
  void progress(int value) override { last_step = value; }
  // A person who asks the check to stop once `cancel_at_step` steps were shown.
  bool cancel_requested() override {
    ++cancel_questions;
    return cancel_at_step > 0 && last_step >= cancel_at_step;
  }

  int cancel_at_step = 0;
  int last_step = 0;
  int cancel_questions = 0;
  bool cancel = false;
  std::string csv = "(not written)";
  std::vector<std::string> opened, messages, shown;
  int begins = 0, ends = 0, rows = 0;
};

using Commands = std::array<bool, Workbench::kCommandCount>;
constexpr Commands kCompileAndCheck{true, false, true};
constexpr Commands kCompileOnly{true, false, false};
constexpr Commands kAllCommands{true, true, true};

class CheckCommandTest : public ::testing::Test {
protected:
  CheckFrontEnd fe;
  Workbench wb{&fe, ""};

  void compile(const std::string& text) {
    wb.new_source();
    wb.set_source_text(text);
    wb.compile();
    ASSERT_EQ(wb.command_available, kAllCommands) << wb.log_text;
  }
};

TEST_F(CheckCommandTest, WritesTempCsvWithoutADesignNameAndShowsTheCsvView) {
  compile("#nonstop\r\n#inport a man(0, 3, 0)\r\ny = -a\r\n");
  wb.checker_seed = 1;
  wb.checker();
  ASSERT_EQ(fe.opened.size(), 1u);
  EXPECT_EQ(fe.opened[0], "temp.csv | csv file|*.csv|all files|*.* | checker");
  EXPECT_EQ(fe.csv, "a+0, y+0, \r\n0, 0, \r\n1, -1, \r\n2, -2, \r\n3, -3, \r\n");
  EXPECT_EQ(fe.rows, 4);
  EXPECT_EQ(fe.begins, 1);
  EXPECT_EQ(fe.ends, 1);
  EXPECT_EQ(wb.command_available, kCompileAndCheck);
  EXPECT_TRUE(wb.view_available[Workbench::kCsv]);
  EXPECT_EQ(wb.disp_text, "csv");
  EXPECT_EQ(wb.test_vectors.size(), 1u);
  EXPECT_EQ(wb.test_results.size(), 1u);

  // The check's rows make the testbench view (named temp_tb, as the file is temp.csv).
  EXPECT_TRUE(wb.view_available[Workbench::kTestbench]);
  EXPECT_NE(wb.testbench_text.find("\r\nmodule temp_tb;\r\n"), std::string::npos);
  EXPECT_EQ(wb.check_trace.rows(), 4u);
  EXPECT_EQ(wb.check_trace.at(3, 1), -3);

  // A second check runs again; a new compile makes the csv and testbench views unavailable.
  wb.checker();
  EXPECT_EQ(fe.opened.size(), 2u);
  EXPECT_EQ(wb.command_available, kCompileAndCheck);
  wb.compile();
  EXPECT_FALSE(wb.view_available[Workbench::kCsv]);
  EXPECT_FALSE(wb.view_available[Workbench::kTestbench]);
  EXPECT_EQ(wb.testbench_text, "");
  EXPECT_EQ(wb.check_trace.rows(), 0u);
  EXPECT_TRUE(wb.view_available[Workbench::kReport]);
}

TEST_F(CheckCommandTest, NamesTheFileAfterTheSource) {
  TempDir dir;
  ASSERT_TRUE(wb.read_source_file(
      dir.write("filter.v1.tessel", "#nonstop\r\n#inport a man(0, 1, 0)\r\ny = a\r\n")));
  wb.compile();
  wb.checker();
  ASSERT_EQ(fe.opened.size(), 1u);
  EXPECT_EQ(fe.opened[0], dir.file("filter.v1") + ".csv | csv file|*.csv|all files|*.* | checker");
}

TEST_F(CheckCommandTest, CancellingTheFileChangesNothing) {
  compile("#nonstop\r\n#inport a man(0, 3, 0)\r\ny = -a\r\n");
  fe.cancel = true;
  wb.checker();
  EXPECT_EQ(wb.command_available, kAllCommands);
  EXPECT_FALSE(wb.view_available[Workbench::kCsv]);
  EXPECT_EQ(fe.begins, 0);
  EXPECT_TRUE(wb.test_vectors.empty());
}

size_t count_lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A check stopped by its caller ends at the step it was stopped at: the rows made so far
// are in the CSV and were handed over, and the Workbench records that it was cut short.
TEST_F(CheckCommandTest, CancelledCheckKeepsTheRowsMadeSoFar) {
  struct Case {
    int cancel_at_step; // 0: never
    bool cancelled;
  };
  const int64_t vectors = 256 * 256;
  for (const Case c : {Case{0, false}, Case{3, true}, Case{1, true}}) {
    SCOPED_TRACE(c.cancel_at_step);
    fe = CheckFrontEnd();
    wb.eiviron.checker_cases = static_cast<int32_t>(vectors);
    compile("#nonstop\r\n#inport a man(0, 255, 0)\r\n#inport b man(0, 255, 0)\r\ny = a + b\r\n");
    fe.cancel_at_step = c.cancel_at_step;
    wb.checker();
    EXPECT_EQ(wb.check_cancelled, c.cancelled);
    EXPECT_GT(fe.cancel_questions, 0);
    if (c.cancelled) {
      // Stopped at the step asked for: its rows are made, not many more (a chunk in flight).
      EXPECT_GE(wb.check_rows, vectors * c.cancel_at_step / 10);
      EXPECT_LT(wb.check_rows, vectors * (c.cancel_at_step + 1) / 10);
    } else {
      EXPECT_EQ(wb.check_rows, vectors);
    }
    EXPECT_EQ(count_lines(fe.csv), static_cast<size_t>(wb.check_rows) + 1);
    EXPECT_EQ(fe.rows, wb.check_rows);
    EXPECT_EQ(fe.ends, 1);
    EXPECT_TRUE(wb.view_available[Workbench::kCsv]);
    EXPECT_TRUE(wb.command_available[Workbench::kCheck]);
  }
}

TEST_F(CheckCommandTest, NoTestVectors) {
  // The input is not used, so it is inactive; the output is a constant.
  compile("#nonstop\r\n#inport a man(0, 255, 0)\r\ny = 5\r\n");
  wb.checker();
  EXPECT_EQ(fe.messages, (std::vector<std::string>{"checker: no test vectors"}));
  EXPECT_EQ(fe.csv, ""); // the file was created and closed empty
  EXPECT_EQ(wb.command_available, kCompileOnly);
  EXPECT_FALSE(wb.view_available[Workbench::kTestbench]);
  EXPECT_FALSE(wb.view_available[Workbench::kCsv]);
  EXPECT_EQ(wb.disp_text, "vlog");
  EXPECT_EQ(fe.begins, 1);
  EXPECT_EQ(fe.ends, 1);
}

// ---- velmora-cli ----

class CliCheckTest : public ::testing::Test {
protected:
  TempDir dir;

  // Runs velmora-cli in the test directory; `wrap` runs it under another program.
  CliResult run(const std::vector<std::string>& args, const std::string& wrap = "") {
    return test::run_cli(dir, args, wrap);
  }
  std::string csv(const std::string& name) { return dir.read(name, "?"); }
};

TEST_F(CliCheckTest, CheckWritesTheCsvBesideTheViews) {
  dir.write("neg.tessel", "#nonstop\r\n#inport a man(-2, 1, 10)\r\ny = -a\r\n");
  CliResult r = run({"--check", "neg.tessel"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, ""); // not a terminal: no progress bar
  EXPECT_EQ(csv("neg.csv"), "a+10, y+-10, \r\n8, -8, \r\n9, -9, \r\n10, -10, \r\n11, -11, \r\n");
  EXPECT_NE(csv("neg.v"), "?");

  ASSERT_FALSE(std::filesystem::exists(dir.file("sub")));
  EXPECT_EQ(run({"--check", "--out-dir", "sub", "neg.tessel"}).status, 0); // made for it
  EXPECT_EQ(csv("sub/neg.csv"), csv("neg.csv"));
}

TEST_F(CliCheckTest, SeedMakesTheSampleReproducible) {
  dir.write("big.tessel", "#nonstop\r\n#inport a man(0, 1023, 0)\r\n#inport b man(0, 1023, 0)\r\n"
                          "x = -a\r\ny = b\r\n");
  ASSERT_EQ(run({"--check", "--seed", "7", "big.tessel"}).status, 0);
  const std::string first = csv("big.csv");
  ASSERT_EQ(run({"--check", "--seed", "7", "big.tessel"}).status, 0);
  EXPECT_EQ(csv("big.csv"), first);
  ASSERT_EQ(run({"--check", "--seed", "8", "big.tessel"}).status, 0);
  EXPECT_NE(csv("big.csv"), first);
  size_t lines = 0;
  for (char c : first)
    lines += c == '\n';
  EXPECT_LE(lines, 513u); // the header and at most 512 data lines
  EXPECT_GE(lines, 401u);

  EXPECT_EQ(run({"--check", "--seed", "x", "big.tessel"}).status, 2);
  EXPECT_EQ(run({"--check", "--seed", "-1", "big.tessel"}).status, 2);
  EXPECT_EQ(run({"--check", "--seed"}).status, 2);
}

TEST_F(CliCheckTest, NoTestVectorsIsAMessageAndExitOne) {
  dir.write("none.tessel", "#nonstop\r\n#inport a man(0, 255, 0)\r\ny = 5\r\n");
  CliResult r = run({"--check", "none.tessel"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "none.tessel: checker: no test vectors\n");
  EXPECT_EQ(csv("none.csv"), "");
  EXPECT_NE(csv("none.v"), "?");
}

TEST_F(CliCheckTest, ProgressBarOnlyOnATerminal) {
  dir.write("neg.tessel", "#nonstop\r\n#inport a man(0, 255, 0)\r\ny = -a\r\n");
  CliResult piped = run({"--check", "neg.tessel"});
  EXPECT_EQ(piped.err, "");
  // `script` gives the program a terminal and prints what the program wrote there.
  CliResult tty = run({"--check", "neg.tessel"}, "script -qec");
  ASSERT_EQ(tty.status, 0) << tty.out;
  EXPECT_NE(tty.out.find("\rcheck ["), std::string::npos) << tty.out;
  EXPECT_NE(tty.out.find("] 100%"), std::string::npos) << tty.out;
}

} // namespace
} // namespace vlm
