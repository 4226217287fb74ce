// The accuracy of checked designs against their ideal mathematics: exact designs have no
// error in any vector, the roots and quotients stay within the bounds of their
// construction, and the figures of a small design are those worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <gmpxx.h>
#include <string>
#include <vector>

#include "checker/accuracy.h"
#include "netlist/wire.h"
#include "support/quiet_front_end.h"
#include "workbench/text_file.h"
#include "workbench/workbench.h"

namespace vlm {
namespace {

std::string source_file(const std::string& path) {
  std::optional<std::string> text = read_text_file(std::string(VELMORA_SOURCE_DIR) + "/" + path);
  EXPECT_TRUE(text.has_value()) << path;
  return text ? *text : std::string();
}

class CsvInMemory : public test::QuietFrontEnd {
public:
  std::unique_ptr<std::ostream> open_output_file(const std::string&, const std::string&,
                                                 const std::string&) override {
    return std::make_unique<test::StringSink>(&csv);
  }
  std::string csv;
};

// A design compiled (and pipelined) and checked as the desktop program does it, with a seed.
struct Checked {
  Checked(const std::string& source, const std::string& settings = "", bool timing = false,
          uint64_t seed = 1) {
    if (!settings.empty())
      wb.settings_notes = wb.eiviron.read_text(settings, "design.env");
    wb.checker_seed = seed;
    wb.new_source();
    wb.set_source_text(source_text(source));
    wb.compile();
    EXPECT_TRUE(wb.command_available[Workbench::kCheck]) << wb.log_text;
    if (timing)
      wb.timing();
    wb.checker();
    EXPECT_FALSE(wb.accuracy.outputs.empty()) << wb.log_text;
  }
  const OutputAccuracy* output(const std::string& name) const {
    for (const OutputAccuracy& o : wb.accuracy.outputs)
      if (o.name == name)
        return &o;
    ADD_FAILURE() << "no output " << name;
    return nullptr;
  }
  // The trace's column of a wire.
  size_t column(const std::string& name) const {
    size_t c = 0;
    for (const auto* list : {&wb.test_vectors, &wb.test_results})
      for (const Wire* w : *list) {
        if (w->name == name)
          return c;
        ++c;
      }
    ADD_FAILURE() << "no column " << name;
    return 0;
  }

  CsvInMemory fe;
  Workbench wb{&fe, ""};
};

TEST(Accuracy, ExactDesignsHaveNoErrorInAnyVector) {
  struct Case {
    const char* design;
    const char* settings; // "" for the defaults
    bool timing;
  };
  const Case cases[] = {
      {"examples/fir8.tessel", "examples/fir8.env", false},
      {"examples/fir8.tessel", "examples/fir8.env", true},
      {"examples/gain.tessel", "examples/gain.env", true},
      {"examples/horner.tessel", "examples/horner.env", true},
      {"tests/designs/add_plain.tessel", "", false},
      {"tests/designs/add_exp.tessel", "", false},
      {"tests/designs/mul_plain.tessel", "", false},
      {"tests/designs/mul_exp.tessel", "", false},
      {"tests/designs/mul_const.tessel", "", false},
      {"tests/designs/shift_ops.tessel", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.design) + (c.timing ? " pipelined" : ""));
    Checked run(source_file(c.design), *c.settings ? source_file(c.settings) : "", c.timing);
    const CheckTrace& trace = run.wb.check_trace;
    for (const OutputAccuracy& o : run.wb.accuracy.outputs) {
      SCOPED_TRACE(o.name);
      EXPECT_EQ(o.no_ideal, "");
      // Every vector: in a pipelined design an output answers the vector its clock stage
      // before, in the flush rows for the last ones.
      EXPECT_EQ(run.wb.accuracy.vectors, static_cast<int64_t>(trace.vectors));
      EXPECT_EQ(o.vectors, run.wb.accuracy.vectors);
      EXPECT_GT(o.measured, 0);
      EXPECT_EQ(o.measured, o.vectors);
      EXPECT_EQ(o.exact, o.measured);
      EXPECT_EQ(o.largest_error, 0.0);
      EXPECT_EQ(o.mean_error, 0.0);
      EXPECT_EQ(o.worst_vector, -1);
    }
    if (std::string(c.design) == "examples/gain.tessel") {
      // The saturation is part of the mathematics: vectors that saturate are exact too.
      const size_t y = run.column("y");
      int64_t saturated = 0;
      for (size_t r = 0; r < trace.rows(); ++r)
        saturated += trace.at(r, y) == 2047 || trace.at(r, y) == -2048 ? 1 : 0;
      EXPECT_GT(saturated, 0);
      EXPECT_GT(run.output("y")->stage, 0);
    }
  }
}

// The root is truncated at its last bit: below one unit of it, never above the root, and
// exact for the sixteen squares.
TEST(Accuracy, SquareRootOfAnEightBitCertainInput) {
  Checked run("#nonstop\r\n#inport x man(0, 255, 0)\r\na = sqrt(x)\r\n");
  const OutputAccuracy* a = run.output("a");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->vectors, 256);
  EXPECT_EQ(a->measured, 256);
  EXPECT_EQ(a->exact, 16);
  EXPECT_GT(a->largest_error, 0.0);
  EXPECT_GT(a->largest_last_bits, 0.0);
  EXPECT_LT(a->largest_last_bits, 1.0);
  EXPECT_LT(a->mean_error, 0.0);
}

