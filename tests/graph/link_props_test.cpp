/*
 * Exercises set_external_inlink, which reads "#inport" lines, and check_const, which reads an
 * optional flag constant. The fixture's read helper splits a line on whitespace, hands the tokens
 * to set_external_inlink starting at the name token, and returns a link only when one was appended
 * to commons.inlinks. Each test then checks the wires that line produced, with their ranges,
 * biases, certainty, delays and names, and the exact numbered messages in compile_errors or
 * coder_errors. Because the tokens are split beforehand, parentheses, commas and minus signs each
 * appear as separate tokens.
 */
#include <sstream>

#include "front/compile_commons.h"
#include "graph/link_props.h"
#include "graph_fixture.h"

namespace vlm::test {
namespace {

class InportLine : public GraphFixture {
protected:
  CompileCommons commons;

  // Reads one "#inport" line given as space-separated tokens; returns its link.
  Link* read(const std::string& line, int32_t ln = 3) {
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string t; in >> t;)
      tokens.push_back(t);
    // Success is judged by whether commons.inlinks grew, so a line that yields no link returns
    // nullptr instead of an older entry.
    size_t before = commons.inlinks.size();
    // Index 2 is the name token, after "#" and "inport".
    set_external_inlink(tokens, 2, commons, dummy, ln, &compile_errors);
    return commons.inlinks.size() > before ? commons.inlinks.back() : nullptr;
  }
  // Asserts that the wire exists before reading it. certain defaults to true, so uncertain wires
  // must say so.
  static void expect_range(const Wire* w, int64_t minimum, int64_t maximum, int64_t bias,
                           bool certain = true) {
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->minimum, minimum);
    EXPECT_EQ(w->maximum, maximum);
    EXPECT_EQ(w->bias, bias);
    EXPECT_EQ(w->certain, certain);
  }
};

