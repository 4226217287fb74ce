// Constant multipliers: how many adders the decomposition search spends per constant, set
// beside the published optimum for single-constant multiplication and beside the canonical
// signed-digit expansion of the same constants (counted here), and how long the search
// takes per constant, set beside the plain enumeration (every position through the closing
// step) on the slowest constants.
//
// Usage: const_mul_bench [--sample16 N] [--verify]
//   --sample16 N  N > 0: a seeded sample of N odd 16-bit constants plus the slowest known
//                 ones instead of all 32768
//   --verify      also compares the chain of every odd 16-bit block with the plain
//                 enumeration's (exit status 1 when one differs)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "ops/parts.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace {

using vlm::Eiviron;
using vlm::IndentedList;
using vlm::Parts;
using vlm::PartsBox;

// CPU time of this thread: the machine may be shared, and the search is single-threaded.
struct Clock {
  using time_point = double;
  static double now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
};

#ifdef NDEBUG
constexpr const char* kBuildType = "optimised (NDEBUG)";
#else
constexpr const char* kBuildType = "debug (assertions on): times are not representative";
#endif

// Adders the multiplier builds: every step without an alternative, plus one adder per
// additional block to sum the blocks.
int adders(const std::vector<PartsBox>& boxes) {
  int n = boxes.empty() ? 0 : static_cast<int>(boxes.size()) - 1;
  for (const PartsBox& b : boxes)
    for (size_t i = 1; i < b.box.size(); ++i)
      n += b.box[i]->_alt_parts ? 0 : 1;
  return n;
}

// Adders of the canonical signed-digit form: non-zero digits less one.
int signed_digit_adders(int64_t c) {
  uint64_t n = static_cast<uint64_t>(c);
  int digits = 0;
  for (; n != 0; n >>= 1)
    if (n % 2 != 0) {
      ++digits;
      n = n % 4 == 1 ? n - 1 : n + 1;
    }
  return digits - 1;
}

struct Timed {
  int64_t c = 0;
  double secs = 0;
};

struct Row {
  int bits = 0;
  int64_t count = 0;
  bool sampled = false;
  double avg = 0, csd_avg = 0;
  int max = 0, csd_max = 0;
  int64_t max_at = 0;
  double median = 0;
  Timed worst;
};

Row measure(int bits, const std::vector<int64_t>& constants, bool sampled) {
  Eiviron env;
  Row row;
  row.bits = bits;
  row.sampled = sampled;
  std::vector<double> times;
  int64_t sum = 0, csd_sum = 0;
  for (int64_t c : constants) {
    IndentedList list;
    Clock::time_point t0 = Clock::now();
    std::vector<PartsBox> boxes = PartsBox::generate(c, &list, &env);
    PartsBox::remove_dup(boxes);
    double t = Clock::now() - t0;
    times.push_back(t);
    if (t > row.worst.secs)
      row.worst = {c, t};
    int a = adders(boxes);
    int s = signed_digit_adders(c);
    sum += a;
    csd_sum += s;
    if (a > row.max) {
      row.max = a;
      row.max_at = c;
    }
    row.csd_max = std::max(row.csd_max, s);
  }
  row.count = static_cast<int64_t>(constants.size());
  row.avg = static_cast<double>(sum) / static_cast<double>(row.count);
  row.csd_avg = static_cast<double>(csd_sum) / static_cast<double>(row.count);
  std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
  row.median = times[times.size() / 2];
  return row;
}

int index_of(const PartsBox& b, const Parts* p) {
  for (size_t i = 0; i < b.box.size(); ++i)
    if (b.box[i] == p)
      return static_cast<int>(i);
  return -1;
}

// Equal operands (by position in the chain), shifts and sum/difference at every step.
bool same_chain(const PartsBox& x, const PartsBox& y) {
  if (x.box.size() != y.box.size() || x.pre_shift != y.pre_shift)
    return false;
  for (size_t k = 1; k < x.box.size(); ++k) {
    const Parts* p = x.box[k];
    const Parts* q = y.box[k];
    if (index_of(x, p->_cur_parts) != index_of(y, q->_cur_parts) ||
        index_of(x, p->_curs_parts) != index_of(y, q->_curs_parts) || p->_s_cnt != q->_s_cnt ||
        p->_use_diff != q->_use_diff)
      return false;
  }
  return true;
}

std::string fixed(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string micros(double secs) {
  return fixed(secs * 1e6, 1) + " us";
}

} // namespace

