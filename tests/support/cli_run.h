// Runs the velmora-cli program the build made, the way a user runs it from a shell.
#pragma once

#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vlm::test {

struct CliResult {
  int status = -1; // the exit status (128 + signal when a signal ended it)
  std::string out; // what it printed on standard output
  std::string err; // what it printed on standard error
};

// Runs velmora-cli with these arguments in `dir` (its working directory), standard input
// empty. `wrap`, when given, is a command that runs the program's command line (given to
// it as one shell word), such as "script -qec" to give it a terminal; `out` and `err` are
// then what the wrapper printed. The output is kept in the files .out and .err of `dir`.
CliResult run_cli(const TempDir& dir, const std::vector<std::string>& args,
                  const std::string& wrap = "");

} // namespace vlm::test
