// The delay model's estimate of a design's critical path: the model's delays summed along
// every path from an input or register to a register or an output of the entry module.
// The entry's inputs and outputs count as registered (the way a design sits between the
// flip-flops of the logic around it), so every path is one between two registers.
#pragma once

#include <string>

namespace vlm {

class DelayModel;
class Module;

struct CriticalPath {
  double ns = 0.0;   // 0: no path (a design of constants and copies of its inputs)
  std::string where; // the signal where the path ends: "module.wire (register)" or "(output)"
  double mhz() const { return ns > 0.0 ? 1000.0 / ns : 0.0; }
};

CriticalPath critical_path(const Module* top, const DelayModel& model);

} // namespace vlm
