// Checker throughput beside two Verilog simulators, on the same vectors: generated designs
// of about 1k operations (a chain of sums and selections, a balanced sum tree), plain and
// pipelined by --timing, each checked with N vectors (default 200000, sampled from the
// inputs' sweep as the check run samples it). Printed in vectors per second:
//
// - Velmora: the check run in this process on the compiled netlist (first cycle, flat
//   program build, every later cycle), twice: "values" keeps each row's input and output
//   values and writes nothing (what the Verilator harness does: vectors in, outputs out),
//   "CSV" also writes the CSV file. The whole check command (CSV file, testbench text) is
//   shown beside them in seconds.
// - Icarus: `vvp` running the self-checking testbench Velmora writes (--testbench), which
//   holds the vectors and the checker's outputs and compares every output from its clock
//   stage on. The time is the whole vvp run (start-up, loading the vectors, simulation);
//   iverilog's compile is not counted. agree = the testbench printed PASS. Icarus is slow
//   on long combinational chains (every input change ripples through them), so it runs a
//   check of its own with fewer vectors (default 1000, --icarus-vectors).
// - Verilator: a model of the same Verilog built with -O3 and a small C++ harness that
//   reads the input vectors from a file, applies them (eval, read the outputs, one clock
//   edge for a pipelined design) and writes the outputs; only the loop over the vectors is
//   timed (not the C++ build, not the file reading). Its outputs are compared bit for bit
//   with the checker's values from each output's clock stage on: agree or DISAGREE.
//
// Ratios are Velmora's vectors per second divided by the simulator's (above 1: Velmora is
// faster): against Icarus the CSV run, against Verilator both runs. A tool that is not
// installed is shown as "-". Nothing here asserts a time.
//
// Usage: checker_bench [--vectors N] [--icarus-vectors N] [--ops N] [--design NAME]
//        [--no-simulators] [--repeat N]   (run by `make bench`; --design and --no-simulators
//        for quick runs of one design or of Velmora alone; --repeat: Velmora's figures are the
//        medians of N runs)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/testbench.h"
#include "bench_support.h"
#include "checker/checker.h"
#include "netlist/module.h"
#include "support/generated_designs.h"
#include "workbench/messages.h"
#include "workbench/workbench.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
  return static_cast<bool>(f);
}

std::string read_file(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Runs a shell command in `dir` with its output to `log`; true on exit status 0.
bool run(const fs::path& dir, const std::string& command, const fs::path& log) {
  const std::string line =
      "cd '" + dir.string() + "' && " + command + " > '" + log.string() + "' 2>&1";
  return std::system(line.c_str()) == 0;
}

bool have(const char* tool) {
  return std::system(("command -v " + std::string(tool) + " > /dev/null 2>&1").c_str()) == 0;
}

// The C++ harness of a Verilator model: vectors in, outputs out, the loop timed.
std::string harness(const vlm::TestbenchPlan& plan) {
  const std::string model = "V" + plan.top_module;
  std::string t;
  t += "#include <chrono>\n#include <cstdint>\n#include <cstdio>\n#include <vector>\n";
  t += "#include \"" + model + ".h\"\n";
  t += "static uint64_t low(int w) { return w >= 64 ? ~0ull : (1ull << w) - 1; }\n";
  t += "static int64_t ext(uint64_t x, int w, bool s) {\n"
       "  x &= low(w);\n"
       "  if (s && w < 64 && ((x >> (w - 1)) & 1)) x |= ~low(w);\n"
       "  return static_cast<int64_t>(x);\n}\n";
  t += "int main(int argc, char** argv) {\n"
       "  if (argc < 3) return 2;\n"
       "  FILE* in = std::fopen(argv[1], \"rb\");\n"
       "  if (!in) return 2;\n"
       "  int64_t rows = 0;\n"
       "  if (std::fread(&rows, 8, 1, in) != 1) return 2;\n";
  t += "  const size_t ni = " + std::to_string(plan.inputs.size()) +
       ", no = " + std::to_string(plan.outputs.size()) + ";\n";
  t += "  std::vector<int64_t> v(rows * ni), out(rows * no);\n"
       "  if (std::fread(v.data(), 8, v.size(), in) != v.size()) return 2;\n"
       "  std::fclose(in);\n"
       "  " +
       model + "* m = new " + model + ";\n";
  if (plan.clocked)
    t += "  m->" + plan.clock_port + " = 0;\n";
  t += "  m->eval();\n"
       "  const auto start = std::chrono::steady_clock::now();\n"
       "  for (int64_t r = 0; r < rows; ++r) {\n"
       "    const int64_t* x = &v[r * ni];\n"
       "    int64_t* y = &out[r * no];\n";
  for (size_t i = 0; i < plan.inputs.size(); ++i)
    t += "    m->" + plan.inputs[i].name + " = static_cast<uint64_t>(x[" + std::to_string(i) +
         "]) & low(" + std::to_string(plan.inputs[i].width) + ");\n";
  t += "    m->eval();\n";
  for (size_t i = 0; i < plan.outputs.size(); ++i)
    t += "    y[" + std::to_string(i) + "] = ext(m->" + plan.outputs[i].name + ", " +
         std::to_string(plan.outputs[i].width) + ", " +
         (plan.outputs[i].is_signed ? "true" : "false") + ");\n";
  if (plan.clocked)
    t += "    m->" + plan.clock_port + " = 1;\n    m->eval();\n    m->" + plan.clock_port +
         " = 0;\n    m->eval();\n";
  t += "  }\n"
       "  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - "
       "start).count();\n"
       "  FILE* o = std::fopen(argv[2], \"wb\");\n"
       "  if (!o) return 2;\n"
       "  std::fwrite(out.data(), 8, out.size(), o);\n"
       "  std::fclose(o);\n"
       "  std::printf(\"%.9f\\n\", s);\n"
       "  m->final();\n  delete m;\n  return 0;\n}\n";
  return t;
}

struct Figures {
  bool ran = false;
  double seconds = 0;
  std::string verdict = "-";
};

std::string rate(const Figures& f, size_t rows) {
  if (!f.ran || f.seconds <= 0)
    return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(rows) / f.seconds);
  return buf;
}

