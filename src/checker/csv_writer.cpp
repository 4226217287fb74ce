#include "checker/csv_writer.h"

#include <algorithm>
#include <cstring>

namespace vlm {
namespace {

// The room a text takes beyond its lines while they are formatted: a slice of rows at a
// time, each with room for its longest lines.
constexpr size_t kSliceText = size_t{1} << 16;

} // namespace

void CsvWriter::start(const CsvRows& rows, size_t columns, std::ostream* file) {
  rows_ = &rows;
  file_ = file;
  column_count_ = columns;
  batch_rows_ = std::max<size_t>(1, kBatchValues / std::max<size_t>(1, columns));
  for (Batch& b : batches_) {
    b.values.resize(batch_rows_ * columns);
    b.columns.resize(columns);
    for (size_t k = 0; k < columns; ++k)
      b.columns[k] = b.values.data() + k * batch_rows_;
    b.head_end = b.tail_end = 0;
  }
  filling_ = 0;
  filled_ = 0;
}

void CsvWriter::add(const int64_t* const* columns, size_t count) {
  size_t done = 0;
  while (done < count) {
    Batch& b = batches_[filling_];
    const size_t n = std::min(count - done, batch_rows_ - filled_);
    int64_t* to = b.values.data() + filled_;
    if (n <= 4) { // a wide design: a few rows of each of many columns
      for (size_t k = 0; k < column_count_; ++k)
        for (size_t r = 0; r < n; ++r)
          to[k * batch_rows_ + r] = columns[k][done + r];
    } else {
      for (size_t k = 0; k < column_count_; ++k)
        std::memcpy(to + k * batch_rows_, columns[k] + done, n * sizeof(int64_t));
    }
    filled_ += n;
    done += n;
    if (filled_ == batch_rows_)
      hand_over();
  }
}

size_t CsvWriter::format(const Batch& batch, size_t first, size_t end, std::string& text) const {
  const size_t slice = std::max<size_t>(1, kSliceText / rows_->line_bound());
  size_t at = 0;
  for (size_t r = first; r < end; r += slice)
    at = rows_->write(batch.columns.data(), r, std::min(slice, end - r), text, at);
  return at;
}

void CsvWriter::write(const std::string& text, size_t length) {
  if (length > 0)
    file_->write(text.data(), static_cast<std::streamsize>(length));
}

void CsvWriter::hand_over() {
  Batch& batch = batches_[filling_];
  Batch& before = batches_[filling_ ^ 1];
  if (worker_busy_) {
    // Balance the two threads: this one waits for the other, or the other sat idle.
    own_share_ = worker_.idle() ? std::max(0, own_share_ - 1) : std::min(24, own_share_ + 1);
    worker_.finish();
  }
  const size_t rows = filled_;
  const size_t split = rows * static_cast<size_t>(own_share_) / 32;
  // The other thread writes the lines of the batch before (its head, formatted here, then
  // its tail) and formats this one's tail; this thread formats the head meanwhile.
  worker_busy_ = true;
  worker_.start([this, &batch, &before, split, rows] {
    write(before.head, before.head_end);
    write(before.tail, before.tail_end);
    before.head_end = before.tail_end = 0;
    batch.tail_end = format(batch, split, rows, batch.tail);
  });
  batch.head_end = format(batch, 0, split, batch.head);
  filling_ ^= 1;
  filled_ = 0;
}

void CsvWriter::finish() {
  if (filled_ > 0)
    hand_over();
  if (!worker_busy_)
    return;
  worker_busy_ = false;
  worker_.finish();
  Batch& last = batches_[filling_ ^ 1];
  write(last.head, last.head_end);
  write(last.tail, last.tail_end);
  last.head_end = last.tail_end = 0;
}

} // namespace vlm
