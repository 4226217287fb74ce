// The check run: sweeps the entry module's inputs through test vectors, evaluates the
// netlist for each vector cycle by cycle (registers included) and writes one CSV line
// per evaluated cycle with the input and output values. A sweep with more vectors than
// the settings allow is sampled: about that many vectors, spread over the whole sweep.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "checker/csv.h"
#include "checker/csv_writer.h"
#include "checker/eval.h"
#include "checker/flat_cycle.h"
#include "checker/sweep.h"

namespace vlm {

class FrontEnd;
class IndentedList;
class Module;
class Wire;

// The vector values (without bias) of the test vectors and test results in every evaluated
// cycle, row by row in the order of the CSV data lines: what a testbench replays. The first
// `vectors` rows are the checked vectors; a pipelined design's flush rows follow them, so
// that an output of clock stage s answers the vector of row r in row r + s.
struct CheckTrace {
  size_t columns = 0; // test vectors, then test results
  size_t vectors = 0; // the rows that are vectors
  std::vector<int64_t> values;

  size_t rows() const { return columns == 0 ? 0 : values.size() / columns; }
  int64_t at(size_t row, size_t column) const { return values[row * columns + column]; }
  int64_t& at(size_t row, size_t column) { return values[row * columns + column]; }
  void clear() {
    columns = 0;
    vectors = 0;
    values.clear();
  }
};

// The CSV file's name for a design base name ("temp.csv" without one).
std::string checker_file_name(const std::string& top_name);

class Checker {
public:
  // `top` is the entry module, `holder` the root holder module (overflow reports of the
  // evaluation go to its errors), `list` the run's log. The vector and result lists are
  // the caller's (the Workbench keeps them after the run).
  Checker(Module* top, Module* holder, IndentedList* list, std::vector<Wire*>& test_vectors,
          std::vector<Wire*>& test_results);

  // Record the values of every evaluated cycle into `trace` (cleared when the run starts).
  void record(CheckTrace* trace) { trace_ = trace; }

  // The local wires of the entry module's input pairs, in port order, except inactive
  // wires of nonzero width. Each gets its sweep (the full range with step 1 unless the
  // sweep was set explicitly), starts at `from` and is marked done.
  void collect_test_vectors();
  // The local wires of the output pairs that have a source node, a port connection or a
  // nonzero width, in port order.
  void collect_test_results();

  // Evaluates one cycle: passes until nothing more can be evaluated; then writes the data
  // line to `file` and hands its fields to the front end.
  void check_test_vector(std::ostream* file, FrontEnd* front_end);

  // The run after the lists are collected: header, the sweep (sampled when it has more
  // than `checker_cases` vectors, with a generator seeded by `seed`), then one flush row per
  // register stage of the deepest path, so that every vector's answer is a data line; and
  // the progress steps. Returns the number of data lines written.
  int64_t run(int32_t checker_cases, uint64_t seed, std::ostream* file, FrontEnd* front_end);

  TestSweep& sweep() { return sweep_; }

  // Whether the cycles after the first run as the flat program (on by default); off, every
  // cycle replays the recorded steps on the netlist itself. Both give the same rows.
  void flat_cycles(bool on) { use_flat_ = on; }

private:
  // One cycle with every flag cleared and the inputs available, then the clock step.
  void evaluate_vector(std::ostream* file, FrontEnd* front_end);
  // Evaluates the rows staged in the flat cycle and writes them.
  void flush_rows(std::ostream* file, FrontEnd* front_end);
  // Counts `rows` written rows; a progress step each time enough were written.
  void count_rows(int64_t rows, FrontEnd* front_end);

  Module* top_;
  Module* holder_;
  IndentedList* list_;
  std::vector<Wire*>& test_vectors_;
  std::vector<Wire*>& test_results_;
  TestSweep sweep_;
  CheckTrace* trace_ = nullptr;
  std::vector<CsvColumn> columns_;
  CyclePlan plan_; // the steps of a cycle, planned by the first one
  FlatCycle flat_; // the later cycles, when it could be built from the plan
  bool use_flat_ = true;
  bool flat_ready_ = false;
  int32_t staged_ = 0;          // rows staged in the flat cycle, not yet evaluated
  std::vector<Wire*> observed_; // test vectors, then test results
  std::vector<CsvSource> sources_;
  std::vector<int64_t> chunk_values_;         // room for the observed values of a chunk
  std::vector<const int64_t*> chunk_columns_; // where they are, a column each
  std::vector<int64_t> row_values_;           // the observed values of one row
  int progress_steps_ = 1;
  double per_step_ = 0;
  int progress_ = 0;
  int64_t since_step_ = 0;
  std::vector<std::string> fields_;
  std::string line_;
  CsvRows csv_rows_;
  CsvWriter csv_writer_;          // the lines of the flat program's rows
  std::vector<uint64_t> moves_;   // the moves of the sweep after the coming rows
  std::vector<int64_t*> staging_; // where the coming rows' inputs go
};

} // namespace vlm
