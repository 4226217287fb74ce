// velmora-cli on the bundled designs: what `make run` does with the demo, and how a
// design that fails in the coders ends (messages, exit status, the views written).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

#include "workbench/temp_dir.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

using testing::TempDir;

std::string quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

struct CliRun {
  int status = -1;
  std::string err;
};

// Compiles `source` into `out_dir`; the messages are what the program printed.
CliRun compile(const std::string& source, const TempDir& out_dir) {
  const std::string err_file = out_dir.file(".err");
  const std::string cmd = quoted(VELMORA_CLI_PATH) + " --out-dir " + quoted(out_dir.path()) + " " +
                          quoted(source) + " >/dev/null 2>" + quoted(err_file);
  const int raw = std::system(cmd.c_str());
  CliRun r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.err = read_text_file(err_file).value_or("");
  return r;
}

bool exists(const TempDir& dir, const std::string& name) {
  return std::filesystem::exists(dir.file(name));
}

TEST(CliDesigns, DemoCompilesIntoItsViews) {
  TempDir out;
  CliRun r = compile(std::string(VELMORA_SOURCE_DIR) + "/examples/demo.tessel", out);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  for (const char* ext : {".func", ".node", ".v"})
    EXPECT_TRUE(exists(out, std::string("demo") + ext)) << ext;
  EXPECT_FALSE(exists(out, "demo.log")) << "nothing was logged";
  const std::string v = read_text_file(out.file("demo.v")).value_or("");
  EXPECT_EQ(v.rfind("module stage_0(\r\n", 0), 0u) << v;
  EXPECT_NE(v.find("\r\nmodule negate_1(\r\n"), std::string::npos) << v;
}

TEST(CliDesigns, CoderFailureListsBothMessagesAndWritesTheEmptyNodeView) {
  TempDir out;
  const std::string source =
      std::string(VELMORA_SOURCE_DIR) + "/tests/designs/failing/" + "missing_arg.tessel";
  CliRun r = compile(source, out);
  EXPECT_EQ(r.status, 1);
  // One message per attempt to code the call; line 8 is the declaration of g.
  const std::string line = source + ":8: port(q) has no link\n";
  EXPECT_EQ(r.err, line + line);
  EXPECT_TRUE(exists(out, "missing_arg.node"));
  EXPECT_EQ(read_text_file(out.file("missing_arg.node")).value_or("?"), "");
  for (const char* ext : {".func", ".v", ".log"})
    EXPECT_FALSE(exists(out, std::string("missing_arg") + ext)) << ext;
}

} // namespace
} // namespace vlm
