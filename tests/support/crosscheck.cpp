#include "support/crosscheck.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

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
  void disp_error(Errors& errors) override { keep(errors); }
  void disp_error(Errors& errors1, Errors& errors2) override {
    keep(errors1);
    keep(errors2);
  }
  std::unique_ptr<std::ostream> open_output_file(const std::string&, const std::string&,
                                                 const std::string&) override {
    return std::make_unique<StringSink>(&csv);
  }
  void message_box(const std::string& text, const std::string& caption) override {
    messages += caption + ": " + text + "\n";
  }

  std::string csv;
  std::string messages;

private:
  void keep(const Errors& errors) {
    for (const IntStr& m : errors.err_msgs)
      messages += "line(" + std::to_string(m.level) + "): " + m.str + "\n";
  }
};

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
  if (!fields.empty() && fields.back().empty())
    fields.pop_back();
  return fields;
}

// The w-bit pattern of a vector value, as a Verilog literal.
std::string pattern_literal(int32_t width, int64_t vector) {
  uint64_t bits = static_cast<uint64_t>(vector);
  if (width < 64)
    bits &= (uint64_t{1} << width) - 1;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%d'h%llx", width, static_cast<unsigned long long>(bits));
  return buf;
}

int64_t wrapping_sub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

// The represented value of a simulated bit pattern, for the report ("" when unknown bits).
std::string pattern_value(const std::string& bits, const CrossCheckPort& port) {
  if (bits.empty() || bits.size() > 64 || bits.find_first_not_of("01") != std::string::npos)
    return "";
  uint64_t v = 0;
  for (char c : bits)
    v = (v << 1) | static_cast<uint64_t>(c - '0');
  const size_t w = bits.size();
  if (port.is_signed && w < 64 && ((v >> (w - 1)) & 1) != 0)
    v |= ~((uint64_t{1} << w) - 1);
  return std::to_string(static_cast<int64_t>(v + static_cast<uint64_t>(port.bias)));
}

std::string make_testbench(const CrossCheckResult& r) {
  std::string tb;
  tb += "`timescale 1ns/1ps\n";
  tb += "module testbench_top;\n";
  for (size_t i = 0; i < r.inputs.size(); ++i)
    if (r.inputs[i].width > 0)
      tb +=
          "  reg [" + std::to_string(r.inputs[i].width - 1) + ":0] in" + std::to_string(i) + ";\n";
  for (size_t i = 0; i < r.outputs.size(); ++i)
    if (r.outputs[i].width > 0)
      tb += "  wire [" + std::to_string(r.outputs[i].width - 1) + ":0] out" + std::to_string(i) +
            ";\n";
  if (r.clocked)
    tb += "  reg clock;\n";

  std::vector<std::string> connections;
  for (size_t i = 0; i < r.inputs.size(); ++i)
    if (r.inputs[i].width > 0)
      connections.push_back("." + r.inputs[i].name + "(in" + std::to_string(i) + ")");
  if (r.clocked)
    connections.push_back(".clock(clock)");
  for (size_t i = 0; i < r.outputs.size(); ++i)
    if (r.outputs[i].width > 0)
      connections.push_back("." + r.outputs[i].name + "(out" + std::to_string(i) + ")");
  tb += "  " + r.top_module + " dut(";
  for (size_t i = 0; i < connections.size(); ++i)
    tb += (i ? ", " : "") + connections[i];
  tb += ");\n";

  tb += "  initial begin\n";
  if (r.clocked)
    tb += "    clock = 0;\n";
  for (size_t row = 0; row < r.rows.size(); ++row) {
    const std::string row_text = std::to_string(row);
    for (size_t i = 0; i < r.inputs.size(); ++i) {
      const CrossCheckPort& p = r.inputs[i];
      if (p.width > 0)
        tb += "    in" + std::to_string(i) + " = " +
              pattern_literal(p.width, wrapping_sub(r.value(row, p), p.bias)) + ";\n";
    }
    tb += "    #1;\n";
    for (size_t i = 0; i < r.outputs.size(); ++i) {
      const CrossCheckPort& p = r.outputs[i];
      if (p.width == 0)
        continue;
      const std::string sig = "out" + std::to_string(i);
      const std::string expected = pattern_literal(p.width, wrapping_sub(r.value(row, p), p.bias));
      std::string condition = sig + " !== " + expected;
      if (static_cast<int64_t>(row) < r.pipeline_depth)
        condition = "(^" + sig + " !== 1'bx) && (" + condition + ")";
      tb += "    if (" + condition + ") $display(\"MISMATCH %0d " + p.name + " %b %b\", " +
            row_text + ", " + sig + ", " + expected + ");\n";
    }
    if (r.clocked)
      tb += "    clock = 1;\n    #1;\n    clock = 0;\n    #1;\n";
  }
  tb += "    $display(\"CROSSCHECK DONE\");\n";
  tb += "    $finish;\n";
  tb += "  end\n";
  tb += "endmodule\n";
  return tb;
}

