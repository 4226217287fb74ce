/*
 * Turns the argument list of velmora-cli into an Options value and builds the text shown for
 * --help. parse_options reads the arguments from left to right. An option that takes a value
 * consumes the argument after it. Parsing stops at the first problem and leaves it in
 * Options::error as one line, which run reports before leaving with the usage status. The help
 * text and the error messages list the setting names from Eiviron::setting_names and the device
 * families from device_families, so both follow those lists without edits here.
 */
#include "cli/options.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "timing/delay_model.h"
#include "workbench/eiviron.h"
#include "workbench/number_text.h"

namespace vlm::cli {

// Joins the names with ", " between them. For example, the names a, b and c give "a, b, c", and an
// empty list gives an empty string.
std::string setting_names_text() {
  std::string text;
  for (const std::string& name : Eiviron::setting_names())
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

namespace {

// The names, ", " apart, on lines indented like the option texts.
std::string wrapped_setting_names() {
  // The indent is 17 columns, the column where the option descriptions start in usage_text: two
  // spaces, "--env FILE" and five spaces.
  const std::string indent(17, ' ');
  std::string text, line = indent;
  const std::vector<std::string> names = Eiviron::setting_names();
  for (size_t i = 0; i < names.size(); ++i) {
    // Every name but the last carries its comma, so a line break can fall only after a comma.
    const std::string item = names[i] + (i + 1 < names.size() ? "," : "");
    // A line breaks only when it already holds at least one name and the next one would push it
    // past 88 characters. A single name longer than the width still goes on a line of its own
    // instead of leaving an empty indented line.
    if (line.size() > indent.size() && line.size() + 1 + item.size() > 88) {
      text += line + "\n";
      line = indent;
    }
    // The space goes in only between names, never right after the indent.
    line += (line.size() > indent.size() ? " " : "") + item;
  }
  // The last line is always appended. With no names, the result is one indented blank line.
  return text + line + "\n";
}

} // namespace

// Same joining as setting_names_text, over the delay model's device families.
std::string device_names_text() {
  std::string text;
  for (const DeviceDelays& d : device_families())
    text += (text.empty() ? "" : ", ") + std::string(d.name);
  return text;
}

std::string usage_text() {
  // Adjacent string literals join at compile time. The + with the std::string that
  // wrapped_setting_names returns is what turns the whole expression into a std::string, so
  // device_names_text can be appended the same way.
  return "usage: velmora-cli [--env FILE] [--set NAME=VALUE]... [--entry NAME] [--out-dir DIR]\n"
         "                   [--timing] [--clock-mhz F [--device NAME]] [--check [--seed N]]\n"
         "                   [--ideal] [--testbench] [--report] FILE.tessel\n"
         "       velmora-cli [--env FILE] [--set NAME=VALUE]... --show-settings\n"
         "       velmora-cli --help | --version\n"
         "\n"
         "Compiles FILE.tessel and writes the views the compile made: BASE.func, BASE.node,\n"
         "BASE.v and BASE.log, where BASE is FILE without its extension (or DIR/name with\n"
         "--out-dir DIR).\n"
         "\n"
         "  --env FILE     settings file to read instead of environ.env in the working directory\n"
         "  --set NAME=VALUE\n"
         "                 change one setting after the settings file is read (repeatable);\n"
         "                 VALUE is written as on its line of the settings file (y or n for\n"
         "                 a yes/no setting), NAME is one of:\n" +
         wrapped_setting_names() +
         "  --show-settings\n"
         "                 print the settings in effect, one NAME=VALUE per line, and stop\n"
         "  --entry NAME   entry procedure, when the source does not settle it (no \"#nonstop\",\n"
         "                 or no \"#entry\"); every input of it needs an \"#inport\" line\n"
         "  --out-dir DIR  directory for the outputs, made when it does not exist\n"
         "  --timing       after a successful compile, insert pipeline registers so that no\n"
         "                 logic delay exceeds the settings' limit; the views are written\n"
         "                 from the pipelined netlist\n"
         "  --clock-mhz F  pipeline to a clock of F MHz instead (implies --timing): each\n"
         "                 operation costs its delay in ns by the device's model (from its\n"
         "                 operation and widths), stages are cut against the period 1000/F,\n"
         "                 and a multiplication slower than the period is built from logic\n"
         "  --device NAME  the device family of the delay model: " +
         device_names_text() +
         "\n"
         "                 (default generic); the report estimates the clock on it\n"
         "  --check        after a successful compile, check the design: evaluate it for its\n"
         "                 test vectors and write the expected values to BASE.csv (after\n"
         "                 --timing: cycle by cycle through the pipeline)\n"
         "  --seed N       seed for the check's sample of a large sweep (default: the clock)\n"
         "  --ideal        the CSV gets a column \"NAME ideal\" after the others for each output:\n"
         "                 the value of the design's mathematics, exact or to 256 bits, for\n"
         "                 the vector whose answer the row shows (implies --check)\n"
         "  --testbench    also write BASE_tb.v, a self-checking Verilog testbench that replays\n"
         "                 the check's vectors on BASE.v (implies --check); run with +vcd, it\n"
         "                 dumps the design's ports to BASE_tb.vcd\n"
         "  --report       also write BASE.rpt: output latencies, registers, operations and\n"
         "                 the longest combinational path; after --check also the accuracy of\n"
         "                 every output against the ideal mathematics\n"
         "  --help         this text\n"
         "  --version      the program's version\n"
         "\n"
         "Exit status: 0 success, 1 the design has errors (or nothing to check, or a node\n"
         "too slow for the limit), 2 usage or file problems.\n";
}

Options parse_options(const std::vector<std::string>& args) {
  Options o;
  // Maps an option to the string field it fills through a pointer to member, so --env, --entry and
  // --out-dir share the lookup at the end of the loop.
  struct Valued {
    const char* name;
    std::string Options::*value;
  };
  static const Valued valued[] = {
      {"--env", &Options::env_file},
      {"--entry", &Options::entry},
      {"--out-dir", &Options::out_dir},
  };
  // After "--", every argument is taken as a source file, even one that starts with '-'.
  bool only_files = false;
  // The loop stops as soon as an error is set, so only the first problem is reported.
  for (size_t i = 0; i < args.size() && o.error.empty(); ++i) {
    const std::string& a = args[i];
    // An empty argument and a lone "-" count as file names, not as options.
    if (only_files || a.empty() || a[0] != '-' || a == "-") {
      if (!o.source.empty())
        o.error = "more than one source file ('" + o.source + "', '" + a + "')";
      o.source = a;
      continue;
    }
    if (a == "--") {
      only_files = true;
    } else if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--timing") {
      o.timing = true;
    } else if (a == "--clock-mhz") {
      // A missing value reads as an empty string, which fails the check below with the same
      // message as a bad value.
      const std::string given = i + 1 < args.size() ? args[i + 1] : std::string();
      char* end = nullptr;
      const double f = given.empty() ? 0.0 : std::strtod(given.c_str(), &end);
      // strtod must consume the whole text: "250" passes, while "250MHz" leaves end at 'M' and
      // fails. "inf" and "nan" fail isfinite. The accepted range is above 0 and at most 100000.
      if (given.empty() || !end || *end != '\0' || !std::isfinite(f) || f <= 0.0 || f > 100000.0) {
        o.error = "--clock-mhz needs a frequency in MHz above 0 (up to 100000)";
      } else {
        o.clock_mhz = f;
        o.timing = true;
        ++i;
      }
    } else if (a == "--device") {
      const std::string given = i + 1 < args.size() ? args[i + 1] : std::string();
      if (!find_device(given))
        o.error = "--device needs one of: " + device_names_text();
      else
        o.device = given;
      // The value is consumed even when it names no family; the error already ends the loop.
      ++i;
    } else if (a == "--check") {
      o.check = true;
    } else if (a == "--ideal") {
      // --ideal and --testbench both turn on the check, as the help text promises.
      o.ideal = true;
      o.check = true;
    } else if (a == "--show-settings") {
      o.show_settings = true;
    } else if (a == "--set") {
      const std::string given = i + 1 < args.size() ? args[i + 1] : std::string();
      // The text is split at the first '=', so a value may itself contain '=': "a=b=c" gives the
      // name a and the value "b=c". An empty value ("a=") passes here. No '=' at all, or an empty
      // name ("=x"), is an error.
      const size_t eq = given.find('=');
      if (eq == std::string::npos || eq == 0) {
        o.error = "--set needs NAME=VALUE";
      } else {
        const std::string name = given.substr(0, eq);
        const std::vector<std::string> names = Eiviron::setting_names();
        // Only the name is checked here. The value is checked later by Eiviron::set in run, which
        // reports a refusal with the usage status.
        if (std::find(names.begin(), names.end(), name) == names.end())
          o.error = "--set " + given + ": no setting is named '" + name +
                    "' (the settings: " + setting_names_text() + ")";
        o.settings.emplace_back(name, given.substr(eq + 1));
        ++i;
      }
    } else if (a == "--testbench") {
      o.testbench = true;
      o.check = true;
    } else if (a == "--report") {
      o.report = true;
    } else if (a == "--seed") {
      std::optional<int64_t> n = i + 1 < args.size() ? parse_int64(args[i + 1]) : std::nullopt;
      // parse_int64 returns no value for bad text. Negative numbers are refused, so the seed
      // ranges from 0 to INT64_MAX even though it is stored unsigned.
      if (!n || *n < 0) {
        o.error = "--seed needs a number from 0 to " + std::to_string(INT64_MAX);
      } else {
        o.seed = static_cast<uint64_t>(*n);
        o.seed_given = true;
        ++i;
      }
    } else {
      // Any other argument starting with '-' must name one of the valued options. Short forms
      // other than -h are unknown.
      const Valued* match = nullptr;
      for (const Valued& v : valued)
        if (a == v.name)
          match = &v;
      if (!match) {
        o.error = "unknown option '" + a + "'";
      } else if (i + 1 >= args.size()) {
        o.error = a + " needs a value";
      } else {
        // The next argument is taken as the value even if it looks like an option: "--entry
        // --check" sets the entry to "--check".
        o.*(match->value) = args[++i];
        // env_given tells an explicit --env apart from its absence, because an empty env_file also
        // stands for the default file.
        if (match->value == &Options::env_file)
          o.env_given = true;
      }
    }
  }
  // Only --help, --version and --show-settings can run without a source file.
  if (o.error.empty() && !o.help && !o.version && !o.show_settings && o.source.empty())
    o.error = "no source file given";
  // "--env ''" is refused here instead of falling back to the default settings file.
  if (o.error.empty() && o.env_given && o.env_file.empty())
    o.error = "--env needs a file name";
  return o;
}

} // namespace vlm::cli
