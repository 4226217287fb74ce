// Numbers as the settings file and the editors write them: strict decimal parsing (the
// whole text must be a number; surrounding blanks are allowed) and the general format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vlm {

// A decimal number: optional sign, digits with an optional ".", optional exponent.
std::optional<double> parse_decimal(const std::string& text);
// A decimal integer in the range of its type: optional sign, digits.
std::optional<int32_t> parse_int32(const std::string& text);
std::optional<int64_t> parse_int64(const std::string& text);
// The general format: up to 15 significant digits, no trailing zeros, exponent notation
// ("1E+20", "1E-05") when the decimal exponent is below -4 or at least 15.
std::string general_format(double value);
// The same at `out`, at most kGeneralFormatChars characters; returns their end.
constexpr size_t kGeneralFormatChars = 32;
char* write_general_format(char* out, double value);

} // namespace vlm
