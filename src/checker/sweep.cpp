// The odometer of the check run.
//
// Positions: input i takes the values from + d*step for d in [0, radix); the inputs form
// a mixed-radix number with input 0 as its lowest digit. An input whose sweep is empty
// (to < from) never leaves `from`: its radix is 1, although it counts 0 values.
#include "checker/sweep.h"

#include <algorithm>
#include <string>

#include "netlist/wire.h"
#include "workbench/messages.h"

namespace vlm {
namespace {

__extension__ typedef unsigned __int128 Count;

// Large enough for every count the sweep compares, small enough that sums of two stay
// exact.
constexpr Count kSaturated = Count{1} << 120;

Count sat_add(Count a, Count b) {
  return a + b >= kSaturated ? kSaturated : a + b;
}
Count sat_mul(Count a, Count b) {
  if (a == 0 || b == 0)
    return 0;
  return a >= kSaturated / b ? kSaturated : a * b;
}

int64_t effective_step(const Wire* wire) {
  return wire->step < 1 ? 1 : wire->step;
}

// to - from as an unsigned distance, exact for to >= from.
uint64_t distance(int64_t from, int64_t to) {
  return static_cast<uint64_t>(to) - static_cast<uint64_t>(from);
}

// The value of digit `d` of an input's sweep (wrapping like the digit walk).
int64_t grid_value(const Wire* wire, uint64_t d) {
  return static_cast<int64_t>(static_cast<uint64_t>(wire->from) +
                              d * static_cast<uint64_t>(effective_step(wire)));
}

Count exact_value_count(const Wire* wire) {
  if (wire->to < wire->from)
    return 0;
  return Count{distance(wire->from, wire->to) / static_cast<uint64_t>(effective_step(wire))} + 1;
}

Count radix(const Wire* wire) {
  Count n = exact_value_count(wire);
  return n == 0 ? 1 : n;
}

// The digit of an input at its current value (clamped into the digit range).
Count digit(const Wire* wire) {
  int64_t v = wire->value();
  if (v <= wire->from)
    return 0;
  Count d = Count{distance(wire->from, v) / static_cast<uint64_t>(effective_step(wire))};
  Count r = radix(wire);
  return d < r ? d : r - 1;
}

} // namespace

void TestSweep::assign(Wire* wire, int64_t v) const {
  if (walk_ports_)
    wire->set_value(v);
  else
    wire->in_value = v;
}

double TestSweep::value_count(const Wire* wire) {
  return static_cast<double>(exact_value_count(wire));
}

double TestSweep::vector_count() const {
  double n = 1.0;
  for (const Wire* w : vectors_)
    n *= value_count(w);
  return n;
}

bool TestSweep::inc_vector_value(int32_t index) {
  const int32_t count = static_cast<int32_t>(vectors_.size());
  if (index < 0 || index >= count) {
    if (list_)
      list_->Add("*** error(inc_vector_value): index(" + std::to_string(index) +
                 ") > vector_count(" + std::to_string(count) + ")");
    return false;
  }
  // The carry walks up the inputs; each one it passes restarts from `from`.
  for (int32_t i = index; i < count; ++i) {
    Wire* w = vectors_[i];
    int64_t step = effective_step(w);
    int64_t v = w->value();
    if (v <= w->to && static_cast<uint64_t>(step) <= distance(v, w->to)) {
      assign(w, v + step);
      return true;
    }
    assign(w, w->from);
  }
  for (Wire* w : vectors_)
    assign(w, w->to);
  return false;
}

bool TestSweep::next_vector(int32_t dummy_clock) {
  if (dummy_clock >= 0) {
    dummy_clock_ = dummy_clock;
    return true;
  }
  if (inc_vector_value(0))
    return true;
  --dummy_clock_;
  return dummy_clock_ > 0;
}

bool TestSweep::skip_vectors(uint64_t count) {
  if (count == 0)
    return true;
  if (count == 1)
    return next_vector(-1);
  if (vectors_.empty())
    return spend_flush(count);

  // Most skips stay within the first input's sweep: when every other input stands on one
  // of its sweep values, only the first one moves.
  if (const Position& first = position(0); count <= first.top - first.digit) {
    bool others_stay = true;
    for (size_t i = 1; i < vectors_.size() && others_stay; ++i)
      others_stay = position(i).on_grid;
    if (others_stay) {
      move_to(0, first.digit + count);
      return true;
    }
  }

  // Add `count` to the mixed-radix position; above the last carry the digits stay.
  Count carry = count;
  digits_.resize(vectors_.size());
  for (size_t i = 0; i < vectors_.size(); ++i) {
    const Position& p = position(i);
    if (carry == 0) {
      digits_[i] = p.digit;
      continue;
    }
    const Count r = Count{p.top} + 1;
    const Count t = Count{p.digit} + carry;
    if (t >> 64 == 0 && r >> 64 == 0) {
      const uint64_t t64 = static_cast<uint64_t>(t), r64 = static_cast<uint64_t>(r);
      digits_[i] = t64 % r64;
      carry = t64 / r64;
    } else {
      digits_[i] = static_cast<uint64_t>(t % r);
      carry = t / r;
    }
  }
  if (carry == 0) {
    for (size_t i = 0; i < vectors_.size(); ++i)
      move_to(i, digits_[i]);
    return true;
  }

  // The sweep runs out on the way: the call that passes the last vector and every call
  // after it are flush cycles. Their number is the overshoot past the last position + 1.
  Count total = 1;
  Count overshoot = 0;
  for (size_t i = 0; i < vectors_.size(); ++i) {
    overshoot = sat_add(overshoot, sat_mul(Count{digits_[i]}, total));
    total = sat_mul(total, radix(vectors_[i]));
  }
  Count flush_calls = sat_add(sat_add(sat_mul(carry - 1, total), overshoot), 1);
  for (Wire* w : vectors_)
    assign(w, w->to);
  return spend_flush(flush_calls > Count{UINT64_MAX} ? UINT64_MAX
                                                     : static_cast<uint64_t>(flush_calls));
}

namespace {

// Word k of the state after the twist: `next` (the word kShift on) mixed with the upper
// bit of `word` and the lower bits of the word after it.
uint64_t twisted(uint64_t word, uint64_t after, uint64_t next) {
  const uint64_t y = (word & (~uint64_t{0} << 31)) | (after & ((uint64_t{1} << 31) - 1));
  return next ^ (y >> 1) ^ ((uint64_t{0} - (y & 1)) & 0xb5026f5aa96619e9);
}

} // namespace

SampleTwister::SampleTwister(uint64_t seed) {
  state_[0] = seed;
  for (size_t i = 1; i < kWords; ++i)
    state_[i] = 6364136223846793005 * (state_[i - 1] ^ (state_[i - 1] >> 62)) + i;
}

void SampleTwister::twist() {
  for (size_t k = 0; k < kWords - kShift; ++k)
    state_[k] = twisted(state_[k], state_[k + 1], state_[k + kShift]);
  for (size_t k = kWords - kShift; k < kWords - 1; ++k)
    state_[k] = twisted(state_[k], state_[k + 1], state_[k + kShift - kWords]);
  state_[kWords - 1] = twisted(state_[kWords - 1], state_[0], state_[kShift - 1]);
  next_ = 0;
}

void SampleTwister::fill(uint64_t* out, size_t count) {
  while (count > 0) {
    if (next_ == kWords)
      twist();
    const size_t n = std::min(count, kWords - next_);
    const uint64_t* words = state_ + next_;
    for (size_t i = 0; i < n; ++i) { // the tempering
      uint64_t z = words[i];
      z ^= (z >> 29) & 0x5555555555555555;
      z ^= (z << 17) & 0x71d67fffeda60000;
      z ^= (z << 37) & 0xfff7eee000000000;
      z ^= z >> 43;
      out[i] = z;
    }
    out += n;
    count -= n;
    next_ += n;
  }
}

namespace {

// Sums of a digit and a count or carry below this stay exact in 64 bits.
constexpr uint64_t kWalkLimit = uint64_t{1} << 62;

// The rows of TestSweep::walk_rows over `n` inputs at `lanes` (`kTwo`: n >= 2). The digits
// of the first two inputs are held in locals and written into their columns every row (made
// values afterwards); a move that carries at most once into the second input, and not out of
// it, takes no branch. The other inputs change rarely: their columns are filled with values
// when they change and at the end.
template <bool kTwo>
size_t walk_lanes(TestSweepLane* lanes, size_t n, const uint64_t* counts, size_t rows,
                  int64_t* const* columns) {
  const uint64_t top0 = lanes[0].top, top1 = kTwo ? lanes[1].top : 0;
  uint64_t d0 = lanes[0].digit, d1 = kTwo ? lanes[1].digit : 0;
  uint64_t* const digits0 = reinterpret_cast<uint64_t*>(columns[0]);
  uint64_t* const digits1 = kTwo ? reinterpret_cast<uint64_t*>(columns[1]) : nullptr;
  size_t row = 0;
  for (; row < rows; ++row) {
    const uint64_t count = counts[row];
    digits0[row] = d0;
    if constexpr (kTwo)
      digits1[row] = d1;
    const uint64_t t = d0 + count;
    const uint64_t wrap = t > top0 ? 1 : 0;
    const uint64_t u0 = t - ((top0 + 1) & (0 - wrap));
    const uint64_t u1 = d1 + wrap;
    if (((count >= kWalkLimit) | (u0 > top0) | (u1 > top1)) == 0) [[likely]] {
      d0 = u0;
      d1 = u1;
      continue;
    }
    if (count >= kWalkLimit)
      break;
    // The carry goes up the inputs; it does not grow on the way (a digit is below its
    // radix), so every sum stays below 2^63 + 2^62.
    uint64_t carry = t / (top0 + 1);
    uint64_t next1 = d1;
    size_t i = 1;
    for (; i < n && carry != 0; ++i) {
      TestSweepLane& l = lanes[i];
      const uint64_t u = (i == 1 ? d1 : l.digit) + carry;
      const uint64_t next = u <= l.top ? u : u % (l.top + 1);
      carry = u <= l.top ? 0 : u / (l.top + 1);
      (i == 1 ? next1 : l.next) = next;
    }
    if (carry != 0)
      break; // past the last vector: the flush cycles follow
    d0 = t % (top0 + 1);
    d1 = next1;
    for (size_t k = 2; k < i; ++k) {
      TestSweepLane& l = lanes[k];
      if (l.next == l.digit)
        continue;
      std::fill(columns[k] + l.since, columns[k] + row + 1, l.value);
      l.since = row + 1;
      l.digit = l.next;
      l.value = static_cast<int64_t>(l.from + l.digit * l.step);
    }
  }
  // The digits of the first two inputs made values.
  for (size_t k = 0; k < (kTwo ? 2 : 1); ++k) {
    TestSweepLane& l = lanes[k];
    l.digit = k == 0 ? d0 : d1;
    l.value = static_cast<int64_t>(l.from + l.digit * l.step);
    uint64_t* const digits = reinterpret_cast<uint64_t*>(columns[k]);
    const uint64_t from = l.from, step = l.step;
    if (step == 1) // the usual sweep: an addition, which vectorises
      for (size_t r = 0; r < row; ++r)
        digits[r] += from;
    else
      for (size_t r = 0; r < row; ++r)
        digits[r] = from + digits[r] * step;
  }
  for (size_t k = 2; k < n; ++k)
    std::fill(columns[k] + lanes[k].since, columns[k] + row, lanes[k].value);
  return row;
}

} // namespace

size_t TestSweep::walk_rows(const uint64_t* counts, size_t rows, int64_t* const* columns) {
  const size_t n = vectors_.size();
  if (n == 0 || rows == 0 || walk_ports_)
    return 0;
  lanes_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Wire* w = vectors_[i];
    const Position& p = position(i);
    if (w->registered || !p.on_grid || p.top >= kWalkLimit)
      return 0;
    lanes_[i] = {static_cast<uint64_t>(w->from),
                 static_cast<uint64_t>(effective_step(w)),
                 p.top,
                 p.digit,
                 0,
                 p.value,
                 0};
  }
  const size_t made = n >= 2 ? walk_lanes<true>(lanes_.data(), n, counts, rows, columns)
                             : walk_lanes<false>(lanes_.data(), n, counts, rows, columns);
  for (size_t i = 0; i < n; ++i) {
    const TestSweepLane& l = lanes_[i];
    vectors_[i]->in_value = l.value;
    Position& p = positions_[i];
    p.value = l.value;
    p.digit = l.digit;
  }
  return made;
}