// x / 10 of a certain 8-bit x multiplies by a reciprocal and keeps p bits: p = 8 + 1 (the
// precision of x, above that of 10), k = flog2(10) + p = 12, m = ceil(2^12 / 10) = 410; the
// product x * 410 takes 17 bits and is cut by t = 17 - p - 1 = 7. So the quotient is
// floor(410 x / 2^7) / 2^5, and its error is below 2^-5 + 128 (410 * 10 - 2^12) / (10 * 2^12).
TEST(Accuracy, DivisionByAConstantWithinItsConstruction) {
  Checked run("#nonstop\r\n#inport x man(-128, 127, 0)\r\nq = x / 10\r\n");
  const CheckTrace& trace = run.wb.check_trace;
  const size_t x = run.column("x"), q = run.column("q"), q_exp = run.column("q_exp");
  mpq_class largest = 0, sum = 0;
  int64_t exact = 0;
  ASSERT_EQ(trace.vectors, 256u);
  for (size_t r = 0; r < trace.vectors; ++r) {
    const int64_t xv = trace.at(r, x);
    mpz_class m;
    mpz_fdiv_q_2exp(m.get_mpz_t(), mpz_class(410 * xv).get_mpz_t(), 7);
    const mpq_class hardware = mpq_class(m) / 32;
    mpq_class seen(trace.at(r, q));
    const int64_t e = trace.at(r, q_exp);
    seen *= e >= 0 ? mpq_class(mpz_class(1) << static_cast<unsigned>(e))
                   : mpq_class(1, mpz_class(1) << static_cast<unsigned>(-e));
    ASSERT_EQ(seen, hardware) << "x = " << xv;
    mpq_class ideal(xv, 10);
    ideal.canonicalize();
    const mpq_class error = hardware - ideal;
    sum += error;
    exact += error == 0 ? 1 : 0;
    if (abs(error) > largest)
      largest = abs(error);
  }
  const OutputAccuracy* o = run.output("q");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->measured, 256);
  EXPECT_EQ(o->exact, exact);
  EXPECT_DOUBLE_EQ(o->largest_error, largest.get_d());
  EXPECT_DOUBLE_EQ(o->mean_error, mpq_class(sum / 256).get_d());
  EXPECT_GT(o->largest_error, 0.0);
  EXPECT_LT(o->largest_error, 1.0 / 32 + 128.0 * (410 * 10 - 4096) / (10 * 4096));
}

