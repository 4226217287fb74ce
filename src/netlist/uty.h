// Numeric utilities of the range model: bit lengths, widths, powers of two, scaled values
// with overflow reports, Verilog vector suffixes, and the program-wide module numbering.
// All integer arithmetic is 64-bit two's complement; products and powers wrap.
#pragma once

#include <bit>
#include <cstdint>
#include <string>

namespace vlm {

class Module;
class IndentedList;

namespace Uty {

// Wrapping 64-bit arithmetic (done on unsigned values, so it never overflows in C++ terms).
inline int64_t wadd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wsub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wneg(int64_t a) {
  return static_cast<int64_t>(0 - static_cast<uint64_t>(a));
}
inline int64_t wmul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// |a|, wrapping for the most negative value.
inline int64_t wabs(int64_t a) {
  return a < 0 ? wneg(a) : a;
}
// Plain shifts: left shift wraps, counts of 64 and more give 0 (left) or the sign (right).
int64_t shl(int64_t a, int64_t n);
int64_t sar(int64_t a, int64_t n);
// Decimal text of |a| (exact also for the most negative value).
std::string abs_str(int64_t a);

// bit length of |x|; 0 for 0. Inline, with `width`: every pass asks for widths.
inline int32_t log2(int64_t x) {
  uint64_t u = x < 0 ? 0 - static_cast<uint64_t>(x) : static_cast<uint64_t>(x);
  return static_cast<int32_t>(std::bit_width(u));
}
int32_t flog2(double x); // floor(log2(|x|)); 0 for 0 and for non-finite x
int64_t exp2(int64_t x); // 2^x, wrapping; 1 for x <= 0
int64_t exp2(int64_t x, const std::string& info, IndentedList* log);
double fexp2(int64_t x);                // 2.0^x for any integer x
int64_t pow(int32_t base, int32_t exp); // wrapping; 1 for exp <= 0
int64_t sigmax(int32_t i);
int64_t sigmin(int32_t i);
int64_t unsmax(int32_t i);
int64_t max_value(int32_t w, bool sd);
int64_t min_value(int32_t w, bool sd);
bool sd(int64_t minimum, int64_t maximum);
inline int32_t width(int64_t minimum, int64_t maximum) {
  if (minimum >= 0)
    return log2(maximum);
  int64_t neg_mag = ~minimum; // -minimum - 1 without overflow
  return log2(neg_mag > maximum ? neg_mag : maximum) + 1;
}
bool is_pow2(int64_t x);
// val * 2^ex_right (ex_right >= 0, overflow reported to the module's errors) or val
// shifted right arithmetically by -ex_right.
int64_t ex_val(int64_t val, int64_t ex_right, Module* module);
// a * b, overflow reported to the module's errors when a module is given.
int64_t mul_val(int64_t a, int64_t b, Module* module);
// a + b, overflow reported to the module's errors when a module is given.
int64_t add_val(int64_t a, int64_t b, Module* module);
std::string vect_str(int32_t width);
void append_vect(std::string& out, int32_t width); // vect_str appended to `out`
std::string space_str(int32_t n);

// Program-wide module numbering: lowest unused index; released all together.
int32_t unique_module_id();
void reset_module_id();

} // namespace Uty

// pow(2, w) - 1
int64_t mask(int32_t w);

} // namespace vlm
