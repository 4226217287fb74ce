// The one interface through which the Workbench reaches whatever drives it (the
// command line, the desktop window, a test). The core never depends on a toolkit.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace vlm {

class Errors;
class Proc;
class CompileCommons;
class Eiviron;
class IndentedList;

// View keys: "tessel", "func", "node", "vlog", "log", "csv". Command keys: "compile",
// "timing", "check".
class FrontEnd {
public:
  virtual ~FrontEnd() = default;

  // Show the view with this key.
  virtual void disp(const std::string& view) = 0;
  // Show one error list (after a failed front end) or two merged (after the coders).
  // The front end sorts and rewrites the lists for display.
  virtual void disp_error(Errors& errors) = 0;
  virtual void disp_error(Errors& errors1, Errors& errors2) = 0;
  // The Workbench's view and command flags changed.
  virtual void availability_changed() = 0;
  // Where the desktop program opens the entry editor: complete the choice of the entry
  // and the properties of its inputs in `commons`, then return.
  virtual void entry_editor(Proc* root, CompileCommons& commons, Eiviron& eiviron,
                            IndentedList& list) = 0;
  // The checker's output file: create it (or offer another name); nullptr gives up.
  virtual std::unique_ptr<std::ostream> open_output_file(const std::string& file_name,
                                                         const std::string& filter,
                                                         const std::string& title) = 0;
  // A long run starts / ends (the window disables its controls meanwhile).
  virtual void checker_begin() {}
  virtual void checker_end() {}
  // Number of progress steps the front end wants; then each new progress value.
  virtual int progress_steps() { return 1; }
  virtual void progress(int /*value*/) {}
  // Asked after each progress step: true ends the check there, with the rows made so far.
  virtual bool cancel_requested() { return false; }
  // The CSV header fields, then one call per data line.
  virtual void checker_header(const std::vector<std::string>& /*fields*/) {}
  virtual void checker_row(const std::vector<std::string>& /*fields*/) {}
  // False when checker_row does nothing: the check then writes its lines without
  // splitting them into fields.
  virtual bool wants_checker_rows() const { return true; }
  // A message box with a caption.
  virtual void message_box(const std::string& text, const std::string& caption) = 0;
};

} // namespace vlm
