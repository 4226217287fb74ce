// A front end for tests that asks nothing and shows nothing: every call the Workbench
// makes is accepted and ignored, and no output file is opened. Tests derive from it and
// override only what they record. StringSink is an output file kept in memory.
#pragma once

#include <memory>
#include <ostream>
#include <sstream>
#include <string>

#include "workbench/front_end.h"

namespace vlm::test {

class QuietFrontEnd : public FrontEnd {
public:
  void disp(const std::string&) override {}
  void disp_error(Errors&) override {}
  void disp_error(Errors&, Errors&) override {}
  void availability_changed() override {}
  void entry_editor(Proc*, CompileCommons&, Eiviron&, IndentedList&) override {}
  std::unique_ptr<std::ostream> open_output_file(const std::string&, const std::string&,
                                                 const std::string&) override {
    return nullptr;
  }
  void message_box(const std::string&, const std::string&) override {}
};

// An output stream whose text lands in a string when the stream is closed.
class StringSink : public std::ostringstream {
public:
  explicit StringSink(std::string* target) : target_(target) {}
  ~StringSink() override { *target_ = str(); }

private:
  std::string* target_;
};

} // namespace vlm::test
