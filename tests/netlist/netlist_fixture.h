// A module with its own arena, log, error list and settings, for the netlist tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "netlist/module.h"
#include "netlist/verify.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::testing {

class NetlistTest : public ::testing::Test {
protected:
  NetlistTest() {
    Uty::reset_module_id();
    m = arena.make<Module>("top", nullptr, &log, &env, &errors, 7, &arena);
  }

  // A certain wire with a range, made in the module.
  Wire* wire(const std::string& name, int64_t minimum, int64_t maximum, int64_t bias = 0,
             bool certain = true) {
    return arena.make<Wire>(name, certain, minimum, maximum, bias, m);
  }

  // How many log lines contain `part`.
  int log_count(const std::string& part) const {
    int n = 0;
    for (const IntStr& line : log.list)
      n += line.str.find(part) != std::string::npos ? 1 : 0;
    return n;
  }

  std::string last_log() const { return log.list.empty() ? std::string() : log.list.back().str; }

  void expect_consistent() const {
    std::vector<std::string> problems = verify_netlist(m);
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  }

  Arena arena;
  IndentedList log;
  Errors errors;
  Eiviron env;
  Module* m = nullptr;
};

} // namespace vlm::testing
