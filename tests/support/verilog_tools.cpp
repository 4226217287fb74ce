/*
 * Wraps the external Verilog tools for tests. run_tool writes the text to design.v in a fresh
 * temporary directory, builds a command line from that path, runs it with its output merged, and
 * counts a run as passed only on a zero exit plus a per-tool check of the output. Icarus compiles
 * and simulations fail on any output mentioning an implicit net, while Yosys and Verilator are
 * judged by their exit status alone. expect_verilog_ok runs all three checkers and reports each
 * rejection as its own test failure.
 */
#include "support/verilog_tools.h"

#include <fstream>

#include <gtest/gtest.h>

#include "support/shell_command.h"
#include "support/temp_dir.h"

namespace vlm::test {
namespace {

// Writes the text into a new temp dir and runs the command built from the file path and
// the dir; `extra_check` may turn a zero exit into a failure by looking at the output.
template <class MakeCommand, class ExtraCheck>
ToolResult run_tool(const std::string& text, MakeCommand make_command, ExtraCheck extra_check) {
  ToolResult result;
  TempDir dir("velmora_vlog_");
  if (!dir.ok()) {
    result.output = "cannot make a temporary directory";
    return result;
  }
  const std::string file = dir.file("design.v");
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
      result.output = "cannot write " + file;
      return result;
    }
  }
  const std::string command = make_command(file, dir);
  // The command heads the output, so a failure report shows exactly what ran.
  result.output = command + "\n";
  const CommandOutput run = run_command(command);
  result.output += run.output;
  result.ok = run.status == 0 && extra_check(result.output);
  return result;
}

bool always_ok(const std::string&) {
  return true;
}

// An implicitly declared net means a signal was connected before (or without) its
// declaration: the generated text must declare everything first.
bool no_implicit_net(const std::string& output) {
  return output.find("implicit") == std::string::npos;
}

} // namespace

ToolResult run_iverilog(const std::string& text, const std::string& top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir& dir) {
        return "iverilog -Wall -o " + shell_quoted(dir.file("a.out")) + " -s " + shell_quoted(top) +
               " " + shell_quoted(file);
      },
      no_implicit_net);
}

ToolResult run_yosys(const std::string& text, const std::string& top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir&) {
        return "yosys -q -p " + shell_quoted("read_verilog " + file + "; hierarchy -top " + top +
                                             "; synth -top " + top);
      },
      always_ok);
}

ToolResult run_verilator(const std::string& text, const std::string& top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir& dir) {
        // -Mdir keeps Verilator's build files inside the temporary directory, which is removed
        // afterwards.
        return "verilator --lint-only -Wno-fatal --top-module " + shell_quoted(top) + " -Mdir " +
               shell_quoted(dir.file("obj")) + " " + shell_quoted(file);
      },
      always_ok);
}

ToolResult run_simulation(const std::string& text, const std::string& testbench,
                          const std::string& testbench_top, const std::string& plusargs) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir& dir) {
        const std::string bench = dir.file("bench.v");
        // The testbench goes next to the design; its stream is a temporary, closed at the end of
        // this statement, before the command runs.
        std::ofstream(bench, std::ios::binary) << testbench;
        const std::string sim = shell_quoted(dir.file("sim"));
        // Through &&, vvp runs only when iverilog succeeded.
        return "iverilog -Wall -o " + sim + " -s " + shell_quoted(testbench_top) + " " +
               shell_quoted(file) + " " + shell_quoted(bench) + " && vvp -n " + sim +
               (plusargs.empty() ? "" : " " + shell_quoted(plusargs));
      },
      no_implicit_net);
}

bool expect_verilog_ok(const std::string& text, const std::string& top) {
  struct Tool {
    const char* name;
    ToolResult (*run)(const std::string&, const std::string&);
  };
  static const Tool tools[] = {
      {"iverilog", run_iverilog}, {"yosys", run_yosys}, {"verilator", run_verilator}};
  bool all_ok = true;
  // Every tool runs even after one fails, so a single test shows all rejections.
  for (const Tool& tool : tools) {
    ToolResult r = tool.run(text, top);
    if (!r.ok) {
      all_ok = false;
      ADD_FAILURE() << tool.name << " rejected the Verilog of " << top << ":\n"
                    << r.output << "\n--- text ---\n"
                    << text;
    }
  }
  return all_ok;
}

} // namespace vlm::test
