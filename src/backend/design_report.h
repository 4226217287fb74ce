// The design report: latency of every output, the logic-delay limit, the registers and
// operations the Verilog text holds, and the longest combinational path. It only reads
// the netlist.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

class Eiviron;
class Module;
class Wire;

// What the Verilog writer puts into hardware: one row per kind of operator.
enum class OperatorKind {
  kAdder,
  kSubtractor,
  kNegation,
  kMultiplier,
  kMultiplexer,
  kAnd,
  kOr,
  kExor
};
const char* operator_kind_name(OperatorKind kind);

struct PathStep {
  std::string signal;    // the wire, "module.wire" below the entry module
  std::string operation; // "input", "register", or the operation that drives the wire
  double delay = 0.0;    // logic delay accumulated at this wire
};

struct DesignFigures {
  struct Output {
    std::string name;
    int32_t width = 0; // 0: a constant output
    int32_t latency = 0;
  };
  std::vector<Output> outputs;
  int64_t registers = 0;
  int64_t register_bits = 0;
  // (kind, result width) -> count, in the order of the kinds, then by width.
  std::map<std::pair<OperatorKind, int32_t>, int64_t> operations;
  double path_delay = 0.0;
  std::vector<PathStep> path; // empty: no path
};

// The figures of the entry module `top` and its sub-modules, with node delays from the
// settings. Only what the Verilog text declares counts: live nodes of nonzero width in the
// modules that are written as modules.
DesignFigures design_figures(const Module* top, const Eiviron& eiviron);

// Rows of texts as left-aligned columns, two spaces apart, each line indented by two spaces
// (CR LF line ends).
std::string text_table(const std::vector<std::vector<std::string>>& rows);

// The report as text (CR LF line ends). `timed`: the timing command ran with the limit
// `limit`; otherwise the settings' limit is shown as not applied.
std::string design_report(const Module* top, const Eiviron& eiviron, bool timed, double limit);

} // namespace vlm
