// The flat program of the check run against the cycle replayed on the netlist itself: for
// every cross-check design, plain and after timing, a run long enough for several chunks of
// rows gives the same file, trace, log and error reports both ways; a second run on the same
// netlist (its registers starting where the first run left them) agrees as well.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "checker/checker.h"
#include "checker/checker_fixture.h"
#include "netlist/module.h"
#include "support/crosscheck.h"
#include "support/generated_designs.h"
#include "support/quiet_front_end.h"
#include "support/temp_dir.h"
#include "workbench/messages.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

struct CheckOutput {
  std::string text; // file, trace, log and errors of the runs, in order
  int64_t rows = 0;
};

void run_once(Workbench& wb, bool flat, int32_t cases, uint64_t seed, CheckOutput& out) {
  IndentedList log;
  std::vector<Wire*> vectors, results;
  Checker check(wb.top_module(), wb.dummy_module, &log, vectors, results);
  check.flat_cycles(flat);
  check.collect_test_vectors();
  if (vectors.empty())
    return;
  check.collect_test_results();
  CheckTrace trace;
  check.record(&trace);
  std::ostringstream file;
  out.rows += check.run(cases, seed, &file, nullptr);
  out.text += file.str();
  for (int64_t v : trace.values)
    out.text += std::to_string(v) + ' ';
  out.text += "\nlog:\n" + log.report();
  if (wb.dummy_module->_errors)
    for (const IntStr& e : wb.dummy_module->_errors->err_msgs)
      out.text += std::to_string(e.level) + ' ' + e.str + '\n';
}

// The settings file beside a design, or none.
std::string settings_beside(const std::string& path) {
  const fs::path env = fs::path(path).replace_extension(".env");
  return fs::exists(env) ? env.string() : std::string();
}

// Compiles the design at `path` in `wb`, pipelined when `timed`: the entry module when the
// design can be checked, else nullptr.
Module* checkable(Workbench& wb, const std::string& path, bool timed) {
  if (!wb.read_source_file(path))
    return nullptr;
  wb.compile();
  if (timed) {
    if (!wb.command_available[Workbench::kTiming])
      return nullptr;
    wb.timing();
  }
  return wb.command_available[Workbench::kCheck] ? wb.top_module() : nullptr;
}

CheckOutput check_design(const std::string& path, bool timed, bool flat) {
  test::QuietFrontEnd fe;
  Workbench wb(&fe, settings_beside(path));
  CheckOutput out;
  if (!checkable(wb, path, timed))
    return out;
  run_once(wb, flat, 700, 11, out);
  run_once(wb, flat, 300, 12, out);
  return out;
}

// The cross-check designs, then the generated designs of about `ops` operations written
// into `dir`.
std::vector<std::string> designs_with_generated(const test::TempDir& dir, int32_t ops) {
  std::vector<std::string> paths = test::cross_check_designs();
  for (const test::GeneratedDesign& d : test::generated_designs(ops)) {
    paths.push_back((fs::path(dir.path()) / (d.name + ".tessel")).string());
    std::ofstream(paths.back(), std::ios::binary) << d.text;
  }
  return paths;
}

