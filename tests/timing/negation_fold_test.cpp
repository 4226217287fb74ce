// Double negations and inversions folded before timing: the operand that negates (or
// inverts) a copy of a negation (or inversion) reads the original wire, so the timing
// command cannot put a register between the two; what is not a double negation, or would
// change a value, stays.
#include <gtest/gtest.h>

#include <string>

#include "backend/design_report.h"
#include "timing/design_bench.h"
#include "timing/timing_fixture.h"

namespace vlm::test {
namespace {

const Node* driver_of(Module* m, const std::string& name) {
  for (const Node* node : m->_nodes)
    if (node->_left_wire && node->_left_wire->name == name)
      return node;
  return nullptr;
}

struct FoldCase {
  const char* lines;     // the design after its inputs a (signed), b (unsigned) and f (flag)
  const char* output;    // the output to look at
  const char* reads;     // the wire its node reads after timing
  double limit;          // the logic-delay limit of the timing command
  int64_t register_bits; // the report's register bits after timing
  int64_t negations;     // negation and subtractor rows of the report
};

// Without the fold, each design at limit 1 registers the copy between the two negations.
const FoldCase kFoldCases[] = {
    {"s = a + b\r\nt = -s\r\ny = -t\r\n", "y", "s", 1, 0, 0},
    {"t = -b\r\ny = -t\r\n", "y", "b", 1, 0, 0},
    {"u = -b\r\nz = a - u\r\n", "z", "b", 1, 0, 0},
    // The inversions are copies `not_t_g = ~t_g` of the truths `t_g = |g`.
    {"g = !f\r\nh = !g\r\n", "not_t_g", "t_f", 1, 0, 0},
    {"g = !f\r\nk = g\r\nh = !k\r\n", "not_t_k", "t_f", 1, 0, 0},
    // One negation only: nothing to fold; s, t and a twice are registered.
    {"s = a + b\r\nt = -s\r\ny = t + a\r\n", "y", "t_t1a", 1, 10 + 10 + 8 + 8, 1},
};

class NegationFold : public ::testing::TestWithParam<FoldCase> {};

TEST_P(NegationFold, OperandReadsTheOriginalWire) {
  const FoldCase& c = GetParam();
  Bench b(c.limit);
  ASSERT_TRUE(b.compile_text(std::string("#nonstop\r\n#inport a man(-128, 127, 0)\r\n"
                                         "#inport b man(0, 255, 0)\r\n#inport f man(0, 1, 0)\r\n") +
                             c.lines))
      << b.wb.log_text;
  b.wb.timing();
  Module* top = b.wb.top_module();
  const Node* node = driver_of(top, c.output);
  ASSERT_NE(node, nullptr);
  bool reads = false;
  for (const ModWire* mw : node->_right_wires)
    reads = reads || (mw && mw->_wire && mw->_wire->name == c.reads);
  EXPECT_TRUE(reads) << node->str();
  const DesignFigures f = design_figures(top, b.wb.eiviron);
  EXPECT_EQ(f.register_bits, c.register_bits);
  int64_t negations = 0;
  for (const auto& [row, count] : f.operations)
    if (row.first == OperatorKind::kNegation || row.first == OperatorKind::kSubtractor)
      negations += count;
  EXPECT_EQ(negations, c.negations);
}

INSTANTIATE_TEST_SUITE_P(Designs, NegationFold, ::testing::ValuesIn(kFoldCases));

class NegationFoldNetlist : public TimingTest {};

// t = -s read as -t[8:0]: the field of t wraps at -256, and the copy y of 9 bits still
// holds s; y2 of 10 bits would not (the field gives 256 for -256), and a reading that drops
// a low bit never folds (-(t >> 1) is not s >> 1 for odd s).
TEST_F(NegationFoldNetlist, WrappedFieldFoldsOnlyIntoACopyOfItsWidth) {
  Wire* s = input("s", -256, 254);
  Wire* t = top->let_neg(top->new_wire("t"), top->mod_wire(s));
  ASSERT_EQ(t->width(), 10);
  Wire* y = top->let_neg(top->new_wire("y"), top->mod_wire(t, -1, 0));
  Wire* y2 = top->let_neg(top->new_wire("y2"), top->mod_wire(t, -1, 0));
  y2->set_prop(-256, 256, 0); // a tenth bit, which the wrapped field does not give
  Wire* y3 = top->let_neg(top->new_wire("y3"), top->mod_wire(t, 0, -1));
  for (Wire* w : {y, y2, y3})
    output(w);
  const ModWire before(y->src->_right_wires[0]);
  EXPECT_EQ(fold_double_negations(top), 1);
  EXPECT_EQ(y->src->_right_wires[0]->_wire, s);
  EXPECT_FALSE(y->src->_right_wires[0]->_neg);
  EXPECT_EQ(y2->src->_right_wires[0]->_wire, t);
  EXPECT_EQ(y3->src->_right_wires[0]->_wire, t);
  // Every value of s: the folded copy computes what it computed before.
  for (int64_t v = -256; v <= 254; ++v) {
    s->set_value(v);
    t->set_value(t->src->_right_wires[0]->eval(nullptr));
    ModWire old(&before);
    EXPECT_EQ(y->src->_right_wires[0]->eval(nullptr) & 511, old.eval(nullptr) & 511) << v;
  }
}

} // namespace
} // namespace vlm::test