TEST_F(InportLine, MantissaRangeOnly) {
  // A bare man group sets only the mantissa. No optional wire is made.
  Link* x = read("# inport x man ( 0 , 255 , 0 )");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->name(), "x");
  EXPECT_EQ(x->man->module, dummy);
  EXPECT_TRUE(x->certain());
  expect_range(x->man, 0, 255, 0);
  EXPECT_EQ(x->exp, nullptr);
  EXPECT_EQ(x->of, nullptr);
  EXPECT_EQ(x->uf, nullptr);
  EXPECT_EQ(x->nan, nullptr);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(InportLine, UncertainWithExponentAndFlags) {
  // "e" makes the link uncertain, and the mantissa with it. "of" without parentheses is a variable
  // flag 0..1, while "uf ( 0 )" is the constant 0, held as range 0..0 with bias 0.
  Link* x = read("# inport x e man ( - 8 , 7 , 0 ) exp ( 0 , 3 , - 2 ) of uf ( 0 )");
  ASSERT_NE(x, nullptr);
  EXPECT_FALSE(x->certain());
  expect_range(x->man, -8, 7, 0, false);
  expect_range(x->exp, 0, 3, -2);
  EXPECT_EQ(x->exp->name, "x_exp");
  expect_range(x->of, 0, 1, 0); // a variable flag
  EXPECT_EQ(x->of->name, "x_of");
  expect_range(x->uf, 0, 0, 0); // the constant 0
  EXPECT_EQ(x->uf->name, "x_uf");
  EXPECT_EQ(x->nan, nullptr);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(InportLine, SeparatorsAreOptionalAndMinusNegates) {
  // Commas and "+" may be left out, and a lone "-" makes the following number negative.
  Link* a = read("# inport a man ( - 128 , 127 , 0 )");
  Link* b = read("# inport b man ( - 128 127 + 0 )");
  expect_range(a->man, -128, 127, 0);
  expect_range(b->man, -128, 127, 0);
  Link* c = read("# inport c man ( 1 2 - - 3 )"); // the flag is set, not toggled
  expect_range(c->man, 1, 2, -3);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(InportLine, ConstantFlags) {
  // The constant 1 is held as range 0..0 with bias 1. The "e" after it is still read.
  Link* x = read("# inport x of ( 1 ) uf ( 0 ) e");
  expect_range(x->of, 0, 0, 1);
  expect_range(x->uf, 0, 0, 0);
  EXPECT_FALSE(x->certain()); // reading goes on after the constant
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(InportLine, NanFollowsTheNanWireSetting) {
  env.nan_wire = true;
  Link* x = read("# inport x nan");
  expect_range(x->nan, 0, 1, 0);
  EXPECT_EQ(x->nan->name, "x_nan");
  EXPECT_EQ(x->of, nullptr);
  EXPECT_EQ(x->uf, nullptr);

  // With nan_wire off, "nan" makes a variable of and uf pair instead of a wire of its own.
  env.nan_wire = false;
  Link* y = read("# inport y nan");
  EXPECT_EQ(y->nan, nullptr);
  expect_range(y->of, 0, 1, 0);
  expect_range(y->uf, 0, 1, 0);

  // Accepted even when the wires exist; a missing one is made, present ones are kept.
  Link* z = read("# inport z of ( 1 ) nan ( 0 ) nan");
  expect_range(z->of, 0, 0, 1);
  expect_range(z->uf, 0, 0, 0);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

TEST_F(InportLine, RepeatedFlagIsAnIllegalToken) {
  // The second "of" is reported, and the first one's variable flag stands.
  Link* x = read("# inport x of of", 5);
  expect_range(x->of, 0, 1, 0);
  EXPECT_EQ(messages(compile_errors),
            std::vector<std::string>{"5: error in external inlink: token(of) illegal"});
}

TEST_F(InportLine, IllegalFlagConstantLeavesAVariableFlag) {
  // check_const rejects 2. The three tokens it leaves are then each reported as illegal, and the
  // flag stays variable.
  Link* x = read("# inport x of ( 2 )", 5);
  expect_range(x->of, 0, 1, 0);
  EXPECT_EQ(messages(compile_errors),
            (std::vector<std::string>{"5: illegal flag constant",
                                      "5: error in external inlink: token(() illegal",
                                      "5: error in external inlink: token(2) illegal",
                                      "5: error in external inlink: token()) illegal"}));
}

TEST_F(InportLine, DelaysMakeMissingWires) {
  // man_delay sets delays on the mantissa. Every other delay group makes its missing wire as the
  // constant 0, named after the link. nan_delay's -1 is refused and its clock stays 0, but its
  // logic delay 9 is still set.
  Link* x = read("# inport x man_delay ( 2 , 3 ) exp_delay ( 1 4 ) of_delay ( 5 , 6 ) "
                 "uf_delay ( 7 8 ) nan_delay ( - 1 , 9 )");
  EXPECT_EQ(x->man->clock_delay, 2);
  EXPECT_EQ(x->man->logic_delay, 3.0);
  const struct {
    Wire* w;
    const char* name;
    int32_t clock;
    double logic;
  } wires[] = {{x->exp, "x_exp", 1, 4.0},
               {x->of, "x_of", 5, 6.0},
               {x->uf, "x_uf", 7, 8.0},
               {x->nan, "x_nan", 0, 9.0}}; // a negative clock stage is refused
  for (const auto& c : wires) {
    SCOPED_TRACE(c.name);
    expect_range(c.w, 0, 0, 0);
    EXPECT_EQ(c.w->name, c.name);
    EXPECT_EQ(c.w->clock_delay, c.clock);
    EXPECT_EQ(c.w->logic_delay, c.logic);
  }
  EXPECT_EQ(messages(compile_errors),
            std::vector<std::string>{
                "3: error in external inlink: nan_delay clock stage(-1) not in 0 to 1024"});
}

// The letter pairs are taken from the expected messages as they stand; uf_delay and nan_delay
// share one pair. Square brackets replace the parentheses, so each group reports both an opening
// and a closing mismatch.
TEST_F(InportLine, MissingParenthesesNameTheirGroup) {
  const struct {
    const char* group;
    const char* numbers;
    char open, close;
  } cases[] = {
      {"man", "1 2 3", 'L', 'K'},     {"exp", "1 2 3", 'J', 'I'},    {"man_delay", "1 2", 'H', 'G'},
      {"exp_delay", "1 2", 'F', 'E'}, {"of_delay", "1 2", 'D', 'C'}, {"uf_delay", "1 2", 'B', 'A'},
      {"nan_delay", "1 2", 'B', 'A'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    // Messages and links are cleared for each case. Otherwise the repeated name x would also raise
    // the "given more than once" warning.
    compile_errors.Clear();
    commons.inlinks.clear();
    read(std::string("# inport x ") + c.group + " [ " + c.numbers + " ] e", 9);
    EXPECT_EQ(messages(compile_errors),
              (std::vector<std::string>{std::string("9: parentheses not matched ") + c.open,
                                        std::string("9: parentheses not matched ") + c.close}));
  }
}

TEST_F(InportLine, FirstNumberStandsInForAMissingParenthesis) {
  // Without "(" the first number, 1, is consumed in its place, so the range reads 2, 3, 4.
  Link* x = read("# inport x man 1 2 3 4", 2);
  expect_range(x->man, 2, 3, 4);
  EXPECT_EQ(messages(compile_errors), std::vector<std::string>{"2: parentheses not matched L"});
  compile_errors.Clear();
  // Unlike the closed "( 0 , 255 )" case below, a group that runs off the end keeps bias 0 and
  // raises no count message.
  Link* y = read("# inport y man ( 5 6", 2); // ends inside the group: no message
  expect_range(y->man, 5, 6, 0);
  EXPECT_EQ(compile_errors.err_msgs.size(), 0u);
}

// A number that does not parse is reported, never read as 0; the range left behind is
// then inverted, which is reported as well.
TEST_F(InportLine, NumbersThatDoNotParseAreReported) {
  Link* x = read("# inport x man ( 7 99999999999 abc )");
  expect_range(x->man, 7, 0, 0);
  EXPECT_EQ(
      messages(compile_errors),
      (std::vector<std::string>{"3: error in external inlink: number(99999999999) out of range",
                                "3: error in external inlink: number(abc) illegal",
                                "3: error in external inlink: man minimum(7) above maximum(0)"}));
}

// Each case raises exactly one error. 2147483648 lies one past the 32-bit signed maximum, while
// -2147483648 is accepted.
TEST_F(InportLine, UnusableValuesAndRepeatedLinesAreReported) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"# inport x man ( 1 , 0 , 0 )", "error in external inlink: man minimum(1) above maximum(0)"},
      {"# inport x exp ( 0 , - 1 , - 2 )",
       "error in external inlink: exp minimum(0) above maximum(-1)"},
      {"# inport x man ( - 2147483648 , 2147483648 , 0 )",
       "error in external inlink: number(2147483648) out of range"},
      {"# inport x man ( 0 , 255 )", "error in external inlink: man needs 3 numbers"},
      {"# inport x man_delay ( 2147483647 , 4 )",
       "error in external inlink: man_delay clock stage(2147483647) not in 0 to 1024"},
      {"# inport x of_delay ( 0 , - 3 )",
       "error in external inlink: of_delay logic delay(-3) below 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    compile_errors.Clear();
    commons.inlinks.clear();
    read(c.line, 4);
    EXPECT_EQ(messages(compile_errors), std::vector<std::string>{std::string("4: ") + c.message});
    EXPECT_EQ(compile_errors.errors, 1);
  }
  compile_errors.Clear();
  commons.inlinks.clear();
  // A second line for the same name is only a warning, and the first line's range stays in use.
  read("# inport x man ( 0 , 3 , 0 )", 1);
  read("# inport x man ( 0 , 7 , 0 )", 2);
  EXPECT_EQ(compile_errors.errors, 0);
  EXPECT_EQ(compile_errors.warning, 1);
  EXPECT_EQ(messages(compile_errors),
            std::vector<std::string>{
                "2: inport(x) given more than once; the first \"#inport\" line is used"});
}

// Lines cut anywhere are read as far as they go, within their tokens.
TEST_F(InportLine, TruncatedLinesStayWithinTheirTokens) {
  // commons is not cleared here, so the nine links are appended in order under the same name.
  const char* lines[] = {"# inport x man",       "# inport x man (",   "# inport x exp ( 1",
                         "# inport x of (",      "# inport x uf ( 1",  "# inport x nan ( 0",
                         "# inport x nan_delay", "# inport x - - , +", "# inport x ) ) ("};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    Link* x = read(line);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->name(), "x");
  }
  // Index 4 is "uf ( 1": the constant 1 is taken without a closing parenthesis. Index 2, "exp (
  // 1", keeps minimum 1 over the default maximum 0.
  Link* u = commons.inlinks[4];
  expect_range(u->uf, 0, 0, 1);
  Link* e = commons.inlinks[2];
  expect_range(e->exp, 1, 0, 0);
}

TEST_F(InportLine, NoNameGoesToTheCoderList) {
  commons.fname = "design.tessel";
  // Without a name no link is added. The message goes to coder_errors, carries commons.fname and
  // counts as no compile error.
  EXPECT_EQ(read("# inport", 6), nullptr);
  EXPECT_TRUE(commons.inlinks.empty());
  EXPECT_EQ(messages(coder_errors),
            std::vector<std::string>{"6: no inport name for func(design.tessel)"});
  EXPECT_EQ(compile_errors.errors, 0);
}

// Results as the cases show: 1 for "( 1 )", even unclosed; -1 for "( 0 )"; 0 both when no constant
// follows and, with one message, when the constant is malformed or missing.
TEST(CheckConst, ReadsAnOptionalFlagConstant) {
  const struct {
    std::vector<std::string> tokens;
    int32_t result;
    bool message;
  } cases[] = {
      {{"of"}, 0, false},
      {{"of", "e"}, 0, false},
      {{"of", "(", "1", ")"}, 1, false},
      {{"of", "(", "0", ")"}, -1, false},
      {{"of", "(", "1"}, 1, false},
      {{"of", "("}, 0, true},
      {{"of", "(", "01", ")"}, 0, true},
      {{"of", "(", ")"}, 0, true},
  };
  for (const auto& c : cases) {
    Errors errors;
    EXPECT_EQ(check_const(c.tokens, 0, 1, &errors), c.result);
    EXPECT_EQ(errors.errors, c.message ? 1 : 0);
    if (c.message) {
      EXPECT_EQ(errors.err_msgs[0].str, "illegal flag constant");
    }
  }
}

} // namespace
} // namespace vlm::test
