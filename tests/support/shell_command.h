// Running shell commands from tests: quoting an argument for the shell, and running a
// command with its standard output and errors collected.
#pragma once

#include <string>

namespace vlm::test {

// `s` in single quotes, safe as one shell word whatever it holds.
std::string shell_quoted(const std::string& s);

struct CommandOutput {
  int status = -1;    // the exit status; -1 when the command did not start or did not exit
  std::string output; // everything it printed, standard output and errors merged
};

// Runs `command` through the shell and waits for it.
CommandOutput run_command(const std::string& command);

// The exit status of a finished std::system call: the program's exit code, or 128 plus
// the signal that ended it.
int exit_status(int raw);

} // namespace vlm::test
