// The Workbench: owner of one design, its outputs, settings and messages, and the driver
// of the compile pipeline. The order of the stages is written out here and nowhere else:
//   source text -> procedures and statement terms   (parse)
//   optimisation of the root statements              (optimize1, optimize2, optimize3)
//   allocation of statements into calls              (term2func)
//   inferred ports of the root, choice of the entry  (make_ioports, CompileCommons::make)
//   recursion check, function graph, external links (rec_check, make_fd, set_external_inlinks)
//   func view                                        (list_func)
//   netlist of the entry                             (Coders::fd_coder)
//   activity marking, let reduction                  (mark_active, reduce_let)
//   distinct Verilog names                           (make_names_distinct)
//   node view, Verilog text, definedness check       (node_report, make_vlog, use_defined)
//     (the marking beside the names and the node view beside the other texts, each on a
//     second thread: SideTask, NodeViewTask)
//   design report                                    (design_report)
// The timing command pipelines that netlist in place (Timing::run) and rewrites the views.
// The check command evaluates it and writes the CSV and the testbench (make_testbench), and
// measures the outputs against the ideal mathematics of the function graph
// (measure_accuracy), which ends the report.
// Every object of one compile lives in `arena_`; the next compile drops it whole.
#include "workbench/workbench.h"

#include "backend/cleanup.h"
#include "backend/design_report.h"
#include "backend/names.h"
#include "backend/node_view_task.h"
#include "backend/verilog.h"
#include "front/parse.h"
#include "front/proc.h"
#include "graph/graph.h"
#include "netlist/module.h"
#include "netlist/uty.h"
#include "ops/coders.h"
#include "timing/timing.h"
#include "workbench/front_end.h"
#include "workbench/side_task.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

size_t file_name_start(const std::string& path) {
  size_t sep = path.find_last_of("/\\");
  return sep == std::string::npos ? 0 : sep + 1;
}

} // namespace

std::string output_base(const std::string& path) {
  size_t start = file_name_start(path);
  size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < start ? path : path.substr(0, dot);
}

std::string file_base(const std::string& path) {
  std::string base = output_base(path);
  return base.substr(file_name_start(base));
}

const char* Workbench::view_key(View v) {
  static const char* const keys[kViewCount] = {"tessel", "func", "node", "vlog",
                                               "log",    "csv",  "rpt",  "tb"};
  return v >= 0 && v < kViewCount ? keys[v] : "";
}

Workbench::Workbench(FrontEnd* front_end, const std::string& settings_file)
    : front_end_(front_end) {
  if (!settings_file.empty())
    settings_notes = eiviron.read(settings_file);
  compile_commons.eiviron = &eiviron;
  compile_commons.front_end = front_end_;
  top_name = "";
  reset_state1();
  // The netlist container lives as long as the Workbench; what is built inside it comes
  // from the per-compile arena.
  dummy_module =
      holder_arena_.make<Module>("_dummy", nullptr, &list, &eiviron, &coder_errors, -1, &arena_);
  notify();
}

Workbench::~Workbench() {
  // Compile objects may point at the holder module: drop them first.
  arena_.clear();
}

void Workbench::set_view(View v, bool on) {
  view_available[v] = on;
}
void Workbench::set_command(Command c, bool on) {
  command_available[c] = on;
}

void Workbench::show(View v) {
  disp_text = view_key(v);
  if (front_end_)
    front_end_->disp(disp_text);
}

void Workbench::notify() {
  if (front_end_)
    front_end_->availability_changed();
}

void Workbench::reset_state1() {
  tessel_text.clear();
  func_text.clear();
  node_text.clear();
  vlog_text.clear();
  log_text.clear();
  report_text.clear();
  design_report_.clear();
  testbench_text.clear();
  check_trace.clear();
  accuracy = Accuracy();
  disp_text.clear();
  top_name.clear();
  compile_commons.fname.clear();
  view_available.fill(false);
  command_available.fill(false);
}

void Workbench::enter_state2() {
  view_available.fill(false);
  set_command(kTiming, false);
  set_command(kCheck, false);
  list.Clear();
  test_vectors.clear();
  test_results.clear();
  set_command(kCompile, true);
  set_view(kTessel, true);
  show(kTessel);
  notify();
}

std::string source_text(const std::string& content) {
  std::string text;
  text.reserve(content.size() + content.size() / 16 + 2);
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      text.append(content, start, std::string::npos);
      text += "\r\n";
      break;
    }
    text.append(content, start, end - start);
    text += "\r\n";
    start = end +
            (content[end] == '\r' && end + 1 < content.size() && content[end + 1] == '\n' ? 2 : 1);
  }
  return text;
}

