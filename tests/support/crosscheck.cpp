/*
 * Compiles a design in process through a Workbench whose front end captures error texts, message
 * boxes, the CSV file and the grid rows, then checks that the CSV, the grid, the column list and a
 * testbench reprinted from its plan all agree. When simulation is asked for, the testbench is
 * written beside the Verilog in a temporary directory, built and run with Icarus or Verilator, and
 * its output lines become mismatches, a pass flag and a comparison count. Each stage stores its
 * problem in `failure` and returns at once, so a failed result holds only the fields filled before
 * that stage.
 */
#include "support/crosscheck.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>

#include "checker/csv.h"
#include "checker/eval.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "support/quiet_front_end.h"
#include "support/shell_command.h"
#include "support/temp_dir.h"
#include "workbench/messages.h"
#include "workbench/workbench.h"

namespace vlm::test {
namespace {

// Nothing interactive: the design files name their entry and inputs themselves.
class HarnessFrontEnd : public QuietFrontEnd {
public:
  // Errors are collected into `messages` instead of being shown, so a failure text can quote them.
  void disp_error(Errors& errors) override { keep(errors); }
  void disp_error(Errors& errors1, Errors& errors2) override {
    keep(errors1);
    keep(errors2);
  }
  std::unique_ptr<std::ostream> open_output_file(const std::string&, const std::string&,
                                                 const std::string&) override {
    // Every output file the Workbench opens writes into `csv`, which is how the checker's CSV is
    // caught without touching the disk.
    return std::make_unique<StringSink>(&csv);
  }
  void message_box(const std::string& text, const std::string& caption) override {
    messages += caption + ": " + text + "\n";
  }
  // What the desktop program's grid would show.
  void checker_header(const std::vector<std::string>& fields) override { grid.push_back(fields); }
  void checker_row(const std::vector<std::string>& fields) override { grid.push_back(fields); }

  std::string csv;
  std::string messages;
  std::vector<std::vector<std::string>> grid; // the header fields, then one row per data line

private:
  // Each message becomes one line carrying its level, e.g. level 3 with text "bad" gives "line(3):
  // bad".
  void keep(const Errors& errors) {
    for (const IntStr& m : errors.err_msgs)
      messages += "line(" + std::to_string(m.level) + "): " + m.str + "\n";
  }
};

// Empty parts are kept and at least one part is always returned: "a, b, " split on ", " gives "a",
// "b" and "".
std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + sep.size();
  }
}

// The fields of a CSV line: each one is followed by ", ".
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields = split(line, ", ");
  // The separator after the last field leaves an empty final part ("1, 2, " gives "1", "2", ""),
  // which is dropped here.
  if (!fields.empty() && fields.back().empty())
    fields.pop_back();
  return fields;
}

bool starts_with(const std::string& s, const std::string& prefix) {
  // rfind starting at position 0 can only match at the very start, so this tests for a prefix
  // without scanning the whole string.
  return s.rfind(prefix, 0) == 0;
}

// "MISMATCH vector N at time T: NAME = GOT, expected EXP[; inputs ...]"
bool parse_mismatch(const std::string& line, CrossCheckMismatch& m) {
  const std::string head = "MISMATCH vector ";
  if (!starts_with(line, head))
    return false;
  // Each search starts where the previous one matched; a search starting from npos also yields
  // npos, so the single check below covers a miss at any step.
  const size_t colon = line.find(": ", head.size());
  const size_t equals = line.find(" = ", colon);
  const size_t expected = line.find(", expected ", equals);
  if (colon == std::string::npos || equals == std::string::npos || expected == std::string::npos)
    return false;
  // The optional "; inputs ..." tail is not part of the expected value.
  size_t end = line.find(';', expected);
  if (end == std::string::npos)
    end = line.size();
  // The testbench counts vectors from 1: "MISMATCH vector 3 at time 40: ..." gives the text "3 at
  // time 40", from which stoll reads 3, so row is 2.
  m.row = std::stoll(line.substr(head.size(), colon - head.size())) - 1;
  m.signal = line.substr(colon + 2, equals - colon - 2);
  m.got = line.substr(equals + 3, expected - equals - 3);
  // 11 is the length of ", expected ", 3 that of " = " and 2 that of ": ".
  m.expected = line.substr(expected + 11, end - expected - 11);
  m.line = line;
  return true;
}

