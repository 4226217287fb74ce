// The proof that the Verilog computes what the checker says: a design is compiled in
// process (optionally pipelined by the timing command) and checked with a fixed seed;
// a testbench generated from the Verilog text and the CSV rows applies each row's inputs,
// samples every output before the clock edge and then clocks; Icarus Verilog runs it and
// every output of every row must equal the CSV bit for bit.
//
// Registers start at 0 in the checker but unknown (x) in simulation: during the first D
// rows (D = the pipeline depth) an output that is still x in simulation is not compared;
// from then on every output must be known and equal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm::test {

struct CrossCheckOptions {
  bool timing = false;       // run the timing command before the check
  double limit_delay = 0.0;  // > 0: the logic-delay limit for the timing command
  uint64_t seed = 1;         // the checker's sampling seed
  int32_t checker_cases = 0; // > 0: overrides the settings' maximum checker cases
  bool simulate = true;      // false: stop after the check (no Verilog tools)
};

// One output of one row that differs between simulation and CSV.
struct CrossCheckMismatch {
  int64_t row = 0;      // 0-based data line
  std::string signal;   // the output port
  std::string got;      // the simulated bit pattern (may hold x)
  std::string expected; // the bit pattern of the CSV value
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
  int64_t comparisons = 0; // output values compared in simulation
  std::string testbench;
  std::string simulation_output;
  std::vector<CrossCheckMismatch> mismatches;

  bool ok() const { return failure.empty() && mismatches.empty(); }
  // The value of a data field of a port (represented value), for checks against
  // mathematics.
  int64_t value(size_t row, const CrossCheckPort& port) const;
  const CrossCheckPort* port(const std::string& name) const;
};

// The settings are the defaults, or those of NAME.env when the design NAME.tessel has one
// beside it.
CrossCheckResult cross_check(const std::string& tessel_path, const CrossCheckOptions& options);

// The simulation step alone, on a result whose rows or Verilog a test may have changed:
// writes the testbench, runs it and collects the mismatches anew.
void cross_check_simulate(CrossCheckResult& result);

// The *.tessel files of examples/ and tests/designs/, sorted.
std::vector<std::string> cross_check_designs();

} // namespace vlm::test
