// Header and data lines of the check results.
#include "checker/csv.h"

#include <charconv>
#include <cmath>
#include <cstdint>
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

void csv_append_line(const std::vector<CsvColumn>& columns, const std::vector<CsvSource>& sources,
                     const int64_t* values, std::string& text) {
  // Integer fields are written in place: at most 20 characters and the separator each.
  constexpr size_t kField = 22;
  size_t at = text.size();
  text.resize(at + columns.size() * kField + 2);
  for (size_t i = 0; i < columns.size(); ++i) {
    const CsvColumn& c = columns[i];
    const int64_t v = represented(c.wire, values[sources[i].wire]);
    if (c.mantissa) {
      const std::string f = csv_float(represented(c.mantissa, values[sources[i].mantissa]), v);
      text.resize(text.size() + f.size());
      text.replace(at, f.size(), f);
      at += f.size();
    } else {
      at = static_cast<size_t>(std::to_chars(text.data() + at, text.data() + at + 20, v).ptr -
                               text.data());
    }
    text[at++] = ',';
    text[at++] = ' ';
  }
  text[at++] = '\r';
  text[at++] = '\n';
  text.resize(at);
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
  // ldexp scales exactly; a zero mantissa stays 0 however large the exponent.
  const int64_t kBeyondRange = 4000; // past this every nonzero result is 0 or infinite
  int scale = static_cast<int>(e > kBeyondRange    ? kBeyondRange
                               : e < -kBeyondRange ? -kBeyondRange
                                                   : e);
  double x = std::ldexp(static_cast<double>(m), scale);
  if (std::isinf(x))
    return x > 0 ? "Infinity" : "-Infinity";
  return general_format(x);
}

} // namespace vlm