// The number before " comparisons" in the summary line.
int64_t summary_comparisons(const std::string& line) {
  const size_t at = line.find(" comparisons");
  size_t start = at;
  while (start > 0 && std::isdigit(static_cast<unsigned char>(line[start - 1])))
    --start;
  // -1 when no digits come directly before " comparisons"; "PASS tb: 12 comparisons" gives 12.
  return at == std::string::npos || start == at ? -1 : std::stoll(line.substr(start, at - start));
}

// Verilator's generated make file compiles its own run-time sources for every build; with
// ccache at hand they are compiled once (the build itself is the same).
const char* const kVerilatorCache =
    "if command -v ccache >/dev/null; then export OBJCACHE=ccache; fi; ";

// Runs the testbench beside the design in a fresh directory: Icarus, or a Verilator binary.
CommandOutput run_testbench(const CrossCheckResult& r, bool verilator, std::string& failure) {
  // A fresh directory per run keeps the build products of different designs and tools apart.
  TempDir work("velmora-crosscheck-");
  if (!work.ok()) {
    failure = "cannot make a temporary directory";
    return {};
  }
  const std::string top = r.bench.module_name;
  std::ofstream(work.file("design.v"), std::ios::binary) << r.verilog;
  // The testbench file is named after its top module, next to design.v.
  std::ofstream(work.file(top + ".v"), std::ios::binary) << r.testbench;
  const std::string cd = "cd " + shell_quoted(work.path()) + " && ";
  const std::string files = "design.v " + shell_quoted(top + ".v");
  CommandOutput built =
      verilator
          ? run_command(kVerilatorCache + cd + "verilator --binary -Mdir obj --top-module " +
                        shell_quoted(top) + " " + files)
          : run_command(cd + "iverilog -g2005 -o sim.vvp -s " + shell_quoted(top) + " " + files);
  // Errors reach the caller through `failure`, not through the empty result returned.
  if (built.status != 0) {
    failure = std::string(verilator ? "verilator" : "iverilog") + " failed:\n" + built.output;
    return {};
  }
  return run_command(cd + (verilator ? "./obj/V" + top : std::string("vvp -n sim.vvp")));
}

void simulate(CrossCheckResult& r, bool verilator) {
  // Whether the run happened is judged by `failure`, which run_testbench sets only when it could
  // not build or run.
  CommandOutput run = run_testbench(r, verilator, r.failure);
  if (!r.failure.empty())
    return;
  r.simulation_output = run.output;
  bool passed = false, failed = false;
  for (const std::string& line : split(run.output, "\n")) {
    CrossCheckMismatch m;
    if (parse_mismatch(line, m))
      r.mismatches.push_back(m);
    // Icarus prints $fatal's text after "FATAL: file:line: ", Verilator after its own prefix.
    if (line.find("PASS " + r.bench.module_name + ": ") != std::string::npos) {
      // A substring search, not a prefix test, because each simulator puts its own prefix before
      // the summary.
      passed = true;
      r.comparisons = summary_comparisons(line);
    }
    if (line.find("FAIL " + r.bench.module_name + ": ") != std::string::npos) {
      failed = true;
      r.comparisons = summary_comparisons(line);
    }
  }
  // A pass exits with 0 and no mismatch; a fail exits otherwise, after its mismatches or
  // because some output was not compared for every vector.
  r.passed = passed && !failed;
  // The summary and the exit status must tell the same story: PASS printed with status 0 but a
  // mismatch line present still sets `failure`, although `passed` is true.
  const bool consistent =
      passed ? run.status == 0 && r.mismatches.empty() && !failed : failed && run.status != 0;
  if (!consistent)
    r.failure = "the testbench did not end as it should (exit status " +
                std::to_string(run.status) + "):\n" + run.output;
}

CrossCheckPort port_of(const Wire* w, size_t column) {
  CrossCheckPort p;
  p.name = w->name;
  p.width = w->width();
  p.is_signed = w->sd();
  p.bias = w->bias;
  p.registered = w->registered;
  p.column = column;
  return p;
}

} // namespace