// The steps worked out from the structure are the steps the passes record, for every
// cross-check design and generated designs (a procedure called in a chain takes a pass per
// call), plain and after timing.
TEST(FlatCycle, PlannedStepsAreTheRecordedSteps) {
  int compared = 0;
  test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  const std::vector<std::string> paths = designs_with_generated(dir, 300);
  for (const std::string& path : paths) {
    for (bool timed : {false, true}) {
      test::QuietFrontEnd fe;
      Workbench wb(&fe, settings_beside(path));
      Module* top = checkable(wb, path, timed);
      if (!top)
        continue;
      IndentedList log;
      std::vector<Wire*> vectors, results;
      Checker check(top, wb.dummy_module, &log, vectors, results);
      check.collect_test_vectors();
      undone_module(top);
      for (Wire* w : vectors)
        mark_available(w);
      CyclePlan planned, recorded;
      plan_cycle(top, planned);
      record_cycle(top, &log, wb.dummy_module, recorded);
      ASSERT_EQ(planned.steps.size(), recorded.steps.size()) << path << (timed ? " timed" : "");
      for (size_t i = 0; i < planned.steps.size(); ++i) {
        EXPECT_EQ(planned.steps[i].kind, recorded.steps[i].kind) << path << " step " << i;
        EXPECT_EQ(planned.steps[i].item, recorded.steps[i].item) << path << " step " << i;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 20);
}

TEST(FlatCycle, SameRowsAsTheReplayedCycle) {
  int compared = 0;
  test::TempDir dir;
  ASSERT_TRUE(dir.ok());
  // Generated designs repeat whole subtrees (the sum tree) and copies: the program shares them.
  const std::vector<std::string> paths = designs_with_generated(dir, 120);
  for (const std::string& path : paths) {
    for (bool timed : {false, true}) {
      const CheckOutput replayed = check_design(path, timed, false);
      const CheckOutput flat = check_design(path, timed, true);
      EXPECT_EQ(flat.rows, replayed.rows) << path << (timed ? " timed" : "");
      EXPECT_TRUE(flat.text == replayed.text) << path << (timed ? " timed" : "");
      compared += replayed.rows > 0 ? 1 : 0;
    }
  }
  EXPECT_GT(compared, 20);
}

// A netlist made by hand, checked flat or by replaying the cycle: the file and the log.
class HandMadeNetlist : public test::CheckerTest {
public:
  std::string run(bool flat) {
    std::vector<Wire*> vectors, results;
    Checker check(top, root, &log, vectors, results);
    check.flat_cycles(flat);
    check.collect_test_vectors();
    check.collect_test_results();
    std::ostringstream file;
    check.run(env.checker_cases, 3, &file, nullptr);
    return file.str() + "log:\n" + log.report();
  }
  void TestBody() override {}
};

// Hand-made netlists the designs do not reach: a register that feeds back into its own
// input (an accumulator: rows depend on the row before, one row per chunk) and an and of a
// four-bit operand (a message per evaluation, in the order of the rows).
class FlatCycleNetlist : public HandMadeNetlist {
public:
  explicit FlatCycleNetlist(bool loud) {
    env.checker_cases = 600;
    Wire* a = input("a", -100, 100);
    Wire* b = input("b", 0, 15);
    Wire* acc = wire("acc", -128, 127);
    acc->registered = true;
    acc->clock_delay = 1;
    top->mod_node(kOpeAdd, acc, top->mod_wire(acc), top->mod_wire(a));
    output(acc);
    Wire* r = wire("r", -100, 100);
    r->registered = true;
    r->clock_delay = 1;
    let(r, top->mod_wire(a));
    Wire* y = wire("y", -200, 200);
    top->mod_node(kOpeSub, y, top->mod_wire(r), top->mod_wire(b, 0, -1));
    output(y);
    if (loud) {
      Wire* f = wire("f", 0, 1);
      top->mod_node(kOpeAnd, f, top->mod_wire(b), top->mod_wire(a, 0, -3));
      output(f);
    }
  }
};

// Two register chains that compute the same from the same input but start from different
// values: the inner registers agree from the first row on, the outer ones differ in the
// first row the flat program runs, so they must keep columns of their own. Beside them,
// values the program may share or drop: a copy, a sign tested through a copy, a value no
// output reads.
class TwinRegisters : public HandMadeNetlist {
public:
  TwinRegisters() {
    env.checker_cases = 600;
    Wire* a = input("a", -100, 100);
    Wire* b = input("b", 0, 15);
    for (int64_t start : {5, -7}) {
      const std::string n = std::to_string(start < 0 ? 2 : 1);
      Wire* p = wire("p" + n, -100, 100);
      p->registered = true;
      p->clock_delay = 1;
      p->reg_value = start * 3;
      let(p, top->mod_wire(a));
      Wire* q = wire("q" + n, -100, 100);
      q->registered = true;
      q->clock_delay = 1;
      q->reg_value = start;
      let(q, top->mod_wire(p));
      Wire* y = wire("y" + n, -200, 200);
      top->mod_node(kOpeAdd, y, top->mod_wire(q), top->mod_wire(b));
      output(y);
    }
    Wire* d = wire("d", -101, 100);
    top->mod_node(kOpeSub, d, top->mod_wire(a), top->mod_wire(b));
    Wire* copy = wire("copy", -1000, 1000);
    let(copy, top->mod_wire(d));
    Wire* sign = wire("sign", 0, 1);
    let(sign, top->mod_wire(d, 0, 7));
    Wire* pick = wire("pick", -1000, 1000);
    top->mod_node(kOpeMpx, pick, top->mod_wire(sign), top->mod_wire(copy), top->mod_wire(b));
    output(pick);
    Wire* unused = wire("unused", -200, 200);
    top->mod_node(kOpeAdd, unused, top->mod_wire(a), top->mod_wire(a));
  }
};

TEST(FlatCycle, SharedAndDroppedValuesKeepTheRows) {
  const std::string replayed = TwinRegisters().run(false);
  const std::string flat = TwinRegisters().run(true);
  EXPECT_EQ(flat, replayed);
  EXPECT_GT(replayed.size(), 600u * 8u);
}

TEST(FlatCycle, FeedbackAndMessagesRowByRow) {
  for (bool loud : {false, true}) {
    const std::string replayed = FlatCycleNetlist(loud).run(false);
    const std::string flat = FlatCycleNetlist(loud).run(true);
    EXPECT_EQ(flat, replayed) << (loud ? "with messages" : "feedback");
    EXPECT_GT(replayed.size(), 600u * 8u);
    EXPECT_EQ(replayed.find("error(eval_node.and") != std::string::npos, loud);
  }
}

} // namespace
} // namespace vlm
