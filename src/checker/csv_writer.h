// The data lines of a check run, formatted and written to the file beside the evaluation:
// the observed values of the rows are copied into a batch; a full batch is handed to a
// second thread, which writes the lines of the batch before and formats part of the new
// one, while this thread formats the rest and goes on evaluating. The file receives the
// lines in row order, exactly as if each were written when its row was evaluated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "checker/csv.h"
#include "workbench/side_task.h"

namespace vlm {

class CsvWriter {
public:
  // Lines of `rows` (their values, a column per observed wire: `columns` of them) to `file`.
  void start(const CsvRows& rows, size_t columns, std::ostream* file);
  // Copies `count` rows of the observed values, column k's at columns[k][0..count-1].
  void add(const int64_t* const* columns, size_t count);
  // Every line added is in the file; what the second thread threw is thrown here.
  void finish();

  // The rows of a batch: about this many values, never less than one row.
  static constexpr size_t kBatchValues = size_t{1} << 16;

private:
  struct Batch {
    std::vector<int64_t> values;         // column k's rows from k * batch_rows_ on
    std::vector<const int64_t*> columns; // where each column starts
    std::string head, tail;              // the lines of its first and last rows
    size_t head_end = 0, tail_end = 0;   // their lengths (not the strings' sizes)
  };
  // Hands the filled batch over and starts filling the other.
  void hand_over();
  // The lines of rows `first` to `end - 1` of `batch` into `text`; returns their length.
  size_t format(const Batch& batch, size_t first, size_t end, std::string& text) const;
  void write(const std::string& text, size_t length);

  const CsvRows* rows_ = nullptr;
  std::ostream* file_ = nullptr;
  size_t column_count_ = 0;
  size_t batch_rows_ = 1; // rows a batch holds
  std::array<Batch, 2> batches_;
  size_t filling_ = 0; // the batch being filled
  size_t filled_ = 0;  // its rows so far
  bool worker_busy_ = false;
  // The share of a batch's rows this thread formats, in 32nds: raised when it had to wait
  // for the second thread, lowered when that one was idle.
  int32_t own_share_ = 12;
  SideWorker worker_; // last: ended first, while what its job reads is still there
};

} // namespace vlm
