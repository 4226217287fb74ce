/*
 * Quotes words for the shell and runs commands through popen, collecting their merged output and
 * exit status.
 */
#include "support/shell_command.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace vlm::test {

std::string shell_quoted(const std::string& s) {
  std::string q = "'";
  // Each single quote ends the quoting, adds an escaped quote and reopens it: a'b becomes
  // 'a'\''b'.
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

CommandOutput run_command(const std::string& command) {
  CommandOutput result;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) {
    result.output = "cannot start: " + command + "\n";
    return result;
  }
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0)
    result.output.append(buf.data(), n);
  const int status = pclose(pipe);
  // A failed pclose or a command ended by a signal gives -1.
  result.status = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

int exit_status(int raw) {
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

} // namespace vlm::test
