// The alignment of two mantissas at a common exponent, as the link-level addition chooses
// it (shared by add and subtract and by the comparison).
#pragma once

namespace vlm {

class Link;
class Module;
class Wire;

struct AlignedMantissas {
  Wire* man1 = nullptr;
  Wire* man2 = nullptr;
};

// The mantissas of in1 and in2 shifted to the common exponent of links whose exponents
// are not both constant: both certain, the smaller exponent (shifts left, exact); both
// uncertain, the larger (the other mantissa loses low bits); mixed, the uncertain
// operand's. `exp`, when given, is driven with that exponent.
AlignedMantissas align_mantissas(Module& m, Link* in1, Link* in2, Wire* exp);

} // namespace vlm
