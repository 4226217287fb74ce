// The constant-multiplier decomposition search. A constant c > 0 is cut into blocks of
// `const_mul_bits` bits, each starting at a set bit; every block gets a chain 1, p1, p2, ...
// in which each step is cur + (curs << s) or |(curs << s) - cur| of two earlier steps, and
// the last step is the block value. The multiplier builds one adder per step and adds the
// block results at their bit positions.
// Within a block, chains are tried in increasing length; for each length every choice of
// operands, shifts and sum/difference is enumerated in a fixed order (an odometer over the
// steps), and the last step is solved in closed form (fix_last). The first chain found is
// the result, so the enumeration order decides which of several equally short chains is
// built. Blocks of more than 16 significant bits are not searched (the enumeration has no
// useful bound there): they get the canonical signed-digit chain and a warning.
// Equal step values across the blocks are marked afterwards (remove_dup) so that each is
// built once.
#include "ops/parts.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

constexpr int64_t kMax64 = std::numeric_limits<int64_t>::max();
// Blocks below this value are searched exhaustively; a block of b bits always has a chain
// of at most b steps, so the 16 chain lengths tried suffice.
constexpr int64_t kSearchLimit = int64_t{1} << 16;
constexpr int32_t kMaxChainSize = 16;

// x * 2^s for x >= 0, saturating at the largest 64-bit value.
int64_t shl_sat(int64_t x, int32_t s) {
  if (x <= 0 || s <= 0)
    return x;
  if (s >= 63 || x > (kMax64 >> s))
    return kMax64;
  return x << s;
}

int64_t add_sat(int64_t a, int64_t b) {
  if (a > 0 && b > kMax64 - a)
    return kMax64;
  return a + b;
}

int64_t odd_part(int64_t x) {
  return x >> std::countr_zero(static_cast<uint64_t>(x));
}

} // namespace

// ---- Parts ----

Parts::Parts() = default;

Parts::Parts(Parts* first, Parts* prev)
    : _value(3), _valid(false), _first_parts(first), _prev_parts(prev), _cur_parts(first),
      _curs_parts(first), _s_cnt(1) {}

void Parts::set_cur_parts(Parts* p) {
  _cur_parts = p;
  _valid = false;
}

void Parts::set_curs_parts(Parts* p) {
  _curs_parts = p;
  _valid = false;
}

void Parts::set_s_cnt(int32_t s) {
  _s_cnt = s;
  _valid = false;
}

void Parts::set_use_diff(bool d) {
  _use_diff = d;
  _valid = false;
}

void Parts::set_alt_parts(Parts* p) {
  _alt_parts = p;
  _valid = false;
}

int64_t Parts::eval() {
  if (is_root())
    _value = 1;
  else if (!_cur_parts)
    _value = -1;
  else if (!_curs_parts)
    _value = -2;
  else {
    int64_t a = _cur_parts->get_value();
    int64_t b = shl_sat(_curs_parts->get_value(), _s_cnt);
    if (!_use_diff)
      _value = add_sat(a, b);
    else
      _value = b >= a ? b - a : a - b;
  }
  _valid = true;
  return _value;
}

// Digits from fastest to slowest: shift, sum/difference, first operand, second operand,
// then the previous step. Sums run through the shifts while they stay in range; a
// difference is taken at shift 1 unchecked and then while it stays in range.
bool Parts::next(int64_t minimum, int64_t maximum) {
  if (is_root())
    return false;
  set_s_cnt(_s_cnt + 1);
  int64_t v = get_value();
  if (minimum < v && v < maximum)
    return true;
  set_s_cnt(1);
  set_use_diff(!_use_diff);
  if (_use_diff)
    return true;
  if (_cur_parts != _prev_parts) {
    set_cur_parts(_cur_parts->_next_parts);
    return true;
  }
  set_cur_parts(_first_parts);
  if (_curs_parts != _prev_parts) {
    set_curs_parts(_curs_parts->_next_parts);
    return true;
  }
  set_curs_parts(_first_parts);
  return _prev_parts->next(minimum, maximum);
}

bool bingo(int64_t tt, int64_t ss, Parts* parts, IndentedList* /*list*/) {
  if (tt < 0 || ss <= 0 || tt % ss != 0)
    return false;
  int64_t q = tt / ss;
  int32_t s = 0;
  while (q != 0 && q % 2 == 0) {
    q /= 2;
    ++s;
  }
  if (q != 1)
    return false;
  parts->set_s_cnt(s);
  return true;
}

// ---- PartsBox ----

