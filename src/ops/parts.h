// The constant-multiplier decomposition search: a constant is cut into blocks and each
// block gets a chain of additions and subtractions of shifted earlier steps, starting from
// 1 (see ops/parts.cpp for the rules). The search works on plain integers; the constant
// multiplier turns every step into one adder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "netlist/module.h"

namespace vlm {

class Eiviron;
class IndentedList;

// One step of a chain. The root (no links) is 1; every other step is
// cur + (curs << s_cnt), or |(curs << s_cnt) - cur| when use_diff is set.
class Parts {
public:
  // The root: value 1.
  Parts();
  // A chain step after `prev`: cur = curs = first, shift 1, a sum (value 3).
  Parts(Parts* first, Parts* prev);
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;

  int64_t _value = 1;
  bool _valid = true;
  Parts* _first_parts = nullptr;
  Parts* _prev_parts = nullptr;
  Parts* _next_parts = nullptr;
  Parts* _cur_parts = nullptr;
  Parts* _curs_parts = nullptr;
  int32_t _s_cnt = 0;
  bool _use_diff = false;
  Parts* _alt_parts = nullptr;        // an earlier step of equal value whose result is reused
  int32_t _pre_shift = 0;             // bit position of the step's block in the constant
  FPWire _fp_wire{int64_t{0}, false}; // the step's result term, filled by the multiplier

  // Setters of the operands: each marks the cached value stale.
  void set_cur_parts(Parts* p);
  void set_curs_parts(Parts* p);
  void set_s_cnt(int32_t s);
  void set_use_diff(bool d);
  void set_alt_parts(Parts* p);

  // Computes the value (and caches it). Shifts that leave 64 bits saturate, so a value
  // out of every search range stays out of it.
  int64_t eval();
  // The cached value, evaluated when stale.
  int64_t get_value() { return _valid ? _value : eval(); }

  // Advances the enumeration odometer over the steps between the root and the last one
  // by one position; false when the whole enumeration is exhausted.
  bool next(int64_t minimum, int64_t maximum);

  bool is_root() const { return _prev_parts == nullptr; }
};

// The chain of one block: `box` lists the root, then the steps; the last step equals
// `target` when the search succeeded.
class PartsBox {
public:
  PartsBox(int64_t target, int32_t size, int32_t pre_shift);
  PartsBox(const PartsBox&) = delete;
  PartsBox& operator=(const PartsBox&) = delete;
  PartsBox(PartsBox&&) noexcept = default;
  PartsBox& operator=(PartsBox&&) noexcept = default;

  int64_t target = 0;
  int64_t maximum = 0; // exclusive upper bound of enumerated step values
  int64_t minimum = 0; // exclusive lower bound
  int32_t pre_shift = 0;
  std::vector<Parts*> box; // in chain order; owned by the box

  // The blocks of a positive constant, least significant first, each with its chain (none
  // for c <= 0). Settings: `const_mul_bits`, the block size. A block of more than 16
  // significant bits gets the canonical signed-digit chain and a warning in `list`; a block
  // size below 1 is taken as 1, with a warning.
  static std::vector<PartsBox> generate(int64_t const_val, IndentedList* list, Eiviron* eiviron);
  // The chain of one block (made odd first; the trailing zeros go to pre_shift).
  static PartsBox calc(int64_t target, int32_t pre_shift, IndentedList* list);
  // Marks every later step whose value equals an earlier one with that one as alternative.
  static void remove_dup(std::vector<PartsBox>& boxes);

  // Tries to make the last step equal target from its predecessor and one earlier step.
  bool fix_last(int64_t target, IndentedList* list);
  Parts* get_last_parts() const { return box.back(); }

  // The same search as calc, stepping the Parts odometer and calling fix_last at every
  // position; calc runs the identical enumeration over plain values. Kept as calc's
  // reference (the chains are the same).
  static PartsBox calc_plain(int64_t target, int32_t pre_shift, IndentedList* list);

private:
  std::vector<std::unique_ptr<Parts>> owned_;
};

// True when tt = ss * 2^s for some s >= 0; then parts gets s_cnt = s.
bool bingo(int64_t tt, int64_t ss, Parts* parts, IndentedList* list);

} // namespace vlm
