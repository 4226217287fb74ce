/*
 * Reads a decimal integer with optional surrounding white space and an optional sign as an int32;
 * empty, malformed or out-of-range text gives 0.
 */
#include "graph/int32_text.h"

namespace vlm {

namespace {
bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}
} // namespace

int32_t parse_int32(std::string_view text) {
  size_t i = 0, n = text.size();
  while (i < n && is_space(text[i]))
    ++i;
  while (n > i && is_space(text[n - 1]))
    --n;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == n)
    return 0;
  // Accumulate the magnitude; 2^31 is the largest magnitude a negative value may have.
  int64_t magnitude = 0;
  for (; i < n; ++i) {
    char c = text[i];
    if (c < '0' || c > '9')
      return 0;
    magnitude = magnitude * 10 + (c - '0');
    // Stopping above 2^31 keeps the magnitude bounded: "-2147483648" passes here and returns
    // INT32_MIN, while "2147483648" passes here but fails the check below and gives 0.
    if (magnitude > int64_t{2147483648})
      return 0;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > INT32_MAX)
    return 0;
  return static_cast<int32_t>(value);
}

} // namespace vlm
