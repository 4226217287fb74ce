// The three proofs a test design of tests/designs/ (or an example of examples/) must pass:
// its Verilog is accepted by the three Verilog tools, Icarus simulating it on the check's
// rows agrees with the CSV bit for bit, and the CSV rows agree with plain mathematics (the
// per-family checks in the test files, written against the port values of each row). A
// pipelined design is proved the same way: its outputs answer the inputs of the row that
// lies the pipeline depth before them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "support/crosscheck.h"
#include "support/verilog_tools.h"

namespace vlm::test {

// The represented values of one CSV row by port name. An output that the design made a
// constant is not a column; its value comes from the Verilog's "const out" comment. In a pipelined
// design the inputs are read from one row and the outputs from the row that holds their answer.
class Row {
public:
  Row(const CrossCheckResult& r, size_t row) : r_(r), row_(row), out_row_(row) {}
  Row(const CrossCheckResult& r, size_t in_row, size_t out_row)
      : r_(r), row_(in_row), out_row_(out_row) {}

  bool has(const std::string& name) const { return r_.port(name) || constant(name, nullptr); }

  // A value that must exist.
  int64_t operator[](const std::string& name) const {
    int64_t v = 0;
    if (const CrossCheckPort* p = r_.port(name))
      return r_.value(is_output(*p) ? out_row_ : row_, *p);
    if (constant(name, &v))
      return v;
    ADD_FAILURE() << r_.design << ": no port " << name;
    return 0;
  }

  // A flag or exponent: one the design does not have is never set (0).
  int64_t opt(const std::string& name) const { return has(name) ? (*this)[name] : 0; }

  size_t index() const { return row_; }

private:
  bool is_output(const CrossCheckPort& p) const {
    return &p >= r_.outputs.data() && &p < r_.outputs.data() + r_.outputs.size();
  }

  // "// const out NAME(external: ...) = VALUE" in the entry module's text.
  bool constant(const std::string& name, int64_t* value) const {
    const std::string key = "// const out " + name + "(external: ";
    size_t end = r_.verilog.find("endmodule");
    size_t at = r_.verilog.find(key);
    if (at == std::string::npos || at > end)
      return false;
    size_t eq = r_.verilog.find(") = ", at);
    if (eq == std::string::npos)
      return false;
    if (value)
      *value = std::stoll(r_.verilog.substr(eq + 4));
    return true;
  }

  const CrossCheckResult& r_;
  size_t row_;
  size_t out_row_;
};

// Compiles (and with options.timing pipelines), checks and simulates the design file
// (with NAME.env beside it when there is one) and runs its Verilog through the three tools;
// then hands every row to `check`. After timing, the row of every vector pairs its inputs
// with the outputs the pipeline gives the depth later; the flush rows at the end hold no new
// vector.
inline void prove_design_file(const std::string& path, const CrossCheckOptions& options,
                              const std::function<void(const Row&)>& check) {
  SCOPED_TRACE(path + (options.timing ? " after timing" : ""));
  CrossCheckResult r = cross_check(path, options);
  ASSERT_TRUE(r.failure.empty()) << r.failure;
  ASSERT_FALSE(r.rows.empty());
  size_t shown = 0;
  for (const CrossCheckMismatch& m : r.mismatches)
    if (shown++ < 10)
      ADD_FAILURE() << m.text();
  EXPECT_TRUE(r.mismatches.empty()) << r.mismatches.size() << " of " << r.comparisons;
  EXPECT_GT(r.comparisons, 0);
  EXPECT_TRUE(expect_verilog_ok(r.verilog, r.top_module));
  const size_t depth = options.timing ? static_cast<size_t>(r.pipeline_depth) : 0;
  if (options.timing) {
    ASSERT_TRUE(r.clocked) << "the timing command inserted no register";
    ASSERT_GT(depth, 0u);
    ASSERT_GT(r.rows.size(), depth);
  }
  for (size_t row = 0; row + depth < r.rows.size(); ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    check(Row(r, row, row + depth));
    if (::testing::Test::HasFatalFailure())
      return;
  }
}

// The same for tests/designs/NAME.tessel, compiled without timing.
inline void prove_design(const std::string& name, const std::function<void(const Row&)>& check) {
  prove_design_file(std::string(VELMORA_SOURCE_DIR) + "/tests/designs/" + name + ".tessel", {},
                    check);
}

} // namespace vlm::test