// The divider of two variables normalises both and truncates the quotient at its last bit:
// each error lies in (-1, 0] units of it. A divisor of 0 is not-a-number in both.
TEST(Accuracy, DivisionByAVariableTruncatesAtItsLastBit) {
  struct Case {
    const char* design;
    const char* settings;
    bool timing;
    bool zero_divisor; // the divisor can be 0
  };
  for (const Case& c : {Case{"examples/ratio.tessel", "examples/ratio.env", true, false},
                        Case{"tests/designs/div_var.tessel", "", false, true}}) {
    SCOPED_TRACE(c.design);
    Checked run(source_file(c.design), *c.settings ? source_file(c.settings) : "", c.timing);
    for (const OutputAccuracy& o : run.wb.accuracy.outputs) {
      SCOPED_TRACE(o.name);
      EXPECT_EQ(o.no_ideal, "");
      EXPECT_GT(o.measured, 0);
      EXPECT_GT(o.largest_last_bits, 0.0);
      EXPECT_LT(o.largest_last_bits, 1.0);
      EXPECT_LT(o.mean_error, 0.0);
      EXPECT_EQ(o.flagged > 0, c.zero_divisor);
      EXPECT_GE(o.not_finite, o.flagged);
    }
  }
}

// Figures worked out by hand. y = sqrt(x) keeps 3 fraction bits (truncated); h = x * 0.1
// is 0 in the hardware (0.1 held as 0 * 2^-3), its exponent rising with x; g = to_fix(x, t)
// overflows for x > 3 (flagged, and no finite ideal); z = to_int2 of it drops the flags.
TEST(Accuracy, FiguresOfASmallDesignByHand) {
  Checked run("#nonstop\r\n#inport x man(0, 7, 0)\r\n#inport t man(0, 3, 0)\r\n"
              "y = sqrt(x)\r\nh = x * 0.1\r\nf = to_fix(x, t)\r\ng = f\r\nz = to_int2(f)\r\n");
  struct Row {
    int64_t x, y_man, h_exp;
  };
  const Row rows[] = {{0, 0, -3},  {1, 8, -3},  {2, 11, -2}, {3, 13, -2},
                      {4, 16, -1}, {5, 17, -1}, {6, 19, -1}, {7, 21, -1}};
  const CheckTrace& trace = run.wb.check_trace;
  ASSERT_EQ(trace.rows(), 8u);
  double y_largest = 0, y_bits = 0, y_sum = 0, h_largest = 0, h_bits = 0, h_sum = 0;
  int64_t y_exact = 0, h_exact = 0, y_worst = -1, h_worst = -1;
  for (const Row& r : rows) {
    const size_t v = static_cast<size_t>(r.x);
    ASSERT_EQ(trace.at(v, run.column("x")), r.x);
    ASSERT_EQ(trace.at(v, run.column("y")), r.y_man);
    ASSERT_EQ(trace.at(v, run.column("h")), 0);
    ASSERT_EQ(trace.at(v, run.column("h_exp")), r.h_exp);
    const double y_error = static_cast<double>(r.y_man) / 8 - std::sqrt(static_cast<double>(r.x));
    const double h_error = -static_cast<double>(r.x) / 10;
    y_sum += y_error;
    h_sum += h_error;
    y_exact += y_error == 0 ? 1 : 0;
    h_exact += h_error == 0 ? 1 : 0;
    if (std::fabs(y_error) > y_largest)
      y_largest = std::fabs(y_error), y_worst = r.x;
    if (std::fabs(h_error) > h_largest)
      h_largest = std::fabs(h_error), h_worst = r.x;
    y_bits = std::max(y_bits, std::fabs(y_error) * 8);
    h_bits = std::max(h_bits, std::fabs(h_error) / std::ldexp(1.0, static_cast<int>(r.h_exp)));
  }
  const OutputAccuracy* y = run.output("y");
  const OutputAccuracy* h = run.output("h");
  const OutputAccuracy* g = run.output("g");
  const OutputAccuracy* z = run.output("z");
  ASSERT_TRUE(y && h && g && z);
  EXPECT_EQ(y->exact, y_exact);
  EXPECT_NEAR(y->largest_error, y_largest, 1e-15);
  EXPECT_NEAR(y->largest_last_bits, y_bits, 1e-14);
  EXPECT_NEAR(y->mean_error, y_sum / 8, 1e-15);
  EXPECT_EQ(y->worst_vector, y_worst);
  EXPECT_EQ(y->worst_inputs, "x = " + std::to_string(y_worst));
  EXPECT_EQ(h->exact, h_exact);
  EXPECT_DOUBLE_EQ(h->largest_error, h_largest);
  EXPECT_DOUBLE_EQ(h->largest_last_bits, h_bits);
  EXPECT_DOUBLE_EQ(h->mean_error, h_sum / 8);
  EXPECT_EQ(h->worst_vector, h_worst);
  for (const OutputAccuracy* o : {y, h}) {
    EXPECT_EQ(o->vectors, 8);
    EXPECT_EQ(o->measured, 8);
    EXPECT_EQ(o->flagged, 0);
    EXPECT_EQ(o->not_finite, 0);
  }
  // x = 4 .. 7 overflow the template 0..3: flagged in g, without a flag in z.
  EXPECT_EQ(g->flagged, 4);
  EXPECT_EQ(g->not_finite, 4);
  EXPECT_EQ(g->measured, 4);
  EXPECT_EQ(g->exact, 4);
  EXPECT_EQ(z->flagged, 0);
  EXPECT_EQ(z->not_finite, 4);
  EXPECT_EQ(z->measured, 4);
  EXPECT_EQ(z->exact, 4);
}

