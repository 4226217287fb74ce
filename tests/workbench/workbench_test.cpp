#include <gtest/gtest.h>

#include "front/compile_commons.h"
#include "front/proc.h"
#include "netlist/module.h"
#include "support/quiet_front_end.h"
#include "support/temp_dir.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

using test::TempDir;

// Records what the Workbench asks of its front end; the entry editor changes nothing,
// as a window closed without a choice would.
class RecordingFrontEnd : public test::QuietFrontEnd {
public:
  std::vector<std::string> shown;
  int availability_calls = 0;
  int entry_editor_calls = 0;
  std::vector<std::vector<IntStr>> error_lists; // one entry per disp_error call
  int two_list_calls = 0;

  void disp(const std::string& view) override { shown.push_back(view); }
  void disp_error(Errors& errors) override { error_lists.push_back(errors.err_msgs); }
  void disp_error(Errors& errors1, Errors& errors2) override {
    ++two_list_calls;
    std::vector<IntStr> both = errors1.err_msgs;
    both.insert(both.end(), errors2.err_msgs.begin(), errors2.err_msgs.end());
    error_lists.push_back(both);
  }
  void availability_changed() override { ++availability_calls; }
  void entry_editor(Proc*, CompileCommons&, Eiviron&, IndentedList&) override {
    ++entry_editor_calls;
  }
};

using Views = std::array<bool, Workbench::kViewCount>;
using Commands = std::array<bool, Workbench::kCommandCount>;

// tessel, func, node, vlog, log, csv / compile, timing, check
constexpr Views kNoViews{};
constexpr Views kSourceOnly{true, false, false, false, false, false};
constexpr Views kSourceAndLog{true, false, false, false, true, false};
constexpr Commands kNoCommands{};
constexpr Commands kCompileOnly{true, false, false};
constexpr Commands kAllCommands{true, true, true};

// Codes with the pass-through coders only.
constexpr const char* kGoodDesign = "#nonstop\r\n#inport a man(0, 7, 0)\r\ny = -a\r\n";

class WorkbenchTest : public ::testing::Test {
protected:
  RecordingFrontEnd fe;
  Workbench wb{&fe, ""};
  TempDir dir;

  void load(const std::string& text) {
    ASSERT_TRUE(wb.read_source_file(dir.write("design.tessel", text)));
  }
};

TEST_F(WorkbenchTest, CreationIsTheEmptyState) {
  EXPECT_EQ(wb.view_available, kNoViews);
  EXPECT_EQ(wb.command_available, kNoCommands);
  EXPECT_EQ(wb.tessel_text, "");
  EXPECT_EQ(wb.top_name, "");
  EXPECT_EQ(wb.disp_text, "");
  ASSERT_NE(wb.dummy_module, nullptr);
  EXPECT_EQ(wb.dummy_module->_name.rfind("_dummy", 0), 0u);
  EXPECT_EQ(wb.top_module(), nullptr);
}

TEST_F(WorkbenchTest, ReadSourceFileGivesCrLfLinesAndTheSourceLoadedState) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb\n", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\n\r\nb\n", "a\r\n\r\nb\r\n"},
      {"", ""},
  };
  for (auto [file, want] : cases) {
    SCOPED_TRACE(file);
    load(file);
    EXPECT_EQ(wb.tessel_text, want);
    EXPECT_EQ(wb.view_available, kSourceOnly);
    EXPECT_EQ(wb.command_available, kCompileOnly);
    EXPECT_EQ(wb.disp_text, "tessel");
    EXPECT_EQ(fe.shown.back(), "tessel");
    EXPECT_EQ(wb.compile_commons.fname, dir.file("design.tessel"));
    EXPECT_EQ(wb.top_name, dir.file("design"));
  }
}

TEST_F(WorkbenchTest, UnreadableSourceChangesNothing) {
  load("x = a\r\n");
  EXPECT_FALSE(wb.read_source_file(dir.file("missing.tessel")));
  EXPECT_FALSE(wb.read_source_file(dir.path()));
  EXPECT_EQ(wb.tessel_text, "x = a\r\n");
  EXPECT_EQ(wb.top_name, dir.file("design"));
}

