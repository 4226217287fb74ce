// The right-hand side of a node as Verilog text, for every operation code.

#include <functional>
#include <string>
#include <vector>

#include "backend/backend_fixture.h"

namespace vlm::test {
namespace {

// The widths and signs of these wires decide the padding and sign extension in every expected text
// below.
class ExpressionTest : public NetlistTest {
protected:
  // Widths follow the ranges: a is 8 bits unsigned, b is 8 bits signed, c is 4 bits, and f and g
  // are 1 bit. y is only the left wire of each node; the printed width comes from each case.
  ExpressionTest() {
    m = module("m", root, true);
    a = wire(m, "a", 0, 255);    // unsigned 8 bits
    b = wire(m, "b", -128, 127); // signed 8 bits
    c = wire(m, "c", 0, 15);     // unsigned 4 bits
    f = wire(m, "f", 0, 1);      // flag
    g = wire(m, "g", 0, 1);      // flag
    y = wire(m, "y", -1000, 1000);
  }

  // Flips the operand's negation flag in place and returns the same operand, so it can sit inside
  // an operand list.
  ModWire* neg(ModWire* mw) {
    mw->invert_neg();
    return mw;
  }

  Module* m = nullptr;
  Wire *a = nullptr, *b = nullptr, *c = nullptr, *f = nullptr, *g = nullptr, *y = nullptr;
};

// Each case prints a node at the given width and signedness. For example, "add of unsigned and
// signed" at width 10 zero-extends a with 2'd0 and sign-extends b by repeating b[7] twice.
TEST_F(ExpressionTest, EveryOperationPrintsItsPattern) {
  struct Case {
    const char* what;
    int32_t ope;
    std::function<std::vector<ModWire*>()> operands;
    int32_t width;
    bool sd;
    bool reduce_let;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"copy at natural width", kOpeLet, [&] { return std::vector{m->mod_wire(a)}; }, 8, false,
       false, "a"},
      {"copy widened", kOpeLet, [&] { return std::vector{m->mod_wire(a)}; }, 10, false, false,
       "{2'd0, a}"},
      {"add of unsigned and signed", kOpeAdd,
       [&] {
         return std::vector{m->mod_wire(a), m->mod_wire(b)};
       },
       10, true, false, "{2'd0, a} + {{2{b[7]}}, b}"},
      {"add of a negative constant subtracts", kOpeAdd,
       [&] {
         // A negative constant prints as its magnitude at the result width (9'd3) and turns the +
         // into -.
         return std::vector{m->mod_wire(a), m->mod_wire(int64_t{-3})};
       },
       9, true, false, "{1'd0, a} - 9'd3"},
      {"add of a negated operand subtracts", kOpeAdd,
       [&] {
         // A negated operand also flips the operator and prints without its minus. At width 9, b
         // is sign-extended by one bit.
         return std::vector{m->mod_wire(a), neg(m->mod_wire(b))};
       },
       9, true, false, "{1'd0, a} - {b[7], b}"},
      {"sub of a negated operand adds", kOpeSub,
       [&] {
         return std::vector{m->mod_wire(a), neg(m->mod_wire(b))};
       },
       9, true, false, "{1'd0, a} + {b[7], b}"},
      {"sub of a negative constant adds", kOpeSub,
       [&] {
         return std::vector{m->mod_wire(a), m->mod_wire(int64_t{-3})};
       },
       9, false, false, "{1'd0, a} + 9'd3"},
      {"plain sub", kOpeSub,
       [&] {
         return std::vector{m->mod_wire(a), m->mod_wire(b)};
       },
       9, true, false, "{1'd0, a} - {b[7], b}"},
      {"product without let reduction", kOpeMul,
       [&] {
         // Without reduce_let a product prints bare operands. With reduce_let, each unsigned
         // operand of a signed product is wrapped as $signed({1'b0, ...}) so its top bit is not
         // read as a sign.
         return std::vector{m->mod_wire(a), m->mod_wire(b)};
       },
       16, true, false, "a * b"},
      {"signed product, unsigned first", kOpeMul,
       [&] {
         return std::vector{m->mod_wire(a), m->mod_wire(b)};
       },
       16, true, true, "$signed({1'b0, a}) * b"},
      {"signed product, both unsigned", kOpeMul,
       [&] {
         return std::vector{m->mod_wire(a), m->mod_wire(c)};
       },
       16, true, true, "$signed({1'b0, a}) * $signed({1'b0, c})"},
      {"signed product, part-select second", kOpeMul,
       [&] {
         // The part-select b[7:4] counts as unsigned even though b is signed, so it is wrapped
         // too.
         return std::vector{m->mod_wire(b), m->mod_wire(b, 0, -4)};
       },
       12, true, true, "b * $signed({1'b0, b[7:4]})"},
      {"unsigned product keeps plain operands", kOpeMul,
       [&] {
         // An unsigned result keeps plain operands even with reduce_let.
         return std::vector{m->mod_wire(a), m->mod_wire(c)};
       },
       12, false, true, "a * c"},
      {"and", kOpeAnd,
       [&] {
         return std::vector{m->mod_wire(f), m->mod_wire(g)};
       },
       1, false, false, "f & g"},
      {"or", kOpeOr,
       [&] {
         return std::vector{m->mod_wire(f), m->mod_wire(g)};
       },
       1, false, false, "f | g"},
      {"exclusive or", kOpeExor,
       [&] {
         return std::vector{m->mod_wire(f), m->mod_wire(g)};
       },
       1, false, false, "f ^ g"},
      {"select widens the data, not the select", kOpeMpx,
       [&] {
         // The select f stays one bit wide, while the data c is padded from 4 to 8 bits to match
         // a.
         return std::vector{m->mod_wire(f), m->mod_wire(a), m->mod_wire(c)};
       },
       8, false, false, "f ? a : {4'd0, c}"},
      {"concat at natural widths", kOpeConcat,
       [&] {
         return std::vector{m->mod_wire(a), m->mod_wire(f)};
       },
       9, false, false, "{a, f}"},
      {"unknown operation", 12, [&] { return std::vector{m->mod_wire(a)}; }, 8, false, false,
       "***abnormal ope(12)***"},
      {"add with one operand", kOpeAdd, [&] { return std::vector{m->mod_wire(a)}; }, 8, false,
       false, "***error*** code_str({0} + {1}), ope(2), right_wires(1)"},
      {"select with two operands", kOpeMpx,
       [&] {
         // A wrong operand count prints an error text naming the pattern, the operation code and
         // the count, in place of an expression.
         return std::vector{m->mod_wire(f), m->mod_wire(a)};
       },
       8, false, false, "***error*** code_str({0} ? {1} : {2}), ope(8), right_wires(2)"},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    // env outlives each case, so the setting is made anew every time.
    env.reduce_let = cs.reduce_let;
    // raw_node skips the builders, which lets the malformed cases through. Each case appends one
    // more node to m, and only that node's text is checked.
    Node* n = raw_node(m, y, cs.ope, cs.operands());
    EXPECT_EQ(n->eq_str(cs.width, cs.sd, &env, &log), cs.expected);
  }
}

// Printing twice gives the same text. It leaves the constant's value, the negation flag and b's
// readers as they were, and logs nothing, so the flips that turn + into - and - into + stay in the
// text.
TEST_F(ExpressionTest, PrintingLeavesTheOperandsAsTheyWere) {
  ModWire* minus3 = m->mod_wire(int64_t{-3});
  ModWire* negated = neg(m->mod_wire(b));
  Node* add = raw_node(m, y, kOpeAdd, {m->mod_wire(a), minus3});
  Node* sub = raw_node(m, y, kOpeSub, {m->mod_wire(a), negated});
  const size_t readers_of_b = b->dests.size();
  const std::string first = add->eq_str(9, true, &env, &log) + sub->eq_str(9, true, &env, &log);
  EXPECT_EQ(add->eq_str(9, true, &env, &log) + sub->eq_str(9, true, &env, &log), first);
  EXPECT_EQ(minus3->_value, -3);
  EXPECT_TRUE(negated->_neg);
  EXPECT_EQ(b->dests.size(), readers_of_b);
  EXPECT_TRUE(log.list.empty());
}

// An 8-bit select is still printed but logged once with its width. A null log gives the same text
// with no report.
TEST_F(ExpressionTest, WideSelectIsLogged) {
  Node* n = raw_node(m, y, kOpeMpx, {m->mod_wire(a), m->mod_wire(b), m->mod_wire(c)});
  EXPECT_EQ(n->eq_str(8, true, &env, &log), "a ? b : {4'd0, c}");
  ASSERT_EQ(log.list.size(), 1u);
  EXPECT_EQ(log.list[0].str, "eq_str: width(8) of sel(a) != 1");
  // Without a log nothing is reported and nothing breaks.
  EXPECT_EQ(n->eq_str(8, true, &env, nullptr), "a ? b : {4'd0, c}");
}

// need_signed is true for an unsigned wire and for part-selects of signed b, at the bottom or top.
// It is false for a whole or extended signed wire, a constant, or null.
TEST_F(ExpressionTest, NeedSigned) {
  struct Case {
    const char* what;
    ModWire* mw;
    bool expected;
  };
  const Case cases[] = {
      {"unsigned wire", m->mod_wire(a), true},
      {"signed wire", m->mod_wire(b), false},
      {"signed part-select at the bottom", m->mod_wire(b, 0, -1), true},
      {"signed part-select at the top", m->mod_wire(b, -1, 0), true},
      {"signed wire extended", m->mod_wire(b, 2, 1), false},
      {"constant", m->mod_wire(int64_t{-5}), false},
      {"absent", nullptr, false},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.what);
    EXPECT_EQ(need_signed(cs.mw), cs.expected);
  }
}

} // namespace
} // namespace vlm::test
