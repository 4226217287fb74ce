// The settings record and its file: 13 lines in a fixed order, no keys.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vlm {

class Eiviron {
public:
  double limit_delay = 4.0;        // line 1 "limit logic delay"
  double add_sub_delay = 1.0;      // line 2 "add-sub"
  bool use_logic_mul = false;      // line 3 "always multiply by logic"
  double mul_delay = 1.0;          // line 4 "multiply"
  int32_t const_mul_bits = 16;     // line 5 "mul-const block size"
  int64_t const_mul_limit = 65536; // always 2^const_mul_bits
  double and_or_delay = 1.0;       // line 6 "and-or"
  double if_delay = 1.0;           // line 7 "if-then-else"
  int32_t noise_bits = 0;          // line 8 "noise bits"
  int64_t near_zero = 1;           // always 2^noise_bits
  bool nan_wire = true;            // line 9 "independent nan wire"
  int32_t nan_result = -1;         // line 10 "value of nan": -1 false, 0 nan, 1 true
  int32_t checker_cases = 512;     // line 11 "maximum checker cases"
  bool reduce_let = false;         // line 12 "reduce simple assignment"
  bool trans_max = false;          // line 13 "transfer maximum width"

  // Pipelining to a clock, chosen on the command line or in the timing settings of the
  // desktop program (not lines of the file, which keeps its 13): with clock_mhz above 0 the
  // timing command cuts stages by the delay model of `device` in nanoseconds against the
  // period 1000 / clock_mhz, in place of the unit delays and the limit above, and the
  // compile builds from logic a multiplication that alone takes longer than the period.
  double clock_mhz = 0.0;
  std::string device = "generic";

  // Overwrites the record from a settings file. Returns the messages worth logging
  // (empty in the normal case); see eiviron.cpp for what is checked.
  std::string read(const std::string& file_name);
  // The same for the content of a settings file; `origin` names it in the notes.
  std::string read_text(const std::string& text, const std::string& origin);

  // The field names of the 13 settings, in file order.
  static std::vector<std::string> setting_names();
  // Sets the setting of that field name from the text its file line would hold, with the
  // file's checks (a yes/no setting takes "y..." or "n..."). "" when it was set; the reason
  // ("noise bits(x) is not a number") when the value was refused; nullopt for no such name.
  std::optional<std::string> set(const std::string& name, const std::string& value);
  // One "NAME=VALUE  # editor label" line per setting, in file order, LF line ends.
  std::string listing() const;

  // 2 to the power n by doubling 1 n times in 64-bit arithmetic; 1 for n <= 0.
  static int64_t pow2(int32_t n);
};

// What the settings editor shows: the number fields as texts, the yes/no settings as
// check boxes and the value-of-nan choice (-1 "false", 0 "nan", 1 "true", or none).
// The four editor operations work on this record so that any window can call them.
struct EivironFields {
  std::string limit_delay, add_sub_delay, mul_delay, const_mul_bits, and_or_delay, if_delay,
      noise_bits, checker_cases;
  bool use_logic_mul = false, nan_wire = false, reduce_let = false, trans_max = false;
  bool nan_selected = false; // a value-of-nan choice is selected
  int32_t nan_choice = 0;    // -1, 0 or 1 when selected

  // Fill the fields from the record.
  static EivironFields from_record(const Eiviron& env);
  // Fill the fields from a file (the editor's Read); fields beyond the end keep their text.
  // Returns false when the file cannot be opened.
  bool read_file(const std::string& file_name);
  // Write the 13 lines (the editor's Save). Returns false when the file cannot be written.
  bool save_file(const std::string& file_name, const Eiviron& env) const;
  // Store into the record (the editor's Set). Returns true when the editor may close
  // (limit above every per-operation delay); otherwise `limit_delay` text is refilled.
  bool store(Eiviron& env);
  // The number fields that Set would not take, in the editor's order: the field's label,
  // its text and why ("is not a number", "is negative", ...).
  struct Unusable {
    std::string label, text, why;
  };
  std::vector<Unusable> unusable() const;
};

} // namespace vlm
