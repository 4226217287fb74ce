// Operators of TESSEL: the 32-row operator table and the 13-row unary combination table.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace vlm {

class Ope {
public:
  std::string str;
  int32_t level = 13; // 0 end of line ... 11 power; 13 unknown
  bool inv = false;
  int32_t sel = 0; // comparisons: -1 less-than family, 0 equality, 1 greater-than family

  // From a text: the first row with that text; unknown texts get level 13.
  static Ope from_text(const std::string& text);
  // From (level, inv, sel): the text of the last matching row, "???" when none.
  static Ope from_props(int32_t level, bool inv, int32_t sel);
  Ope invert() const;
};

inline constexpr int32_t min_ope_level = 0;
inline constexpr int32_t max_ope_level = 11;
inline constexpr int32_t unknown_ope_level = 13;

struct OpeRow {
  const char* str;
  int32_t level;
  bool inv;
  int32_t sel;
};
extern const std::array<OpeRow, 32> ope_tbl;

struct UnaryRow {
  const char* outer;
  const char* inner;
  const char* combined;
};
extern const std::array<UnaryRow, 13> unary_tbl;

// The combined operator of two stacked unary operators, or nullptr without a row.
const char* combine_unary(const std::string& outer, const std::string& inner);

} // namespace vlm
