// The settings record and its file. The file holds 13 lines in a fixed order without
// keys; one table below describes every line once, and the reader, the editor's fill,
// read, save and set operations all walk it.
#include "workbench/eiviron.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "workbench/number_text.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

enum class Kind { kReal, kInt, kYesNo, kNanChoice };

struct SettingLine {
  Kind kind;
  const char* name;  // the record's field name, which names the setting on the command line
  const char* label; // the editor's label, which also names the line in notes
  double Eiviron::*real = nullptr;
  int32_t Eiviron::*integer = nullptr;
  bool Eiviron::*flag = nullptr;
  std::string EivironFields::*text = nullptr;
  bool EivironFields::*box = nullptr;
};

SettingLine real(const char* name, const char* label, double Eiviron::*r,
                 std::string EivironFields::*t) {
  return {Kind::kReal, name, label, r, nullptr, nullptr, t, nullptr};
}
SettingLine integer(const char* name, const char* label, int32_t Eiviron::*i,
                    std::string EivironFields::*t) {
  return {Kind::kInt, name, label, nullptr, i, nullptr, t, nullptr};
}
SettingLine yes_no(const char* name, const char* label, bool Eiviron::*f, bool EivironFields::*b) {
  return {Kind::kYesNo, name, label, nullptr, nullptr, f, nullptr, b};
}

// The lines of the settings file, in file order.
const std::array<SettingLine, 13>& setting_lines() {
  static const std::array<SettingLine, 13> lines = {
      real("limit_delay", "limit logic delay", &Eiviron::limit_delay, &EivironFields::limit_delay),
      real("add_sub_delay", "add-sub", &Eiviron::add_sub_delay, &EivironFields::add_sub_delay),
      yes_no("use_logic_mul", "always multiply by logic", &Eiviron::use_logic_mul,
             &EivironFields::use_logic_mul),
      real("mul_delay", "multiply", &Eiviron::mul_delay, &EivironFields::mul_delay),
      integer("const_mul_bits", "mul-const block size", &Eiviron::const_mul_bits,
              &EivironFields::const_mul_bits),
      real("and_or_delay", "and-or", &Eiviron::and_or_delay, &EivironFields::and_or_delay),
      real("if_delay", "if-then-else", &Eiviron::if_delay, &EivironFields::if_delay),
      integer("noise_bits", "noise bits", &Eiviron::noise_bits, &EivironFields::noise_bits),
      yes_no("nan_wire", "independent nan wire", &Eiviron::nan_wire, &EivironFields::nan_wire),
      SettingLine{Kind::kNanChoice, "nan_result", "value of nan"},
      integer("checker_cases", "maximum checker cases", &Eiviron::checker_cases,
              &EivironFields::checker_cases),
      yes_no("reduce_let", "reduce simple assignment", &Eiviron::reduce_let,
             &EivironFields::reduce_let),
      yes_no("trans_max", "transfer maximum width", &Eiviron::trans_max, &EivironFields::trans_max),
  };
  return lines;
}

constexpr size_t kConstMulBitsLine = 4; // 0-based index of line 5
constexpr size_t kNoiseBitsLine = 7;    // 0-based index of line 8

bool valid_nan_result(int64_t v) {
  return v >= -1 && v <= 1;
}

// Why a value cannot be taken for its line, or "" when it can: delays are finite and not
// negative, and the check evaluates at least one case.
std::string rejection(const SettingLine& row, double v) {
  if (row.kind == Kind::kReal && !std::isfinite(v))
    return "is not a number";
  if (row.kind == Kind::kReal && v < 0)
    return "is negative";
  if (row.integer == &Eiviron::checker_cases && v < 1)
    return "is not above 0";
  return "";
}

std::string setting_text(const Eiviron& env, const SettingLine& row) {
  if (row.kind == Kind::kReal)
    return general_format(env.*row.real);
  if (row.kind == Kind::kInt)
    return std::to_string(env.*row.integer);
  if (row.kind == Kind::kYesNo)
    return env.*row.flag ? "y" : "n";
  return std::to_string(env.nan_result);
}

