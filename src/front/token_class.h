// Token classes of TESSEL and the text patterns behind them: names, numbers and the
// operators that may open a term.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vlm {
namespace Uty {

// Class of the first token of a term: 0 operator, 1 name, 2 number, 3 anything else.
int32_t classify_token(const std::string& token);
// "-", "+", "!", "!!", "-!" and "-!!".
bool is_unary(const std::string& token);

// ^[a-zA-Z_][a-zA-Z0-9_]*$
bool is_name_text(const std::string& text);
// ^[\-\+]?[0-9]+(\.[0-9]*)?([eEdDbB][\+\-]?[0-9]+)?[eE]?$
bool is_number_text(const std::string& text);
// The tail of a number text from `pos`, just after its mantissa, to the end:
// ([eEdDbB][sign]?[0-9]+)?[eE]? where the exponent's sign is one of the two characters of
// `signs` ("+-" as written; the reader's protected numbers write them "pm").
bool is_number_tail(const std::string& text, size_t pos, const char* signs = "+-");
// A number text whose mantissa digits (before any exponent letter) are all "0".
bool is_zero_number(const std::string& text);

} // namespace Uty
} // namespace vlm
