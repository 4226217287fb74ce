// The whole velmora-cli program as a function: arguments in, exit status out.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vlm::cli {

enum ExitStatus { kExitOk = 0, kExitDesignErrors = 1, kExitUsage = 2 };

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

} // namespace vlm::cli