bool Workbench::read_source_file(const std::string& path) {
  std::optional<std::string> content = read_text_file(path);
  if (!content)
    return false;
  std::string text = source_text(*content);
  reset_state1();
  compile_commons.fname = path;
  top_name = output_base(path);
  tessel_text = std::move(text);
  enter_state2();
  return true;
}

void Workbench::new_source() {
  reset_state1();
  enter_state2();
}

void Workbench::set_source_text(const std::string& text) {
  tessel_text = text;
}

Module* Workbench::top_module() const {
  return dummy_module && !dummy_module->_modules.empty() ? dummy_module->_modules[0] : nullptr;
}

// Empties the outputs and messages and discards the previous compile's objects.
void Workbench::begin_compile() {
  compile_errors.Clear();
  coder_errors.Clear();
  list.Clear();
  func_text.clear();
  node_text.clear();
  vlog_text.clear();
  log_text.clear();
  report_text.clear();
  design_report_.clear();
  testbench_text.clear();
  check_trace.clear();
  accuracy = Accuracy();
  for (View v : {kFunc, kNode, kVlog, kLog, kCsv, kReport, kTestbench})
    set_view(v, false);
  set_command(kTiming, false);
  set_command(kCheck, false);
  // Rejected settings are part of every compile's log.
  for (const std::string& note : split_lines(settings_notes))
    list.Add(note);

  Uty::reset_module_id();
  dummy_module->_inports.clear();
  dummy_module->_outports.clear();
  dummy_module->_nodes.clear();
  dummy_module->_modules.clear();
  dummy_module->_tmp_idx = 0; // a second compile of a text names its temporaries alike
  compile_commons.clear();
  compile_commons.eiviron = &eiviron;
  compile_commons.front_end = front_end_;
  root = nullptr;
  top_func = nullptr;
  test_vectors.clear();
  test_results.clear();
  arena_.clear();
}

// Front end: parse, optimise, allocate, choose the entry and build its function graph.
// False when the compile ends here (no entry, or errors).
bool Workbench::compile_front() {
  root = arena_.make<Proc>(&arena_, &eiviron, &compile_errors, &list, -1);
  root->level = -1;
  root->name = "_root";

  parse(root, tessel_text, compile_commons, compile_errors, list, dummy_module);

  if (root->root_terms) {
    std::vector<Term*>& statements = root->root_terms->terms;
    for (Term*& t : statements)
      if (t)
        t = optimize1(t);
    for (Term* t : statements)
      if (t)
        optimize2(t);
    for (Term*& t : statements)
      if (t)
        t = optimize3(t);
  }

  term2func(root);
  root->make_ioports();

  // The user is asked to complete the entry only for a source without errors: a source
  // with errors is reported as it stands (an input whose "#inport" line is misspelled must
  // not open the entry editor before its message is seen).
  const bool source_errors = compile_errors.errors != 0;
  compile_commons.make(root, &list, !source_errors);
  if (!compile_commons.proc_entry) {
    if (source_errors)
      report_front_errors();
    return false;
  }

  std::vector<std::string> names;
  if (!compile_commons.proc_entry->rec_check(names, &list, &compile_errors)) {
    GraphContext ctx{dummy_module, &compile_errors};
    top_func = make_fd(compile_commons.proc_entry, ctx);
    if (top_func)
      set_external_inlinks(top_func, compile_commons, dummy_module);
  }

  if (compile_errors.errors != 0 || !top_func) {
    report_front_errors();
    return false;
  }

  func_text += list_func(top_func, 0);
  show(kFunc);
  return true;
}

// The end of a compile that failed in the front end: the log and the messages are shown.
void Workbench::report_front_errors() {
  log_text += list.report();
  set_view(kLog, true);
  show(kLog);
  if (front_end_)
    front_end_->disp_error(compile_errors);
}

