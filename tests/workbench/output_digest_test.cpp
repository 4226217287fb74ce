// The outputs of whole compiles stay exactly what they were: for every test design, every
// example and generated designs of a few hundred operations (chains, trees, many outputs,
// exponents, a procedure called in a chain), the views after compile, after timing and the
// checker's CSV before and after timing are reduced to a digest (64-bit FNV-1a and length)
// and compared with tests/workbench/output_digests.txt. The file was written by the code
// before the compile, timing and checker were made fast; any change of a single character
// in any output fails here.
//
// Run with VELMORA_UPDATE_GOLDEN=1 to rewrite the file from the current outputs, only when
// an output is meant to change.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "support/crosscheck.h"
#include "support/generated_designs.h"
#include "support/quiet_front_end.h"
#include "support/temp_dir.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

namespace fs = std::filesystem;

const std::string kDigestFile =
    std::string(VELMORA_SOURCE_DIR) + "/tests/workbench/output_digests.txt";

std::string digest(const std::string& text) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%016llx:%zu", static_cast<unsigned long long>(h), text.size());
  return buf;
}

class CsvFrontEnd : public test::QuietFrontEnd {
public:
  std::unique_ptr<std::ostream> open_output_file(const std::string&, const std::string&,
                                                 const std::string&) override {
    csv.clear();
    return std::make_unique<test::StringSink>(&csv);
  }
  std::string csv;
};

// Every output of one design, by "design/view" key.
void collect(const std::string& key, const std::string& settings, const std::string& path,
             std::map<std::string, std::string>& out, bool with_timing = true) {
  CsvFrontEnd fe;
  Workbench wb(&fe, settings);
  wb.checker_seed = 7;
  wb.eiviron.checker_cases = 48;
  EXPECT_TRUE(wb.read_source_file(path)) << path;
  wb.compile();
  out[key + "/func"] = digest(wb.func_text);
  out[key + "/node"] = digest(wb.node_text);
  out[key + "/vlog"] = digest(wb.vlog_text);
  out[key + "/log"] = digest(wb.log_text);
  const bool can_time = wb.command_available[Workbench::kTiming];
  if (wb.command_available[Workbench::kCheck]) {
    wb.checker();
    out[key + "/csv"] = digest(fe.csv);
  }
  if (!can_time || !with_timing)
    return;
  // Timing on a fresh compile, then the check of the pipelined netlist. The command line's
  // compile before timing writes no views: timing must then write the same ones.
  wb.compile_writes_views = false;
  wb.compile();
  wb.timing();
  const std::string timed[] = {wb.node_text, wb.vlog_text, wb.log_text, wb.report_text};
  wb.compile_writes_views = true;
  wb.compile();
  wb.timing();
  EXPECT_EQ(timed[0], wb.node_text) << key;
  EXPECT_EQ(timed[1], wb.vlog_text) << key;
  EXPECT_EQ(timed[2], wb.log_text) << key;
  EXPECT_EQ(timed[3], wb.report_text) << key;
  out[key + "/timed_node"] = digest(wb.node_text);
  out[key + "/timed_vlog"] = digest(wb.vlog_text);
  out[key + "/timed_log"] = digest(wb.log_text);
  if (!wb.command_available[Workbench::kCheck])
    return;
  fe.csv.clear();
  wb.checker();
  out[key + "/timed_csv"] = digest(fe.csv);
}

std::map<std::string, std::string> all_outputs() {
  std::map<std::string, std::string> out;
  for (const std::string& path : test::cross_check_designs()) {
    const fs::path env = fs::path(path).replace_extension(".env");
    const std::string key =
        fs::path(path).parent_path().filename().string() + "/" + fs::path(path).stem().string();
    collect(key, fs::exists(env) ? env.string() : std::string(), path, out);
  }
  test::TempDir dir;
  EXPECT_TRUE(dir.ok());
  for (int32_t ops : {40, 300})
    for (const test::GeneratedDesign& d : test::generated_designs(ops)) {
      const std::string name = d.name + std::to_string(ops);
      // Timing through hundreds of procedure instances is too slow for a debug test.
      const bool with_timing = !(d.name == "procedure" && ops > 40);
      collect("generated/" + name, "", dir.write(name + ".tessel", d.text), out, with_timing);
    }
  return out;
}

TEST(OutputDigests, EveryOutputIsUnchanged) {
  const std::map<std::string, std::string> now = all_outputs();
  ASSERT_GT(now.size(), 100u);
  if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
    std::ofstream f(kDigestFile, std::ios::binary);
    for (const auto& [key, value] : now)
      f << key << " " << value << "\n";
    return;
  }
  std::ifstream f(kDigestFile);
  ASSERT_TRUE(f) << kDigestFile;
  std::map<std::string, std::string> expected;
  std::string key, value;
  while (f >> key >> value)
    expected[key] = value;
  ASSERT_GT(expected.size(), 100u);
  // A design added since the file was written has nothing to be compared with.
  for (const auto& [k, v] : expected) {
    auto it = now.find(k);
    if (it == now.end())
      ADD_FAILURE() << k << " is no longer made";
    else
      EXPECT_EQ(it->second, v) << k;
  }
}

} // namespace
} // namespace vlm