PartsBox::PartsBox(int64_t target, int32_t size, int32_t pre_shift)
    : target(target), pre_shift(pre_shift) {
  double bound = static_cast<double>(target) * 1.5;
  maximum = bound >= 9.0e18 ? kMax64 : static_cast<int64_t>(bound);
  owned_.push_back(std::make_unique<Parts>());
  Parts* first = owned_.back().get();
  box.push_back(first);
  for (int32_t i = 1; i < size; ++i) {
    Parts* prev = box.back();
    owned_.push_back(std::make_unique<Parts>(first, prev));
    Parts* step = owned_.back().get();
    prev->_next_parts = step;
    step->eval();
    box.push_back(step);
  }
}

bool PartsBox::fix_last(int64_t target, IndentedList* list) {
  Parts* last = get_last_parts();
  if (last->is_root())
    return false;
  size_t earlier = box.size() - 1;
  // Both closing forms for operands a (unshifted) and b (shifted): a + (b << s), (b << s) - a.
  auto closes = [&](int64_t a, int64_t b) {
    if (bingo(target - a, b, last, list)) {
      last->set_use_diff(false);
      return true;
    }
    if (a <= kMax64 - target && bingo(target + a, b, last, list)) {
      last->set_use_diff(true);
      return true;
    }
    return false;
  };
  last->set_cur_parts(last->_prev_parts);
  int64_t a = last->_cur_parts->get_value();
  for (size_t j = 0; j < earlier; ++j) {
    last->set_curs_parts(box[j]);
    if (closes(a, box[j]->get_value()))
      return true;
  }
  last->set_curs_parts(last->_prev_parts);
  int64_t b = last->_curs_parts->get_value();
  for (size_t j = 0; j < earlier; ++j) {
    last->set_cur_parts(box[j]);
    if (closes(box[j]->get_value(), b))
      return true;
  }
  return false;
}

namespace {

// Whether bingo(tt, ss) would succeed: tt = ss * 2^s for some s >= 0.
bool is_shifted(int64_t tt, int64_t ss) {
  if (tt <= 0 || ss <= 0 || tt % ss != 0)
    return false;
  return std::has_single_bit(static_cast<uint64_t>(tt / ss));
}

// The enumeration of one chain length as nested loops over plain values, visiting the step
// positions in exactly the order of the Parts::next odometer, so that the first position
// where the chain closes is the one the odometer reaches first.
// Step k (1 .. size-2) runs: second operand (slowest), first operand, then the sums with
// shift 1 (unchecked), 2, ... while in range, then the differences likewise. At the last
// enumerated step p every position is a leaf, where the odometer checks the last step's
// value (3 at the very first leaf, 3p afterwards, as fix_last leaves it with both operands
// on p) and then fix_last. With every step odd and positive, fix_last closes exactly when
//   target - p = x << m or target + p = x << m   (x an earlier step or p itself, m >= 0), or
//   target - x = p << m or target + x = p << m   (x an earlier step).
// For a given set of earlier steps these p form a small set: the "closing values" of each
// step x (target - (x << m), (x << m) - target, the odd parts of target -+ x) and those of
// p alone (target / (2^m + 1), target / (2^m - 1), and target / 3 for the value 3p). A
// count per value below the search bound holds how many steps currently close at it, kept
// up to date as steps change, so that a leaf is one look-up.
class QuickSearch {
public:
  struct Position {
    int32_t cur = 0, curs = 0, s_cnt = 1;
    bool use_diff = false;
  };

  QuickSearch(int64_t target, int64_t maximum, int32_t size)
      : target_(target), maximum_(maximum), size_(size),
        closing_(static_cast<size_t>(std::max<int64_t>(maximum, 0)) + 1, 0) {
    value_[0] = 1;
    count_closing(1, 1);
    for (int32_t m = 0; m < 62 && (int64_t{1} << m) - 1 <= target; ++m) {
      int64_t up = (int64_t{1} << m) + 1;
      int64_t down = (int64_t{1} << m) - 1;
      if (up <= target && target % up == 0)
        count_value(target / up, 1);
      if (m > 0 && target % down == 0)
        count_value(target / down, 1);
    }
    if (target % 3 == 0)
      count_value(target / 3, 1);
  }

  // True when a position closes the chain; positions() then holds it (entries 1 .. size-2).
  bool run() { return level(1); }
  const Position* positions() const { return pos_; }
  // The leaf found is the very first one: the last step is still in its initial state.
  bool first_leaf() const { return found_at_first_; }

private:
  static bool plain(int64_t x, int64_t target) {
    return x > 0 && x % 2 != 0 && x <= kMax64 - target;
  }

  void count_value(int64_t v, int32_t delta) {
    if (v > 0 && v < static_cast<int64_t>(closing_.size()))
      closing_[static_cast<size_t>(v)] += delta;
  }