// Takes the text of a number line (or of the value-of-nan line) into the record, or says
// why it cannot be taken ("" when it was taken).
std::string take_number(Eiviron& env, const SettingLine& row, const std::string& text) {
  switch (row.kind) {
  case Kind::kReal: {
    std::optional<double> v = parse_decimal(text);
    std::string why = v ? rejection(row, *v) : "is not a number";
    if (why.empty())
      env.*row.real = *v;
    return why;
  }
  case Kind::kInt: {
    std::optional<int32_t> v = parse_int32(text);
    std::string why = v ? rejection(row, *v) : "is not a number";
    if (why.empty())
      env.*row.integer = *v;
    return why;
  }
  case Kind::kNanChoice: {
    std::optional<int32_t> v = parse_int32(text);
    if (!v || !valid_nan_result(*v))
      return "is not -1, 0 or 1";
    env.nan_result = *v;
    return "";
  }
  case Kind::kYesNo:
    break;
  }
  return "";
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

// Number lines missing at the end read as 0; an empty or missing yes/no line ends the
// reading. Values read before the end keep their new value. A line that is present but
// holds no usable value (text that is not a number, a negative delay, a case limit below
// 1, a value of nan other than -1, 0 and 1) is not taken: the setting keeps what it had
// and the returned note says so, instead of a silent 0 that would, for instance, make
// every check evaluate nothing.
std::string Eiviron::read(const std::string& file_name) {
  std::optional<std::string> text = read_text_file(file_name);
  if (!text)
    return "";
  return read_text(*text, file_name);
}

std::string Eiviron::read_text(const std::string& text, const std::string& origin) {
  std::vector<std::string> lines = split_lines(text);
  std::string notes;
  auto note = [&](const SettingLine& row, const std::string& line, const std::string& why) {
    std::string what = row.label;
    what += line.empty() ? std::string() : "(" + line + ")";
    notes += "*** warning(environ): " + what + " in " + origin + " " + why + "; kept " +
             setting_text(*this, row) + "\r\n";
  };
  const auto& table = setting_lines();
  for (size_t i = 0; i < table.size(); ++i) {
    const SettingLine& row = table[i];
    const bool present = i < lines.size();
    const std::string line = present ? lines[i] : std::string();
    if (row.kind == Kind::kYesNo) {
      if (line.empty())
        return notes;
      this->*row.flag = line[0] == 'y';
    } else {
      // A missing number line reads as 0; where 0 is not usable (a case limit), it is
      // noted as missing.
      std::string why =
          take_number(*this, row, present || row.kind == Kind::kNanChoice ? line : "0");
      if (!why.empty() && !present && row.kind == Kind::kInt)
        why = "is missing";
      if (!why.empty())
        note(row, line, why);
    }
    if (i == kConstMulBitsLine)
      const_mul_limit = pow2(const_mul_bits);
    if (i == kNoiseBitsLine)
      near_zero = pow2(noise_bits);
  }
  return notes;
}

std::vector<std::string> Eiviron::setting_names() {
  std::vector<std::string> names;
  for (const SettingLine& row : setting_lines())
    names.push_back(row.name);
  return names;
}

std::optional<std::string> Eiviron::set(const std::string& name, const std::string& value) {
  const auto& table = setting_lines();
  for (size_t i = 0; i < table.size(); ++i) {
    const SettingLine& row = table[i];
    if (name != row.name)
      continue;
    std::string why;
    if (row.kind == Kind::kYesNo) {
      // The file reads any line that does not start with "y" as no; a value given by name
      // must start with "y" or "n", so that a slip ("Y", "1") is refused, not a silent no.
      if (!value.empty() && (value[0] == 'y' || value[0] == 'n'))
        this->*row.flag = value[0] == 'y';
      else
        why = "is not y or n";
    } else {
      why = take_number(*this, row, value);
    }
    if (!why.empty())
      return std::string(row.label) + "(" + value + ") " + why;
    const_mul_limit = pow2(const_mul_bits);
    near_zero = pow2(noise_bits);
    return std::string();
  }
  return std::nullopt;
}

std::string Eiviron::listing() const {
  std::string out;
  for (const SettingLine& row : setting_lines()) {
    std::string comment = row.label;
    if (row.kind == Kind::kNanChoice)
      comment += " (-1 false, 0 nan, 1 true)";
    out += std::string(row.name) + "=" + setting_text(*this, row) + "  # " + comment + "\n";
  }
  return out;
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
      if (std::optional<double> v = parse_decimal(this->*row.text); v && rejection(row, *v).empty())
        env.*row.real = *v;
    } else if (row.kind == Kind::kInt) {
      if (std::optional<int32_t> v = parse_int32(this->*row.text); v && rejection(row, *v).empty())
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

std::vector<EivironFields::Unusable> EivironFields::unusable() const {
  std::vector<Unusable> out;
  for (const SettingLine& row : setting_lines()) {
    std::string why;
    if (row.kind == Kind::kReal) {
      std::optional<double> v = parse_decimal(this->*row.text);
      why = v ? rejection(row, *v) : "is not a number";
    } else if (row.kind == Kind::kInt) {
      std::optional<int32_t> v = parse_int32(this->*row.text);
      why = v ? rejection(row, *v) : "is not a number";
    }
    if (!why.empty())
      out.push_back({row.label, this->*row.text, why});
  }
  return out;
}

} // namespace vlm
