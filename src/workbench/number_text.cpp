#include "workbench/number_text.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <limits>

namespace vlm {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The text without leading and trailing blanks.
std::string trimmed(const std::string& text) {
  size_t b = 0, e = text.size();
  while (b < e && is_blank(text[b]))
    ++b;
  while (e > b && is_blank(text[e - 1]))
    --e;
  return text.substr(b, e - b);
}

// Number of digits starting at `pos`.
size_t digit_run(const std::string& s, size_t pos) {
  size_t n = 0;
  while (pos + n < s.size() && is_digit(s[pos + n]))
    ++n;
  return n;
}

} // namespace

// decimal = [+-] (digits [. digits*] | . digits) [(e|E) [+-] digits]
std::optional<double> parse_decimal(const std::string& text) {
  std::string s = trimmed(text);
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    ++i;
  size_t int_digits = digit_run(s, i);
  i += int_digits;
  size_t frac_digits = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    frac_digits = digit_run(s, i);
    i += frac_digits;
  }
  if (int_digits + frac_digits == 0)
    return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      ++i;
    size_t exp_digits = digit_run(s, i);
    if (exp_digits == 0)
      return std::nullopt;
    i += exp_digits;
  }
  if (i != s.size())
    return std::nullopt;
  // The grammar above is a subset of what strtod reads, so it consumes all of it.
  return std::strtod(s.c_str(), nullptr);
}

std::optional<int64_t> parse_int64(const std::string& text) {
  std::string s = trimmed(text);
  size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-'))
    neg = s[i++] == '-';
  if (i == s.size() || digit_run(s, i) != s.size() - i)
    return std::nullopt;
  // Accumulate the magnitude as unsigned so that INT64_MIN is reachable.
  const uint64_t limit = neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
  uint64_t v = 0;
  for (; i < s.size(); ++i) {
    uint64_t d = static_cast<uint64_t>(s[i] - '0');
    if (v > (limit - d) / 10)
      return std::nullopt;
    v = v * 10 + d;
  }
  return neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
}

std::optional<int32_t> parse_int32(const std::string& text) {
  std::optional<int64_t> v = parse_int64(text);
  if (!v || *v < std::numeric_limits<int32_t>::min() || *v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*v);
}

char* write_general_format(char* out, double value) {
  // to_chars with a precision rounds the exact binary value as printf does: the digits of
  // "%.15G", several times faster, in small letters; the letters (exponent, "inf", "nan")
  // are made capitals as "%G" writes them. The longest text ("-1.23456789012346E-308")
  // fits the room, so the conversion cannot fail.
  const std::to_chars_result r =
      std::to_chars(out, out + kGeneralFormatChars, value, std::chars_format::general, 15);
  for (char* c = out; c < r.ptr; ++c)
    if (*c >= 'a' && *c <= 'z')
      *c = static_cast<char>(*c - 'a' + 'A');
  return r.ptr;
}

std::string general_format(double value) {
  char buf[kGeneralFormatChars];
  return std::string(buf, write_general_format(buf, value));
}

} // namespace vlm
