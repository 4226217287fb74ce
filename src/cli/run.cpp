#include "cli/run.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

#include "cli/cli_front_end.h"
#include "cli/options.h"
#include "workbench/side_task.h"
#include "workbench/text_file.h"
#include "workbench/workbench.h"

namespace vlm::cli {
namespace {

const char* const kProgram = "velmora-cli";

int fail(std::ostream& err, const std::string& reason, int status) {
  err << kProgram << ": " << reason << '\n';
  return status;
}

std::string system_reason() {
  return errno ? std::strerror(errno) : "unknown error";
}

// The views a compile can make available, with the extension each is saved under.
struct SavedView {
  Workbench::View view;
  const char* extension;
  std::string Workbench::*text;
};
const SavedView kSavedViews[] = {
    {Workbench::kFunc, ".func", &Workbench::func_text},
    {Workbench::kNode, ".node", &Workbench::node_text},
    {Workbench::kVlog, ".v", &Workbench::vlog_text},
    {Workbench::kLog, ".log", &Workbench::log_text},
};

// The views written only when asked for.
const SavedView kReportView = {Workbench::kReport, ".rpt", &Workbench::report_text};
const SavedView kTestbenchView = {Workbench::kTestbench, "_tb.v", &Workbench::testbench_text};

// The output file of `base` that is the source file itself, or "" when none is. A source
// named like an output ("d.v") would otherwise be replaced by what was made from it.
std::string output_over_source(const std::string& source, const std::string& base) {
  std::vector<std::string> outputs = {base + ".csv"};
  for (const SavedView& v : kSavedViews)
    outputs.push_back(base + v.extension);
  outputs.push_back(base + kReportView.extension);
  outputs.push_back(base + kTestbenchView.extension);
  for (const std::string& path : outputs) {
    std::error_code ec;
    if (std::filesystem::equivalent(source, path, ec))
      return path;
  }
  return "";
}

// Writes every available view in order and stops at the first file that fails, with the
// reason printed (false then). The Verilog text, the largest, is written on a second thread
// while the views before it are written here: a failure among those then no longer keeps
// it from being written.
bool write_views(const Workbench& wb, const std::string& base, const Options& opt,
                 std::ostream& err) {
  std::vector<SavedView> views(std::begin(kSavedViews), std::end(kSavedViews));
  if (opt.report)
    views.push_back(kReportView);
  if (opt.testbench)
    views.push_back(kTestbenchView);
  auto write = [&wb, &base](const SavedView& v) {
    errno = 0;
    return write_text_file(base + v.extension, wb.*v.text) ? 0 : errno ? errno : -1;
  };
  auto failed = [&err, &base](const SavedView& v, int error) {
    fail(err,
         "cannot write '" + base + v.extension +
             "': " + (error > 0 ? std::strerror(error) : "unknown error"),
         kExitUsage);
    return false;
  };

  const SavedView* vlog_view = nullptr;
  for (const SavedView& v : views)
    if (v.view == Workbench::kVlog && wb.view_available[v.view])
      vlog_view = &v;
  int vlog_error = 0;
  std::optional<SideTask> vlog;
  if (vlog_view)
    vlog.emplace([&] { vlog_error = write(*vlog_view); });
  for (const SavedView& v : views) {
    if (!wb.view_available[v.view])
      continue;
    int error = 0;
    if (&v == vlog_view) {
      vlog->finish();
      error = vlog_error;
    } else {
      error = write(v);
    }
    if (error != 0)
      return failed(v, error);
  }
  return true;
}

// The check after a successful compile: BASE.csv beside the other outputs. The progress
// bar is drawn only when the error stream is the program's own and a terminal.
int check(Workbench& wb, CliFrontEnd& front_end, const std::string& base, const Options& opt,
          std::ostream& err) {
  if (!wb.command_available[Workbench::kCheck]) {
    front_end.print(-1, "nothing to check: the compile made no module");
    return kExitDesignErrors;
  }
  wb.top_name = base;
  wb.check_makes_testbench = opt.testbench;
  wb.check_ideal_columns = opt.ideal;
  if (opt.seed_given)
    wb.checker_seed = opt.seed;
  front_end.show_progress(&err == &std::cerr && isatty(STDERR_FILENO));
  wb.checker();
  front_end.show_progress(false);
  if (front_end.output_failed())
    return fail(err, "cannot write '" + front_end.output_name() + "'", kExitUsage);
  if (wb.test_vectors.empty())
    return kExitDesignErrors; // "no test vectors" was printed; the CSV file is empty
  return kExitOk;
}

// The timing command after a successful compile. Its own messages (a node too slow for
// the limit, a clock no stage can meet) are printed; false when the pipelining stopped on
// an error.
bool pipeline(Workbench& wb, CliFrontEnd& front_end) {
  if (!wb.command_available[Workbench::kTiming]) {
    front_end.print(-1, "nothing to pipeline: the compile made no module");
    return false;
  }
  wb.timing();
  bool stopped = false;
  // The log view is available after timing only when the timing log has entries; the log
  // text then starts with them.
  if (wb.view_available[Workbench::kLog]) {
    for (const std::string& line : split_lines(wb.log_text)) {
      if (line.rfind("*** error(timing)", 0) == 0) {
        front_end.print(-1, line);
        stopped = true;
      } else if (line.rfind("*** warning(timing)", 0) == 0) {
        front_end.print(-1, line);
      }
    }
  }
  return !stopped;
}

// The Workbench a run left for the end of the process, reachable from here so that leak
// checkers see it as held, not lost.
Workbench* workbench_left_at_exit = nullptr;

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
        bool leave_at_exit) {
  Options opt = parse_options(args);
  if (!opt.error.empty())
    return fail(err, opt.error + " (see --help)", kExitUsage);
  if (opt.help) {
    out << usage_text();
    return kExitOk;
  }
  if (opt.version) {
    out << "Velmora\n Version: 1.08g\n";
    return kExitOk;
  }

  std::string settings = opt.env_given ? opt.env_file : "environ.env";
  if (opt.env_given && !read_text_file(settings))
    return fail(err, "cannot read settings file '" + settings + "'", kExitUsage);

  CliFrontEnd front_end(err, opt.entry);
  auto workbench = std::make_unique<Workbench>(&front_end, settings);
  struct LeftAtExit {
    std::unique_ptr<Workbench>& workbench;
    bool leave;
    ~LeftAtExit() {
      if (leave)
        workbench_left_at_exit = workbench.release();
    }
  } left_at_exit{workbench, leave_at_exit};
  Workbench& wb = *workbench;
  if (!wb.settings_notes.empty()) {
    front_end.set_file_name(settings);
    for (const std::string& note : split_lines(wb.settings_notes))
      front_end.print(-1, note);
  }
  for (const auto& [name, value] : opt.settings) {
    std::optional<std::string> refusal = wb.eiviron.set(name, value);
    if (refusal && !refusal->empty())
      return fail(err,
                  "--set " + name + "=" + value + ": " + *refusal +
                      " (the settings: " + setting_names_text() + ")",
                  kExitUsage);
  }
  if (opt.clock_mhz > 0.0)
    wb.eiviron.clock_mhz = opt.clock_mhz;
  if (!opt.device.empty())
    wb.eiviron.device = opt.device;
  if (opt.show_settings) {
    out << wb.eiviron.listing();
    return kExitOk;
  }

  errno = 0;
  if (!wb.read_source_file(opt.source))
    return fail(err, "cannot read '" + opt.source + "': " + system_reason(), kExitUsage);
  front_end.set_file_name(opt.source);

  std::string base = wb.top_name;
  if (!opt.out_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(opt.out_dir, ec);
    if (ec)
      return fail(err, "cannot make directory '" + opt.out_dir + "': " + ec.message(), kExitUsage);
    std::string dir = opt.out_dir;
    if (dir.back() != '/')
      dir += '/';
    base = dir + file_base(opt.source);
  }
  if (std::string clash = output_over_source(opt.source, base); !clash.empty())
    return fail(err,
                "output '" + clash +
                    "' would overwrite the source file; rename the source or "
                    "choose another directory with --out-dir",
                kExitUsage);

  wb.compile_writes_views = !opt.timing; // timing writes them again
  wb.makes_report = opt.report;
  wb.compile();
  bool entry_missing = wb.compile_commons.proc_entry == nullptr;
  if (entry_missing)
    front_end.print_list(wb.compile_errors); // what was found before the entry was missed
  bool design_errors =
      entry_missing || wb.compile_errors.errors != 0 || wb.coder_errors.errors != 0;

  // A node too slow for the limit leaves the netlist as it was: it is still checked.
  bool timing_stopped = opt.timing && !design_errors && !pipeline(wb, front_end);

  if (opt.check && !design_errors) {
    int status = check(wb, front_end, base, opt, err);
    if (status != kExitOk) {
      if (!write_views(wb, base, opt, err))
        return kExitUsage;
      return status;
    }
  }

  if (!write_views(wb, base, opt, err))
    return kExitUsage;
  return design_errors || timing_stopped ? kExitDesignErrors : kExitOk;
}

} // namespace vlm::cli
