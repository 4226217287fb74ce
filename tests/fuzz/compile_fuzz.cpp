// libFuzzer target over the whole compile: a TESSEL source text and a settings text go
// through the Workbench in-process (compile, then timing and the check where the compile
// allows them), the way the command line drives it. The input is the source text,
// optionally followed by a NUL byte and the text of a settings file.
//
// Besides crashes, hangs and sanitizer reports, a run fails when the compile reports
// success but its Verilog cannot be right: a module that declares one name twice or uses
// a Verilog keyword as a name; when the check writes more rows than its limit (its cases
// and a pipelined design's flush rows); or when the CSV file of a check that hands its rows
// to the front end one by one (as the desktop program takes them) differs from that of a
// second check that writes them whole (as the command line does). Only designs without registers
// are checked twice: registers keep the values the first check left them, so the first rows of a
// second check may differ.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "checker/eval.h"
#include "front/link_names.h"
#include "netlist/module.h"
#include "workbench/front_end.h"
#include "workbench/messages.h"
#include "workbench/text_file.h"
#include "workbench/workbench.h"

namespace {

using vlm::Workbench;

// Rows and cases of the check are capped so that one input stays fast.
constexpr int32_t kMaxCheckerCases = 64;

[[noreturn]] void fail(const std::string& what, const std::string& text) {
  std::fprintf(stderr, "compile_fuzz: %s\n----\n%s\n----\n", what.c_str(), text.c_str());
  std::abort();
}

// An output stream that appends what it is given to a string.
class StringSink : public std::streambuf {
public:
  explicit StringSink(std::string& text) : text_(text) {}

protected:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof()))
      return traits_type::not_eof(c);
    text_.push_back(traits_type::to_char_type(c));
    return c;
  }

private:
  std::string& text_;
};

class StringStream : public std::ostream {
public:
  explicit StringStream(std::string& text) : std::ostream(nullptr), sink_(text) { rdbuf(&sink_); }

private:
  StringSink sink_;
};

class FuzzFrontEnd : public vlm::FrontEnd {
public:
  void disp(const std::string&) override {}
  void disp_error(vlm::Errors&) override {}
  void disp_error(vlm::Errors&, vlm::Errors&) override {}
  void availability_changed() override {}
  void entry_editor(vlm::Proc*, vlm::CompileCommons&, vlm::Eiviron&, vlm::IndentedList&) override {}
  std::unique_ptr<std::ostream> open_output_file(const std::string&, const std::string&,
                                                 const std::string&) override {
    csv.clear();
    return std::make_unique<StringStream>(csv);
  }
  bool wants_checker_rows() const override { return takes_rows; }
  void checker_row(const std::vector<std::string>&) override { ++rows; }
  void message_box(const std::string&, const std::string&) override {}

  bool takes_rows = true;
  int64_t rows = 0;
  std::string csv; // the last check's file
};

bool is_identifier_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The name a declaration line declares: the last identifier before "," ")" ";" "=" or the
// end of the code part (comments cut off).
std::string declared_name(std::string line) {
  line = line.substr(0, line.find("//"));
  size_t end = line.find_first_of(",);=");
  if (end == std::string::npos)
    end = line.size();
  while (end > 0 && !is_identifier_char(line[end - 1]))
    --end;
  size_t start = end;
  while (start > 0 && is_identifier_char(line[start - 1]))
    --start;
  return line.substr(start, end - start);
}

// Every name a module declares (ports, nets, registers, instances) is distinct and none
// is a keyword; a text without a module is only the block of a design of constants.
void check_verilog(const std::string& text) {
  if (text.find("module ") == std::string::npos)
    fail("successful compile without Verilog", text);
  std::set<std::string> modules, names;
  for (const std::string& line : vlm::split_lines(text)) {
    if (line.rfind("module ", 0) == 0) {
      std::string name = line.substr(7, line.find('(') - 7);
      if (!modules.insert(name).second)
        fail("module " + name + " written twice", text);
      names.clear();
      continue;
    }
    std::string declared;
    for (const char* kind : {"\tinput ", "\toutput ", "\twire ", "\treg "})
      if (line.rfind(kind, 0) == 0)
        declared = declared_name(line);
    // An instance: "\tMODULE NAME(...);"
    if (declared.empty() && line.size() > 1 && line[0] == '\t' && line[1] != '\t' &&
        line.find(" = ") == std::string::npos && line.find('(') != std::string::npos &&
        line.rfind("\tassign ", 0) != 0 && line.rfind("\talways", 0) != 0 &&
        line.rfind("\t//", 0) != 0) {
      std::string head = line.substr(1, line.find('(') - 1);
      declared = head.substr(head.find(' ') + 1);
    }
    if (declared.empty())
      continue;
    if (vlm::is_verilog_keyword(declared))
      fail("keyword declared as a name: " + declared, text);
    if (!names.insert(declared).second)
      fail("name declared twice in a module: " + declared, text);
  }
}

bool compiled(const Workbench& wb) {
  return wb.compile_errors.errors == 0 && wb.coder_errors.errors == 0 &&
         wb.command_available[Workbench::kTiming];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t cut = input.find('\0');
  const std::string source = input.substr(0, cut);

  FuzzFrontEnd front_end;
  Workbench wb(&front_end, "");
  if (cut != std::string::npos)
    wb.settings_notes = wb.eiviron.read_text(input.substr(cut + 1), "fuzz.env");
  wb.eiviron.checker_cases = std::min(wb.eiviron.checker_cases, kMaxCheckerCases);
  wb.checker_seed = 1;
  // Half the inputs pipeline to a clock by the delay model instead of the unit delays.
  if (source.size() % 2 == 1) {
    wb.eiviron.clock_mhz = 120.0;
    wb.eiviron.device = source.size() % 4 == 1 ? "ice40-hx" : "generic";
  }

  wb.new_source();
  wb.set_source_text(vlm::source_text(source));
  wb.compile();
  if (!compiled(wb))
    return 0;
  check_verilog(wb.vlog_text);

  wb.timing();
  check_verilog(wb.vlog_text);

  if (wb.command_available[Workbench::kCheck]) {
    wb.checker();
    // At most `checker_cases` vectors, then one flush row per register stage of a
    // pipelined design so that the last vector's answer is in the file.
    vlm::Module* top = wb.top_module();
    const int64_t flush = top ? vlm::calc_dummy_clock(top) : 0;
    if (front_end.rows > wb.eiviron.checker_cases + flush)
      fail("the check wrote " + std::to_string(front_end.rows) + " rows, more than its limit of " +
               std::to_string(wb.eiviron.checker_cases) + " vectors and " + std::to_string(flush) +
               " flush rows",
           source);
    if (wb.check_trace.vectors > static_cast<size_t>(wb.eiviron.checker_cases))
      fail("the check counted " + std::to_string(wb.check_trace.vectors) +
               " vectors, more than its limit",
           source);
    const std::string by_rows = front_end.csv;
    if (wb.command_available[Workbench::kCheck] && top && !top->_sync) {
      front_end.takes_rows = false;
      wb.checker();
      if (front_end.csv != by_rows)
        fail("the check's file differs when its rows are written whole:\n" + by_rows + "----\n" +
                 front_end.csv,
             source);
    }
  }
  return 0;
}
