// The timing pass alone on generated designs (a chain of sums and selections, a balanced
// sum tree, many independent outputs, short chains over inputs with exponents, a procedure
// called a thousand times in a chain): the time of Timing::run through the schedule of
// ready nodes beside the plain passes over the module tree (the reference: the code before
// the schedule), each in a process of its own, and the time the timing command then spends
// rewriting its views (Workbench::timing minus the pass). Both forms give the same netlist;
// the table also says whether the Verilog texts and views agree. A run over the time allowed
// (--limit, default 60 s) is stopped.
//
// Usage: timing_bench [--sizes 1000,10000,100000] [--limit SECONDS]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "backend/cleanup.h"
#include "backend/design_report.h"
#include "backend/names.h"
#include "backend/verilog.h"
#include "bench_support.h"
#include "netlist/module.h"
#include "support/generated_designs.h"
#include "timing/timing.h"
#include "workbench/messages.h"
#include "workbench/workbench.h"

namespace {

namespace fs = std::filesystem;

struct Measure {
  bool stopped = false;
  bool failed = false;
  double pass = 0.0;  // Timing::run
  double views = 0.0; // the rest of the timing command
  uint64_t digest = 0;
};

uint64_t fnv(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// In the child: compile, time the pass one way, then the views as the command makes them.
Measure measure_here(const std::string& path, bool scheduled) {
  Measure m;
  // The child ends with _exit right after the measure: freeing a netlist of millions of
  // objects would take longer than timing it and is left to the end of the process.
  vlm::Workbench& wb = *new vlm::Workbench(nullptr, "");
  if (!wb.read_source_file(path)) {
    m.failed = true;
    return m;
  }
  wb.compile();
  vlm::Module* top = wb.top_module();
  if (!top || !wb.command_available[vlm::Workbench::kTiming]) {
    m.failed = true;
    return m;
  }
  auto start = std::chrono::steady_clock::now();
  vlm::IndentedList list;
  vlm::Timing pass(wb.eiviron);
  pass.scheduled = scheduled;
  pass.run(top, wb.top_func, &list);
  m.pass = seconds_since(start);
  // The rest of the command: log, names, Verilog, report and node views.
  start = std::chrono::steady_clock::now();
  std::string log = list.report() + top->use_defined();
  vlm::make_names_distinct(top);
  const std::string vlog = vlm::make_vlog(top);
  log += vlm::design_report(top, wb.eiviron, true, pass.limit_logic_delay);
  log += vlm::node_report(top, 0);
  m.views = seconds_since(start);
  m.digest = fnv(vlog + log);
  return m;
}

// Runs measure_here in a child process, stopped after `limit` seconds.
Measure measure(const std::string& path, bool scheduled, double limit) {
  int fds[2];
  if (pipe(fds) != 0)
    return Measure{false, true};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const Measure m = measure_here(path, scheduled);
    const ssize_t n = write(fds[1], &m, sizeof m);
    _exit(n == static_cast<ssize_t>(sizeof m) ? 0 : 1);
  }
  close(fds[1]);
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  Measure m;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid)
      break;
    if (seconds_since(start) > limit) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      m.stopped = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!m.stopped && read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m))
    m.failed = true;
  close(fds[0]);
  return m;
}

std::string cell(const Measure& m, double value) {
  if (m.stopped)
    return "stopped";
  if (m.failed)
    return "failed";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", value);
  return buf;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes{1000, 10000, 100000};
  double limit = 60.0;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sizes" && i + 1 < argc) {
      sizes = vlm::bench::parse_sizes(argv[++i]);
    } else if (a == "--limit" && i + 1 < argc) {
      limit = std::atof(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: timing_bench [--sizes N,N,...] [--limit SECONDS]\n");
      return 2;
    }
  }
  const fs::path dir = vlm::bench::scratch_dir("velmora-tbench");
  const char* build = vlm::bench::build_kind();
  std::printf("Velmora timing pass benchmark; built %s; one process per run; seconds; runs "
              "over %.0f s are stopped.\nschedule = Timing::run through the ready nodes; "
              "passes = the plain passes over the tree (reference); views = the rest of the "
              "timing command.\n\n",
              build, limit);
  std::printf("%-10s %7s | %-10s %-10s %8s | %-10s | %s\n", "design", "ops", "schedule", "passes",
              "speedup", "views", "same views");
  for (int32_t ops : sizes) {
    for (const vlm::test::GeneratedDesign& d : vlm::test::generated_designs(ops)) {
      const std::string path = (dir / (d.name + std::to_string(ops) + ".tessel")).string();
      std::ofstream(path, std::ios::binary) << d.text;
      const Measure fast = measure(path, true, limit);
      const Measure plain = measure(path, false, limit);
      char ratio[32] = "-";
      if (!fast.stopped && !fast.failed && !plain.stopped && !plain.failed && fast.pass > 0)
        std::snprintf(ratio, sizeof ratio, "%.1f", plain.pass / fast.pass);
      const char* same = fast.stopped || fast.failed || plain.stopped || plain.failed ? "-"
                         : fast.digest == plain.digest                                ? "yes"
                                                                                      : "NO";
      std::printf("%-10s %7d | %-10s %-10s %8s | %-10s | %s\n", d.name.c_str(), ops,
                  cell(fast, fast.pass).c_str(), cell(plain, plain.pass).c_str(), ratio,
                  cell(fast, fast.views).c_str(), same);
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