// Input wires that no hardware reads are not swept: one of a single value has it all the
// same, a flag counts as not set, and another leaves what is computed from it without an
// ideal value, for that reason.
TEST(Accuracy, InputWiresNoHardwareReads) {
  Checked run("#nonstop\r\n#inport x man(0, 3, 0)\r\n#inport p man(0, 7, 0) of\r\n"
              "#inport s man(-8, 7, 0) exp(0, 1, 0)\r\n"
              "y = to_int2(p)\r\nw = shl_all(s, x)\r\n");
  const OutputAccuracy* y = run.output("y");
  const OutputAccuracy* w = run.output("w");
  ASSERT_TRUE(y && w);
  EXPECT_EQ(y->no_ideal, "");
  EXPECT_EQ(y->exact, y->vectors);
  EXPECT_EQ(y->not_finite, 0);
  EXPECT_EQ(w->no_ideal, "the input wire s_exp is not swept (no hardware reads it)");
  EXPECT_EQ(w->vectors, y->vectors);
  EXPECT_EQ(w->measured, 0);
}

// The report ends with the accuracy once a check has run, and loses it when the netlist
// changes; an output without ideal value says why.
TEST(Accuracy, ReportSectionOfTheLastCheck) {
  Checked run("#nonstop\r\n#inport x man(0, 15, 0)\r\ny = sqrt(x)\r\n"
              "b = mod(x, 0, 2, 0, 0, 0, 0, 0, 0)\r\n");
  const std::string& report = run.wb.report_text;
  const size_t at = report.find("\r\naccuracy against the ideal mathematics over the check's 16 "
                                "vectors");
  ASSERT_NE(at, std::string::npos) << report;
  EXPECT_EQ(report.find("design "), 0u);
  const std::string section = report.substr(at);
  EXPECT_NE(section.find("\r\n  output  vectors  exact  largest error  in last bits  mean error  "
                         "flagged  no finite ideal\r\n"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("\r\n  y       16       4      "), std::string::npos) << section;
  EXPECT_NE(section.find("\r\n  b       16       -      -"), std::string::npos) << section;
  EXPECT_NE(section.find("\r\n  b: no ideal value: the bit-level function mod has no ideal "
                         "value\r\n"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("\r\n  y       " + std::to_string(run.output("y")->worst_vector + 1)),
            std::string::npos)
      << section;

  run.wb.timing();
  EXPECT_EQ(run.wb.report_text.find("accuracy"), std::string::npos) << run.wb.report_text;
  EXPECT_TRUE(run.wb.accuracy.outputs.empty());
}

} // namespace
} // namespace vlm
