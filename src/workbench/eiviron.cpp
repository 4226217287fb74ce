// The settings record and its file. The file holds 13 lines in a fixed order without
// keys; one table below describes every line once, and the reader, the editor's fill,
// read, save and set operations all walk it.
#include "workbench/eiviron.h"

#include <algorithm>
#include <array>

#include "workbench/number_text.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

enum class Kind { kReal, kInt, kYesNo, kNanChoice };

struct SettingLine {
  Kind kind;
  double Eiviron::*real = nullptr;
  int32_t Eiviron::*integer = nullptr;
  bool Eiviron::*flag = nullptr;
  std::string EivironFields::*text = nullptr;
  bool EivironFields::*box = nullptr;
};

SettingLine real(double Eiviron::*r, std::string EivironFields::*t) {
  return {Kind::kReal, r, nullptr, nullptr, t, nullptr};
}
SettingLine integer(int32_t Eiviron::*i, std::string EivironFields::*t) {
  return {Kind::kInt, nullptr, i, nullptr, t, nullptr};
}
SettingLine yes_no(bool Eiviron::*f, bool EivironFields::*b) {
  return {Kind::kYesNo, nullptr, nullptr, f, nullptr, b};
}

// The lines of the settings file, in file order.
const std::array<SettingLine, 13>& setting_lines() {
  static const std::array<SettingLine, 13> lines = {
      real(&Eiviron::limit_delay, &EivironFields::limit_delay),
      real(&Eiviron::add_sub_delay, &EivironFields::add_sub_delay),
      yes_no(&Eiviron::use_logic_mul, &EivironFields::use_logic_mul),
      real(&Eiviron::mul_delay, &EivironFields::mul_delay),
      integer(&Eiviron::const_mul_bits, &EivironFields::const_mul_bits),
      real(&Eiviron::and_or_delay, &EivironFields::and_or_delay),
      real(&Eiviron::if_delay, &EivironFields::if_delay),
      integer(&Eiviron::noise_bits, &EivironFields::noise_bits),
      yes_no(&Eiviron::nan_wire, &EivironFields::nan_wire),
      SettingLine{Kind::kNanChoice},
      integer(&Eiviron::checker_cases, &EivironFields::checker_cases),
      yes_no(&Eiviron::reduce_let, &EivironFields::reduce_let),
      yes_no(&Eiviron::trans_max, &EivironFields::trans_max),
  };
  return lines;
}

constexpr size_t kConstMulBitsLine = 4; // 0-based index of line 5
constexpr size_t kNoiseBitsLine = 7;    // 0-based index of line 8

bool valid_nan_result(int64_t v) {
  return v >= -1 && v <= 1;
}

} // namespace

int64_t Eiviron::pow2(int32_t n) {
  // Doubling 1 n times wraps to 0 from the 64th doubling on, and stays 0.
  if (n <= 0)
    return 1;
  if (n >= 64)
    return 0;
  return static_cast<int64_t>(uint64_t{1} << n);
}

// Numbers that do not parse, and number lines missing at the end, read as 0; an empty
// or missing yes/no line ends the reading. Values read before the end keep their new
// value. A value of nan other than -1, 0 and 1 would leave the logic operators without
// a defined result: it is not taken, and the returned note says so.
std::string Eiviron::read(const std::string& file_name) {
  std::optional<std::string> text = read_text_file(file_name);
  if (!text)
    return "";
  std::vector<std::string> lines = split_lines(*text);
  std::string notes;
  const auto& table = setting_lines();
  for (size_t i = 0; i < table.size(); ++i) {
    const SettingLine& row = table[i];
    const bool present = i < lines.size();
    const std::string line = present ? lines[i] : std::string();
    switch (row.kind) {
    case Kind::kReal:
      this->*row.real = parse_decimal(line).value_or(0.0);
      break;
    case Kind::kInt:
      this->*row.integer = parse_int32(line).value_or(0);
      break;
    case Kind::kYesNo:
      if (line.empty())
        return notes;
      this->*row.flag = line[0] == 'y';
      break;
    case Kind::kNanChoice: {
      int32_t v = parse_int32(line).value_or(0);
      if (valid_nan_result(v))
        nan_result = v;
      else
        notes += "*** warning(environ): value of nan(" + std::to_string(v) + ") in " + file_name +
                 " is not -1, 0 or 1; kept " + std::to_string(nan_result) + "\r\n";
      break;
    }
    }
    if (i == kConstMulBitsLine)
      const_mul_limit = pow2(const_mul_bits);
    if (i == kNoiseBitsLine)
      near_zero = pow2(noise_bits);
  }
  return notes;
}

