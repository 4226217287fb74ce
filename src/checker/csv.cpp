// Header and data lines of the check results.
#include "checker/csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "netlist/wire.h"
#include "workbench/number_text.h"

namespace vlm {
namespace {

// The name the first wire of a list is compared with: it matches no wire.
const char* const kNoWireBefore = "      ";

bool is_exponent_of(const std::string& name, const std::string& before) {
  return name.size() == before.size() + 4 && name.compare(0, before.size(), before) == 0 &&
         name.compare(before.size(), 4, "_exp") == 0;
}

void add_columns(const std::vector<Wire*>& wires, std::vector<CsvColumn>& columns) {
  const std::string no_wire = kNoWireBefore;
  const std::string* before_name = &no_wire;
  Wire* before = nullptr;
  for (Wire* w : wires) {
    columns.push_back({w, nullptr});
    if (is_exponent_of(w->name, *before_name)) {
      columns.push_back({w, before});
      continue; // the mantissa stays the wire before
    }
    before = w;
    before_name = &w->name;
  }
}

// The most characters of a field: an integer (a sign and 19 digits); a float in the
// general format has at most 22 ("-1.23456789012346E-308"), never more than
// kGeneralFormatChars.
constexpr size_t kIntegerField = 20;
constexpr size_t kFloatField = 64;

// Three decimal digits and, in the fourth character, how many of them a number below 1000
// takes: left-aligned without leading zeros ("7", "42", "123") or always three ("007").
struct DigitGroup {
  char c[4];
};
constexpr std::array<DigitGroup, 1000> digit_groups(bool padded) {
  std::array<DigitGroup, 1000> groups{};
  for (int n = 0; n < 1000; ++n) {
    const char d[3] = {static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                       static_cast<char>('0' + n % 10)};
    const int len = padded ? 3 : n >= 100 ? 3 : n >= 10 ? 2 : 1;
    for (int k = 0; k < len; ++k)
      groups[static_cast<size_t>(n)].c[k] = d[3 - len + k];
    groups[static_cast<size_t>(n)].c[3] = static_cast<char>(len);
  }
  return groups;
}
constexpr std::array<DigitGroup, 1000> kLeadingGroups = digit_groups(false);
constexpr std::array<DigitGroup, 1000> kFullGroups = digit_groups(true);

// The decimal digits of v (as std::to_chars writes them) at `out`; returns their end. Up to
// 3 characters past the end are overwritten.
char* write_integer(char* out, int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  *out = '-';
  out += v < 0 ? 1 : 0;
  u = v < 0 ? 0 - u : u;
  if (u < 1000) { // most fields: no division, no branch on the digits
    const DigitGroup& g = kLeadingGroups[u];
    std::memcpy(out, g.c, 4);
    return out + g.c[3];
  }
  uint32_t groups[7]; // the groups of three digits below the leading one, lowest first
  int n = 0;
  do {
    groups[n++] = static_cast<uint32_t>(u % 1000);
    u /= 1000;
  } while (u >= 1000);
  const DigitGroup& lead = kLeadingGroups[u];
  std::memcpy(out, lead.c, 4);
  out += lead.c[3];
  while (n > 0) {
    std::memcpy(out, kFullGroups[groups[--n]].c, 4);
    out += 3;
  }
  return out;
}

// A real value as the real-valued columns show it, at `out`; returns the end.
char* write_real(char* out, double x) {
  if (std::isinf(x)) {
    const char* text = x > 0 ? "Infinity" : "-Infinity";
    const size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
  }
  return write_general_format(out, x);
}

// m * 2^e as csv_float writes it, at `out`; returns the end.
char* write_float(char* out, int64_t m, int64_t e) {
  // ldexp scales exactly; a zero mantissa stays 0 however large the exponent.
  const int64_t kBeyondRange = 4000; // past this every nonzero result is 0 or infinite
  int scale = static_cast<int>(e > kBeyondRange    ? kBeyondRange
                               : e < -kBeyondRange ? -kBeyondRange
                                                   : e);
  return write_real(out, std::ldexp(static_cast<double>(m), scale));
}

int64_t represented(const Wire* w, int64_t value) {
  return static_cast<int64_t>(static_cast<uint64_t>(value) + static_cast<uint64_t>(w->bias));
}
int64_t represented(const Wire* w) {
  return represented(w, w->value());
}

} // namespace

std::vector<CsvColumn> csv_columns(const std::vector<Wire*>& inputs,
                                   const std::vector<Wire*>& results) {
  std::vector<CsvColumn> columns;
  add_columns(inputs, columns);
  add_columns(results, columns);
  return columns;
}

std::vector<std::string> csv_header(const std::vector<CsvColumn>& columns) {
  std::vector<std::string> fields;
  fields.reserve(columns.size());
  for (const CsvColumn& c : columns) {
    if (c.mantissa)
      fields.push_back("(" + c.mantissa->name + ")");
    else
      fields.push_back(c.wire->name + "+" + std::to_string(c.wire->bias));
  }
  return fields;
}

void csv_data(const std::vector<CsvColumn>& columns, std::vector<std::string>& fields) {
  fields.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const CsvColumn& c = columns[i];
    if (c.mantissa)
      fields[i] = csv_float(represented(c.mantissa), represented(c.wire));
    else
      fields[i] = std::to_string(represented(c.wire));
  }
}

