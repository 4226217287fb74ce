// The command line of velmora-cli:
//   velmora-cli [--env FILE] [--entry NAME] [--out-dir DIR] FILE.tessel
//   velmora-cli --help | --version
#pragma once

#include <string>
#include <vector>

namespace vlm::cli {

struct Options {
  bool help = false;
  bool version = false;
  std::string env_file; // "" : "environ.env" in the working directory, if it is there
  bool env_given = false;
  std::string entry; // "" : no entry chosen on the command line
  std::string out_dir;
  std::string source;
  std::string error; // not empty: a usage problem, in one line
};

Options parse_options(const std::vector<std::string>& args);
std::string usage_text();

} // namespace vlm::cli
