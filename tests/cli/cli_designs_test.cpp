// velmora-cli on the bundled designs: what `make run` does with the demo, and how a
// design that fails in the coders ends (messages, exit status, the views written).
#include <gtest/gtest.h>

#include <string>

#include "support/cli_run.h"

namespace vlm {
namespace {

using test::CliResult;
using test::TempDir;

// Compiles `source` into `out_dir` (also the working directory); the messages are what
// the program printed.
CliResult compile(const std::string& source, const TempDir& out_dir) {
  return test::run_cli(out_dir, {"--out-dir", out_dir.path(), source});
}

TEST(CliDesigns, DemoCompilesIntoItsViews) {
  TempDir out;
  CliResult r = compile(std::string(VELMORA_SOURCE_DIR) + "/examples/demo.tessel", out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* ext : {".func", ".node", ".v"})
    EXPECT_TRUE(out.exists(std::string("demo") + ext)) << ext;
  EXPECT_FALSE(out.exists("demo.log")) << "nothing was logged";
  const std::string v = out.read("demo.v");
  EXPECT_EQ(v.rfind("module stage_0(\r\n", 0), 0u) << v;
  EXPECT_NE(v.find("\r\nmodule negate_1(\r\n"), std::string::npos) << v;
}

TEST(CliDesigns, CoderFailureListsBothMessagesAndWritesTheEmptyNodeView) {
  TempDir out;
  const std::string source =
      std::string(VELMORA_SOURCE_DIR) + "/tests/designs/failing/" + "missing_arg.tessel";
  CliResult r = compile(source, out);
  EXPECT_EQ(r.status, 1);
  // One message per attempt to code the call; line 8 is the declaration of g.
  const std::string line = source + ":8: port(q) has no link\n";
  EXPECT_EQ(r.err, line + line);
  EXPECT_TRUE(out.exists("missing_arg.node"));
  EXPECT_EQ(out.read("missing_arg.node", "?"), "");
  for (const char* ext : {".func", ".v", ".log"})
    EXPECT_FALSE(out.exists(std::string("missing_arg") + ext)) << ext;
}

} // namespace
} // namespace vlm
