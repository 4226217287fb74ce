// The one object that owns a design and its outputs and runs the three commands
// (compile, timing, check). It has no window: a front end drives it through FrontEnd.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "checker/accuracy.h"
#include "checker/checker.h"
#include "front/compile_commons.h"
#include "ops/coders.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {

class FrontEnd;
class Module;
class Func;
class Proc;
class Wire;

// The base name of a design's output files: the path without the last extension of its
// file name (the directory part is kept whole: "./x.tessel" gives "./x",
// "/home/u/v1.2/x.tessel" gives "/home/u/v1.2/x", "filter.v1.tessel" gives "filter.v1",
// so that two versions of a design never share their outputs).
std::string output_base(const std::string& path);
// The file name of a path without its directory and its last extension.
std::string file_base(const std::string& path);
// The text of a source file as the compile reads it: every line end (CR LF, LF or CR
// alone) becomes CR LF, and a last line without line end gets one.
std::string source_text(const std::string& content);

class Workbench {
public:
  // Reads "environ.env" from the working directory unless `settings_file` names another
  // file ("" reads nothing). `front_end` may be null (nothing is shown, no entry editor).
  explicit Workbench(FrontEnd* front_end, const std::string& settings_file = "environ.env");
  ~Workbench();
  Workbench(const Workbench&) = delete;
  Workbench& operator=(const Workbench&) = delete;

  // kReport: the design report, after a compile (and again after timing); kTestbench: the
  // self-checking testbench of the last check.
  enum View { kTessel, kFunc, kNode, kVlog, kLog, kCsv, kReport, kTestbench, kViewCount };
  enum Command { kCompile, kTiming, kCheck, kCommandCount };
  static const char* view_key(View v);

  std::string tessel_text;
  std::string func_text, node_text, vlog_text, log_text;
  std::string report_text, testbench_text;
  std::string top_name;
  std::string disp_text;
  std::array<bool, kViewCount> view_available{};
  std::array<bool, kCommandCount> command_available{};

  Eiviron eiviron;
  CompileCommons compile_commons;
  Errors compile_errors;
  Errors coder_errors;
  IndentedList list;
  Coders coders{&eiviron};        // the coders are static; the object carries the settings
  Module* dummy_module = nullptr; // lives for the whole Workbench
  Func* top_func = nullptr;
  Proc* root = nullptr;
  double limit_logic_delay = 0.0;
  std::vector<Wire*> test_vectors;
  std::vector<Wire*> test_results;
  CheckTrace check_trace; // the values of every cycle of the last check
  // Whether a check also keeps its trace and writes the testbench: the desktop program shows
  // it as a view; the command line turns it off unless the testbench is asked for, which
  // spares a large design the trace and the testbench text.
  bool check_makes_testbench = true;
  // Whether a compile writes its Verilog, node view and report: the command line turns it
  // off when the timing command follows at once, since timing writes all three again.
  bool compile_writes_views = true;
  // Whether compile and timing write the design report: the command line turns it off
  // unless the report is asked for.
  bool makes_report = true;
  // Whether a check writes each output's ideal value into the CSV, in a column after the
  // others (the command line's --ideal).
  bool check_ideal_columns = false;
  // The accuracy of the outputs against the ideal mathematics in the last check; measured
  // when the report is made or the CSV gets the ideal columns. The report then ends with it.
  Accuracy accuracy;
  // Whether the timing command shares the delay registers of a value across modules (see
  // Timing::share_registers). Not a setting: the tests turn it off to compare the pipelines.
  bool timing_shares_registers = true;
  // Whether it takes the constant and unread low bits out of the registers (Timing).
  bool timing_trims_registers = true;
  // The seed of the checker's sampling; without one each check seeds from the clock.
  std::optional<uint64_t> checker_seed;

  // The last check: the data lines it wrote, whether the front end cut it short, and the
  // file it wrote them to.
  int64_t check_rows = 0;
  bool check_cancelled = false;
  std::string check_file;

  // Messages worth showing from reading the settings file (rejected values).
  std::string settings_notes;

  bool read_source_file(const std::string& path); // false when the file cannot be read
  void new_source();
  void set_source_text(const std::string& text);

  void compile();
  void timing();
  void checker();

  // The entry module of the last compile (first child of dummy_module), or nullptr.
  Module* top_module() const;

private:
  void begin_compile();
  bool compile_front();
  void report_front_errors();
  void compile_back();
  // Room for the node view and the Verilog text of the netlist at hand.
  void reserve_views();
  // The design report of the netlist as it stands, when reports are made (makes_report).
  void make_report(bool timed, double limit);
  void notify();
  void reset_state1();
  void enter_state2();
  void show(View v);
  void set_view(View v, bool on);
  void set_command(Command c, bool on);

  FrontEnd* front_end_;
  std::string design_report_; // the report of the netlist, without the accuracy of a check
  Arena arena_;               // objects of the current compile
  Arena holder_arena_;        // the root holder module itself
};

} // namespace vlm
