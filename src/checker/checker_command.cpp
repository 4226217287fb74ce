// The check command of the Workbench: opens the CSV file, runs the check over the entry
// module of the last compile, measures the outputs against the ideal mathematics and records
// which views and commands are available after it.
#include <chrono>
#include <fstream>
#include <memory>

#include "backend/testbench.h"
#include "checker/accuracy.h"
#include "checker/checker.h"
#include "netlist/module.h"
#include "workbench/front_end.h"
#include "workbench/messages.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

uint64_t clock_seed() {
  auto wall = std::chrono::system_clock::now().time_since_epoch().count();
  auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
  return static_cast<uint64_t>(wall) ^ (static_cast<uint64_t>(steady) << 1);
}

} // namespace

void Workbench::checker() {
  const std::string file_name = checker_file_name(top_name);
  std::unique_ptr<std::ostream> file;
  if (front_end_) {
    file = front_end_->open_output_file(file_name, "csv file|*.csv|all files|*.*", "checker");
  } else {
    auto own = std::make_unique<std::ofstream>(file_name, std::ios::binary | std::ios::trunc);
    if (*own)
      file = std::move(own);
  }
  if (!file)
    return;
  check_trace.clear();
  testbench_text.clear();
  set_view(kTestbench, false);

  set_command(kTiming, false);
  if (front_end_)
    front_end_->checker_begin();

  IndentedList log;
  Checker check(top_module(), dummy_module, &log, test_vectors, test_results);
  check.collect_test_vectors();
  if (test_vectors.empty()) {
    if (front_end_)
      front_end_->message_box("no test vectors", "checker");
    show(kVlog);
    if (front_end_)
      front_end_->checker_end();
    set_command(kCheck, false);
    file.reset();
    notify();
    return;
  }
  check.collect_test_results();
  // The accuracy is measured on the recorded rows; a CSV with the ideal columns is written
  // from them too, after the measure, instead of while the check runs.
  const bool measures = makes_report || check_ideal_columns;
  if (check_makes_testbench || measures)
    check.record(&check_trace);
  check_rows = check.run(eiviron.checker_cases, checker_seed ? *checker_seed : clock_seed(),
                         check_ideal_columns ? nullptr : file.get(), front_end_);
  check_cancelled = check.cancelled();
  check_file = file_name;

  if (front_end_)
    front_end_->checker_end();
  if (measures) {
    accuracy = measure_accuracy(top_func, top_module(), eiviron, test_vectors, test_results,
                                check_trace, check_trace.vectors, check_ideal_columns);
    if (makes_report && !design_report_.empty())
      report_text = design_report_ + "\r\n" + accuracy_report(accuracy);
    if (check_ideal_columns)
      write_ideal_csv(*file, test_vectors, test_results, check_trace, accuracy);
  }
  file.reset();
  set_view(kCsv, true);
  if (check_makes_testbench) {
    Module* top = top_module();
    const std::string base = top_name.empty() ? "temp" : file_base(top_name);
    TestbenchPlan plan = testbench_plan(top, test_vectors, test_results, check_trace,
                                        testbench_module_name(base, top ? top->_name : ""));
    plan.vcd_file = base + "_tb.vcd"; // beside BASE_tb.v
    testbench_text = make_testbench(plan);
    set_view(kTestbench, true);
  }
  show(kCsv);
  if (!log.list.empty()) {
    log_text = log.report();
    set_view(kLog, true);
    show(kLog);
  }
  notify();
}

} // namespace vlm
