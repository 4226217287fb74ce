// How far the hardware is from the ideal mathematics: for each vector of a recorded check,
// the entry's function graph is evaluated ideally (graph/ideal.h) on the vector's
// represented input values, and each output's bit-exact value from the check is compared
// with it. In a pipelined design an output of clock stage s answers in data line r + s the
// vector of data line r; only vectors whose answer is in the check count.
//
// Per output: the largest absolute error, the largest error in units of the output's last
// bit (2 to the power of its exponent in that row), the mean error (hardware - ideal, so a
// design that rounds down shows its bias) and the vector of the largest error. Rows whose
// hardware output is flagged (not-a-number, overflow or underflow) and rows whose ideal
// value is no finite number are counted apart (a row can be both) and measure nothing.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vlm {

class Eiviron;
class Func;
class Module;
class Wire;
struct CheckTrace;

struct OutputAccuracy {
  std::string name;     // the output's mantissa wire, as the CSV heads it
  std::string no_ideal; // why the output has no ideal value ("" when it has one)
  int32_t stage = 0;    // its clock stage
  int64_t vectors = 0;  // vectors whose answer the check holds
  int64_t flagged = 0;  // the hardware's flags say not-a-number or overflow
  int64_t not_finite = 0;
  int64_t measured = 0; // the others
  int64_t exact = 0;    // measured without error
  double largest_error = 0;
  double largest_last_bits = 0;
  double mean_error = 0;
  int64_t worst_vector = -1; // the vector of the largest error (a data line, from 0)
  std::string worst_inputs;  // its inputs as the CSV shows them: "x = 16, y = 3"
};

struct Accuracy {
  int64_t vectors = 0;
  std::vector<OutputAccuracy> outputs;
  // With the values kept: the ideal value of output j for vector v at [v * outputs + j],
  // NaN when it has none that is a finite number.
  std::vector<double> ideal;
};

// The accuracy of the outputs of the entry `top_func` (compiled into `top`) over the first
// `vectors` rows of the recorded check `trace` (columns: `test_vectors`, then
// `test_results`). `keep_values` keeps each vector's ideal values for the CSV.
Accuracy measure_accuracy(const Func* top_func, const Module* top, const Eiviron& eiviron,
                          const std::vector<Wire*>& test_vectors,
                          const std::vector<Wire*>& test_results, const CheckTrace& trace,
                          size_t vectors, bool keep_values);

// The accuracy section of the design report (CR LF line ends).
std::string accuracy_report(const Accuracy& accuracy);

// The check's CSV from its recorded rows, exactly as the check writes it, with one more
// column per output after all the others: "NAME ideal", the ideal value of the vector whose
// answer the row shows (empty when there is none or it is no finite number).
void write_ideal_csv(std::ostream& file, const std::vector<Wire*>& test_vectors,
                     const std::vector<Wire*>& test_results, const CheckTrace& trace,
                     const Accuracy& accuracy);

} // namespace vlm
