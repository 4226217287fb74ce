// Constant links from number texts: "12", "3d2" (3 * 10^2), "5b3" (5 * 2^3), "1.5",
// "3e2" (an inexact 3 * 10^2), "7e" (an inexact 7).
//
// A decimal scale 10^d = 5^d * 2^d is split into a mantissa factor and a power of two:
// exact constants multiply the mantissa by 5^d and put d into the exponent; inexact ones
// keep the mantissa about as long as it was written (1.25^d / 2^k with k close to
// d * log2(1.25)) and put 3d + k into the exponent.
#include <cmath>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/int32_text.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

void report(Module* module, int32_t ln, std::string msg) {
  if (module->_errors)
    module->_errors->Add(ln, std::move(msg));
}

// Truncation toward zero of a float64 into int64; values outside the int64 range are
// clamped and NaN gives 0, both reported.
int64_t to_int64(double v, Module* module, const std::string& name, int32_t ln) {
  constexpr double two63 = 9223372036854775808.0;
  if (std::isnan(v) || v >= two63 || v < -two63) {
    report(module, ln, "illegal constant(" + name + ") out of range");
    if (std::isnan(v))
      return 0;
    return v > 0 ? INT64_MAX : INT64_MIN;
  }
  return static_cast<int64_t>(v);
}

// m * 5^d for d >= 0 in exact integer arithmetic; clamped and reported beyond int64.
int64_t times_pow5(int64_t m, int64_t d, Module* module, const std::string& name, int32_t ln) {
  int64_t v = m;
  for (int64_t i = 0; i < d && v != 0; ++i) {
    if (v > INT64_MAX / 5 || v < INT64_MIN / 5) {
      report(module, ln, "illegal constant(" + name + ") out of range");
      return v > 0 ? INT64_MAX : INT64_MIN;
    }
    v *= 5;
  }
  return v;
}

// A part of a number text: optional sign and decimal digits, 0 when empty. A part beyond
// 32 bits is reported and reads as 0.
int64_t part_number(std::string_view text, Module* module, const std::string& name, int32_t ln) {
  if (text.empty() || text == "+" || text == "-")
    return 0;
  int32_t v = parse_int32(text);
  if (v == 0 && text.find_first_not_of("+-0") != std::string_view::npos)
    report(module, ln, "illegal constant(" + name + ") out of range");
  return v;
}

// The digits of a fraction as a float64 (any number of digits).
double fraction_digits(std::string_view text) {
  double v = 0;
  for (char c : text)
    if (c >= '0' && c <= '9')
      v = v * 10 + (c - '0');
  return v;
}

} // namespace

std::vector<std::string> constant_parts(const std::string& body) {
  // Split before every exponent letter and the decimal point; "E" reads as "D".
  std::vector<std::string> parts(1);
  for (char c : body) {
    if (c == 'D' || c == 'E')
      parts.emplace_back("D");
    else if (c == 'B')
      parts.emplace_back("B");
    else if (c == '.')
      parts.emplace_back("P");
    else if (c == ',')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

Link* str2link(const std::string& text, Module* module, int32_t ln) {
  if (!module)
    return nullptr;
  std::string name = text;
  for (char& c : name)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  bool exact = name.find('E') == std::string::npos;
  std::string body = name;
  if (!body.empty() && body.back() == 'E')
    body.pop_back();

  const std::vector<std::string> parts = constant_parts(body);

  int64_t d = 0, b = 0, m = 0, f = 0;
  bool negative = false; // the integer part has a minus sign (also "-0" of "-0.5")
  double g = 0;
  int32_t d_parts = 0, b_parts = 0, p_parts = 0, m_parts = 0;
  for (const std::string& part : parts) {
    if (part.empty())
      continue;
    std::string_view rest = std::string_view(part).substr(1);
    switch (part[0]) {
    case 'D':
      if (++d_parts > 1)
        report(module, ln, "illegal constant(" + name + "), item(" + part + ")");
      d += part_number(rest, module, name, ln);
      break;
    case 'B':
      if (++b_parts > 1)
        report(module, ln, "illegal constant(" + name + ")b");
      b += part_number(rest, module, name, ln);
      break;
    case 'P':
      if (++p_parts > 1)
        report(module, ln, "illegal constant(" + name + ")c");
      f = static_cast<int64_t>(rest.size());
      g = fraction_digits(rest);
      break;
    default:
      if (++m_parts > 1)
        report(module, ln, "illegal constant(" + name + ")d");
      m = part_number(part, module, name, ln);
      negative = part[0] == '-';
      break;
    }
  }
  if (p_parts > 0 || d < 0)
    exact = false;

  double mf = static_cast<double>(m);
  if (p_parts > 0) {
    d -= f;
    // A zero integer part keeps the fraction as it is (no 0 * inf for long fractions). The
    // fraction digits belong to the magnitude: "-1.5" is -(10 + 5) / 10, not (-10 + 5) / 10.
    const double magnitude =
        m == 0 ? g : std::fabs(static_cast<double>(m)) * std::pow(10.0, static_cast<double>(f)) + g;
    mf = negative ? -magnitude : magnitude;
  }

  // A value beyond the float64 range, either way, cannot be held by any wire: refused
  // rather than turned into an infinite shift or a silent 0.
  const double value =
      mf * std::pow(10.0, static_cast<double>(d)) * std::pow(2.0, static_cast<double>(b));
  if (!std::isfinite(value) || (value == 0 && mf != 0)) {
    report(module, ln, "illegal constant(" + name + ") out of range");
    mf = 0;
    m = 0;
    d = 0;
    b = 0;
  }

  int64_t mantissa = 0, exponent = 0;
  if (!exact) {
    int64_t k = static_cast<int64_t>(0.322 * static_cast<double>(d));
    // Zero stays zero even where the scale factors underflow or overflow.
    double v = mf == 0 ? 0.0
                       : mf * std::pow(1.25, static_cast<double>(d)) /
                             std::pow(2.0, static_cast<double>(k));
    mantissa = to_int64(v, module, name, ln);
    exponent = 3 * d + k + b;
  } else if (d != 0) {
    mantissa = times_pow5(m, d, module, name, ln);
    exponent = d + b;
  } else {
    mantissa = m;
    exponent = b;
  }

  Link* link = Link::create(name, module);
  link->set_certain(exact);
  link->man->set_prop(0, 0, mantissa);
  if (exponent != 0) {
    link->exp = module->arena().make<Wire>(name + "_exp", module);
    link->exp->set_prop(0, 0, exponent);
  }
  link->specified = true;
  return link;
}

} // namespace vlm
