// The columns of the check results: one per test vector, then one per test result, each
// showing the represented value (vector value + bias). A wire named like the wire before
// it followed by "_exp" is the exponent of that mantissa; it is followed by a column
// with the floating-point value m * 2^e of the pair.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

class Wire;

struct CsvColumn {
  Wire* wire = nullptr;     // the value column of this wire
  Wire* mantissa = nullptr; // not null: the "(x)" column of the pair (mantissa, wire)
};

// The columns of the inputs followed by those of the results. Within each list the
// wire before starts as a name of six spaces and is not updated after a wire that
// produced a "(x)" column.
std::vector<CsvColumn> csv_columns(const std::vector<Wire*>& inputs,
                                   const std::vector<Wire*>& results);

// "{name}+{bias}" for a value column, "({mantissa name})" for a "(x)" column.
std::vector<std::string> csv_header(const std::vector<CsvColumn>& columns);

// The fields of the current values, written into `fields` (resized to the columns, the
// strings reused from cycle to cycle).
void csv_data(const std::vector<CsvColumn>& columns, std::vector<std::string>& fields);

// Where each column's values are found among the values of `wires` (the first match):
// the index of its wire, and of its mantissa for a "(x)" column.
struct CsvSource {
  size_t wire = 0;
  size_t mantissa = 0;
};
std::vector<CsvSource> csv_sources(const std::vector<CsvColumn>& columns,
                                   const std::vector<Wire*>& wires);

// The fields from values: `values[k]` is the vector value of `wires[k]`.
void csv_data(const std::vector<CsvColumn>& columns, const std::vector<CsvSource>& sources,
              const int64_t* values, std::vector<std::string>& fields);

// The lines of csv_line for many rows of values, written without making the fields.
class CsvRows {
public:
  CsvRows() = default;
  CsvRows(const std::vector<CsvColumn>& columns, const std::vector<CsvSource>& sources);
  // The lines of rows `first` to `first + rows - 1`, value k of row r at values[k][r]:
  // written into `text` from `at` on (`text` grows when it must; its size is not the end).
  // Returns the end.
  size_t write(const int64_t* const* values, size_t first, size_t rows, std::string& text,
               size_t at) const;
  // The most characters a line takes.
  size_t line_bound() const { return line_bound_; }

private:
  struct Field {
    size_t wire = 0, mantissa = 0; // which values of a row
    uint64_t bias = 0, mantissa_bias = 0;
    bool is_float = false;
  };
  std::vector<Field> fields_;
  size_t line_bound_ = 2; // the most characters a line takes
};

// One line of the file: every field followed by ", ", then CR LF; `line` is reused.
void csv_line(const std::vector<std::string>& fields, std::string& line);

// m * 2^e in float64 in the general format ("0.75", "1E+20", "1E-05", "Infinity").
std::string csv_float(int64_t m, int64_t e);
// A real value the same way; "" for NaN (no value).
std::string csv_real(double x);

} // namespace vlm