  // Adds delta to the count of every value p that closes the chain through step value x.
  void count_closing(int64_t x, int32_t delta) {
    if (x < target_)
      count_value(odd_part(target_ - x), delta);
    count_value(odd_part(target_ + x), delta);
    int64_t bound = static_cast<int64_t>(closing_.size());
    for (int32_t m = 0; m < 62; ++m) {
      int64_t xm = shl_sat(x, m);
      if (xm < target_)
        count_value(target_ - xm, delta);
      else if (xm - target_ < bound)
        count_value(xm - target_, delta);
      else
        break;
    }
  }

  bool level(int32_t k) {
    for (int32_t curs = 0; curs < k; ++curs)
      for (int32_t cur = 0; cur < k; ++cur) {
        int64_t a = value_[cur];
        int64_t b = value_[curs];
        for (int32_t s = 1;; ++s) {
          int64_t v = add_sat(a, shl_sat(b, s));
          if (s > 1 && !(0 < v && v < maximum_))
            break;
          if (visit(k, {cur, curs, s, false}, v))
            return true;
        }
        for (int32_t s = 1;; ++s) {
          int64_t bs = shl_sat(b, s);
          int64_t v = bs >= a ? bs - a : a - bs;
          if (s > 1 && !(0 < v && v < maximum_))
            break;
          if (visit(k, {cur, curs, s, true}, v))
            return true;
        }
      }
    return false;
  }

  bool visit(int32_t k, Position p, int64_t v) {
    pos_[k] = p;
    value_[k] = v;
    if (k < size_ - 2) {
      bool counted = plain(v, target_);
      if (counted)
        count_closing(v, 1);
      else
        ++unplain_;
      if (level(k + 1))
        return true;
      if (counted)
        count_closing(v, -1);
      else
        --unplain_;
      return false;
    }
    bool first = first_leaf_;
    first_leaf_ = false;
    if (!first && unplain_ == 0 && plain(v, target_) && v < static_cast<int64_t>(closing_.size()))
      return closing_[static_cast<size_t>(v)] != 0;
    int64_t last = first ? 3 : (v <= kMax64 / 3 ? 3 * v : -1);
    found_at_first_ = first;
    return last == target_ || closes(k, v);
  }

  // fix_last's own tests for the leaf p = v.
  bool closes(int32_t k, int64_t v) const {
    auto either = [this](int64_t a, int64_t b) {
      return is_shifted(target_ - a, b) || (a <= kMax64 - target_ && is_shifted(target_ + a, b));
    };
    for (int32_t j = 0; j <= k; ++j)
      if (either(v, value_[j]) || either(value_[j], v))
        return true;
    return false;
  }

