// The whole velmora-cli program as a function: arguments in, exit status out.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vlm::cli {

enum ExitStatus { kExitOk = 0, kExitDesignErrors = 1, kExitUsage = 2 };

// With `leave_at_exit` (a program that ends right after the run), the objects of the last
// compile are left for the end of the process to take back, still reachable, instead of
// being destroyed one by one: for a design of 100k operations that is a gigabyte in
// millions of objects, a tenth of the whole run.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool leave_at_exit = false);

} // namespace vlm::cli
