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
      Wire* w = vectors_[0];
      const uint64_t d = first.digit + count;
      const int64_t v = static_cast<int64_t>(static_cast<uint64_t>(w->from) +
                                             d * static_cast<uint64_t>(effective_step(w)));
      if (v != w->value())
        assign(w, v);
      if (w->value() == v) {
        Position& p = positions_[0];
        p.value = v;
        p.digit = d;
        p.on_grid = true;
      }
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
    for (size_t i = 0; i < vectors_.size(); ++i) {
      Wire* w = vectors_[i];
      uint64_t offset = digits_[i] * static_cast<uint64_t>(effective_step(w));
      int64_t v = static_cast<int64_t>(static_cast<uint64_t>(w->from) + offset);
      if (v != w->value())
        assign(w, v);
      if (w->value() == v) { // the digit of the new value is known
        positions_[i].value = v;
        positions_[i].digit = digits_[i];
        positions_[i].on_grid = true;
      }
    }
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

size_t TestSweep::walk_rows(const uint64_t* counts, size_t rows, int64_t* const* columns) {
  constexpr uint64_t kLimit = uint64_t{1} << 62; // sums of a digit and a carry stay exact
  const size_t n = vectors_.size();
  if (n == 0 || rows == 0 || walk_ports_)
    return 0;
  lanes_.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const Wire* w = vectors_[i];
    const Position& p = position(i);
    if (w->registered || !p.on_grid || p.top >= kLimit)
      return 0;
    lanes_[i] = {static_cast<uint64_t>(w->from),
                 static_cast<uint64_t>(effective_step(w)),
                 p.top,
                 p.digit,
                 0,
                 p.value,
                 0};
  }
  Lane* lanes = lanes_.data();
  Lane& first = lanes[0];
  int64_t* first_column = columns[0];
  size_t row = 0;
  for (; row < rows; ++row) {
    const uint64_t count = counts[row];
    if (count >= kLimit)
      break;
    first_column[row] = first.value;
    const uint64_t t = first.digit + count;
    if (t <= first.top) { // most moves stay within the first input's sweep
      first.digit = t;
      first.value = static_cast<int64_t>(first.from + t * first.step);
      continue;
    }
    // The carry goes up the inputs; it does not grow on the way (a digit is below its
    // radix), so every sum stays below 2^63 + 2^62.
    uint64_t carry = t / (first.top + 1);
    size_t i = 1;
    for (; i < n && carry != 0; ++i) {
      Lane& l = lanes[i];
      const uint64_t u = l.digit + carry;
      l.next = u <= l.top ? u : u % (l.top + 1);
      carry = u <= l.top ? 0 : u / (l.top + 1);
    }
    if (carry != 0)
      break; // past the last vector: the flush cycles follow
    first.digit = t % (first.top + 1);
    first.value = static_cast<int64_t>(first.from + first.digit * first.step);
    for (size_t k = 1; k < i; ++k) {
      Lane& l = lanes[k];
      if (l.next == l.digit)
        continue;
      std::fill(columns[k] + l.since, columns[k] + row + 1, l.value);
      l.since = row + 1;
      l.digit = l.next;
      l.value = static_cast<int64_t>(l.from + l.digit * l.step);
    }
  }
  for (size_t i = 0; i < n; ++i) {
    Lane& l = lanes[i];
    if (i > 0)
      std::fill(columns[i] + l.since, columns[i] + row, l.value);
    Wire* w = vectors_[i];
    w->in_value = l.value;
    Position& p = positions_[i];
    p.value = l.value;
    p.digit = l.digit;
  }
  return row;
}

const TestSweep::Position& TestSweep::position(size_t i) {
  if (positions_.size() != vectors_.size())
    positions_.assign(vectors_.size(), Position{});
  Position& p = positions_[i];
  const Wire* w = vectors_[i];
  const int64_t v = w->value();
  if (!p.known || p.value != v || p.from != w->from || p.to != w->to || p.step != w->step) {
    const uint64_t d = static_cast<uint64_t>(digit(w));
    const bool on_grid = static_cast<int64_t>(static_cast<uint64_t>(w->from) +
                                              d * static_cast<uint64_t>(effective_step(w))) == v;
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