  int64_t target_, maximum_;
  int32_t size_;
  bool first_leaf_ = true;
  bool found_at_first_ = false;
  int32_t unplain_ = 0; // earlier steps that are not odd and positive (never met)
  int64_t value_[kMaxChainSize] = {};
  Position pos_[kMaxChainSize] = {};
  std::vector<uint16_t> closing_;
};

// Runs the enumeration of one chain length through the Parts odometer; true when the last
// step equals target.
bool search_size(PartsBox& b, int64_t target, IndentedList* list) {
  Parts* last = b.get_last_parts();
  size_t size = b.box.size();
  while (true) {
    if (last->get_value() == target)
      return true;
    if (size == 1 || b.fix_last(target, list))
      return size > 1;
    if (size <= 2 || !last->_prev_parts->next(b.minimum, b.maximum))
      return false;
  }
}

// The same enumeration through QuickSearch; the position found is set on the steps and
// closed by the odometer's own checks. The box is left as the odometer leaves it.
bool quick_search_size(PartsBox& b, int64_t target, IndentedList* list) {
  int32_t size = static_cast<int32_t>(b.box.size());
  Parts* last = b.get_last_parts();
  QuickSearch search(target, b.maximum, size);
  bool found = search.run();
  if (found)
    for (int32_t k = 1; k < size - 1; ++k) {
      const QuickSearch::Position& p = search.positions()[k];
      Parts* step = b.box[k];
      step->set_cur_parts(b.box[p.cur]);
      step->set_curs_parts(b.box[p.curs]);
      step->set_s_cnt(p.s_cnt);
      step->set_use_diff(p.use_diff);
    }
  if (!found || !search.first_leaf()) {
    last->set_cur_parts(last->_prev_parts);
    last->set_curs_parts(last->_prev_parts);
  }
  if (!found)
    return false;
  bool closed = last->get_value() == target || b.fix_last(target, list);
  assert(closed && "quick search position does not close the chain");
  return closed;
}

// The canonical signed-digit expansion of an odd target as a chain: the root stands for the
// top digit and each step appends the next non-zero digit, p = (prev << gap) +- 1.
PartsBox signed_digit_chain(int64_t target, int32_t pre_shift) {
  std::vector<std::pair<int32_t, int32_t>> digits; // (position, +1 or -1), low first
  uint64_t n = static_cast<uint64_t>(target);
  for (int32_t pos = 0; n != 0; ++pos, n >>= 1) {
    if (n % 2 == 0)
      continue;
    int32_t d = n % 4 == 1 ? 1 : -1;
    digits.emplace_back(pos, d);
    n = d > 0 ? n - 1 : n + 1;
  }
  if (digits.back().first >= 63) { // the expansion needs 64 bits: take the plain binary one
    digits.clear();
    for (int32_t pos = 0; pos < 63; ++pos)
      if ((target >> pos) & 1)
        digits.emplace_back(pos, 1);
  }
  PartsBox b(target, static_cast<int32_t>(digits.size()), pre_shift);
  for (size_t k = 1; k < b.box.size(); ++k) {
    Parts* step = b.box[k];
    const auto& [pos, d] = digits[digits.size() - 1 - k];
    step->set_cur_parts(b.box[0]);
    step->set_curs_parts(step->_prev_parts);
    step->set_s_cnt(digits[digits.size() - k].first - pos);
    step->set_use_diff(d < 0);
  }
  for (Parts* step : b.box)
    step->eval();
  assert(b.get_last_parts()->get_value() == target && "signed-digit chain mismatch");
  return b;
}

PartsBox calc_chain(int64_t target, int32_t pre_shift, IndentedList* list, bool quick) {
  while (target > 0 && target % 2 == 0) {
    target /= 2;
    ++pre_shift;
  }
  if (target <= 0)
    return PartsBox(target, 1, pre_shift);
  if (target >= kSearchLimit) {
    PartsBox b = signed_digit_chain(target, pre_shift);
    if (list)
      list->Add("*** warning(mul-const): block " + std::to_string(target) +
                " is wider than 16 bits; signed-digit chain of " +
                std::to_string(b.box.size() - 1) + " adders used");
    return b;
  }
  for (int32_t size = 1;; ++size) {
    PartsBox b(target, size, pre_shift);
    bool found =
        quick && size > 2 ? quick_search_size(b, target, list) : search_size(b, target, list);
    if (found || size == kMaxChainSize) {
      for (Parts* step : b.box) // leave every cached value current
        step->get_value();
      return b;
    }
  }
}

} // namespace

PartsBox PartsBox::calc(int64_t target, int32_t pre_shift, IndentedList* list) {
  return calc_chain(target, pre_shift, list, true);
}

PartsBox PartsBox::calc_plain(int64_t target, int32_t pre_shift, IndentedList* list) {
  return calc_chain(target, pre_shift, list, false);
}

std::vector<PartsBox> PartsBox::generate(int64_t const_val, IndentedList* list, Eiviron* eiviron) {
  std::vector<PartsBox> boxes;
  if (const_val <= 0)
    return boxes;
  int32_t bits = eiviron ? eiviron->const_mul_bits : 16;
  if (bits < 1) {
    if (list)
      list->Add("*** warning(mul-const): block size " + std::to_string(bits) +
                " is below 1; blocks of 1 bit used");
    bits = 1;
  }
  int64_t x = const_val;
  int32_t shift = std::countr_zero(static_cast<uint64_t>(x));
  x >>= shift;
  while (x != 0) {
    int64_t chunk = bits >= 63 ? x : x & ((int64_t{1} << bits) - 1);
    PartsBox b = calc(chunk, shift, list);
    for (Parts* step : b.box)
      step->_pre_shift = b.pre_shift;
    boxes.push_back(std::move(b));
    x = bits >= 63 ? 0 : x >> bits;
    shift += bits;
    while (x != 0 && x % 2 == 0) {
      x /= 2;
      ++shift;
    }
  }
  return boxes;
}

void PartsBox::remove_dup(std::vector<PartsBox>& boxes) {
  for (PartsBox& pb : boxes)
    for (Parts* p : pb.box) {
      if (p->_alt_parts || p->get_value() == 1)
        continue;
      int64_t v = p->get_value();
      for (PartsBox& qb : boxes)
        for (Parts* q : qb.box)
          if (q != p && q->get_value() == v)
            q->set_alt_parts(p);
    }
  for (PartsBox& pb : boxes) // setting an alternative marks the value stale
    for (Parts* p : pb.box)
      p->get_value();
}

} // namespace vlm
