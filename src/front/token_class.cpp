// Hand-written matchers for the name and number patterns; they run in one pass over the
// text, so any token length is safe.
#include "front/token_class.h"

#include <array>
#include <string_view>

namespace vlm {
namespace Uty {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_alpha_(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_exponent_letter(char c) {
  return c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'b' || c == 'B';
}

// Skips a run of digits from `pos`; returns the position after it.
size_t skip_digits(const std::string& s, size_t pos) {
  while (pos < s.size() && is_digit(s[pos]))
    ++pos;
  return pos;
}

// Position just after the mantissa ([sign] digits [. digits]) of a number text, or npos.
size_t mantissa_end(const std::string& s) {
  size_t pos = 0;
  if (pos < s.size() && (s[pos] == '-' || s[pos] == '+'))
    ++pos;
  size_t digits_end = skip_digits(s, pos);
  if (digits_end == pos)
    return std::string::npos;
  pos = digits_end;
  if (pos < s.size() && s[pos] == '.')
    pos = skip_digits(s, pos + 1);
  return pos;
}

constexpr std::array<std::string_view, 18> operator_tokens = {
    "*", "/", "+", "-", "&", "|", "!", "<", "<=", ">", ">=", "==", "!=", "?", ":", "(", ")", ","};

} // namespace

bool is_name_text(const std::string& text) {
  if (text.empty() || !is_alpha_(text[0]))
    return false;
  for (char c : text)
    if (!is_alpha_(c) && !is_digit(c))
      return false;
  return true;
}

bool is_number_tail(const std::string& s, size_t pos, const char* signs) {
  if (pos == s.size())
    return true;
  if ((s[pos] == 'e' || s[pos] == 'E') && pos + 1 == s.size())
    return true;
  if (!is_exponent_letter(s[pos]))
    return false;
  ++pos;
  if (pos < s.size() && (s[pos] == signs[0] || s[pos] == signs[1]))
    ++pos;
  size_t digits_end = skip_digits(s, pos);
  if (digits_end == pos)
    return false;
  pos = digits_end;
  return pos == s.size() || ((s[pos] == 'e' || s[pos] == 'E') && pos + 1 == s.size());
}

bool is_number_text(const std::string& text) {
  size_t pos = mantissa_end(text);
  return pos != std::string::npos && is_number_tail(text, pos);
}

bool is_zero_number(const std::string& text) {
  if (!is_number_text(text))
    return false;
  size_t end = mantissa_end(text);
  for (size_t i = 0; i < end; ++i)
    if (is_digit(text[i]) && text[i] != '0')
      return false;
  return true;
}

int32_t classify_token(const std::string& token) {
  for (std::string_view op : operator_tokens)
    if (token == op)
      return 0;
  if (is_name_text(token))
    return 1;
  if (is_number_text(token))
    return 2;
  return 3;
}

bool is_unary(const std::string& token) {
  return token == "-" || token == "+" || token == "!" || token == "!!" || token == "-!" ||
         token == "-!!";
}

} // namespace Uty
} // namespace vlm
