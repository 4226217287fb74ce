#include "cli/cli_front_end.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "front/compile_commons.h"
#include "front/link_names.h"
#include "front/proc.h"
#include "graph/link.h"
#include "workbench/error_list.h"

namespace vlm::cli {

void CliFrontEnd::print(int level, const std::string& text) {
  err_ << file_name_;
  if (level >= 0)
    err_ << ':' << (static_cast<long long>(level) + 1);
  err_ << ": " << text << '\n';
}

void CliFrontEnd::print_list(Errors& errors) {
  for (const ShownMessage& m : show_error_list(errors))
    print(m.line, m.text);
}

void CliFrontEnd::disp_error(Errors& errors) {
  print_list(errors);
}

void CliFrontEnd::disp_error(Errors& errors1, Errors& errors2) {
  for (const ShownMessage& m : show_error_lists(errors1, errors2))
    print(m.line, m.text);
}

// The desktop program asks the user here. The command line takes the entry given with
// --entry (unless the statements outside procedures are the entry, which no choice
// overrides) and requires an "#inport" line for every input, as "#nonstop" would.
void CliFrontEnd::entry_editor(Proc* root, CompileCommons& commons, Eiviron&, IndentedList&) {
  if (!root)
    return;
  const bool root_is_entry = !root->alloc_procs.empty();
  if (!entry_.empty() && !root_is_entry) {
    commons.entry = entry_;
    commons.proc_entry = root->search(entry_);
    if (!commons.proc_entry) {
      print(-1, "entry procedure '" + entry_ + "' (--entry) not found");
      return;
    }
    commons.set_inports(commons.proc_entry);
  }
  Proc* entry = commons.proc_entry;
  if (!entry) {
    // Statements outside procedures that all failed to compile leave the root without
    // calls: their errors are the news, not a missing entry.
    if (commons.entry.empty() && root->root_terms && !root->root_terms->terms.empty())
      return;
    if (commons.entry.empty())
      print(-1, "no entry procedure: the source has no statements outside a procedure and "
                "no \"#entry\"; name one with --entry NAME");
    else
      print(-1, "entry procedure '" + commons.entry + "' not found");
    return;
  }
  bool complete = true;
  for (const Var* input : entry->inports) {
    if (!input || is_temporary_name(input->name)) // a reserved name, already reported
      continue;
    bool found = false;
    for (const Link* link : commons.inlinks)
      found = found || (link && link->name() == input->name);
    if (!found) {
      print(entry->ln,
            "input '" + input->name + "' of '" + entry->name + "' has no \"#inport\" line");
      complete = false;
    }
  }
  if (!complete)
    commons.proc_entry = nullptr;
}

namespace {

// A file that records, when it is closed, whether every write reached it. An existing
// file is written over in place and cut to the length written when closed, as the views
// are (write_text_file): emptying a large CSV file first costs more than writing it.
class CheckedFile : public std::ofstream {
public:
  CheckedFile(const std::string& name, bool* failed) : name_(name), failed_(failed) {
    open(name, std::ios::binary | std::ios::in | std::ios::out); // only an existing file
    in_place_ = is_open();
    if (!in_place_) {
      clear();
      open(name, std::ios::binary | std::ios::trunc);
    }
  }
  ~CheckedFile() override {
    const std::streamoff length = is_open() && !fail() ? std::streamoff(tellp()) : -1;
    close();
    if (fail() || length < 0) {
      *failed_ = true;
      return;
    }
    std::error_code ec;
    if (in_place_ && std::filesystem::is_regular_file(name_, ec))
      std::filesystem::resize_file(name_, static_cast<std::uintmax_t>(length), ec);
    if (ec)
      *failed_ = true;
  }

private:
  std::string name_;
  bool* failed_;
  bool in_place_ = false;
};

const int kProgressSteps = 40;

} // namespace

std::unique_ptr<std::ostream> CliFrontEnd::open_output_file(const std::string& file_name,
                                                            const std::string&,
                                                            const std::string&) {
  output_name_ = file_name;
  output_failed_ = false;
  auto out = std::make_unique<CheckedFile>(file_name, &output_failed_);
  if (!*out) {
    output_failed_ = true;
    return nullptr;
  }
  return out;
}

void CliFrontEnd::checker_begin() {
  progress_drawn_ = false;
}

int CliFrontEnd::progress_steps() {
  return kProgressSteps;
}

void CliFrontEnd::progress(int value) {
  if (!progress_on_)
    return;
  int done = value < 0 ? 0 : value > kProgressSteps ? kProgressSteps : value;
  err_ << "\rcheck [" << std::string(static_cast<size_t>(done), '#')
       << std::string(static_cast<size_t>(kProgressSteps - done), ' ') << "] "
       << done * 100 / kProgressSteps << "%" << std::flush;
  progress_drawn_ = true;
}

void CliFrontEnd::checker_end() {
  if (progress_drawn_)
    err_ << "\n";
  progress_drawn_ = false;
}

void CliFrontEnd::message_box(const std::string& text, const std::string& caption) {
  print(-1, caption + ": " + text);
}

} // namespace vlm::cli
