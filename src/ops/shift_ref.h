// A wire shifted by a constant number of bits as an operand: the one place that knows how
// a right shift past the top of a value must read (shared by the shifters and the
// link-level add and subtract).
#pragma once

#include <cstdint>

namespace vlm {

class Module;
class ModWire;
class Wire;

// The value of `v` times 2^k as an operand: k > 0 appends k zero bits, k < 0 drops -k low
// bits (rounding towards minus infinity); `ext` bits are added on the left. A biased wire
// is read through its bias-free form whenever bits are added or dropped. Dropping every
// bit would read as 0, which is wrong for a negative value, so a right shift of a signed
// value stops at its sign bit (0 or -1, as any longer shift gives); an unsigned value
// shifted out completely is the constant 0 (an extension on the left must not keep an
// empty bit field alive).
ModWire* shifted_ref(Module& m, Wire* v, int64_t k, int32_t ext);

} // namespace vlm