TEST_F(WorkbenchTest, NewSourceEmptiesEverything) {
  load("x = a\r\n");
  wb.compile();
  wb.new_source();
  EXPECT_EQ(wb.tessel_text, "");
  EXPECT_EQ(wb.top_name, "");
  EXPECT_EQ(wb.compile_commons.fname, "");
  for (const std::string* t : {&wb.func_text, &wb.node_text, &wb.vlog_text, &wb.log_text})
    EXPECT_EQ(*t, "");
  EXPECT_EQ(wb.view_available, kSourceOnly);
  EXPECT_EQ(wb.command_available, kCompileOnly);
  EXPECT_EQ(wb.disp_text, "tessel");
}

TEST(OutputBase, CutsOnlyTheFileNameAtItsLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"x.tessel", "x"},
      {"./x.tessel", "./x"},
      {"../d/x.tessel", "../d/x"},
      {"/home/u/v1.2/x.tessel", "/home/u/v1.2/x"},
      {"dir/x.y.tessel", "dir/x.y"},
      {"x", "x"},
      {"dir.d/x", "dir.d/x"},
      {"C:\\work\\v1.0\\filter.tessel", "C:\\work\\v1.0\\filter"},
      {"dir/.tessel", "dir/"},
      {"", ""},
  };
  for (auto [path, want] : cases)
    EXPECT_EQ(output_base(path), want) << path;
  EXPECT_EQ(file_base("/home/u/v1.2/x.tessel"), "x");
  EXPECT_EQ(file_base("x"), "x");
  EXPECT_EQ(file_base("filter.v2.tessel"), "filter.v2");
}

TEST(SourceText, EveryLineEndBecomesCrLf) {
  const std::pair<const char*, const char*> cases[] = {
      {"a\r\nb", "a\r\nb\r\n"},       {"a\nb\n", "a\r\nb\r\n"}, {"a\rb\r", "a\r\nb\r\n"}, {"", ""},
      {"a\r\r\nb", "a\r\n\r\nb\r\n"}, {"\n\r", "\r\n\r\n"},
  };
  for (auto [content, want] : cases)
    EXPECT_EQ(source_text(content), want) << content;
}

TEST_F(WorkbenchTest, EmptySourceFindsNoEntryAndAsksTheFrontEnd) {
  load("");
  wb.compile();
  EXPECT_EQ(fe.entry_editor_calls, 1);
  EXPECT_EQ(wb.compile_commons.proc_entry, nullptr);
  EXPECT_EQ(wb.func_text, "");
  EXPECT_EQ(wb.view_available, kSourceOnly);
  EXPECT_EQ(wb.command_available, kCompileOnly);
}

TEST_F(WorkbenchTest, FrontEndFailureShowsOnlyTheLogAndOneErrorList) {
  load("#foo\r\nx = a + 1\r\n");
  wb.compile();
  EXPECT_GT(wb.compile_errors.errors, 0);
  EXPECT_EQ(wb.view_available, kSourceAndLog);
  EXPECT_EQ(wb.command_available, kCompileOnly);
  EXPECT_EQ(wb.disp_text, "log");
  EXPECT_EQ(wb.func_text, "");
  EXPECT_EQ(wb.node_text, "");
  EXPECT_EQ(wb.vlog_text, "");
  EXPECT_NE(wb.log_text, "");
  ASSERT_EQ(fe.error_lists.size(), 1u);
  EXPECT_EQ(fe.two_list_calls, 0);
  ASSERT_FALSE(fe.error_lists[0].empty());
  EXPECT_EQ(fe.error_lists[0][0].level, 0);
  EXPECT_EQ(fe.error_lists[0][0].str, "illegal derective(#foo)");
}

