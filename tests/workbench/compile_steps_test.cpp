// The passes the compile runs between the coders and the texts: activity marking (what
// reaches no output is left out of the Verilog) and the optional let reduction.
#include <gtest/gtest.h>

#include <string>

#include "netlist/module.h"
#include "support/temp_dir.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

using test::TempDir;

class CompileStepsTest : public ::testing::Test {
protected:
  Workbench wb{nullptr, ""};
  TempDir dir;

  void compile(const std::string& text) {
    ASSERT_TRUE(wb.read_source_file(dir.write("design.tessel", text)));
    wb.compile();
    ASSERT_TRUE(wb.command_available[Workbench::kTiming]) << wb.log_text;
  }
};

// y = -(-a) through a procedure called twice, with copies between the calls.
const char* const kChain = "#entry top\r\n#nonstop\r\n#inport a man(0, 100, 0)\r\n"
                           "top.y(a)\r\n  t = flip(a)\r\n  u = t\r\n  y = flip(u)\r\n"
                           "flip(x)\r\n  flip = -x\r\n";

TEST_F(CompileStepsTest, LetReductionRunsOnlyWhenSet) {
  compile(kChain);
  const std::string plain = wb.node_text;
  EXPECT_NE(plain.find("\r\n  u = t\t"), std::string::npos) << plain;
  ASSERT_NE(wb.top_module(), nullptr);
  const size_t plain_nodes = wb.top_module()->_nodes.size();

  wb.eiviron.reduce_let = true;
  wb.compile();
  ASSERT_NE(wb.top_module(), nullptr);
  EXPECT_LT(wb.top_module()->_nodes.size(), plain_nodes);
  EXPECT_EQ(wb.node_text.find("\r\n  u = t\t"), std::string::npos) << wb.node_text;
  EXPECT_EQ(wb.top_module()->_modules.size(), 2u) << "the procedure modules stay";
}

TEST_F(CompileStepsTest, WhatReachesNoOutputIsLeftOutOfTheVerilog) {
  // b only feeds t, and t only a "nan" test that the default settings fold to 0: neither
  // b nor t reaches an output with logic.
  compile("#nonstop\r\n#inport a man(0, 7, 0)\r\n#inport b man(0, 7, 0)\r\n"
          "y = -a\r\nt = b\r\nz = nan(t)\r\n");
  EXPECT_NE(wb.vlog_text.find("input [2:0] a,"), std::string::npos) << wb.vlog_text;
  EXPECT_EQ(wb.vlog_text.find("input [2:0] b"), std::string::npos) << wb.vlog_text;
  EXPECT_NE(wb.node_text.find("\r\n  t = b\t"), std::string::npos) << "the node view lists t";
  EXPECT_EQ(wb.vlog_text.find(" t = b"), std::string::npos) << wb.vlog_text;
  EXPECT_NE(wb.vlog_text.find("// const out z(external: "), std::string::npos) << wb.vlog_text;
}

} // namespace
} // namespace vlm