// Back end: the coders build the netlist of the entry under the holder module, then
// the live signals are marked, copies optionally removed and the texts written.
void Workbench::compile_back() {
  Coders::fd_coder(dummy_module, top_func, &list, &eiviron, &coder_errors);
  Module* top = top_module(); // absent when an input of the entry had no link

  // The activity marking writes only the wires' activity flags, which the name pass never
  // reads: without let reduction (which needs the marks first) a clean compile marks on a
  // second thread while the names are made distinct.
  const bool clean = compile_errors.errors == 0 && coder_errors.errors == 0;
  const bool mark_beside_names = top && clean && !eiviron.reduce_let;
  if (top && !mark_beside_names)
    mark_active(top, &list);
  set_view(kNode, true);
  if (top && eiviron.reduce_let)
    reduce_let(top, &list);

  if (!clean) {
    if (front_end_)
      front_end_->disp_error(compile_errors, coder_errors);
    return;
  }
  if (compile_errors.warning != 0 || coder_errors.warning != 0) {
    if (front_end_)
      front_end_->disp_error(compile_errors, coder_errors);
    set_view(kLog, true);
  }

  for (View v : {kFunc, kNode, kVlog})
    set_view(v, true);
  set_view(kCsv, false);
  std::string undefined; // the definedness check, logged last
  if (top) {
    if (mark_beside_names) {
      SideTask marking([this, top] { mark_active(top, &list); });
      make_names_distinct(top);
      marking.finish();
    } else {
      make_names_distinct(top);
    }
    // The views are appended to their emptied texts, which keep their room from the last
    // compile.
    node_text.clear();
    vlog_text.clear();
    report_text.clear();
    auto check_definedness = [&undefined, top] { undefined = top->use_defined(); };
    if (compile_writes_views) {
      reserve_views();
      // The node view comes first in the log: its messages go before the Verilog text's.
      // The definedness check follows it on its thread, unless the report (which, like the
      // check, keeps facts in the wires' slots) is made on this one.
      NodeViewTask node_view(top, 0, node_text, list,
                             makes_report ? std::function<void()>() : check_definedness);
      const size_t node_view_messages = list.list.size();
      make_vlog(top, vlog_text);
      make_report(false, eiviron.limit_delay);
      if (makes_report)
        check_definedness();
      node_view.finish(node_view_messages);
    } else {
      check_definedness();
    }
    set_view(kReport, makes_report);
    set_command(kTiming, true);
    set_command(kCheck, true);
    show(kVlog);
  } else {
    node_text = "no module made\r\n\r\n";
    show(kNode);
  }

  log_text += list.report();
  if (log_text.size() > 1) {
    set_view(kLog, true);
    show(kLog);
  }
  log_text += undefined;
}

// Room for the node view and the Verilog text of the netlist at hand, from the number of
// objects the compile made (a large design writes some 7 and 15 bytes per object): each
// text is then written in one piece of memory instead of being copied over and over as it
// grows. Room never written costs no memory.
void Workbench::reserve_views() {
  node_text.reserve(arena_.size() * 12);
  vlog_text.reserve(arena_.size() * 24);
}

void Workbench::make_report(bool timed, double limit) {
  accuracy = Accuracy();
  design_report_.clear();
  if (makes_report) {
    design_report_ = design_report(top_module(), eiviron, timed, limit);
    report_text = design_report_;
  }
}

void Workbench::compile() {
  begin_compile();
  if (compile_front())
    compile_back();
  notify();
}

// Pipelines the compiled netlist in place (timing/), then rewrites the views from it.
void Workbench::timing() {
  Module* top = top_module();
  if (!top || !top_func || compile_errors.errors != 0 || coder_errors.errors != 0)
    return;
  // A multiplication that alone takes longer than the clock target is built from logic,
  // which the compile decides: a netlist compiled before the target was set (or changed)
  // is compiled again first.
  if (clock_device(eiviron)) {
    if (Timing(eiviron).slow_multiply(top)) {
      compile();
      top = top_module();
      if (!top || !top_func || compile_errors.errors != 0 || coder_errors.errors != 0)
        return;
    }
  }
  set_command(kTiming, false);
  set_view(kLog, false);
  IndentedList timing_list;
  // The products the compile built from logic for the clock target are named again in the
  // timing's log, which takes the place of the compile's.
  if (clock_device(eiviron))
    for (const IntStr& line : list.list)
      if (line.str.find("built from logic so that it can be pipelined") != std::string::npos)
        timing_list.Add(line.str);
  Timing pass(eiviron);
  pass.share_registers = timing_shares_registers;
  pass.trim_registers = timing_trims_registers;
  pass.run(top, top_func, &timing_list);
  limit_logic_delay = pass.limit_logic_delay;

  if (!timing_list.list.empty()) {
    log_text = timing_list.report();
    set_view(kLog, true);
  }
  log_text += top->use_defined();
  make_names_distinct(top); // the register copies and the clock are new names
  node_text = "after timing\r\n";
  vlog_text.clear(); // the text of the compile; its room is reused
  reserve_views();
  {
    // The node view comes last in the log: its messages go after the Verilog text's.
    NodeViewTask node_view(top, 0, node_text, list);
    make_vlog(top, vlog_text);
    make_report(true, limit_logic_delay);
    node_view.finish(list.list.size());
  }
  set_view(kReport, makes_report);
  testbench_text.clear(); // of the netlist before timing
  check_trace.clear();
  set_view(kTestbench, false);
  if (!log_text.empty())
    show(kLog);
  show(kVlog);
  notify();
}

} // namespace vlm
