// The check run over the compiled netlist.
//
// Vectors and flush rows: the run evaluates up to `checker_cases` vectors, then, for a
// pipelined design, as many flush rows as the pipeline is deep (the inputs resting at their
// last values), so that the answer to every vector, the last one included, is a row of the
// CSV. An unpipelined design has no flush rows.
//
// Sampling: with N vectors and a limit of L, each evaluated vector is followed by a skip
// of r * 2 * (N / L - 1) vectors, rounded to the nearest integer, for a fresh uniform r in
// [0, 1): on average N / L - 1, so about L vectors are evaluated, spread over the whole
// sweep, and never more than L. (Cutting the fraction off instead would lower the mean
// skip by about a half, and a sweep of twice the limit would never reach its last
// quarter.) Skipped vectors are not evaluated and do not clock the registers. The skip is
// done arithmetically, so a sweep of 2^64 vectors costs no more than a small one.
#include "checker/checker.h"

#include <algorithm>
#include <cmath>

#include "checker/eval.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/front_end.h"

namespace vlm {

std::string checker_file_name(const std::string& top_name) {
  return top_name.empty() ? "temp.csv" : top_name + ".csv";
}

Checker::Checker(Module* top, Module* holder, IndentedList* list, std::vector<Wire*>& test_vectors,
                 std::vector<Wire*>& test_results)
    : top_(top), holder_(holder), list_(list), test_vectors_(test_vectors),
      test_results_(test_results), sweep_(test_vectors, list) {}

void Checker::collect_test_vectors() {
  test_vectors_.clear();
  if (!top_)
    return;
  for (WirePair* pair : top_->_inports) {
    Wire* w = pair->_local;
    if (!w || (!w->active && w->width() != 0))
      continue;
    if (!w->check_cond_set) {
      w->from = w->minimum;
      w->to = w->maximum;
      w->step = 1;
    }
    w->set_value(w->from);
    w->done = true;
    test_vectors_.push_back(w);
  }
}

void Checker::collect_test_results() {
  test_results_.clear();
  if (!top_)
    return;
  for (WirePair* pair : top_->_outports) {
    Wire* w = pair->_local;
    if (w && (w->src || w->inport || w->width() != 0))
      test_results_.push_back(w);
  }
}

void Checker::check_test_vector(std::ostream* file, FrontEnd* front_end) {
  // The first cycle works its steps out from the structure (the steps the passes would
  // take) and every cycle replays them.
  if (!plan_.recorded)
    plan_cycle(top_, plan_);
  replay_cycle(plan_, list_, holder_);
  csv_data(columns_, fields_);
  csv_line(fields_, line_);
  if (file)
    file->write(line_.data(), static_cast<std::streamsize>(line_.size()));
  if (front_end)
    front_end->checker_row(fields_);
}

void Checker::evaluate_vector(std::ostream* file, FrontEnd* front_end) {
  undone_module(top_);
  for (Wire* w : test_vectors_)
    mark_available(w);
  check_test_vector(file, front_end);
  if (trace_) {
    for (const std::vector<Wire*>* wires : {&test_vectors_, &test_results_})
      for (const Wire* w : *wires)
        trace_->values.push_back(w->value());
  }
  clock_module(top_);
}

void Checker::flush_rows(std::ostream* file, FrontEnd* front_end) {
  if (staged_ == 0)
    return;
  flat_.evaluate(staged_);
  // The observed values of the chunk: observed wire k's rows at chunk_columns_[k][row].
  const size_t n = observed_.size();
  const size_t rows = static_cast<size_t>(staged_);
  chunk_values_.resize(n * rows);
  chunk_columns_.resize(n);
  for (size_t k = 0; k < n; ++k)
    chunk_columns_[k] = flat_.observed_rows(k, staged_, chunk_values_.data() + k * rows);
  auto row_values = [&](size_t row) {
    row_values_.resize(n);
    for (size_t k = 0; k < n; ++k)
      row_values_[k] = chunk_columns_[k][row];
    return row_values_.data();
  };
  if (trace_) {
    for (size_t row = 0; row < rows; ++row) {
      const int64_t* values = row_values(row);
      trace_->values.insert(trace_->values.end(), values, values + n);
    }
  }
  if (front_end && front_end->wants_checker_rows()) {
    // Row by row: the front end takes each row before the progress step it may make.
    if (file)
      csv_writer_.finish();
    for (size_t row = 0; row < rows; ++row) {
      csv_data(columns_, sources_, row_values(row), fields_);
      csv_line(fields_, line_);
      if (file)
        file->write(line_.data(), static_cast<std::streamsize>(line_.size()));
      front_end->checker_row(fields_);
      count_rows(1, front_end);
    }
  } else {
    if (file)
      csv_writer_.add(chunk_columns_.data(), rows);
    count_rows(staged_, front_end);
  }
  staged_ = 0;
}

void Checker::count_rows(int64_t rows, FrontEnd* front_end) {
  // Each row counts one; the row that takes the count above `per_step_` makes a step and
  // starts the count again, until every step was made.
  while (rows > 0) {
    if (progress_ >= progress_steps_) {
      since_step_ += rows;
      return;
    }
    // The rows up to and including the one that makes the next step.
    const int64_t to_step = std::max<int64_t>(1, static_cast<int64_t>(per_step_) - since_step_ + 1);
    if (rows < to_step) {
      since_step_ += rows;
      return;
    }
    rows -= to_step;
    ++progress_;
    since_step_ = 0;
    if (front_end)
      front_end->progress(progress_);
  }
}

int64_t Checker::run(int32_t checker_cases, uint64_t seed, std::ostream* file,
                     FrontEnd* front_end) {
  columns_ = csv_columns(test_vectors_, test_results_);
  if (trace_) {
    trace_->clear();
    trace_->columns = test_vectors_.size() + test_results_.size();
  }
  std::vector<std::string> header = csv_header(columns_);
  csv_line(header, line_);
  if (file)
    file->write(line_.data(), static_cast<std::streamsize>(line_.size()));
  if (front_end)
    front_end->checker_header(header);

  // The sweep ends at its last vector; the flush rows that follow it are the run's own
  // (below), one per register stage of the deepest path.
  const int32_t flush = calc_dummy_clock(top_);
  sweep_.next_vector(0);

  const double n = sweep_.vector_count();
  const double limit = checker_cases;
  const bool sampling = n > limit;
  const double mean_skip = n / limit - 1;

  // Progress: one step each time more than `per_step` cycles were evaluated.
  progress_steps_ = front_end ? std::max(front_end->progress_steps(), 1) : 1;
  per_step_ = std::floor((std::min(n, limit) + flush) / progress_steps_);
  progress_ = 0;
  since_step_ = 0;

  // The first cycle runs by passes and records its steps; the later ones run the flat
  // program built from them, a chunk of rows at a time (row by row when it cannot be built).
  observed_ = test_vectors_;
  observed_.insert(observed_.end(), test_results_.begin(), test_results_.end());
  sources_ = csv_sources(columns_, observed_);
  flat_ready_ = false;
  staged_ = 0;
  sweep_.walk_ports(true);

  csv_rows_ = CsvRows(columns_, sources_);
  if (file)
    csv_writer_.start(csv_rows_, observed_.size(), file);
  staging_.assign(test_vectors_.size(), nullptr);

  // The move of the sweep after a row: 1, or the skip of a sampled sweep + 1 for a value
  // of the generator.
  SampleTwister generator(seed);
  auto move = [&](uint64_t random) -> uint64_t {
    if (!sampling)
      return 1;
    uint64_t skip = 0;
    double r = static_cast<double>(random >> 11) * 0x1.0p-53; // uniform in [0, 1)
    const double x = r * 2 * mean_skip + 0.5;
    if (x >= 0 && x < 0x1.0p63) { // floor by truncation, without a call
      skip = static_cast<uint64_t>(static_cast<int64_t>(x));
    } else {
      double s = std::floor(x);
      if (s >= 0x1.0p63)
        skip = static_cast<uint64_t>(INT64_MAX);
      else if (s > 0) // not for 0 or NaN (r = 0 with an infinite mean)
        skip = static_cast<uint64_t>(s);
    }
    return skip + 1;
  };

  // One row with the inputs where they stand: evaluated at once by passes (the first row,
  // which also builds the flat program), or staged in the flat program's chunk.
  int64_t rows = 0;
  auto ordinary_row = [&] {
    if (flat_ready_) {
      flat_.stage_inputs(staged_++, test_vectors_);
      if (staged_ == flat_.chunk_rows())
        flush_rows(file, front_end);
    } else {
      evaluate_vector(file, front_end);
      count_rows(1, front_end);
      if (rows == 0 && use_flat_) {
        flat_ready_ = flat_.build(top_, plan_, test_vectors_, observed_, list_, holder_);
        sweep_.walk_ports(!flat_ready_); // the flat cycle carries the inputs itself
      }
    }
    ++rows;
  };

  // The moves are drawn ahead, a batch at a time, and used by the rows in order; the draws
  // past the last row are never used.
  constexpr int64_t kMovesAhead = 1024;
  moves_.clear();
  size_t next_move = 0;
  int64_t vectors = 0;
  // Never more vectors than the setting allows, whatever the count above says: a sweep
  // whose count is 0 (an input with an empty range) still walks the other inputs.
  while (vectors < checker_cases) {
    if (next_move == moves_.size()) {
      moves_.resize(static_cast<size_t>(std::min(kMovesAhead, checker_cases - vectors)));
      if (sampling)
        generator.fill(moves_.data(), moves_.size());
      for (uint64_t& m : moves_)
        m = move(m);
      next_move = 0;
    }
    // A program run in chunks of several rows reads its inputs from the chunk alone: as many
    // rows as the sweep can make at once go straight into the chunk's inputs. (One run row
    // by row may evaluate nodes on the wires, the inputs included: the sweep moves after
    // each row is evaluated.) The sweep moves after every row it makes, so the last vector
    // is left to the ordinary way, after which the inputs stay where they are.
    const size_t want = flat_ready_ && flat_.chunk_rows() > 1
                            ? std::min({moves_.size() - next_move,
                                        static_cast<size_t>(flat_.chunk_rows() - staged_),
                                        static_cast<size_t>(checker_cases - vectors - 1)})
                            : 0;
    if (want > 0) {
      flat_.begin_chunk();
      for (size_t k = 0; k < staging_.size(); ++k)
        staging_[k] = flat_.input_rows(k) + staged_;
      const size_t made = sweep_.walk_rows(moves_.data() + next_move, want, staging_.data());
      next_move += made;
      staged_ += static_cast<int32_t>(made);
      rows += static_cast<int64_t>(made);
      vectors += static_cast<int64_t>(made);
      if (staged_ == flat_.chunk_rows())
        flush_rows(file, front_end);
      if (made == want)
        continue;
    }
    // One vector the ordinary way.
    const uint64_t count = moves_[next_move++];
    ordinary_row();
    ++vectors;
    if (vectors == checker_cases || !sweep_.skip_vectors(count))
      break; // the inputs rest at the last vector, or at the ends of their sweeps
  }
  // The flush rows: the pipeline runs on with the inputs resting until the answer to the
  // last vector has reached every output.
  if (vectors > 0)
    for (int32_t k = 0; k < flush; ++k)
      ordinary_row();
  if (trace_)
    trace_->vectors = static_cast<size_t>(vectors);
  flush_rows(file, front_end);
  if (file)
    csv_writer_.finish();
  if (flat_ready_) {
    // The wires as the last cycle left them, then the inputs where the sweep left them,
    // carried across their ports.
    std::vector<int64_t> inputs;
    for (const Wire* w : test_vectors_)
      inputs.push_back(w->in_value);
    flat_.write_back();
    for (size_t k = 0; k < test_vectors_.size(); ++k)
      test_vectors_[k]->set_value(inputs[k]);
    sweep_.walk_ports(true);
  }
  if (front_end)
    front_end->progress(progress_steps_);
  return rows;
}

} // namespace vlm
