// The operator vocabulary: precedence levels, inverse flags and comparison families of
// every operator text, and the folding table for stacked unary operators.
#include "front/ope.h"

namespace vlm {

// Rows the tokeniser never produces ("!>", "=<", "><", "<>", "=>", "!<", "!&", "!|") and
// the optimiser's unary forms ("!!", "-!!", "-!") serve the look-up by properties.
const std::array<OpeRow, 32> ope_tbl = {{
    {"^", 11, false, 0}, {"*", 10, false, 0},  {"/", 10, true, 0},   {"+", 9, false, 0},
    {"-", 9, true, 0},   {"!>", 8, true, 1},   {"=<", 8, true, 1},   {"<=", 8, true, 1},
    {">", 8, false, 1},  {"!=", 8, true, 0},   {"><", 8, true, 0},   {"<>", 8, true, 0},
    {"==", 8, false, 0}, {"=>", 8, true, -1},  {"!<", 8, true, -1},  {">=", 8, true, -1},
    {"<", 8, false, -1}, {"!&", 7, true, 0},   {"&", 7, false, 0},   {"!!", 6, true, 0},
    {"!", 6, false, 0},  {"-!!", 6, true, -1}, {"-!", 6, false, -1}, {"!|", 5, true, 0},
    {"|", 5, false, 0},  {":", 4, true, 0},    {"?", 4, false, 0},   {"=", 3, true, 0},
    {",", 2, false, 0},  {")", 1, true, 0},    {"$", 0, true, 0},    {"$", 0, true, 0},
}};

const std::array<UnaryRow, 13> unary_tbl = {{
    {"-", "-", ""},
    {"!", "!", "!!"},
    {"!!", "!!", "!!"},
    {"!", "!!", "!"},
    {"!!", "!", "!"},
    {"!", "-", "!"},
    {"!!", "-", "!!"},
    {"-", "!", "-!"},
    {"-", "!!", "-!!"},
    {"-", "-!", "!"},
    {"-", "-!!", "!!"},
    {"!", "-!", "!!"},
    {"!", "-!!", "!"},
}};

Ope Ope::from_text(const std::string& text) {
  Ope ope;
  ope.str = text;
  for (const OpeRow& row : ope_tbl) {
    if (text == row.str) {
      ope.level = row.level;
      ope.inv = row.inv;
      ope.sel = row.sel;
      return ope;
    }
  }
  ope.level = unknown_ope_level;
  return ope;
}

Ope Ope::from_props(int32_t level, bool inv, int32_t sel) {
  Ope ope;
  ope.level = level;
  ope.inv = inv;
  ope.sel = sel;
  ope.str = "???";
  for (const OpeRow& row : ope_tbl)
    if (row.level == level && row.inv == inv && row.sel == sel)
      ope.str = row.str; // the last matching row wins
  return ope;
}

Ope Ope::invert() const {
  return from_props(level, !inv, sel);
}

const char* combine_unary(const std::string& outer, const std::string& inner) {
  for (const UnaryRow& row : unary_tbl)
    if (outer == row.outer && inner == row.inner)
      return row.combined;
  return nullptr;
}

} // namespace vlm