std::string CrossCheckMismatch::text() const {
  return "row " + std::to_string(row) + ", signal " + signal + ": simulation " + got + ", CSV " +
         expected + " (" + line + ")";
}

int64_t CrossCheckResult::value(size_t row, const CrossCheckPort& port) const {
  // at() throws on a row or column out of range, and stoll on a field that is not a number.
  return std::stoll(rows.at(row).at(port.column));
}

const CrossCheckPort* CrossCheckResult::port(const std::string& name) const {
  // Outputs are searched first, so an output wins over an input of the same name.
  for (const auto* list : {&outputs, &inputs})
    for (const CrossCheckPort& p : *list)
      if (p.name == name)
        return &p;
  return nullptr;
}

CrossCheckResult cross_check(const std::string& tessel_path, const CrossCheckOptions& options) {
  CrossCheckResult r;
  r.design = tessel_path;
  HarnessFrontEnd front_end;
  // A settings file beside the design (NAME.env) holds the settings it is meant for.
  std::filesystem::path env_path = std::filesystem::path(tessel_path).replace_extension(".env");
  // With an error_code, exists reports false instead of throwing when the path cannot be examined.
  std::error_code env_error;
  Workbench wb(&front_end,
               std::filesystem::exists(env_path, env_error) ? env_path.string() : std::string());
  // Each option overrides the settings only when set: zero or negative numbers, an empty device
  // and reduce_let -1 leave the settings' values.
  if (options.checker_cases > 0)
    wb.eiviron.checker_cases = options.checker_cases;
  if (options.limit_delay > 0)
    wb.eiviron.limit_delay = options.limit_delay;
  if (options.clock_mhz > 0)
    wb.eiviron.clock_mhz = options.clock_mhz;
  if (!options.device.empty())
    wb.eiviron.device = options.device;
  if (options.reduce_let >= 0)
    wb.eiviron.reduce_let = options.reduce_let != 0;
  wb.checker_seed = options.seed;
  wb.timing_shares_registers = options.share_registers;
  if (!wb.read_source_file(tessel_path)) {
    r.failure = "cannot read " + tessel_path;
    return r;
  }
  wb.compile();
  // The compile counts as successful only if it made the check command available and left a top
  // module.
  if (!wb.command_available[Workbench::kCheck] || !wb.top_module()) {
    r.failure = "the compile failed:\n" + front_end.messages + wb.log_text;
    return r;
  }
  if (options.timing) {
    if (!wb.command_available[Workbench::kTiming]) {
      r.failure = "the timing command is not available";
      return r;
    }
    wb.timing();
    // Timing errors are found in the log text, the only place this code looks for them.
    if (wb.log_text.find("*** error(timing)") != std::string::npos) {
      r.failure = "the timing command stopped:\n" + wb.log_text;
      return r;
    }
  }
  wb.checker();
  r.verilog = wb.vlog_text;
  r.csv = front_end.csv;
  if (wb.test_vectors.empty()) {
    r.failure = "no test vectors: " + front_end.messages;
    return r;
  }

  std::vector<std::string> lines = split(r.csv, "\r\n");
  // A CSV ending in CR LF splits into a last part that is empty, which is then removed.
  if (lines.empty() || !lines.back().empty()) {
    r.failure = "the CSV text does not end with CR LF";
    return r;
  }
  lines.pop_back();
  r.header = csv_fields(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i)
    r.rows.push_back(csv_fields(lines[i]));
  // The rows handed to the caller (the desktop program's grid) are the file's, one for one.
  if (front_end.grid.size() != lines.size() || front_end.grid[0] != r.header ||
      !std::equal(r.rows.begin(), r.rows.end(), front_end.grid.begin() + 1)) {
    r.failure = "the rows handed to the caller (" + std::to_string(front_end.grid.size()) +
                " with the header) are not the CSV's (" + std::to_string(lines.size()) + ")";
    return r;
  }

  Module* top = wb.top_module();
  r.top_module = top->_name;
  r.clocked = top->_sync;
  r.pipeline_depth = calc_dummy_clock(top);
  std::vector<CsvColumn> columns = csv_columns(wb.test_vectors, wb.test_results);
  // Every CSV line must have one field per column, or column indexes in the ports would point at
  // the wrong data.
  if (r.header.size() != columns.size()) {
    r.failure = "the CSV header has " + std::to_string(r.header.size()) + " fields for " +
                std::to_string(columns.size()) + " columns";
    return r;
  }
  for (size_t row = 0; row < r.rows.size(); ++row) {
    if (r.rows[row].size() != columns.size()) {
      r.failure = "CSV row " + std::to_string(row) + " has " + std::to_string(r.rows[row].size()) +
                  " fields";
      return r;
    }
  }
  const size_t input_count = wb.test_vectors.size();
  size_t wires_seen = 0;
  // The first input_count columns not flagged mantissa are inputs and the rest outputs; with two
  // vectors and columns x, y, a mantissa column, s, the inputs are x and y and s is an output at
  // column 3.
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].mantissa)
      continue;
    (wires_seen++ < input_count ? r.inputs : r.outputs).push_back(port_of(columns[c].wire, c));
  }
  // The testbench users get: printed again from its description, it must be the same text.
  r.testbench = wb.testbench_text;
  r.bench = testbench_plan(top, wb.test_vectors, wb.test_results, wb.check_trace,
                           testbench_module_name(file_base(wb.top_name), top->_name));
  // Reprinting the plan must reproduce the Workbench's text exactly, so tests that change `bench`
  // are simulating the same testbench users get.
  if (make_testbench(r.bench) != r.testbench) {
    r.failure = "the testbench's description does not print the Workbench's testbench";
    return r;
  }
  if (r.bench.rows() != r.rows.size()) {
    r.failure = "the testbench has " + std::to_string(r.bench.rows()) + " vectors for " +
                std::to_string(r.rows.size()) + " CSV rows";
    return r;
  }
  if (!options.simulate)
    return r;

  // cross_check_simulate prints the testbench again from `bench`.
  r.testbench.clear(); // printed again from the description
  cross_check_simulate(r, options.verilator);
  return r;
}

