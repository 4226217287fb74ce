// velmora-cli: compiles a TESSEL design from the command line and writes its views.
#include <iostream>

#include "cli/run.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return vlm::cli::run(args, std::cout, std::cerr);
}
