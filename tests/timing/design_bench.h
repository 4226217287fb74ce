// Compiled designs for the timing tests: where the designs are, the settings a design keeps
// beside itself, the tightest limit those settings allow, and a Workbench without a window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "support/crosscheck.h"
#include "workbench/eiviron.h"
#include "workbench/workbench.h"

namespace vlm::test {

inline std::string timing_design(const std::string& name) {
  return std::string(VELMORA_SOURCE_DIR) + "/tests/timing/designs/" + name;
}

// Every design of the cross-check and the designs made for timing.
inline std::vector<std::string> all_designs() {
  std::vector<std::string> files = cross_check_designs();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(timing_design(""), ec))
    if (entry.path().extension() == ".tessel")
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// The settings file a design keeps beside itself (NAME.env), or "" for the defaults.
inline std::string design_settings(const std::string& design) {
  std::filesystem::path env = std::filesystem::path(design).replace_extension(".env");
  std::error_code ec;
  return std::filesystem::exists(env, ec) ? env.string() : std::string();
}

// The tightest limit the design's settings allow: the slowest single operation.
inline double tight_limit(const std::string& design) {
  Eiviron env;
  const std::string file = design_settings(design);
  if (!file.empty())
    env.read(file);
  return std::max({env.add_sub_delay, env.mul_delay, env.and_or_delay, env.if_delay});
}

// One design under one limit, for the tests that run every design pipelined.
struct Variant {
  std::string design;
  double limit; // 0: the design's own limit; otherwise its tightest
};

inline std::string variant_name(const ::testing::TestParamInfo<Variant>& info) {
  std::filesystem::path p(info.param.design);
  std::string name = p.parent_path().filename().string() + "_" + p.stem().string() +
                     (info.param.limit > 0 ? "_tight" : "_default");
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

// Every design under its own limit and under its tightest.
inline std::vector<Variant> variants() {
  std::vector<Variant> v;
  for (const std::string& d : all_designs())
    for (bool tight : {false, true})
      v.push_back({d, tight ? tight_limit(d) : 0.0});
  return v;
}

// A Workbench without a window, with the design's settings when it has any.
struct Bench {
  explicit Bench(double limit = 0.0, const std::string& settings = "") : wb(nullptr, settings) {
    if (limit > 0)
      wb.eiviron.limit_delay = limit;
  }
  bool compile_file(const std::string& path) {
    if (!wb.read_source_file(path))
      return false;
    wb.compile();
    return wb.command_available[Workbench::kTiming];
  }
  bool compile_text(const std::string& text) {
    wb.new_source();
    wb.set_source_text(text);
    wb.compile();
    return wb.command_available[Workbench::kTiming];
  }
  Workbench wb;
};

} // namespace vlm::test
