// velmora-cli: compiles a TESSEL design from the command line and writes its views.
#include <iostream>

#include "cli/run.h"

// The process ends right after the run, so the last compile's objects are left for it to
// take back. Builds with AddressSanitizer or ThreadSanitizer destroy them, so that the leak
// check still covers their teardown and every thread is seen to be joined.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLeaveAtExit = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLeaveAtExit = false;
#else
constexpr bool kLeaveAtExit = true;
#endif
#else
constexpr bool kLeaveAtExit = true;
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vlm::cli::run(args, std::cout, std::cerr, kLeaveAtExit);
}
