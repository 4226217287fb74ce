// The command line of velmora-cli:
//   velmora-cli [--env FILE] [--set NAME=VALUE]... [--entry NAME] [--out-dir DIR] [--timing]
//               [--clock-mhz F [--device NAME]] [--check [--seed N]] [--ideal] [--testbench]
//               [--report] FILE.tessel
//   velmora-cli [--env FILE] [--set NAME=VALUE]... --show-settings
//   velmora-cli --help | --version
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vlm::cli {

struct Options {
  bool help = false;
  bool version = false;
  std::string env_file; // "" : "environ.env" in the working directory, if it is there
  bool env_given = false;
  // Settings given by field name, applied in order after the settings file is read.
  std::vector<std::pair<std::string, std::string>> settings;
  bool show_settings = false; // print the effective settings and stop
  std::string entry;          // "" : no entry chosen on the command line
  std::string out_dir;
  std::string source;
  bool timing = false;    // pipeline the compiled netlist before the outputs are written
  double clock_mhz = 0.0; // > 0: pipeline to this clock by the delay model (implies timing)
  std::string device;     // "" : the settings' device (the generic one)
  bool check = false;     // check the design after the compile and write BASE.csv
  bool ideal = false;     // the CSV gets each output's ideal value (implies the check)
  bool testbench = false; // write BASE_tb.v (implies the check)
  bool report = false;    // write BASE.rpt
  bool seed_given = false;
  uint64_t seed = 0; // the check's sampling seed (without --seed: the clock)
  std::string error; // not empty: a usage problem, in one line
};

Options parse_options(const std::vector<std::string>& args);
std::string usage_text();
// The device families of the delay model, separated by ", ".
std::string device_names_text();
// The settings' field names, separated by ", ".
std::string setting_names_text();

} // namespace vlm::cli
