// The self-checking testbench of a checked design: a Verilog module that instantiates the
// entry module, applies the rows of the check cycle by cycle (clocking a pipelined design
// once per row), compares every output's answer to every vector with the checker's value
// once the output's latency has passed, prints each mismatch with its simulation time and
// ends with one summary line: PASS only when every output was compared for every vector
// without a mismatch. Run with the plusarg +vcd, it also dumps the design's ports to a VCD
// file.
//
// The testbench is built in two steps: `testbench_plan` reads the entry module's ports and
// the recorded check into a plain description, and `make_testbench` prints it. A test may
// change the description (a wrong expected value) before printing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

class Module;
class Wire;
struct CheckTrace;

// One Verilog port of the entry module as the testbench drives or compares it.
struct TestbenchPort {
  std::string name;
  int32_t width = 0;
  bool is_signed = false;
  int64_t bias = 0;  // the represented value is the port value + bias
  int32_t stage = 0; // an output's clock stage: compared from this vector on
};

struct TestbenchPlan {
  std::string module_name;          // the testbench module
  std::string top_module;           // the module under test; "" when it has no variable output
  bool clocked = false;             // the module under test has a clock input
  std::string clock_port = "clock"; // its name (another when a design port takes "clock")
  // The waveform file written when the simulation is run with +vcd; "" names it after the
  // testbench module.
  std::string vcd_file;
  std::vector<TestbenchPort> inputs, outputs;
  // Per row the port values (without bias): the inputs, then the expected outputs.
  std::vector<int64_t> values;
  // The first `vectors` rows are the checked vectors; the flush rows of a pipelined check
  // follow them. An output of stage s answers the vector of row r in row r + s.
  size_t vectors = 0;

  size_t columns() const { return inputs.size() + outputs.size(); }
  size_t rows() const { return columns() == 0 ? 0 : values.size() / columns(); }
  int64_t& expected(size_t row, size_t output) {
    return values[row * columns() + inputs.size() + output];
  }
};

// The ports of `top` among the check's test vectors and results (the Verilog ports: wires
// of nonzero width) and the recorded values of every evaluated cycle.
TestbenchPlan testbench_plan(const Module* top, const std::vector<Wire*>& test_vectors,
                             const std::vector<Wire*>& test_results, const CheckTrace& trace,
                             const std::string& module_name);

// The testbench module's name: the file name base (of BASE_tb.v) + "_tb" when that is a
// Verilog identifier, else the module under test's name + "_tb". Named after its file, the
// module lints clean; design modules end in their number, so the name never clashes.
std::string testbench_module_name(const std::string& base, const std::string& top_module);

// The text of the testbench (CR LF line ends).
std::string make_testbench(const TestbenchPlan& plan);

} // namespace vlm
