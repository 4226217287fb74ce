#include "cli/run.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

#include "cli/cli_front_end.h"
#include "cli/options.h"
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

// Writes every available view; false (with the reason printed) when a file fails.
bool write_views(const Workbench& wb, const std::string& base, std::ostream& err) {
  for (const SavedView& v : kSavedViews) {
    if (!wb.view_available[v.view])
      continue;
    std::string path = base + v.extension;
    errno = 0;
    if (!write_text_file(path, wb.*v.text)) {
      fail(err, "cannot write '" + path + "': " + system_reason(), kExitUsage);
      return false;
    }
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

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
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
  Workbench wb(&front_end, settings);
  if (!wb.settings_notes.empty()) {
    front_end.set_file_name(settings);
    for (const std::string& note : split_lines(wb.settings_notes))
      front_end.print(-1, note);
  }

  errno = 0;
  if (!wb.read_source_file(opt.source))
    return fail(err, "cannot read '" + opt.source + "': " + system_reason(), kExitUsage);
  front_end.set_file_name(opt.source);

  std::string base = wb.top_name;
  if (!opt.out_dir.empty()) {
    std::string dir = opt.out_dir;
    if (dir.back() != '/')
      dir += '/';
    base = dir + file_base(opt.source);
  }

  wb.compile();
  bool entry_missing = wb.compile_commons.proc_entry == nullptr;
  if (entry_missing)
    front_end.print_list(wb.compile_errors); // what was found before the entry was missed
  bool design_errors =
      entry_missing || wb.compile_errors.errors != 0 || wb.coder_errors.errors != 0;

  if (opt.check && !design_errors) {
    int status = check(wb, front_end, base, opt, err);
    if (status != kExitOk) {
      if (!write_views(wb, base, err))
        return kExitUsage;
      return status;
    }
  }

  if (!write_views(wb, base, err))
    return kExitUsage;
  return design_errors ? kExitDesignErrors : kExitOk;
}

} // namespace vlm::cli
