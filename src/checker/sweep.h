// The test-vector sweep of a check run: an odometer over the entry module's inputs (the
// first input changes fastest), followed by flush cycles that keep a pipeline running
// after the last vector with the inputs resting at their last values.
//
// Counts are arithmetic: an input may sweep up to 2^64 values, so nothing here walks a
// range value by value. Jumping ahead by many vectors (the sampling of a large sweep) is
// one mixed-radix addition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlm {

class IndentedList;
class Wire;

// The generator of a sampled sweep: the 64-bit Mersenne Twister of the standard library
// (std::mt19937_64, the same values for the same seed), its values made a batch at a time
// in loops that vectorise.
class SampleTwister {
public:
  explicit SampleTwister(uint64_t seed);
  // The next `count` values.
  void fill(uint64_t* out, size_t count);

private:
  static constexpr size_t kWords = 312; // the state; the twist reads words 156 apart
  static constexpr size_t kShift = 156;
  void twist();
  uint64_t state_[kWords];
  size_t next_ = kWords; // the state word of the next value
};

// An input while TestSweep::walk_rows runs: its sweep, digit and value.
struct TestSweepLane {
  uint64_t from = 0, step = 0, top = 0, digit = 0, next = 0;
  int64_t value = 0;
  size_t since = 0; // the first row of the value
};

class TestSweep {
public:
  // `vectors` are the test vectors, fastest first; the sweep reads and writes their
  // from/to/step and value fields.
  TestSweep(const std::vector<Wire*>& vectors, IndentedList* list)
      : vectors_(vectors), list_(list) {}

  // Number of sweep values of one input: floor((to - from) / step) + 1, 0 when to < from,
  // with a step below 1 used as 1. Exact up to 2^64.
  static double value_count(const Wire* wire);
  // The product of the value counts of all inputs.
  double vector_count() const;

  // Odometer step from test vector `index` on; false when the sweep wrapped (every input
  // then rests at its `to`).
  bool inc_vector_value(int32_t index);
  // dummy_clock >= 0: stores the flush count, true. -1: the next vector (true), or, when
  // the sweep is exhausted, one flush cycle: true while the flush count stays above 0.
  bool next_vector(int32_t dummy_clock);
  // The same as `count` calls of next_vector(-1); false as soon as one of them would be.
  bool skip_vectors(uint64_t count);

  int64_t flush_count() const { return dummy_clock_; }

  // Many moves at once, for a run that reads the inputs' values itself (walk_ports off):
  // for each row r, columns[k][r] gets input k's value, then the sweep moves on by
  // counts[r] vectors (each at least 1), as skip_vectors(counts[r]) would. Stops before a
  // row whose move is not a plain mixed-radix step: one that passes the last vector, a
  // count of 2^62 or more, an input off its sweep values, registered or sweeping 2^62
  // values or more. Returns the rows written; the inputs stand where the last move left
  // them, and the caller makes the next row the ordinary way.
  size_t walk_rows(const uint64_t* counts, size_t rows, int64_t* const* columns);

  // Whether a new input value is carried across the input's port pairs at once (the
  // default); off while the check run reads the inputs' values itself and carries them.
  void walk_ports(bool on) { walk_ports_ = on; }

private:
  void assign(Wire* wire, int64_t v) const;
  // Puts input `i` on digit `d` of its sweep, its position kept when the value is taken.
  void move_to(size_t i, uint64_t d);
  // `calls` flush cycles at once; true while the flush count stays above 0.
  bool spend_flush(uint64_t calls);

  // The digit of an input's value and its radix - 1, kept from the last skip while the
  // input's value and range stay the same (the divisions are most of a skip's work).
  struct Position {
    int64_t from = 0, to = 0, step = 0, value = 0;
    uint64_t digit = 0, top = 0;
    bool known = false;
    bool on_grid = false; // the value is from + digit * step: a skip leaves it as it is
  };
  const Position& position(size_t i);

  const std::vector<Wire*>& vectors_;
  std::vector<Position> positions_;
  std::vector<TestSweepLane> lanes_;
  std::vector<uint64_t> digits_;
  IndentedList* list_;
  int64_t dummy_clock_ = 0;
  bool walk_ports_ = true;
};

} // namespace vlm