void cross_check_simulate(CrossCheckResult& r, bool verilator) {
  // Every field the simulation fills is reset, so a result can be simulated again after a test
  // changes it.
  r.failure.clear();
  r.mismatches.clear();
  r.comparisons = 0;
  r.passed = false;
  r.testbench = make_testbench(r.bench);
  // A design whose outputs are all constant has no Verilog module to simulate.
  if (r.bench.top_module.empty())
    return;
  simulate(r, verilator);
}

std::string cross_check_lint(const CrossCheckResult& r) {
  TempDir work("velmora-tblint-");
  if (!work.ok())
    return "cannot make a temporary directory";
  const std::string top = r.bench.module_name;
  const std::string bench_file = top + ".v";
  std::ofstream(work.file("design.v"), std::ios::binary) << r.verilog;
  std::ofstream(work.file(bench_file), std::ios::binary) << r.testbench;
  const std::string cd = "cd " + shell_quoted(work.path()) + " && ";
  const std::string files = "design.v " + shell_quoted(bench_file);
  std::string found;
  // Both tools always run, so a failure in the first still leaves the second's report.
  const std::string commands[] = {"iverilog -g2005 -Wall -o sim.vvp -s " + shell_quoted(top) + " " +
                                      files,
                                  "verilator --lint-only -Wall --timing -Wno-fatal --top-module " +
                                      shell_quoted(top) + " " + files};
  for (const std::string& command : commands) {
    CommandOutput out = run_command(cd + command);
    // A failing command's whole output is added, and its lines naming the testbench file are then
    // added a second time by the filter below.
    if (out.status != 0)
      found += command + " failed:\n" + out.output;
    // Messages about the design's own text are not the testbench's.
    for (const std::string& line : split(out.output, "\n"))
      if (line.find(bench_file + ":") != std::string::npos)
        found += line + "\n";
  }
  return found;
}

std::vector<std::string> cross_check_designs() {
  std::vector<std::string> files;
  for (const char* dir : {"examples", "tests/designs"}) {
    std::filesystem::path path = std::filesystem::path(VELMORA_SOURCE_DIR) / dir;
    std::error_code ec;
    // A missing directory sets `ec` and yields no entries rather than throwing.
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
      if (entry.path().extension() == ".tessel")
        files.push_back(entry.path().string());
  }
  // Sorting gives the same order whatever order the file system lists entries in.
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace vlm::test