// A message about a token names the physical line that holds it and the token's column,
// wherever the statement that holds it started; a message about a whole statement names
// the statement's first line.
TEST_F(WorkbenchTest, MessagesNameTheLineOfTheirTokenInContinuedStatements) {
  struct Case {
    const char* source;
    const char* message;
    int32_t line;
    int32_t col;
  };
  const Case cases[] = {
      // Graph construction: an undefined link on the second line of a statement.
      {"#nonstop\r\n#entry f\r\n#inport a man(0, 7, 0)\r\nf.y(a)\r\n  y = a * 2 +\r\n"
       "      3 * al\r\n",
       "link(al) not defined a", 5, 10},
      // The parser: an operand where an operator belongs, on the continuation line.
      {"y = a +\r\n  b c\r\n", "illegal operator(c)", 1, 4},
      // An abnormal name on the third line.
      {"y = a +\r\n  b +\r\n c'\r\n", "illegal link(c')", 2, 1},
      // Comments before the token do not shift its column.
      {"y = a /* one */ +\r\n  /* two */ zz(b)\r\n", "function(zz) not found", 1, 12},
      // A link defined twice: the second definition's own line.
      {"#nonstop\r\n#entry f\r\n#inport a man(0, 7, 0)\r\nf.y(a)\r\n  y = a\r\n   y = a +\r\n"
       "    1\r\n",
       "link(y) defined more than once", 5, 3},
      // A whole-statement message: the statement's first line, no column.
      {"y = (a +\r\n  b\r\n", "parentheses not matched", 0, -1},
      // A misspelled directive: the directive's name.
      {"#nonstop\r\n  #inprot a man(0, 7, 0)\r\ny = a\r\n", "illegal derective(#inprot)", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fe.error_lists.clear();
    load(c.source);
    wb.compile();
    ASSERT_FALSE(fe.error_lists.empty());
    const IntStr* found = nullptr;
    for (const IntStr& m : fe.error_lists.back())
      if (m.str == c.message && !found)
        found = &m;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->level, c.line);
    EXPECT_EQ(found->col, c.col);
  }
}

