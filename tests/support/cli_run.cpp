/*
 * Builds one shell command that enters `dir`, runs the program (inside the wrapper when one is
 * given) and sends both outputs to files, then reads those files back.
 */
#include "support/cli_run.h"

#include <cstdlib>

#include "support/shell_command.h"
#include "workbench/text_file.h"

namespace vlm::test {

CliResult run_cli(const TempDir& dir, const std::vector<std::string>& args,
                  const std::string& wrap) {
  std::string cli = shell_quoted(VELMORA_CLI_PATH);
  for (const std::string& a : args)
    cli += " " + shell_quoted(a);
  std::string cmd = "cd " + shell_quoted(dir.path()) + " && ";
  // The whole program line is quoted again so the wrapper receives it as a single word.
  cmd += wrap.empty() ? cli : wrap + " " + shell_quoted(cli);
  cmd += " >" + shell_quoted(dir.file(".out")) + " 2>" + shell_quoted(dir.file(".err")) +
         " </dev/null";
  CliResult r;
  r.status = exit_status(std::system(cmd.c_str()));
  r.out = dir.read(".out");
  r.err = dir.read(".err");
  return r;
}

} // namespace vlm::test
