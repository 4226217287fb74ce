// The reference of a truncated square root in plain integer arithmetic: what a root of
// m * 2^e delivered as a mantissa at exponent k must be, namely floor(sqrt(m * 2^e) / 2^k).
#pragma once

#include <cmath>
#include <cstdint>

namespace vlm::test {

// floor(sqrt(v)).
inline uint64_t isqrt(uint64_t v) {
  auto r = static_cast<uint64_t>(std::sqrt(static_cast<double>(v)));
  while (r > 0 && r * r > v)
    --r;
  while ((r + 1) * (r + 1) <= v)
    ++r;
  return r;
}

// floor(sqrt(m * 2^e) / 2^k) for m >= 0 (the values involved stay below 2^62).
inline int64_t root_at(int64_t m, int64_t e, int64_t k) {
  int64_t p = e - 2 * k;
  if (p >= 0)
    return static_cast<int64_t>(isqrt(static_cast<uint64_t>(m) << p));
  // floor(sqrt(a) / 2^q) = floor(floor(sqrt(a)) / 2^q) with a = m * 2^(p + 2q) an integer.
  int64_t q = (1 - p) / 2;
  return static_cast<int64_t>(isqrt(static_cast<uint64_t>(m) << (p + 2 * q)) >> q);
}

// floor(e / 2).
inline int64_t half_floor(int64_t e) {
  return e >= 0 ? e / 2 : -((-e + 1) / 2);
}

} // namespace vlm::test