// Velmora's vectors per second over the other tool's.
std::string ratio(const Figures& velmora, size_t velmora_rows, const Figures& other,
                  size_t other_rows) {
  if (!velmora.ran || !other.ran || velmora.seconds <= 0 || other_rows == 0)
    return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f",
                (static_cast<double>(velmora_rows) / velmora.seconds) /
                    (static_cast<double>(other_rows) / other.seconds));
  return buf;
}

// Icarus on the testbench Velmora wrote.
Figures icarus(const fs::path& dir, const std::string& base) {
  Figures f;
  if (!have("iverilog") || !have("vvp"))
    return f;
  if (!run(dir, "iverilog -g2005 -o " + base + ".vvp " + base + ".v " + base + "_tb.v",
           dir / "iverilog.log")) {
    f.ran = false;
    f.verdict = "no build";
    return f;
  }
  const auto start = Clock::now();
  const bool ok = run(dir, "vvp -n " + base + ".vvp", dir / "vvp.log");
  f.seconds = seconds_since(start);
  f.ran = true;
  const std::string log = read_file(dir / "vvp.log");
  f.verdict = ok && log.find("PASS ") != std::string::npos ? "agree" : "DISAGREE";
  return f;
}

// The Verilator model with its harness; its outputs against the checker's values.
Figures verilator(const fs::path& dir, const std::string& base, const vlm::TestbenchPlan& plan) {
  Figures f;
  if (!have("verilator"))
    return f;
  const size_t rows = plan.rows();
  const size_t columns = plan.columns();
  const size_t ni = plan.inputs.size();
  const size_t no = plan.outputs.size();
  {
    std::ofstream v(dir / "vectors.bin", std::ios::binary | std::ios::trunc);
    const int64_t n = static_cast<int64_t>(rows);
    v.write(reinterpret_cast<const char*>(&n), 8);
    for (size_t r = 0; r < rows; ++r)
      v.write(reinterpret_cast<const char*>(&plan.values[r * columns]),
              static_cast<std::streamsize>(8 * ni));
  }
  write_file(dir / "harness.cpp", harness(plan));
  const std::string build = "verilator --cc --exe --build -O3 --x-assign fast --x-initial fast "
                            "--noassert -Wno-fatal -CFLAGS -O3 -MAKEFLAGS OPT_FAST=-O3 "
                            "--top-module " +
                            plan.top_module + " -Mdir obj " + base + ".v harness.cpp -j 2";
  if (!run(dir, build, dir / "verilator.log")) {
    f.verdict = "no build";
    return f;
  }
  if (!run(dir, "obj/V" + plan.top_module + " vectors.bin outputs.bin", dir / "model.log")) {
    f.verdict = "no run";
    return f;
  }
  f.ran = true;
  f.seconds = std::atof(read_file(dir / "model.log").c_str());
  std::ifstream o(dir / "outputs.bin", std::ios::binary);
  std::vector<int64_t> out(rows * no);
  o.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(8 * out.size()));
  bool agree = static_cast<bool>(o);
  for (size_t r = 0; r < rows && agree; ++r)
    for (size_t k = 0; k < no; ++k)
      if (static_cast<int64_t>(r) >= plan.outputs[k].stage &&
          out[r * no + k] != plan.values[r * columns + ni + k])
        agree = false;
  f.verdict = agree ? "agree" : "DISAGREE";
  return f;
}

} // namespace

