/*
 * Checks how the front end turns parsed statements into three-address calls. Each table row
 * compiles its text through test::Front and compares two lists: the calls of procedure "f", or of
 * the root when no "f" is declared, and the messages in their printed order. Calls print as
 * "target = operator(operands)", with temporaries named _varN, and messages start with the
 * zero-based line of the statement. Beyond the tables, the tests call alloc_terms directly on
 * hand-built lists, feed statements and files thousands of items long or deep, and throw random
 * text at the whole chain from make_ioports to rec_check.
 */
#include <gtest/gtest.h>

#include <random>

#include "front/front_fixture.h"
#include "front/reader.h"

namespace vlm {
namespace {

// One row: source text, the expected calls in order, and the exact messages in order; an empty
// messages list means none may be printed.
struct AllocCase {
  const char* text;
  std::vector<std::string> calls; // of the root, or of "f" when the text declares it
  std::vector<std::string> messages;
};

// use_logic_mul is set on the environment before compiling, so it applies to every row of one
// call.
void check(const std::vector<AllocCase>& cases, bool use_logic_mul = false) {
  for (const AllocCase& c : cases) {
    test::Front f;
    f.eiviron.use_logic_mul = use_logic_mul;
    f.compile_text(c.text);
    // A row that declares "f" is judged by f's calls, not by the root's.
    Proc* p = f.find("f") ? f.find("f") : f.root;
    EXPECT_EQ(f.calls(p), c.calls) << c.text;
    EXPECT_EQ(f.messages(), c.messages) << c.text;
  }
}

// The expected temporaries skip numbers (_var1 and _var2 with no _var0 in the a - b - c row), so a
// change in how numbers are handed out alters these lists even when the calls stay the same.
// Subtracting a constant is rewritten as an addition with the constant first. Division by a
// product is folded, turning a / b / c into a / (b * c). Power groups from the right, so its
// innermost call comes first. A chained assignment computes the inner target, then copies it with
// _let.
TEST(Allocation, Operators) {
  check({
      {"y = a + b", {"y = _add(a, b)"}, {}},
      {"y = a", {"y = _let(a)"}, {}},
      {"y = 5", {"y = _let(5)"}, {}},
      {"y = a - 1", {"y = _neg_add(1, a)"}, {}},
      {"y = -a - b", {"y = _neg_sub(a, b)"}, {}},
      {"y = a - b - c", {"_var1 = _sub(a, b)", "y = _sub(_var1, c)"}, {}},
      {"y = a + b + c + d",
       {"_var1 = _add(a, b)", "_var2 = _add(c, d)", "y = _add(_var1, _var2)"},
       {}},
      {"y = a + b * c - d",
       {"_var0 = _mul(b, c)", "_var2 = _add(a, _var0)", "y = _sub(_var2, d)"},
       {}},
      {"y = a / b / c", {"_var0 = _mul(b, c)", "y = _div(a, _var0)"}, {}},
      // At the root the constants are grouped first, then multiplied like names.
      {"y = 2 * a * 3 * b",
       {"_var0 = _mul(2, 3)", "_var1 = _mul(_var0, a)", "y = _mul(_var1, b)"},
       {}},
      {"f(a, b)\r\n  y = 2 * a * 3 * b",
       {"_var0 = _mul(2, 3)", "_var1 = _mul(a, b)", "y = _mul(_var0, _var1)"},
       {}},
      {"y = a * b * c", {"_var0 = _mul(a, b)", "y = _mul(_var0, c)"}, {}},
      {"y = a & b & c & d",
       {"_var0 = _and(a, b)", "_var1 = _and(c, d)", "y = _and(_var0, _var1)"},
       {}},
      {"y = a | b | c", {"_var0 = _or(a, b)", "y = _or(_var0, c)"}, {}},
      {"y = a ! b", {"y = _exor(a, b)"}, {}},
      {"y = a < b", {"y = _lt(a, b)"}, {}},
      {"y = a >= b", {"y = _ge(a, b)"}, {}},
      {"y = a != b", {"y = _ne(a, b)"}, {}},
      {"y = a <> b", {"y = _ne(a, b)"}, {}},
      {"y = a == b", {"y = _eq(a, b)"}, {}},
      {"y = a > b", {"y = _gt(a, b)"}, {}},
      {"y = a <= b", {"y = _le(a, b)"}, {}},
      {"y = c ? a : b", {"y = _if(c, a, b)"}, {}},
      {"y = a ^ b ^ c", {"_var1 = _pow(b, c)", "y = _pow(a, _var1)"}, {}},
      {"y = !a", {"y = _not(a)"}, {}},
      {"y = !!a", {"y = _notnot(a)"}, {}},
      {"y = -!a", {"y = _signot(a)"}, {}},
      {"y = -!!a", {"y = _signotnot(a)"}, {}},
      {"y = -(a + b)", {"_var0 = _add(a, b)", "y = _neg(_var0)"}, {}},
      {"x = y = a + b", {"y = _add(a, b)", "x = _let(y)"}, {}},
  });
}

// At the root the grouped constants go last in the final addition; inside a declared procedure
// they go first, as the two a + 1 + b + 2 rows show with the same operands.
TEST(Allocation, ConstantsOfDeclaredAndRootStatements) {
  check({
      {"y = a + 1 + b + 2",
       {"_var0 = _add(1, 2)", "_var2 = _add(a, b)", "y = _add(_var2, _var0)"},
       {}},
      {"f(a, b)\r\n  y = a + 1 + b + 2",
       {"_var0 = _add(1, 2)", "_var1 = _add(a, b)", "y = _add(_var0, _var1)"},
       {}},
      // The unary operators of a declared procedure become calls.
      {"f(a)\r\n  x = - -a", {"_var0 = _neg(a)", "x = _let(a)"}, {}},
      {"f(a)\r\n  x = -5", {"x = _neg(5)"}, {}},
      // A double negation copies the operand (its own negation stays, unread).
      {"f(a)\r\n  x = a - --b", {"_var0 = _neg(b)", "_var1 = _let(b)", "x = _sub(a, _var1)"}, {}},
      // At the root the double negation is gone and the subtraction stays one.
      {"x = a - --b", {"x = _sub(a, b)"}, {}},
  });
}

// Every double negation allocates its operand twice, so the calls of a run of signs grow
// like the Fibonacci numbers; runs beyond eight signs are refused with one message.
TEST(Allocation, RunsOfNegations) {
  // Four signs: every double negation copies a with _let and also keeps its unread _neg calls,
  // giving five calls where the root would give one.
  check(
      {{"f(a)\r\n  x = ----a",
        {"_var0 = _neg(a)", "_var1 = _let(a)", "_var2 = _neg(a)", "_var4 = _neg(a)", "x = _let(a)"},
        {}}});
  size_t calls_before = 0;
  for (int n = 1; n <= 9; ++n) {
    test::Front f;
    f.compile_text("f(a)\r\n  x = " + std::string(n, '-') + "a");
    std::vector<std::string> calls = f.calls(f.find("f"));
    if (n <= 8) {
      EXPECT_TRUE(f.messages().empty()) << n;
      EXPECT_GE(calls.size(), calls_before) << n;
      calls_before = calls.size();
    } else {
      EXPECT_EQ(f.messages(),
                std::vector<std::string>{"1: illegal form: more than 8 negations in a row"});
    }
  }
  // Holds the count reached at eight signs, bounding the growth that the limit of eight allows.
  EXPECT_LT(calls_before, 100u);
}

// With use_logic_mul, only the inner product of a chain uses _mull; the outer product, and a
// single product on its own, stay _mul.
TEST(Allocation, LogicMultiplierForInnerProducts) {
  check({{"y = a * b * c", {"_var0 = _mull(a, b)", "y = _mul(_var0, c)"}, {}},
         {"y = a * b", {"y = _mul(a, b)"}, {}}},
        true);
}

// Function results always pass through a temporary and a _let. A procedure with two outputs fills
// two temporaries, and y takes the first. Three targets against two outputs give one message and
// only two copies. An unknown function prints "-" as its target but still copies _var0. An empty
// argument list gives two messages and still produces both calls.
TEST(Allocation, CallsOfFunctionsAndProcedures) {
  check({
      {"y = sqrt(x)", {"_var0 = sqrt(x)", "y = _let(_var0)"}, {}},
      {"y = f2(x)\r\nf2(x)\r\n  f2 = x\r\n", {"_var0 = f2(x)", "y = _let(_var0)"}, {}},
      {"y = p(x)\r\np.(u, v)(x)\r\n  u = x\r\n  v = x\r\n",
       {"_var1, _var2 = p(x)", "y = _let(_var1)"},
       {}},
      {"(q, r) = div2(a, b)",
       {"_var2, _var3 = div2(a, b)", "q = _let(_var2)", "r = _let(_var3)"},
       {}},
      {"(a, b, c) = div2(x, y)",
       {"_var2, _var3 = div2(x, y)", "a = _let(_var2)", "b = _let(_var3)"},
       {"0: var counts not match for '=' operator. left(3), right(1)"}},
      {"y = add(a * b, c + 1)",
       {"_var1 = _mul(a, b)", "_var2 = _add(1, c)", "_var0 = add(_var1, _var2)", "y = _let(_var0)"},
       {}},
      {"y = nofunc(x)", {"- = nofunc(x)", "y = _let(_var0)"}, {"0: function(nofunc) not found"}},
      {"y = sqrt()",
       {"_var0 = sqrt()", "y = _let(_var0)"},
       {"0: illegal unary operator())", "0: null var detected"}},
  });
}

// Each row lists every message in its printed order, including the later ones that a first error
// causes. A chain of comparisons keeps only its first comparison and reports the term count. A
// list operand is replaced by its first member rather than stopping the statement.
TEST(Allocation, BrokenStatementsAreReported) {
  check({
      {"x = a + ^", {"x = _add(^, a)"}, {"0: illegal link(^)", "0: illegal var(^)"}},
      {"x = a + )",
       {},
       {"0: parentheses not matched", "0: tokens: x = a + ) ", "0: illegal unary operator())",
        "0: illegal form", "0: illegal form"}},
      {"y = a ? b",
       {},
       {"0: illegal if operands. first(?) should be '?' and second(none) should be ':'",
        "0: null var detected", "0: var counts not match for '=' operator. left(1), right(1)"}},
      {"y = a ? b ? c : d",
       {},
       {"0: illegal if operands. first(?) should be '?' and second(?) should be ':'",
        "0: null var detected", "0: var counts not match for '=' operator. left(1), right(1)"}},
      {"y = a < b < c", {"y = _lt(a, b)"}, {"0: terms(3) for compair operator(<) should be 2"}},
      // The list variable is replaced by its first member, reported with the procedure's line.
      {"(a, b) + c = d",
       {"_var1 = _add(a, c)"},
       {"-1: operator('+' or '-') cannot process var list"}},
      {"f(a)\r\n  y = a * (a, b)",
       {"y = _mul(a, a)"},
       {"0: operator('*' or '/') cannot process var list"}},
  });
}

// parse_text builds terms without allocating them. root_terms->terms[i] is statement i, and its
// terms->terms[1] is the right-hand side after '='. The dump shows the level, the dangling mark
// and each term's link kind, with parenthesised groups in brackets and calls as <func>.
TEST(Allocation, ListTextInCannotAllocate) {
  test::Front f;
  f.parse_text("x = a + b + -c + (1 * x) + f(x)\r\nk = 3\r\nz = k\r\n");
  const Term* sum = f.root->root_terms->terms[0]->terms->terms[1];
  EXPECT_EQ(terms_text(sum->terms),
            "terms: level(9), dangling($), term:  a <link:var> + b <link:var> + - c <link:var> "
            "<ope_term> + [ 1 <link:is_const> * x <link:var>]  <terms> + f ( x <link:var>) <func>");
  // The k of "z = k" is read after "k = 3", and the dump names that link kind.
  EXPECT_EQ(term_text(f.root->root_terms->terms[2]->terms->terms[1]), "= k <link:est_const>");
  EXPECT_EQ(term_text(nullptr), "none");

  // A list of a level that has no rule, and an empty list.
  Terms odd;
  // Level 1 has no allocation rule. The list holds the z term from the third statement, with its
  // operator cleared, and a null term, which prints as "none".
  odd.level = 1;
  odd.terms = {f.root->root_terms->terms[2]->terms->terms[0], nullptr};
  odd.terms[0]->ope.reset();
  Terms empty;
  empty.level = 9;
  // The line stored here is the number that every message from the direct calls carries.
  f.root->cur_ln = 7;
  // Each failing list adds two messages, the cause and then a "cannot allocate" line with the
  // list's dump, and returns nullptr.
  EXPECT_EQ(f.root->alloc_terms(nullptr, &odd), nullptr);
  EXPECT_EQ(f.root->alloc_terms(nullptr, &empty), nullptr);
  std::vector<std::string> m = f.messages();
  ASSERT_EQ(m.size(), 4u);
  EXPECT_EQ(m[0], "7: null var detected");
  EXPECT_EQ(m[1], "7: cannot allocate (terms: level(1), dangling(dangling:null), term:  z "
                  "<link:est_const> none)");
  EXPECT_EQ(m[2], "7: terms count(0) < 1");
  EXPECT_EQ(m[3], "7: cannot allocate (terms: level(9), dangling(dangling:null), term:)");
}

// 600 addends give 599 additions, 2,000 factors give 1,999 powers and 1,500 chained targets give
// 1,500 copies, all with no message. calls[598] is therefore the sum's last call, and the power
// chain starts at index 599 with its innermost call. The assignment chain runs from the last
// target, c1499 = 5, back to c0.
TEST(Allocation, LongStatementsAndFiles) {
  std::string sum = "x = a0";
  for (int i = 1; i < 600; ++i)
    sum += " + a" + std::to_string(i);
  std::string power = "p = b";
  for (int i = 1; i < 2000; ++i)
    power += "^b";
  std::string chain;
  for (int i = 0; i < 1500; ++i)
    chain += "c" + std::to_string(i) + "=";
  chain += "5";
  test::Front f;
  f.compile_text(sum + "\r\n" + power + "\r\n" + chain + "\r\n");
  EXPECT_EQ(f.messages(), std::vector<std::string>{});
  std::vector<std::string> calls = f.calls();
  ASSERT_EQ(calls.size(), 599u + 1999u + 1500u);
  EXPECT_EQ(calls[598].substr(0, 9), "x = _add(");
  EXPECT_EQ(calls[599], "_var2597 = _pow(b, b)"); // innermost first
  EXPECT_EQ(calls[599 + 1998], "p = _pow(b, _var600)");
  EXPECT_EQ(calls[599 + 1999], "c1499 = _let(5)");
  EXPECT_EQ(calls.back(), "c0 = _let(c1)");

  // 10,000 lines each multiply the previous value by 3, giving one call per line with the constant
  // first. Only v0 is read without being assigned, so make_ioports finds it as the single inport.
  std::string lines;
  for (int i = 1; i <= 10000; ++i)
    lines += "v" + std::to_string(i) + " = v" + std::to_string(i - 1) + " * 3\r\n";
  test::Front big;
  big.compile_text(lines);
  EXPECT_EQ(big.messages(), std::vector<std::string>{});
  ASSERT_EQ(big.calls().size(), 10000u);
  EXPECT_EQ(big.calls().back(), "v10000 = _mul(3, v9999)");
  big.root->make_ioports();
  ASSERT_EQ(big.root->inports.size(), 1u);
  EXPECT_EQ(big.root->inports[0]->name, "v0");
}

TEST(Allocation, DeeplyNestedDeclarations) {
  // Each declaration one space deeper than the last: a procedure tree 2,000 levels deep.
  std::string text;
  for (int i = 0; i < 2000; ++i)
    text += std::string(i, ' ') + "p" + std::to_string(i) + "(a)\r\n" + std::string(i, ' ') + "p" +
            std::to_string(i) + " = p" + std::to_string(i + 1) + "(a) + 1\r\n";
  test::Front f;
  f.compile_text(text);
  Proc* deepest = f.find("p1999");
  ASSERT_NE(deepest, nullptr);
  EXPECT_EQ(deepest->parent, f.find("p1998"));
  EXPECT_EQ(f.calls(f.find("p1998")),
            (std::vector<std::string>{"_var0 = p1999(a)", "p1998 = _add(1, _var0)"}));
  EXPECT_EQ(f.messages(), std::vector<std::string>{"3999: function(p2000) not found"});
  std::vector<std::string> path;
  // rec_check from the top of this 2,000-level tree must return false.
  EXPECT_FALSE(f.find("p0")->rec_check(path, &f.list, &f.errors));
}

// Twenty rounds of 200 lines with 40 characters each. Even rounds draw from this alphabet of the
// language's symbols, and odd rounds draw random bytes. The fixed seed makes every run see the
// same text. After the whole chain runs, every message must carry a line from -1 up to the last
// physical line, and the list's cur_level must be back to 0.
TEST(Allocation, JunkInputGivesMessagesOnly) {
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string alphabet = "ab1.+-*/^&|!=<>?:,()#~$ \t\r\n";
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 20; ++round) {
    std::string text;
    for (int line = 0; line < 200; ++line) {
      for (int k = 0; k < 40; ++k)
        text += round % 2 ? static_cast<char>(byte(gen)) : alphabet[pick(gen)];
      text += "\r\n";
    }
    test::Front f;
    f.compile_text(text);
    f.root->make_ioports();
    f.commons.make(f.root, &f.list);
    if (f.commons.proc_entry) {
      std::vector<std::string> path;
      f.commons.proc_entry->rec_check(path, &f.list, &f.errors);
    }
    int32_t lines = static_cast<int32_t>(physical_lines(text).size());
    for (const IntStr& m : f.errors.err_msgs) {
      EXPECT_GE(m.level, -1);
      EXPECT_LT(m.level, lines);
    }
    EXPECT_EQ(f.list.cur_level, 0);
  }
}

} // namespace
} // namespace vlm