EivironFields EivironFields::from_record(const Eiviron& env) {
  EivironFields f;
  for (const SettingLine& row : setting_lines()) {
    switch (row.kind) {
    case Kind::kReal:
      f.*row.text = general_format(env.*row.real);
      break;
    case Kind::kInt:
      f.*row.text = std::to_string(env.*row.integer);
      break;
    case Kind::kYesNo:
      f.*row.box = env.*row.flag;
      break;
    case Kind::kNanChoice:
      f.nan_selected = valid_nan_result(env.nan_result);
      f.nan_choice = f.nan_selected ? env.nan_result : 0;
      break;
    }
  }
  return f;
}

bool EivironFields::read_file(const std::string& file_name) {
  std::optional<std::string> text = read_text_file(file_name);
  if (!text)
    return false;
  std::vector<std::string> lines = split_lines(*text);
  const auto& table = setting_lines();
  for (size_t i = 0; i < table.size() && i < lines.size(); ++i) {
    const SettingLine& row = table[i];
    const std::string& line = lines[i];
    switch (row.kind) {
    case Kind::kReal:
    case Kind::kInt:
      this->*row.text = line;
      break;
    case Kind::kYesNo:
      this->*row.box = !line.empty() && line[0] == 'y';
      break;
    case Kind::kNanChoice:
      if (std::optional<int32_t> v = parse_int32(line); v && valid_nan_result(*v)) {
        nan_selected = true;
        nan_choice = *v;
      }
      break;
    }
  }
  return true;
}

// Line 10 holds the selected value of nan. With no choice selected the line still has
// to be written, or every later setting would move up one line: the record's value
// stands in for the missing choice.
bool EivironFields::save_file(const std::string& file_name, const Eiviron& env) const {
  std::string out;
  for (const SettingLine& row : setting_lines()) {
    switch (row.kind) {
    case Kind::kReal:
    case Kind::kInt:
      out += this->*row.text;
      break;
    case Kind::kYesNo:
      out += this->*row.box ? "y" : "n";
      break;
    case Kind::kNanChoice:
      out += std::to_string(nan_selected ? nan_choice : env.nan_result);
      break;
    }
    out += "\r\n";
  }
  return write_text_file(file_name, out);
}

bool EivironFields::store(Eiviron& env) {
  const auto& table = setting_lines();
  for (const SettingLine& row : table) {
    if (row.kind == Kind::kReal) {
      if (std::optional<double> v = parse_decimal(this->*row.text))
        env.*row.real = *v;
    } else if (row.kind == Kind::kInt) {
      if (std::optional<int32_t> v = parse_int32(this->*row.text))
        env.*row.integer = *v;
    }
  }
  env.const_mul_limit = Eiviron::pow2(env.const_mul_bits);
  env.near_zero = Eiviron::pow2(env.noise_bits);
  for (const SettingLine& row : table)
    if (row.kind == Kind::kYesNo)
      env.*row.flag = this->*row.box;
  if (nan_selected && valid_nan_result(nan_choice))
    env.nan_result = nan_choice;

  double m = std::max({env.add_sub_delay, env.mul_delay, env.and_or_delay, env.if_delay});
  if (env.limit_delay > m)
    return true;
  limit_delay = general_format(m);
  return false;
}

} // namespace vlm