void simulate(CrossCheckResult& r) {
  TempDir work("velmora-crosscheck-");
  if (!work.ok()) {
    r.failure = "cannot make a temporary directory";
    return;
  }
  std::ofstream(work.file("design.v"), std::ios::binary) << r.verilog;
  std::ofstream(work.file("testbench.v"), std::ios::binary) << r.testbench;
  const std::string cd = "cd " + shell_quoted(work.path()) + " && ";
  CommandOutput compiled =
      run_command(cd + "iverilog -g2005 -o sim.vvp -s testbench_top design.v testbench.v");
  if (compiled.status != 0) {
    r.failure = "iverilog failed:\n" + compiled.output;
  } else {
    CommandOutput run = run_command(cd + "vvp -n sim.vvp");
    r.simulation_output = run.output;
    if (run.status != 0 || run.output.find("CROSSCHECK DONE") == std::string::npos)
      r.failure = "simulation did not finish:\n" + run.output;
  }
  if (!r.failure.empty())
    return;

  for (const std::string& line : split(r.simulation_output, "\n")) {
    if (line.rfind("MISMATCH ", 0) != 0)
      continue;
    std::vector<std::string> parts = split(line, " ");
    if (parts.size() < 5)
      continue;
    CrossCheckMismatch m;
    m.row = std::stoll(parts[1]);
    m.signal = parts[2];
    m.got = parts[3];
    m.expected = parts[4];
    if (const CrossCheckPort* p = r.port(m.signal)) {
      std::string got_value = pattern_value(m.got, *p);
      std::string expected_value = pattern_value(m.expected, *p);
      m.got += got_value.empty() ? "" : " (" + got_value + ")";
      m.expected += expected_value.empty() ? "" : " (" + expected_value + ")";
    }
    r.mismatches.push_back(m);
  }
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
         expected;
}

int64_t CrossCheckResult::value(size_t row, const CrossCheckPort& port) const {
  return std::stoll(rows.at(row).at(port.column));
}

const CrossCheckPort* CrossCheckResult::port(const std::string& name) const {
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
  std::error_code env_error;
  Workbench wb(&front_end,
               std::filesystem::exists(env_path, env_error) ? env_path.string() : std::string());
  if (options.checker_cases > 0)
    wb.eiviron.checker_cases = options.checker_cases;
  if (options.limit_delay > 0)
    wb.eiviron.limit_delay = options.limit_delay;
  wb.checker_seed = options.seed;
  if (!wb.read_source_file(tessel_path)) {
    r.failure = "cannot read " + tessel_path;
    return r;
  }
  wb.compile();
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
  if (lines.empty() || !lines.back().empty()) {
    r.failure = "the CSV text does not end with CR LF";
    return r;
  }
  lines.pop_back();
  r.header = csv_fields(lines[0]);
  for (size_t i = 1; i < lines.size(); ++i)
    r.rows.push_back(csv_fields(lines[i]));

  Module* top = wb.top_module();
  r.top_module = top->_name;
  r.clocked = top->_sync;
  r.pipeline_depth = calc_dummy_clock(top);
  std::vector<CsvColumn> columns = csv_columns(wb.test_vectors, wb.test_results);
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
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].mantissa)
      continue;
    (wires_seen++ < input_count ? r.inputs : r.outputs).push_back(port_of(columns[c].wire, c));
  }
  if (!options.simulate)
    return r;

  cross_check_simulate(r);
  return r;
}

void cross_check_simulate(CrossCheckResult& r) {
  r.failure.clear();
  r.mismatches.clear();
  r.comparisons = 0;
  for (const CrossCheckPort& p : r.outputs)
    if (p.width > 0)
      r.comparisons += static_cast<int64_t>(r.rows.size());
  // A design whose outputs are all constant has no Verilog module to simulate.
  if (r.comparisons == 0)
    return;
  r.testbench = make_testbench(r);
  simulate(r);
}

std::vector<std::string> cross_check_designs() {
  std::vector<std::string> files;
  for (const char* dir : {"examples", "tests/designs"}) {
    std::filesystem::path path = std::filesystem::path(VELMORA_SOURCE_DIR) / dir;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(path, ec))
      if (entry.path().extension() == ".tessel")
        files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

} // namespace vlm::test