std::vector<CsvSource> csv_sources(const std::vector<CsvColumn>& columns,
                                   const std::vector<Wire*>& wires) {
  std::unordered_map<const Wire*, size_t> index;
  for (size_t k = 0; k < wires.size(); ++k)
    index.try_emplace(wires[k], k);
  auto find = [&](const Wire* w) {
    auto it = index.find(w);
    return it == index.end() ? size_t{0} : it->second;
  };
  std::vector<CsvSource> sources;
  sources.reserve(columns.size());
  for (const CsvColumn& c : columns)
    sources.push_back({find(c.wire), c.mantissa ? find(c.mantissa) : 0});
  return sources;
}

void csv_data(const std::vector<CsvColumn>& columns, const std::vector<CsvSource>& sources,
              const int64_t* values, std::vector<std::string>& fields) {
  fields.resize(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const CsvColumn& c = columns[i];
    const int64_t v = represented(c.wire, values[sources[i].wire]);
    if (c.mantissa) {
      fields[i] = csv_float(represented(c.mantissa, values[sources[i].mantissa]), v);
    } else {
      // The same digits as std::to_string, into the field's own storage.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
      fields[i].assign(digits, end);
    }
  }
}

CsvRows::CsvRows(const std::vector<CsvColumn>& columns, const std::vector<CsvSource>& sources) {
  for (size_t i = 0; i < columns.size(); ++i) {
    const CsvColumn& c = columns[i];
    Field f;
    f.wire = sources[i].wire;
    f.bias = static_cast<uint64_t>(c.wire->bias);
    if (c.mantissa) {
      f.is_float = true;
      f.mantissa = sources[i].mantissa;
      f.mantissa_bias = static_cast<uint64_t>(c.mantissa->bias);
    }
    fields_.push_back(f);
    line_bound_ += (f.is_float ? kFloatField : kIntegerField) + 2;
  }
}

size_t CsvRows::write(const int64_t* const* values, size_t first, size_t rows, std::string& text,
                      size_t at) const {
  // Room for the longest lines, and for what write_integer writes past a field's end.
  const size_t room = at + rows * line_bound_ + 4;
  if (text.size() < room)
    text.resize(std::max(room, 2 * text.size()));
  char* out = text.data() + at;
  // Lines of a few integer fields (the usual ones): their columns and biases in a local
  // table, which the characters written cannot change, so that they stay in registers.
  constexpr size_t kFewFields = 16;
  struct Integer {
    const int64_t* values;
    uint64_t bias;
  };
  Integer integers[kFewFields];
  const size_t n = fields_.size();
  bool few_integers = n <= kFewFields;
  for (size_t k = 0; k < n && few_integers; ++k) {
    few_integers = !fields_[k].is_float;
    integers[k] = {values[fields_[k].wire], fields_[k].bias};
  }
  for (size_t r = first; r < first + rows; ++r) {
    if (few_integers) {
      for (size_t k = 0; k < n; ++k) {
        const uint64_t v = static_cast<uint64_t>(integers[k].values[r]) + integers[k].bias;
        out = write_integer(out, static_cast<int64_t>(v));
        out[0] = ',';
        out[1] = ' ';
        out += 2;
      }
    } else {
      for (const Field& f : fields_) {
        const int64_t v = static_cast<int64_t>(static_cast<uint64_t>(values[f.wire][r]) + f.bias);
        if (f.is_float) {
          out = write_float(
              out,
              static_cast<int64_t>(static_cast<uint64_t>(values[f.mantissa][r]) + f.mantissa_bias),
              v);
        } else {
          out = write_integer(out, v);
        }
        out[0] = ',';
        out[1] = ' ';
        out += 2;
      }
    }
    out[0] = '\r';
    out[1] = '\n';
    out += 2;
  }
  return static_cast<size_t>(out - text.data());
}

void csv_line(const std::vector<std::string>& fields, std::string& line) {
  line.clear();
  for (const std::string& f : fields) {
    line += f;
    line += ", ";
  }
  line += "\r\n";
}

std::string csv_float(int64_t m, int64_t e) {
  char buf[kFloatField];
  return std::string(buf, write_float(buf, m, e));
}

std::string csv_real(double x) {
  if (std::isnan(x))
    return "";
  char buf[kFloatField];
  return std::string(buf, write_real(buf, x));
}

} // namespace vlm