void TestSweep::move_to(size_t i, uint64_t d) {
  Wire* w = vectors_[i];
  const int64_t v = grid_value(w, d);
  if (v != w->value())
    assign(w, v);
  if (w->value() == v) { // the digit of the new value is known
    Position& p = positions_[i];
    p.value = v;
    p.digit = d;
    p.on_grid = true;
  }
}

const TestSweep::Position& TestSweep::position(size_t i) {
  if (positions_.size() != vectors_.size())
    positions_.assign(vectors_.size(), Position{});
  Position& p = positions_[i];
  const Wire* w = vectors_[i];
  const int64_t v = w->value();
  if (!p.known || p.value != v || p.from != w->from || p.to != w->to || p.step != w->step) {
    const uint64_t d = static_cast<uint64_t>(digit(w));
    const bool on_grid = grid_value(w, d) == v;
    p = {w->from, w->to, w->step, v, d, static_cast<uint64_t>(radix(w) - 1), true, on_grid};
  }
  return p;
}

bool TestSweep::spend_flush(uint64_t calls) {
  // Each call counts one flush cycle down; once the count is used up every further call
  // is false as well, so the count can stop at 0.
  if (dummy_clock_ <= 0 || calls >= static_cast<uint64_t>(dummy_clock_))
    dummy_clock_ = 0;
  else
    dummy_clock_ -= static_cast<int64_t>(calls);
  return dummy_clock_ > 0;
}

} // namespace vlm
