// The delay model's estimate of a compiled design's critical path, to set beside the clock
// that place and route measures (`make fpga`). Compiles a TESSEL design, optionally runs
// the timing command at a logic-delay limit, and sums the model's node delays along every
// path from an input or register to a register or output (the FPGA flow registers the
// design's inputs and outputs, so every path is one between registers).
//
// Usage: fpga_estimate [--device NAME] [--env FILE] [--limit L] [--route NS] DESIGN.tessel
// (--route: another routing allowance than the table's, for fitting it)
// Prints "estimated critical path: T ns (device NAME)", "estimated clock: F MHz" and the
// signal where the critical path ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netlist/module.h"
#include "timing/critical_path.h"
#include "timing/delay_model.h"
#include "workbench/workbench.h"

int main(int argc, char** argv) {
  std::string device = "ice40-hx";
  std::string env;
  std::string source;
  double limit = -1.0;
  double route = -1.0; // the table's routing allowance unless given
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--device" && i + 1 < argc)
      device = argv[++i];
    else if (arg == "--env" && i + 1 < argc)
      env = argv[++i];
    else if (arg == "--limit" && i + 1 < argc)
      limit = std::atof(argv[++i]);
    else if (arg == "--route" && i + 1 < argc)
      route = std::atof(argv[++i]);
    else if (!arg.empty() && arg[0] != '-')
      source = arg;
    else {
      std::fprintf(stderr, "usage: fpga_estimate [--device NAME] [--env FILE] [--limit L] "
                           "[--route NS] DESIGN.tessel\n");
      return 2;
    }
  }
  const vlm::DeviceDelays* delays = vlm::find_device(device);
  if (!delays || source.empty()) {
    std::fprintf(stderr, "fpga_estimate: %s\n", delays ? "no design" : "unknown device");
    return 2;
  }
  vlm::Workbench wb(nullptr, "");
  if (!env.empty())
    wb.eiviron.read(env);
  if (!wb.read_source_file(source)) {
    std::fprintf(stderr, "fpga_estimate: cannot read %s\n", source.c_str());
    return 2;
  }
  wb.compile();
  vlm::Module* top = wb.top_module();
  if (!top) {
    std::fprintf(stderr, "fpga_estimate: the compile failed\n");
    return 1;
  }
  if (limit > 0.0) {
    wb.eiviron.limit_delay = limit;
    wb.timing();
  }
  vlm::DeviceDelays table = *delays;
  if (route >= 0.0)
    table.route = route;
  const vlm::CriticalPath worst = vlm::critical_path(top, vlm::DelayModel(table));
  std::printf("estimated critical path: %.3f ns (device %s)\n", worst.ns, device.c_str());
  std::printf("estimated clock: %.2f MHz\n", worst.mhz());
  std::printf("path end: %s\n", worst.where.c_str());
  return 0;
}
