// Whole designs through the optimised command-line compiler: generated designs of about
// 1k, 10k and 100k operations (a chain of sums and selections, a balanced sum tree, many
// independent outputs, short chains over inputs with exponents, a procedure called a
// thousand times in a chain), each compiled, compiled with --timing, and compiled and
// checked with --check, every run in a process of its own. The table gives the wall time
// and the peak memory (maximum resident set) of each run, set beside the goal for the
// largest designs (compile under 2 s, timing under 5 s) as a ratio. A run that takes
// longer than the time allowed (--limit, default 60 s) is stopped and shown as such; a run
// that needs more memory than allowed (--memory, default 4096 MB of address space) fails
// for want of memory and is shown as "memory". The size of the pipelined Verilog is given
// beside the timing run, in MB and in bytes per operation: a pipeline whose registers grew
// faster than the design (a procedure called in a long chain, each call delaying its own
// copies of the inputs it shares with the others) would show there.
//
// Usage: design_bench [--sizes 1000,10000,100000] [--limit SECONDS] [--memory MB]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "support/generated_designs.h"

namespace {

namespace fs = std::filesystem;

struct RunResult {
  double seconds = 0.0;
  long peak_kb = 0;
  bool stopped = false;   // over the time allowed
  bool signalled = false; // ended by a signal (an allocation over the memory allowed aborts)
  int status = 0;         // exit status of the compiler
};

// Runs the compiler on `design` with `extra` options; wall time and peak memory of the child.
RunResult run_compiler(const std::string& design, const std::vector<std::string>& extra,
                       const std::string& out_dir, double limit, long memory_mb) {
  std::vector<std::string> args{VELMORA_CLI_PATH, "--out-dir", out_dir, "--seed", "1"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(design);
  std::vector<char*> argv;
  for (std::string& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  RunResult r;
  std::fflush(stdout); // the child must not print this process's buffered table again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
      _exit(127);
    const rlim_t bytes = static_cast<rlim_t>(memory_mb) * 1024 * 1024;
    const rlimit cap{bytes, bytes};
    setrlimit(RLIMIT_AS, &cap);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, WNOHANG, &usage);
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (done == pid) {
      r.seconds = elapsed;
      break;
    }
    if (elapsed > limit && !r.stopped) {
      kill(pid, SIGKILL);
      r.stopped = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  r.peak_kb = usage.ru_maxrss;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.signalled = WIFSIGNALED(status) && !r.stopped;
  return r;
}

std::string cell(const RunResult& r) {
  char buf[64];
  if (r.stopped)
    std::snprintf(buf, sizeof buf, "stopped");
  else if (r.signalled)
    std::snprintf(buf, sizeof buf, "memory");
  else if (r.status != 0)
    std::snprintf(buf, sizeof buf, "%.3f (exit %d)", r.seconds, r.status);
  else
    std::snprintf(buf, sizeof buf, "%.3f", r.seconds);
  return buf;
}

std::string ratio(const RunResult& r, double goal) {
  if (r.stopped || r.signalled)
    return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", r.seconds / goal);
  return buf;
}

} // namespace

int main(int argc, char** argv) {
  std::vector<int32_t> sizes{1000, 10000, 100000};
  double limit = 60.0;
  long memory_mb = 4096;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--sizes" && i + 1 < argc) {
      sizes = vlm::bench::parse_sizes(argv[++i]);
    } else if (a == "--limit" && i + 1 < argc) {
      limit = std::atof(argv[++i]);
    } else if (a == "--memory" && i + 1 < argc) {
      memory_mb = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: design_bench [--sizes N,N,...] [--limit SECONDS] [--memory MB]\n");
      return 2;
    }
  }
  const fs::path dir = vlm::bench::scratch_dir("velmora-bench");
  const char* build = vlm::bench::build_kind();
  std::printf("Velmora design benchmark; compiler built %s; one process per run; wall time "
              "in seconds, peak resident memory in MB;\nratio = time / goal (compile 2 s, "
              "timing 5 s); .v MB, B/op = the pipelined Verilog, in MB and bytes per operation;\n"
              "runs over %.0f s are stopped, runs over %ld MB of memory fail.\n\n",
              build, limit, memory_mb);
  std::printf("%-10s %7s | %-16s %7s %6s | %-16s %7s %6s %8s %6s | %-16s %7s\n", "design", "ops",
              "compile s", "MB", "/2s", "timing s", "MB", "/5s", ".v MB", "B/op", "check s", "MB");
  for (int32_t ops : sizes) {
    for (const vlm::test::GeneratedDesign& d : vlm::test::generated_designs(ops)) {
      const std::string path = (dir / (d.name + std::to_string(ops) + ".tessel")).string();
      std::ofstream(path, std::ios::binary) << d.text;
      const RunResult compile = run_compiler(path, {}, dir.string(), limit, memory_mb);
      const RunResult timing = run_compiler(path, {"--timing"}, dir.string(), limit, memory_mb);
      // The Verilog the timing run wrote (before the check run writes the compiled one).
      std::error_code ec;
      const fs::path vlog = dir / (d.name + std::to_string(ops) + ".v");
      const uintmax_t bytes = timing.stopped || timing.signalled ? 0 : fs::file_size(vlog, ec);
      char size[32] = "-", per_op[32] = "-";
      if (!ec && bytes > 0) {
        std::snprintf(size, sizeof size, "%.1f", static_cast<double>(bytes) / (1024.0 * 1024.0));
        std::snprintf(per_op, sizeof per_op, "%.0f", static_cast<double>(bytes) / ops);
      }
      const RunResult check = run_compiler(path, {"--check"}, dir.string(), limit, memory_mb);
      std::printf("%-10s %7d | %-16s %7.1f %6s | %-16s %7.1f %6s %8s %6s | %-16s %7.1f\n",
                  d.name.c_str(), ops, cell(compile).c_str(), compile.peak_kb / 1024.0,
                  ratio(compile, 2.0).c_str(), cell(timing).c_str(), timing.peak_kb / 1024.0,
                  ratio(timing, 5.0).c_str(), size, per_op, cell(check).c_str(),
                  check.peak_kb / 1024.0);
      std::fflush(stdout);
    }
  }
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