int main(int argc, char** argv) {
  int64_t sample16 = 0;
  bool verify = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--sample16") == 0 && i + 1 < argc)
      sample16 = std::atoll(argv[++i]);
    else if (std::strcmp(argv[i], "--verify") == 0)
      verify = true;
  }

  // Published optimum for single-constant multiplication (average adders over all odd
  // constants of the width; at most 5 adders up to 19 bits) and the signed-digit averages
  // quoted with it. 19 bits: a seeded sample, two blocks of the default size.
  struct Reference {
    int bits;
    double optimum, signed_digits; // < 0: none published
    int64_t sample;                // 0: every odd constant
  };
  const Reference refs[] = {
      {8, 2.27, 2.45, 0}, {12, 3.12, 3.78, 0}, {16, 3.82, 5.11, sample16}, {19, -1, -1, 4096}};
  // The slowest 16-bit constants known; a sample always includes them.
  const int64_t slowest16[] = {58549, 44437};

  // Warm-up, so that the first constants measured do not pay for cold caches.
  for (int64_t c = 1; c < 256; c += 2)
    PartsBox::generate(c, nullptr, nullptr);

  std::vector<Row> rows;
  for (const Reference& ref : refs) {
    std::vector<int64_t> constants;
    if (ref.sample == 0) {
      for (int64_t c = 1; c < (int64_t{1} << ref.bits); c += 2)
        constants.push_back(c);
    } else {
      uint64_t seed = 20261213;
      for (int64_t i = 0; i < ref.sample; ++i) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        constants.push_back(static_cast<int64_t>((seed >> 20) & ((1u << ref.bits) - 1)) | 1);
      }
      if (ref.bits == 16)
        constants.insert(constants.end(), std::begin(slowest16), std::end(slowest16));
    }
    rows.push_back(measure(ref.bits, constants, ref.sample != 0));
  }

  std::printf("Constant multipliers: adders per constant and search time (build: %s)\n",
              kBuildType);
  std::printf("Block size 16 (default). adders = chain steps after sharing, plus one per extra "
              "block; constants = every odd constant 1 .. 2^bits - 1 (* a seeded sample). SD = "
              "canonical signed digits of the same constants; time = thread CPU time of "
              "generate + remove_dup.\n\n");
  std::printf("%-4s %-10s | %-6s %-4s | %-7s %-6s %-7s | %-6s %-6s %-9s %-6s | %-9s %s\n", "bits",
              "constants", "avg", "max", "optimum", "ratio", "opt.max", "SD avg", "SD max",
              "SD quoted", "ratio", "median", "worst (constant)");
  for (size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const Reference& ref = refs[i];
    bool published = ref.optimum > 0;
    std::printf("%-4d %-10s | %-6s %-4d | %-7s %-6s %-7s | %-6s %-6d %-9s %-6s | %-9s %s "
                "(%lld)\n",
                r.bits, (std::to_string(r.count) + (r.sampled ? "*" : "")).c_str(),
                fixed(r.avg, 3).c_str(), r.max, published ? fixed(ref.optimum, 2).c_str() : "-",
                published ? fixed(r.avg / ref.optimum, 3).c_str() : "-", "<= 5",
                fixed(r.csd_avg, 3).c_str(), r.csd_max,
                published ? fixed(ref.signed_digits, 2).c_str() : "-",
                fixed(r.avg / r.csd_avg, 3).c_str(), micros(r.median).c_str(),
                micros(r.worst.secs).c_str(), static_cast<long long>(r.worst.c));
  }
  std::printf("\nratio (optimum) = search avg / published optimum avg; ratio (SD) = search avg "
              "/ signed-digit avg of the same constants.\n");

  // The slowest constants of the run against the plain enumeration.
  std::printf("\nSlowest constant per row: search vs the plain enumeration (Parts odometer, "
              "fix_last at every position)\n");
  std::printf("%-8s %-6s | %-12s %-12s %-8s %s\n", "constant", "steps", "search", "plain",
              "speed-up", "same chain");
  for (const Row& r : rows) {
    if (r.bits > 16) // several blocks: no single chain to compare
      continue;
    int64_t c = r.worst.c;
    double t0 = Clock::now();
    PartsBox quick = PartsBox::calc(c, 0, nullptr);
    double tq = Clock::now() - t0;
    t0 = Clock::now();
    PartsBox plain = PartsBox::calc_plain(c, 0, nullptr);
    double tp = Clock::now() - t0;
    std::printf("%-8lld %-6zu | %-12s %-12s %-8s %s\n", static_cast<long long>(c),
                quick.box.size() - 1, micros(tq).c_str(), micros(tp).c_str(),
                fixed(tp / tq, 1).c_str(), same_chain(quick, plain) ? "yes" : "NO");
  }

  int status = 0;
  if (verify) {
    int64_t checked = 0, differ = 0;
    double tq = 0, tp = 0;
    for (int64_t c = 1; c < (int64_t{1} << 16); c += 2) {
      double t0 = Clock::now();
      PartsBox quick = PartsBox::calc(c, 0, nullptr);
      double t1 = Clock::now();
      PartsBox plain = PartsBox::calc_plain(c, 0, nullptr);
      tq += t1 - t0;
      tp += Clock::now() - t1;
      ++checked;
      if (!same_chain(quick, plain)) {
        ++differ;
        std::printf("chains differ for %lld\n", static_cast<long long>(c));
      }
    }
    std::printf("\n--verify: %lld odd 16-bit blocks, %lld with a different chain; total time "
                "search %s s, plain %s s\n",
                static_cast<long long>(checked), static_cast<long long>(differ),
                fixed(tq, 2).c_str(), fixed(tp, 2).c_str());
    status = differ == 0 ? 0 : 1;
  }
  return status;
}
