// Numeric utilities of the range model. Every wrapping operation is done on uint64_t so
// that two's-complement overflow is well defined; overflow of a scaled or multiplied range
// value is detected exactly and reported to the module's error list.
#include "netlist/uty.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <vector>

#include "netlist/module.h"
#include "workbench/messages.h"

namespace vlm::Uty {

int64_t shl(int64_t a, int64_t n) {
  if (n <= 0)
    return a;
  if (n >= 64)
    return 0;
  return static_cast<int64_t>(static_cast<uint64_t>(a) << n);
}

int64_t sar(int64_t a, int64_t n) {
  if (n <= 0)
    return a;
  if (n >= 63)
    return a < 0 ? -1 : 0;
  return a >> n; // arithmetic on every C++20 implementation
}

std::string abs_str(int64_t a) {
  uint64_t u = a < 0 ? 0 - static_cast<uint64_t>(a) : static_cast<uint64_t>(a);
  return std::to_string(u);
}

int32_t flog2(double x) {
  // Halving or doubling |x| into [1, 2) counts exactly the binary exponent; a NaN or an
  // infinity would never get there, so they count as 0.
  if (x == 0.0 || !std::isfinite(x))
    return 0;
  return static_cast<int32_t>(std::ilogb(x));
}

int64_t exp2(int64_t x) {
  if (x <= 0)
    return 1;
  return shl(1, x);
}

int64_t exp2(int64_t x, const std::string& /*info*/, IndentedList* /*log*/) {
  // The wrapping power cannot fail, so the failure report of this variant never fires.
  return exp2(x);
}

double fexp2(int64_t x) {
  // Beyond +-2100 the double is already infinity or zero.
  if (x > 2100)
    x = 2100;
  if (x < -2100)
    x = -2100;
  return std::ldexp(1.0, static_cast<int>(x));
}

int64_t pow(int32_t base, int32_t exp) {
  // Square-and-multiply gives the same wrapped result as repeated multiplication.
  uint64_t result = 1;
  uint64_t b = static_cast<uint64_t>(static_cast<int64_t>(base));
  int64_t e = exp;
  while (e > 0) {
    if (e & 1)
      result *= b;
    b *= b;
    e >>= 1;
  }
  return static_cast<int64_t>(result);
}

int64_t sigmax(int32_t i) {
  return i <= 0 ? 0 : wsub(exp2(i - 1), 1);
}
int64_t sigmin(int32_t i) {
  return i <= 0 ? 0 : wneg(exp2(i - 1));
}
int64_t unsmax(int32_t i) {
  return i <= 0 ? 0 : wsub(exp2(i), 1);
}
int64_t max_value(int32_t w, bool sd) {
  return sd ? sigmax(w) : unsmax(w);
}
int64_t min_value(int32_t w, bool sd) {
  return sd ? sigmin(w) : 0;
}

bool sd(int64_t minimum, int64_t /*maximum*/) {
  return minimum < 0;
}

bool is_pow2(int64_t x) {
  if (x == 0)
    return false;
  while (x % 2 == 0)
    x /= 2;
  return x == 1 || x == -1;
}

static void report_overflow(Module* module, std::string msg) {
  if (module && module->_errors)
    module->_errors->Add(module->ln, std::move(msg));
}

int64_t ex_val(int64_t val, int64_t ex_right, Module* module) {
  if (ex_right < 0) {
    // Clearing all 64 bits or more leaves nothing.
    if (ex_right <= -64)
      return 0;
    return sar(val, -ex_right);
  }
  if (val == 0)
    return 0;
  int64_t p = shl(val, ex_right);
  // Overflow when shifting back does not restore val (this also catches products that
  // wrap to exactly 0, which a relative comparison with p could not see).
  bool over = ex_right >= 64 || sar(p, ex_right) != val;
  if (over)
    report_overflow(module, "long long range over: " + std::to_string(val) + " << " +
                                std::to_string(ex_right) + " ");
  return p;
}

int64_t mul_val(int64_t a, int64_t b, Module* module) {
  int64_t exact = 0;
  bool over = __builtin_mul_overflow(a, b, &exact);
  if (over)
    report_overflow(module,
                    "long long range over: " + std::to_string(a) + " * " + std::to_string(b) + " ");
  return wmul(a, b);
}

int64_t add_val(int64_t a, int64_t b, Module* module) {
  int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    report_overflow(module,
                    "long long range over: " + std::to_string(a) + " + " + std::to_string(b) + " ");
  return sum;
}

void append_vect(std::string& out, int32_t width) {
  if (width > 1) { // the common case, without a string of its own
    char buf[16];
    out += '[';
    out.append(buf, static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, width - 1).ptr - buf));
    out += ":0]";
  } else if (width == 0) {
    out += "(const)";
  } else if (width < 0) {
    out += "[0:" + std::to_string(static_cast<int64_t>(width) - 1) + "]";
  }
}

std::string vect_str(int32_t width) {
  std::string s;
  append_vect(s, width);
  return s;
}

std::string space_str(int32_t n) {
  std::string s;
  for (int32_t i = 0; i < n; ++i)
    s += "  ";
  return s;
}

// The program-wide list of used module numbers. Indices are only ever released all
// together, so the scan for the lowest unused one can start after the last one handed out.
struct ModuleIdFlags {
  std::vector<bool> used;
  size_t first_free = 0;
};

static ModuleIdFlags& module_id_flags() {
  static ModuleIdFlags flags;
  return flags;
}

int32_t unique_module_id() {
  ModuleIdFlags& flags = module_id_flags();
  size_t i = flags.first_free;
  while (i < flags.used.size() && flags.used[i])
    ++i;
  if (i == flags.used.size())
    flags.used.push_back(false);
  flags.used[i] = true;
  flags.first_free = i + 1;
  return static_cast<int32_t>(i);
}

void reset_module_id() {
  ModuleIdFlags& flags = module_id_flags();
  flags.used.assign(flags.used.size(), false);
  flags.first_free = 0;
}

} // namespace vlm::Uty

namespace vlm {

int64_t mask(int32_t w) {
  return Uty::wsub(Uty::pow(2, w), 1);
}

} // namespace vlm