// The entry editor is a question to the user: a source with errors is reported first and
// nothing is asked; the same source without the error asks as before.
TEST_F(WorkbenchTest, SourceErrorsAreReportedBeforeTheEntryEditorIsAsked) {
  const std::string good = "f.y(a, b)\r\n  y = a + b\r\n#entry f\r\n#inport a man(0, 7, 0)\r\n"
                           "#inport b man(0, 7, 0)\r\n";
  struct Case {
    std::string source;
    int asked;
    size_t error_lists;
  };
  const Case cases[] = {
      {good, 1, 0}, // no "#nonstop": the entry editor is asked
      {good + "#nonstop\r\n", 0, 0},
      // A misspelled "#inport": its input has no line, but the error comes first.
      {"#nonstop\r\n" + std::string(good).replace(good.find("#inport b"), 9, "#inprot b"), 0, 1},
      {"#foo\r\n" + good, 0, 1},
      // Errors in a source without an entry: reported, nothing asked.
      {"f(a)\r\n  y = a +* 2\r\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    fe.entry_editor_calls = 0;
    fe.error_lists.clear();
    load(c.source);
    wb.compile();
    EXPECT_EQ(fe.entry_editor_calls, c.asked);
    EXPECT_EQ(fe.error_lists.size(), c.error_lists);
    if (c.error_lists != 0) {
      EXPECT_EQ(wb.disp_text, "log");
      EXPECT_FALSE(fe.error_lists[0].empty());
    }
  }
}

TEST_F(WorkbenchTest, SecondCompileStartsFromEmptyOutputsAndLists) {
  load("#foo\r\nx = a + 1\r\n");
  wb.compile();
  std::string first_log = wb.log_text;
  size_t first_msgs = wb.compile_errors.err_msgs.size();
  wb.compile();
  EXPECT_EQ(wb.log_text, first_log);
  EXPECT_EQ(wb.compile_errors.err_msgs.size(), first_msgs);
}

TEST_F(WorkbenchTest, SuccessfulCompileMakesEveryTextAndEnablesTheCommands) {
  load(kGoodDesign);
  wb.compile();
  ASSERT_NE(wb.top_module(), nullptr);
  EXPECT_EQ(wb.compile_errors.errors + wb.coder_errors.errors, 0);
  for (Workbench::View v :
       {Workbench::kTessel, Workbench::kFunc, Workbench::kNode, Workbench::kVlog})
    EXPECT_TRUE(wb.view_available[v]) << Workbench::view_key(v);
  EXPECT_FALSE(wb.view_available[Workbench::kCsv]);
  EXPECT_EQ(wb.view_available[Workbench::kLog], wb.log_text.size() > 1);
  EXPECT_EQ(wb.command_available, kAllCommands);
  EXPECT_EQ(wb.disp_text, wb.view_available[Workbench::kLog] ? "log" : "vlog");
  EXPECT_NE(wb.func_text, "");
  EXPECT_NE(wb.node_text, "");
  EXPECT_NE(wb.vlog_text.find("module " + wb.top_module()->_name), std::string::npos)
      << wb.vlog_text;
  EXPECT_TRUE(fe.error_lists.empty());
}

TEST_F(WorkbenchTest, CoderFailureOffersTheEmptyNodeViewAndBothListsMerged) {
  // "#inport" without a name is reported on the coder list.
  load("#nonstop\r\n#inport a man(0, 7, 0)\r\n#inport\r\ny = -a\r\n");
  wb.compile();
  EXPECT_EQ(wb.compile_errors.errors, 0);
  EXPECT_GT(wb.coder_errors.errors, 0);
  EXPECT_EQ(wb.view_available, (Views{true, false, true, false, false, false}));
  EXPECT_EQ(wb.command_available, kCompileOnly);
  EXPECT_EQ(wb.node_text, "");
  EXPECT_EQ(wb.vlog_text, "");
  EXPECT_NE(wb.func_text, "");
  EXPECT_EQ(wb.disp_text, "func"); // the func text stays on show
  EXPECT_EQ(fe.two_list_calls, 1);
  ASSERT_EQ(fe.error_lists.size(), 1u);
  ASSERT_FALSE(fe.error_lists[0].empty());
  EXPECT_EQ(fe.error_lists[0][0].str.rfind("no inport name for func(", 0), 0u);
}

TEST_F(WorkbenchTest, RecompileDiscardsTheNetlistAndNumbersModulesAfresh) {
  load(kGoodDesign);
  wb.compile();
  ASSERT_NE(wb.top_module(), nullptr);
  const std::string name = wb.top_module()->_name;
  const std::string vlog = wb.vlog_text, node = wb.node_text, log = wb.log_text;
  wb.compile();
  ASSERT_NE(wb.top_module(), nullptr);
  EXPECT_EQ(wb.dummy_module->_modules.size(), 1u);
  EXPECT_EQ(wb.top_module()->_name, name);
  EXPECT_EQ(wb.vlog_text, vlog);
  EXPECT_EQ(wb.node_text, node);
  EXPECT_EQ(wb.log_text, log);

  // A failing compile after a good one leaves nothing of the good one on offer.
  wb.set_source_text("#foo\r\n" + wb.tessel_text);
  wb.compile();
  EXPECT_EQ(wb.view_available, kSourceAndLog);
  EXPECT_EQ(wb.command_available, kCompileOnly);
  EXPECT_EQ(wb.vlog_text, "");
}

TEST(WorkbenchHeadless, RunsWithoutAFrontEnd) {
  TempDir dir;
  Workbench wb(nullptr, "");
  ASSERT_TRUE(wb.read_source_file(dir.write("d.tessel", kGoodDesign)));
  wb.compile();
  EXPECT_EQ(wb.command_available, kAllCommands);
  wb.set_source_text("f(a)\r\n  f = -a\r\n"); // needs the entry editor, which is absent
  wb.compile();
  EXPECT_EQ(wb.command_available, kCompileOnly);
  EXPECT_EQ(wb.vlog_text, "");
}

TEST(WorkbenchExamples, EveryBundledExampleCompiles) {
  for (const char* name : {"demo", "pass_through", "negation", "flags", "nested", "exponent"}) {
    SCOPED_TRACE(name);
    RecordingFrontEnd fe;
    Workbench wb(&fe, "");
    ASSERT_TRUE(
        wb.read_source_file(std::string(VELMORA_SOURCE_DIR) + "/examples/" + name + ".tessel"));
    wb.compile();
    EXPECT_EQ(fe.entry_editor_calls, 0);
    EXPECT_EQ(wb.command_available, kAllCommands);
    EXPECT_NE(wb.vlog_text, "");
  }
}

TEST(WorkbenchSettings, RejectedSettingIsNotedInEveryCompileLog) {
  TempDir dir;
  std::string env = dir.write("bad.env", "4\r\n1\r\nn\r\n1\r\n16\r\n1\r\n1\r\n0\r\ny\r\n9\r\n");
  RecordingFrontEnd fe;
  Workbench wb(&fe, env);
  EXPECT_EQ(wb.eiviron.nan_result, -1);
  EXPECT_EQ(wb.eiviron.checker_cases, 512); // line 11 is missing: kept, with a note
  EXPECT_NE(wb.settings_notes.find("maximum checker cases in " + env + " is missing; kept 512"),
            std::string::npos)
      << wb.settings_notes;
  ASSERT_NE(wb.settings_notes, "");
  ASSERT_TRUE(wb.read_source_file(dir.write("d.tessel", "#foo\r\nx = a + 1\r\n")));
  for (int i = 0; i < 2; ++i) {
    wb.compile();
    EXPECT_NE(wb.log_text.find("value of nan(9)"), std::string::npos) << wb.log_text;
  }
}

} // namespace
} // namespace vlm
