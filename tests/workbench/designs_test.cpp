// Whole designs through the compile.
//  - The test designs of tests/designs (compiling) and tests/designs/failing (stopping in
//    the front end or in the coders) that keep expected views beside them: NAME.func,
//    NAME.node, NAME.v, NAME.log, and NAME.msgs for both message lists. For such a design
//    a view without a file must not be made.
//  - The Verilog of every compiling test design and example through the three Verilog
//    tools.
//  - The values: the Verilog of every compiling design is simulated over the ranges of
//    its inputs and each output compared with the plain value it must have (a copy or a
//    negation of an input).
//
// Run with VELMORA_UPDATE_GOLDEN=1 to rewrite the expected files from the current output;
// read the differences before committing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "netlist/module.h"
#include "netlist/wire.h"
#include "support/quiet_front_end.h"
#include "support/verilog_tools.h"
#include "workbench/front_end.h"
#include "workbench/text_file.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

using test::QuietFrontEnd;

const std::string kDesigns = std::string(VELMORA_SOURCE_DIR) + "/tests/designs";
const std::string kFailing = kDesigns + "/failing";
const std::string kExamples = std::string(VELMORA_SOURCE_DIR) + "/examples";

std::vector<std::string> tessel_files(const std::string& dir) {
  std::vector<std::string> files;
  for (const fs::directory_entry& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".tessel")
      files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Both message lists, compile errors first, one "line: text" per message.
std::string message_text(const Workbench& wb) {
  std::string s;
  for (const Errors* e : {&wb.compile_errors, &wb.coder_errors})
    for (const IntStr& m : e->err_msgs)
      s += std::to_string(m.level) + ": " + m.str + "\r\n";
  return s;
}

struct Compiled {
  QuietFrontEnd fe;
  Workbench wb{&fe, ""};
  explicit Compiled(const std::string& path) {
    EXPECT_TRUE(wb.read_source_file(path)) << path;
    wb.compile();
  }
};

void expect_views(const std::string& path, bool compiles) {
  SCOPED_TRACE(path);
  const bool update = std::getenv("VELMORA_UPDATE_GOLDEN") != nullptr;
  Compiled c(path);
  const Workbench& wb = c.wb;
  EXPECT_EQ(wb.command_available[Workbench::kTiming], compiles);
  const std::string msgs = message_text(wb);
  struct View {
    const char* ext;
    bool made;
    const std::string& text;
  };
  const View views[] = {
      {".func", wb.view_available[Workbench::kFunc], wb.func_text},
      {".node", wb.view_available[Workbench::kNode], wb.node_text},
      {".v", wb.view_available[Workbench::kVlog], wb.vlog_text},
      {".log", wb.view_available[Workbench::kLog], wb.log_text},
      {".msgs", !msgs.empty(), msgs},
  };
  const std::string base = (fs::path(path).parent_path() / fs::path(path).stem()).string();
  for (const View& v : views) {
    const std::string file = base + v.ext;
    if (update) {
      if (v.made)
        write_text_file(file, v.text);
      else
        fs::remove(file);
      continue;
    }
    std::optional<std::string> expected = read_text_file(file);
    if (expected)
      EXPECT_TRUE(v.made && v.text == *expected) << v.ext << (v.made ? "" : " not made") << ":\n"
                                                 << v.text;
    else
      EXPECT_FALSE(v.made) << v.ext << " is made but has no expected file:\n" << v.text;
  }
}

// The designs of a folder that keep expected views. A new design joins with one expected
// file, which may start empty: an update run then fills in all of them.
std::vector<std::string> golden_designs(const std::string& dir) {
  std::vector<std::string> designs;
  for (const std::string& path : tessel_files(dir)) {
    fs::path base = fs::path(path).replace_extension();
    bool kept = false;
    for (const char* ext : {".func", ".node", ".v", ".log", ".msgs"})
      kept = kept || fs::exists(base.string() + ext);
    if (kept)
      designs.push_back(path);
  }
  return designs;
}

TEST(Designs, ViewsMatchTheExpectedFiles) {
  const std::vector<std::string> compiling = golden_designs(kDesigns);
  const std::vector<std::string> failing = golden_designs(kFailing);
  ASSERT_GE(compiling.size(), 2u);
  ASSERT_GE(failing.size(), 2u);
  for (const std::string& path : compiling)
    expect_views(path, true);
  for (const std::string& path : failing)
    expect_views(path, false);
}

TEST(Designs, VerilogPassesTheThreeTools) {
  std::vector<std::string> designs = tessel_files(kDesigns);
  for (const std::string& path : tessel_files(kExamples))
    designs.push_back(path);
  for (const std::string& path : designs) {
    SCOPED_TRACE(path);
    Compiled c(path);
    ASSERT_NE(c.wb.top_module(), nullptr);
    ASSERT_FALSE(c.wb.vlog_text.empty());
    test::expect_verilog_ok(c.wb.vlog_text, c.wb.top_module()->_name);
  }
}

// ---- Values ----

// Output `out` must be `sign` times input `in` on every check line.
struct Follows {
  const char* out;
  const char* in;
  int sign;
};

struct ValueCase {
  const char* path; // below the source directory
  std::vector<Follows> outputs;
};

const std::vector<ValueCase> kValueCases = {
    {"tests/designs/copy_neg.tessel",
     {{"ya", "a", 1}, {"nb", "b", -1}, {"nc", "c", -1}, {"na", "a", 1}}},
    {"tests/designs/procs.tessel",
     {{"y", "x", -1},
      {"y_exp", "x_exp", 1},
      {"y_of", "x_uf", 1},
      {"y_uf", "x_of", 1},
      {"z", "m", -1},
      {"z_nan", "m_nan", 1},
      {"w", "m_nan", 1}}},
    {"examples/pass_through.tessel", {{"y", "a", 1}}},
    {"examples/negation.tessel", {{"na", "a", -1}, {"nb", "b", -1}}},
    {"examples/flags.tessel",
     {{"na", "a", -1}, {"na_of", "a_uf", 1}, {"na_uf", "a_of", 1}, {"bad", "b_nan", 1}}},
    {"examples/nested.tessel", {{"y", "a", 1}, {"z", "b", 1}}},
    {"examples/exponent.tessel",
     {{"c", "x", 1},
      {"c_exp", "x_exp", 1},
      {"c_of", "x_of", 1},
      {"n", "x", -1},
      {"n_exp", "x_exp", 1},
      {"n_uf", "x_of", 1},
      {"h", "g", 1}}},
    {"examples/demo.tessel",
     {{"out", "sample", -1},
      {"out_exp", "sample_exp", 1},
      {"out_of", "sample_uf", 1},
      {"out_uf", "sample_of", 1},
      {"inv", "gain", -1},
      {"inv_nan", "gain_nan", 1},
      {"bad", "gain_nan", 1}}},
};

std::string declaration(const char* kind, const Wire* w) {
  std::string d = std::string("  ") + kind + (w->sd() ? " signed" : "");
  if (w->width() > 1)
    d += " [" + std::to_string(w->width() - 1) + ":0]";
  return d + " " + w->name + ";\n  integer r_" + w->name + ";\n";
}

// A testbench for the entry module: every variable input runs through its whole range,
// each with its own stride so that the inputs vary independently; after each step the
// represented value (vector plus bias) of every listed output is compared with `sign`
// times the represented value of its input, and each difference printed as "FAIL".
std::string testbench(const Module* top, const std::vector<Follows>& outputs) {
  std::string decl, drive, ports, check;
  int64_t steps = 0;
  int32_t stride = 1;
  for (const WirePair* p : top->_inports) {
    const Wire* w = p->_local;
    if (!w || !w->active || w->width() == 0)
      continue;
    const int64_t span = w->maximum - w->minimum + 1;
    steps = std::max(steps, span + 3);
    decl += declaration("reg", w);
    drive += "      r_" + w->name + " = " + std::to_string(w->s_min()) + " + (i * " +
             std::to_string(stride) + ") % " + std::to_string(span) + ";\n      " + w->name +
             " = r_" + w->name + " - (" + std::to_string(w->bias) + ");\n";
    stride += 2; // odd strides reach every value of any range
    ports += (ports.empty() ? "." : ", .") + w->name + "(" + w->name + ")";
  }
  for (const WirePair* p : top->_outports) {
    const Wire* w = p->_local;
    if (!w || w->width() == 0)
      continue;
    decl += declaration("wire", w);
    ports += (ports.empty() ? "." : ", .") + w->name + "(" + w->name + ")";
    for (const Follows& f : outputs) {
      if (w->name != f.out)
        continue;
      const std::string r = "r_" + w->name;
      check += "      " + r + " = " + w->name + ";\n      " + r + " = " + r + " + (" +
               std::to_string(w->bias) + ");\n      if (" + r + " !== " + std::to_string(f.sign) +
               " * r_" + f.in + ") begin $display(\"FAIL " + w->name + " = %0d, " + f.in +
               " = %0d\", " + r + ", r_" + f.in + "); fails = fails + 1; end\n";
    }
  }
  return "module bench;\n" + decl + "  integer i, fails;\n  " + top->_name + " dut(" + ports +
         ");\n  initial begin\n    fails = 0;\n    for (i = 0; i < " + std::to_string(steps) +
         "; i = i + 1) begin\n" + drive + "      #1;\n" + check +
         "    end\n    $display(\"DONE fails=%0d checks=%0d\", fails, i);\n  end\n"
         "endmodule\n";
}

TEST(Designs, CopiesAndNegationsComputeExactValues) {
  for (const ValueCase& c : kValueCases) {
    SCOPED_TRACE(c.path);
    Compiled compiled(std::string(VELMORA_SOURCE_DIR) + "/" + c.path);
    const Module* top = compiled.wb.top_module();
    ASSERT_NE(top, nullptr);
    const std::string bench = testbench(top, c.outputs);
    for (const Follows& f : c.outputs)
      EXPECT_NE(bench.find("r_" + std::string(f.out) + " !== "), std::string::npos)
          << f.out << " is not an output of the Verilog";
    test::ToolResult r = test::run_simulation(compiled.wb.vlog_text, bench, "bench");
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_NE(r.output.find("DONE fails=0 "), std::string::npos) << r.output << "\n" << bench;
  }
}

// Every example has its values checked, so that a new example is not forgotten: it is
// listed in the value table, or proved against arithmetic in tests/ops/examples_test.cpp.
TEST(Designs, EveryExampleHasItsValuesChecked) {
  std::ifstream proofs_file(std::string(VELMORA_SOURCE_DIR) + "/tests/ops/examples_test.cpp");
  ASSERT_TRUE(proofs_file);
  std::stringstream proofs;
  proofs << proofs_file.rdbuf();
  for (const std::string& path : tessel_files(kExamples)) {
    const bool listed = std::any_of(kValueCases.begin(), kValueCases.end(), [&](const auto& c) {
      return path == std::string(VELMORA_SOURCE_DIR) + "/" + c.path;
    });
    const std::string proof =
        "prove_example(\"" + std::filesystem::path(path).stem().string() + "\"";
    EXPECT_TRUE(listed || proofs.str().find(proof) != std::string::npos) << path;
  }
}

} // namespace
} // namespace vlm