int main(int argc, char** argv) {
  int32_t vectors = 200000;
  int32_t icarus_vectors = 1000;
  int32_t ops = 1000;
  std::string only;       // one design (its base name, e.g. "tree_timed"); empty: all
  bool simulators = true; // off: Velmora's figures alone (quick runs while working on it)
  int32_t repeat = 1;     // Velmora's runs: the median of this many
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--vectors" && i + 1 < argc)
      vectors = std::atoi(argv[++i]);
    else if (a == "--icarus-vectors" && i + 1 < argc)
      icarus_vectors = std::atoi(argv[++i]);
    else if (a == "--ops" && i + 1 < argc)
      ops = std::atoi(argv[++i]);
    else if (a == "--design" && i + 1 < argc)
      only = argv[++i];
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::max(1, std::atoi(argv[++i]));
    else if (a == "--no-simulators")
      simulators = false;
    else {
      std::fprintf(stderr, "usage: checker_bench [--vectors N] [--icarus-vectors N] [--ops N] "
                           "[--design NAME] [--no-simulators] [--repeat N]\n");
      return 2;
    }
  }
  const fs::path root = vlm::bench::scratch_dir("velmora-checker-bench");
  const char* build = vlm::bench::build_kind();
  std::printf("Velmora checker throughput; Velmora built %s; %d vectors per design; vectors "
              "per second (vec/s);\nVelmora: in-process check run, values only and with the CSV "
              "file (median of %d runs); check cmd: the whole check command in s;\nIcarus: whole "
              "vvp run of Velmora's "
              "testbench (its own check of %d vectors); Verilator -O3: the harness's loop over the "
              "vectors only;\nratio = "
              "Velmora vec/s / tool vec/s (values, CSV); agree = outputs equal to the checker's "
              "bit for bit.\n\n",
              build, vectors, repeat, std::min(vectors, icarus_vectors));
  std::printf("%-12s %5s %6s | %10s %10s %9s | %10s %-8s %7s | %10s %-8s %6s %6s\n", "design",
              "ops", "stages", "values", "CSV", "check cmd", "Icarus", "", "/Icarus", "Verilator",
              "", "values", "CSV");
  const vlm::test::GeneratedDesign designs[] = {vlm::test::chain_design(ops),
                                                vlm::test::tree_design(ops)};
  for (const vlm::test::GeneratedDesign& d : designs) {
    for (bool timed : {false, true}) {
      const std::string base = d.name + (timed ? "_timed" : "");
      if (!only.empty() && base != only)
        continue;
      const fs::path dir = root / base;
      fs::create_directories(dir);
      write_file(dir / (base + ".tessel"), d.text);
      fs::current_path(dir); // the check command writes its CSV here

      vlm::Workbench wb(nullptr, "");
      wb.eiviron.checker_cases = vectors;
      wb.checker_seed = 1;
      if (!wb.read_source_file((dir / (base + ".tessel")).string()))
        continue;
      wb.compile();
      if (timed)
        wb.timing();
      if (!wb.command_available[vlm::Workbench::kCheck])
        continue;
      const auto command_start = Clock::now();
      wb.checker();
      const double command_seconds = seconds_since(command_start);
      write_file(dir / (base + ".v"), wb.vlog_text);
      vlm::Module* top = wb.top_module();
      const vlm::TestbenchPlan plan =
          vlm::testbench_plan(top, wb.test_vectors, wb.test_results, wb.check_trace,
                              vlm::testbench_module_name(base, top ? top->_name : ""));

      // The check run once more on the same netlist, timed on its own: values only, then
      // with the CSV file.
      Figures values, velmora;
      for (Figures* f : {&values, &velmora}) {
        std::vector<double> times;
        for (int32_t rep = 0; rep < repeat; ++rep) {
          vlm::IndentedList log;
          std::vector<vlm::Wire*> tv, tr;
          vlm::Checker check(top, wb.dummy_module, &log, tv, tr);
          check.collect_test_vectors();
          check.collect_test_results();
          std::ofstream csv;
          if (f == &velmora)
            csv.open(dir / (base + "_velmora.csv"), std::ios::binary | std::ios::trunc);
          const auto start = Clock::now();
          check.run(vectors, 1, f == &velmora ? &csv : nullptr, nullptr);
          csv.flush();
          times.push_back(seconds_since(start));
        }
        std::sort(times.begin(), times.end());
        f->seconds = times[times.size() / 2];
        f->ran = true;
      }
      int32_t stages = 0;
      for (const vlm::TestbenchPort& p : plan.outputs)
        stages = std::max(stages, p.stage);
      const Figures vl = simulators ? verilator(dir, base, plan) : Figures{};
      const size_t rows = plan.rows();
      // Icarus's own check and testbench.
      wb.eiviron.checker_cases = std::min(vectors, icarus_vectors);
      wb.checker();
      write_file(dir / (base + "_tb.v"), wb.testbench_text);
      Figures iv = simulators ? icarus(dir, base) : Figures{};
      const size_t icarus_rows = wb.check_trace.rows();
      std::printf("%-12s %5d %6d | %10s %10s %9.3f | %10s %-8s %7s | %10s %-8s %6s %6s\n",
                  base.c_str(), ops, stages, rate(values, rows).c_str(),
                  rate(velmora, rows).c_str(), command_seconds, rate(iv, icarus_rows).c_str(),
                  iv.verdict.c_str(), ratio(velmora, rows, iv, icarus_rows).c_str(),
                  rate(vl, rows).c_str(), vl.verdict.c_str(), ratio(values, rows, vl, rows).c_str(),
                  ratio(velmora, rows, vl, rows).c_str());
      std::fflush(stdout);
    }
  }
  fs::current_path(fs::temp_directory_path());
  std::error_code ec;
  fs::remove_all(root, ec);
  return 0;
}
