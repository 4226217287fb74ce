// The front end of the command line: nothing is interactive. Messages go to the error
// stream as "FILE:LINE: TEXT" (LINE counted from 1) or "FILE: TEXT"; where the desktop
// program opens the entry editor, the entry named with --entry is chosen, and the compile
// goes on only when the entry exists and every input has an "#inport" line.
#pragma once

#include <ostream>
#include <string>

#include "workbench/front_end.h"

namespace vlm::cli {

class CliFrontEnd : public FrontEnd {
public:
  CliFrontEnd(std::ostream& err, std::string entry) : err_(err), entry_(std::move(entry)) {}

  // The file name in front of every message.
  void set_file_name(const std::string& name) { file_name_ = name; }
  // Prints one message with its 0-based line index (-1: none).
  void print(int level, const std::string& text);
  // Prints the messages of a list in the order the desktop list shows them.
  void print_list(Errors& errors);

  void disp(const std::string&) override {}
  bool wants_checker_rows() const override { return false; }
  void disp_error(Errors& errors) override;
  void disp_error(Errors& errors1, Errors& errors2) override;
  void availability_changed() override {}
  void entry_editor(Proc* root, CompileCommons& commons, Eiviron& eiviron,
                    IndentedList& list) override;
  std::unique_ptr<std::ostream> open_output_file(const std::string& file_name,
                                                 const std::string& filter,
                                                 const std::string& title) override;
  void message_box(const std::string& text, const std::string& caption) override;

  // The check's progress bar on the error stream; only when it is a terminal.
  void show_progress(bool on) { progress_on_ = on; }
  void checker_begin() override;
  void checker_end() override;
  int progress_steps() override;
  void progress(int value) override;

  // The last output file opened: its name, and whether creating or writing it failed (known
  // once the Workbench has closed it).
  const std::string& output_name() const { return output_name_; }
  bool output_failed() const { return output_failed_; }

private:
  std::ostream& err_;
  std::string entry_;
  std::string file_name_;
  std::string output_name_;
  bool output_failed_ = false;
  bool progress_on_ = false;
  bool progress_drawn_ = false;
};

} // namespace vlm::cli
