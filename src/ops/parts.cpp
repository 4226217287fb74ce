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

// Whether fix_last can succeed in the box's present state. With every step before the
// last odd and positive, fix_last succeeds exactly when, for p the last step's
// predecessor and some earlier step x, the odd part of target - p or target + p is x, or
// the odd part of target - x or target + x is p. Anything else falls back to fix_last.
bool may_close(const PartsBox& b, int64_t target) {
  size_t earlier = b.box.size() - 1;
  int64_t p = b.box[earlier - 1]->_value;
  int64_t above = target - p; // odd part compared below when positive
  int64_t below = target + p;
  if (p <= 0 || p % 2 == 0 || p > kMax64 - target)
    return true;
  int64_t odd_above = above > 0 ? odd_part(above) : -1;
  int64_t odd_below = odd_part(below);
  for (size_t j = 0; j < earlier; ++j) {
    const Parts* step = b.box[j];
    int64_t x = step->_valid ? step->_value : -1;
    if (x <= 0 || x % 2 == 0 || x > kMax64 - target)
      return true;
    if (x == odd_above || x == odd_below)
      return true;
    if ((target > x && odd_part(target - x) == p) || odd_part(target + x) == p)
      return true;
  }
  return false;
}

// Runs the enumeration of one chain length; true when the last step equals target.
bool search_size(PartsBox& b, int64_t target, IndentedList* list, bool quick) {
  Parts* last = b.get_last_parts();
  size_t size = b.box.size();
  while (true) {
    if (last->get_value() == target)
      return true;
    if (size == 1)
      return false;
    if (quick && size > 2) {
      // fix_last reads every step before the last; make sure their values are fresh.
      for (size_t j = 0; j + 1 < size; ++j)
        b.box[j]->get_value();
      if (may_close(b, target)) {
        if (b.fix_last(target, list))
          return true;
      } else {
        // The state a failing fix_last leaves behind.
        last->set_cur_parts(last->_prev_parts);
        last->set_curs_parts(last->_prev_parts);
      }
    } else if (b.fix_last(target, list)) {
      return true;
    }
    if (size <= 2)
      return false;
    if (!last->_prev_parts->next(b.minimum, b.maximum))
      return false;
  }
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
    if (search_size(b, target, list, quick) || size == kMaxChainSize)
      return b;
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
}

} // namespace vlm
