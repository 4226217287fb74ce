#include "support/verilog_tools.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>

#include <gtest/gtest.h>

namespace vlm::test {
namespace {

// A fresh directory under the system temp dir, removed with everything in it when the
// object goes out of scope.
class TempDir {
public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora_vlog_XXXXXX").string();
    if (mkdtemp(pattern.data()))
      path_ = pattern;
  }
  ~TempDir() {
    if (!path_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(path_, ec);
    }
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  bool ok() const { return !path_.empty(); }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// Runs a shell command with stdout and stderr merged; returns the exit status (-1 when
// the command could not be started) and appends the output.
int run(const std::string& command, std::string& output) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    output += "cannot start: " + command + "\n";
    return -1;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
    output.append(buf, n);
  int status = pclose(pipe);
  if (status == -1 || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

// Writes the text into a new temp dir and runs the command built from the file path and
// the dir; `extra_check` may turn a zero exit into a failure by looking at the output.
template <class MakeCommand, class ExtraCheck>
ToolResult run_tool(const std::string& text, MakeCommand make_command, ExtraCheck extra_check) {
  ToolResult result;
  TempDir dir;
  if (!dir.ok()) {
    result.output = "cannot make a temporary directory";
    return result;
  }
  const std::string file = dir.file("design.v");
  {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out) {
      result.output = "cannot write " + file;
      return result;
    }
  }
  const std::string command = make_command(file, dir);
  result.output = command + "\n";
  const int rc = run(command, result.output);
  result.ok = rc == 0 && extra_check(result.output);
  return result;
}

bool always_ok(const std::string&) {
  return true;
}

// An implicitly declared net means a signal was connected before (or without) its
// declaration: the generated text must declare everything first.
bool no_implicit_net(const std::string& output) {
  return output.find("implicit") == std::string::npos;
}

} // namespace

ToolResult run_iverilog(const std::string& text, const std::string& top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir& dir) {
        return "iverilog -Wall -o " + quote(dir.file("a.out")) + " -s " + quote(top) + " " +
               quote(file);
      },
      no_implicit_net);
}

ToolResult run_yosys(const std::string& text, const std::string& top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir&) {
        return "yosys -q -p " +
               quote("read_verilog " + file + "; hierarchy -top " + top + "; synth -top " + top);
      },
      always_ok);
}

ToolResult run_verilator(const std::string& text, const std::string& top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir& dir) {
        return "verilator --lint-only -Wno-fatal --top-module " + quote(top) + " -Mdir " +
               quote(dir.file("obj")) + " " + quote(file);
      },
      always_ok);
}

ToolResult run_simulation(const std::string& text, const std::string& testbench,
                          const std::string& testbench_top) {
  return run_tool(
      text,
      [&](const std::string& file, const TempDir& dir) {
        const std::string bench = dir.file("bench.v");
        std::ofstream(bench, std::ios::binary) << testbench;
        const std::string sim = quote(dir.file("sim"));
        return "iverilog -Wall -o " + sim + " -s " + quote(testbench_top) + " " + quote(file) +
               " " + quote(bench) + " && vvp -n " + sim;
      },
      no_implicit_net);
}

bool expect_verilog_ok(const std::string& text, const std::string& top) {
  struct Tool {
    const char* name;
    ToolResult (*run)(const std::string&, const std::string&);
  };
  static const Tool tools[] = {
      {"iverilog", run_iverilog}, {"yosys", run_yosys}, {"verilator", run_verilator}};
  bool all_ok = true;
  for (const Tool& tool : tools) {
    ToolResult r = tool.run(text, top);
    if (!r.ok) {
      all_ok = false;
      ADD_FAILURE() << tool.name << " rejected the Verilog of " << top << ":\n"
                    << r.output << "\n--- text ---\n"
                    << text;
    }
  }
  return all_ok;
}

} // namespace vlm::test
