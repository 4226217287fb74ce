// Register bits: after timing a register keeps only the low bits that are not constant
// zeros and that some reader reads; the wire of the whole register appends zeros to the
// kept bits, so every reader reads the values it read before.
#include <gtest/gtest.h>

#include <string>

#include "backend/design_report.h"
#include "timing/design_bench.h"
#include "timing/timing_fixture.h"

namespace vlm::test {
namespace {

struct TrimCase {
  const char* lines;  // the design after its 8-bit inputs a, b and c
  int64_t kept_bits;  // the report's register bits after timing at limit 1
  int64_t whole_bits; // the same without taking bits out
};

const TrimCase kTrimCases[] = {
    // t = s * 4 appends two zeros: t_t1a keeps 9 of its 11 bits, c_t1a its 8.
    {"s = a + b\r\nt = s * 4\r\ny = t + c\r\n", 9 + 8, 11 + 8},
    // Nothing constant, everything read: s_t1a and c_t1a stay whole.
    {"s = a + b\r\ny = s + c\r\n", 9 + 8, 9 + 8},
};

class RegisterBits : public ::testing::TestWithParam<TrimCase> {};

TEST_P(RegisterBits, ReportCountsTheKeptBits) {
  const TrimCase& c = GetParam();
  const std::string text = std::string("#nonstop\r\n#inport a man(0, 255, 0)\r\n"
                                       "#inport b man(0, 255, 0)\r\n#inport c man(0, 255, 0)\r\n") +
                           c.lines;
  int64_t bits[2] = {};
  for (bool trim : {false, true}) {
    Bench b(1.0);
    b.wb.timing_trims_registers = trim;
    ASSERT_TRUE(b.compile_text(text)) << b.wb.log_text;
    b.wb.timing();
    bits[trim] = design_figures(b.wb.top_module(), b.wb.eiviron).register_bits;
  }
  EXPECT_EQ(bits[true], c.kept_bits);
  EXPECT_EQ(bits[false], c.whole_bits);
}

INSTANTIATE_TEST_SUITE_P(Designs, RegisterBits, ::testing::ValuesIn(kTrimCases));

class RegisterBitsNetlist : public TimingTest {};

// s = a + b (9 bits) and, at limit 1, registered for three adds with c:
//   y0 reads w0 = {s, 2'd0}: two constant zeros, w0_t1a keeps 9 of 11 bits;
//   y1 reads w1 = {s, 1'd1}: a constant one, w1_t1a stays whole (it starts at 0);
//   y2 reads s[8:3] only: s_t1a keeps the 6 bits read.
// Every output answers its vector one clock later, as without the split.
TEST_F(RegisterBitsNetlist, ZerosAndUnreadBitsLeaveTheRegister) {
  Wire* a = input("a");
  Wire* b = input("b");
  Wire* c = input("c");
  Wire* s = add("s", a, b);
  Wire* w0 = top->new_wire("w0");
  top->let(w0, top->mod_wire(s, 0, 2));
  Wire* w1 = top->new_wire("w1", true, 1, 1021, 0);
  top->mod_node(kOpeConcat, w1, top->mod_wire(s), top->mod_wire(int64_t{1}));
  output(add("y0", w0, c));
  output(add("y1", w1, c));
  output(top->add("y2", top->mod_wire(s, 0, -3), top->mod_wire(c)));
  env.limit_delay = 1;
  run_timing();

  ASSERT_NE(wire_of("w0_t1a_q"), nullptr);
  EXPECT_EQ(wire_of("w0_t1a_q")->width(), 9);
  EXPECT_FALSE(wire_of("w0_t1a")->registered);
  EXPECT_EQ(wire_of("w1_t1a_q"), nullptr);
  EXPECT_TRUE(wire_of("w1_t1a")->registered);
  ASSERT_NE(wire_of("s_t1a_q"), nullptr);
  EXPECT_EQ(wire_of("s_t1a_q")->width(), 6);

  const int64_t vectors[][3] = {{0, 0, 0}, {255, 255, 255}, {3, 4, 5}, {100, 7, 200}, {1, 0, 9}};
  std::map<std::string, int64_t> previous;
  for (const auto& v : vectors) {
    const auto out = cycle({{"a", v[0]}, {"b", v[1]}, {"c", v[2]}});
    if (!previous.empty()) {
      EXPECT_EQ(out.at("y0"), previous.at("y0"));
      EXPECT_EQ(out.at("y1"), previous.at("y1"));
      EXPECT_EQ(out.at("y2"), previous.at("y2"));
    }
    const int64_t sum = v[0] + v[1];
    previous = {{"y0", 4 * sum + v[2]}, {"y1", 2 * sum + 1 + v[2]}, {"y2", sum / 8 + v[2]}};
  }
}

// A second run puts the split registers back first and splits them again alike.
TEST_F(RegisterBitsNetlist, SecondRunGivesTheSameText) {
  Wire* a = input("a");
  Wire* c = input("c");
  Wire* w0 = top->new_wire("w0");
  top->let(w0, top->mod_wire(add("s", a, a), 0, 2));
  output(add("y", w0, c));
  env.limit_delay = 1;
  run_timing();
  const std::string once = make_vlog(top);
  ASSERT_NE(once.find("w0_t1a_q <= w0[10:2];"), std::string::npos) << once;
  run_timing();
  EXPECT_EQ(make_vlog(top), once);
}

} // namespace
} // namespace vlm::test
