// Runs the generated Verilog through three independent tools so that tests can check
// that a text is legal, synthesizable and lint-clean: Icarus (compile only, -Wall, any
// implicit net counts as a failure), Yosys (read, elaborate from the top, synthesize)
// and Verilator (lint only; warnings allowed, errors not). Each call works in its own
// temporary directory, so tests may run in parallel.
#pragma once

#include <string>

namespace vlm::test {

struct ToolResult {
  bool ok = false;
  std::string output; // the command line followed by everything the tool printed
};

ToolResult run_iverilog(const std::string& text, const std::string& top);
ToolResult run_yosys(const std::string& text, const std::string& top);
ToolResult run_verilator(const std::string& text, const std::string& top);

// Compiles the design together with a testbench (top module `testbench_top`) with Icarus
// and runs the simulation with the plusargs given ("+vcd"); `output` receives what the
// simulation printed.
ToolResult run_simulation(const std::string& text, const std::string& testbench,
                          const std::string& testbench_top, const std::string& plusargs = "");

// Runs all three tools and adds one GoogleTest failure per failing tool, with its output.
// Returns true when all three accepted the text.
bool expect_verilog_ok(const std::string& text, const std::string& top);

} // namespace vlm::test
