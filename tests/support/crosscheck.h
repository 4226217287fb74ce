// The proof that the Verilog computes what the checker says: a design is compiled in
// process (optionally pipelined by the timing command) and checked with a fixed seed; the
// self-checking testbench the check produced for users (backend/testbench.h) runs under
// Icarus Verilog (or Verilator) and every output of every row must equal the checker's
// value bit for bit, from the output's clock stage on (registers start at 0 in the
// checker but unknown in simulation).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "backend/testbench.h"

namespace vlm::test {

struct CrossCheckOptions {
  bool timing = false;         // run the timing command before the check
  double limit_delay = 0.0;    // > 0: the logic-delay limit for the timing command
  uint64_t seed = 1;           // the checker's sampling seed
  int32_t checker_cases = 0;   // > 0: overrides the settings' maximum checker cases
  bool simulate = true;        // false: stop after the check (no Verilog tools)
  bool verilator = false;      // simulate with a Verilator binary instead of Icarus
  int32_t reduce_let = -1;     // 0 or 1: overrides the settings' "reduce simple assignment"
  bool share_registers = true; // false: timing delays each module's own copies of a value
  double clock_mhz = 0.0;      // > 0: the compile and timing target this clock ...
  std::string device;          // ... by the delay model of this family ("": the settings')
};

// One output of one row that differs between simulation and CSV, as the testbench printed
// it.
struct CrossCheckMismatch {
  int64_t row = 0;      // 0-based data line
  std::string signal;   // the output port
  std::string got;      // the simulated value (may be x)
  std::string expected; // the checker's value
  std::string line;     // the whole line the testbench printed
  std::string text() const;
};

// A port of the entry module as the testbench sees it.
struct CrossCheckPort {
  std::string name;
  int32_t width = 0; // 0: a constant, no Verilog port
  bool is_signed = false;
  int64_t bias = 0;
  bool registered = false;
  size_t column = 0; // its column in the CSV
};

struct CrossCheckResult {
  std::string design;  // the file checked
  std::string failure; // not empty: the run could not be completed (compile, tools, ...)
  std::string verilog;
  std::string csv;
  std::vector<std::string> header;             // the CSV header fields
  std::vector<std::vector<std::string>> rows;  // the CSV data fields
  std::vector<CrossCheckPort> inputs, outputs; // the entry module's ports in the CSV
  std::string top_module;                      // the Verilog name of the entry module
  bool clocked = false;                        // the entry module has a clock input
  int32_t pipeline_depth = 0;
  int64_t comparisons = 0; // output values compared in simulation (the testbench's count)
  bool passed = false;     // the testbench ended with PASS
  TestbenchPlan bench;     // what the testbench is printed from; tests may change it
  std::string testbench;   // the printed testbench (the Workbench's text until changed)
  std::string simulation_output;
  std::vector<CrossCheckMismatch> mismatches;

  // No failure and no mismatch, and the testbench passed (where there is a module to test).
  bool ok() const {
    return failure.empty() && mismatches.empty() && (passed || bench.top_module.empty());
  }
  // The value of a data field of a port (represented value), for checks against
  // mathematics.
  int64_t value(size_t row, const CrossCheckPort& port) const;
  const CrossCheckPort* port(const std::string& name) const;
};

// The settings are the defaults, or those of NAME.env when the design NAME.tessel has one
// beside it.
CrossCheckResult cross_check(const std::string& tessel_path, const CrossCheckOptions& options);

// The simulation step alone, on a result whose bench or Verilog a test may have changed:
// prints the testbench, runs it and collects the mismatches anew.
void cross_check_simulate(CrossCheckResult& result, bool verilator = false);

// The lint of the testbench beside the design: what `iverilog -g2005 -Wall` and
// `verilator --lint-only -Wall` report about the testbench file ("" when both are silent
// about it), or why a tool failed.
std::string cross_check_lint(const CrossCheckResult& result);

// The *.tessel files of examples/ and tests/designs/, sorted.
std::vector<std::string> cross_check_designs();

} // namespace vlm::test
