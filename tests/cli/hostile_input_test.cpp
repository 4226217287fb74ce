// velmora-cli on careless and hostile input, one small design per row: names that Verilog
// cannot carry or that meet generated names, numbers and ranges the compiler cannot hold,
// settings that make no sense, statements that fail in misleading ways. Each input either
// compiles into Verilog that the three tools accept, or ends with exit status 1 and a
// message naming its line, with no Verilog written and no false follow-on message.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/cli_run.h"
#include "support/verilog_tools.h"
#include "workbench/text_file.h"

namespace vlm {
namespace {

using test::CliResult;
using test::TempDir;

const std::string kInputA = "#nonstop\r\n#inport a man(0, 255, 0)\r\n";

// One row of the table. With status 0 the run must leave a non-empty d.v that holds verilog_has
// and passes test::expect_verilog_ok. With any other status neither d.v nor d.csv may exist. In
// both cases each of messages must appear as a whole line of the error stream, though other lines
// may appear as well.
struct HostileCase {
  const char* title;
  std::string source; // the text of d.tessel
  std::vector<std::string> options;
  // Exit status expected from velmora-cli.
  int status;
  std::vector<std::string> messages; // lines expected on the error stream
  // When empty, no d.env is written and --env is not passed.
  std::string settings = "";         // the text of d.env, given with --env when not empty
  // When left empty, find("") returns 0, so the check passes for any Verilog.
  std::string verilog_has = "";      // a text the Verilog must hold (status 0)
};

// Text printed only as a false or unhelpful follow-on of another message.
const char* const kFollowOns[] = {"not connected", "no entry procedure", "'_var",
                                  "has no link",   "is nullptr",         "unknown error"};

// Surrounds inner with n copies of open and n copies of close. For example, deep("(", "a", ")", 2)
// gives "((a))", and deep("-", "a", "", 3) gives "---a", a run of unary signs.
std::string deep(const char* open, const char* inner, const char* close, int n) {
  std::string s;
  for (int i = 0; i < n; ++i)
    s += open;
  s += inner;
  for (int i = 0; i < n; ++i)
    s += close;
  return s;
}

std::vector<HostileCase> cases() {
  return {
      {"keyword ports",
       "#nonstop\r\n#inport module man(0, 255, 0)\r\nreg = module + 1\r\n",
       {},
       1,
       {"d.tessel:3: link name(reg) is a Verilog keyword",
        "d.tessel:3: link name(module) is a Verilog keyword"}},
      {"keyword in a procedure",
       "#entry f\r\n" + kInputA + "f.y(a)\r\n  wire = a + 1\r\n  y = wire\r\n",
       {},
       1,
       {"d.tessel:5: link name(wire) is a Verilog keyword",
        "d.tessel:6: link name(wire) is a Verilog keyword"}},
      {"input named like an instance",
       "#nonstop\r\n#inport u1 man(0, 255, 0)\r\n#inport b man(0, 255, 0)\r\n"
       "y = f(u1, b)\r\nf(p, q)\r\n  f = p + q\r\n",
       {},
       0,
       {},
       "",
       "input [7:0] u1,"},
      {"input named like the clock, after timing",
       "#nonstop\r\n#inport clock man(0, 255, 0)\r\n#inport b man(0, 255, 0)\r\n"
       "y = ((((clock + b) + b) + b) + b) + b\r\nz = -clock\r\n",
       {"--timing"},
       0,
       {},
       "",
       "always@(posedge clock_1)"},
      {"ports named like the generators' temporaries and derived signals",
       "#nonstop\r\n#inport tmp0 man(0, 7, 0)\r\n#inport b man(-4, 3, 0)\r\n"
       "sgn_tmp0 = tmp0 < b\r\ntmp1 = tmp0 >= b\r\n",
       {},
       0,
       {},
       "",
       "wire  sgn_tmp0_1 = tmp0_1[4];"},
      {"name of the temporaries' form",
       kInputA + "z = _var0 + a\r\n",
       {},
       1,
       {"d.tessel:3: link name(_var0) is reserved for the compiler's temporaries"}},
      {"number as assignment target",
       kInputA + "5 = a + 1\r\n",
       {},
       1,
       {"d.tessel:3: cannot assign to constant(5)"}},
      {"constant beyond 32 bits",
       kInputA + "y = a + 2147483648\r\n",
       {},
       1,
       {"d.tessel:3: illegal constant(2147483648) out of range"}},
      {"inport number beyond 32 bits",
       "#nonstop\r\n#inport a man(0, 99999999999, 0)\r\ny = a\r\n",
       {},
       1,
       {"d.tessel:2: error in external inlink: number(99999999999) out of range"}},
      {"constant beyond float64",
       kInputA + "y = a + 1e400\r\n",
       {},
       1,
       {"d.tessel:3: illegal constant(1E400) out of range"}},
      {"inverted mantissa range",
       "#nonstop\r\n#inport a man(1, 0, 0)\r\ny = a\r\n",
       {"--check"},
       1,
       {"d.tessel:2: error in external inlink: man minimum(1) above maximum(0)"}},
      {"inverted exponent range",
       "#nonstop\r\n#inport a man(0, 3, 0) exp(0, -1, -2)\r\ny = a\r\n",
       {},
       1,
       {"d.tessel:2: error in external inlink: exp minimum(0) above maximum(-1)"}},
      {"absurd clock delay",
       "#nonstop\r\n#inport a man(0, 255, 0) man_delay(2147483647, 4)\r\ny = a + 1\r\n",
       {"--timing"},
       1,
       {"d.tessel:2: error in external inlink: man_delay clock stage(2147483647) not in 0 to "
        "1024"}},
      {"duplicate output",
       "#entry f\r\n" + kInputA + "f.(y, y)(a)\r\n  y = a\r\n",
       {},
       1,
       {"d.tessel:4: outport(y) declared more than once"}},
      {"link assigned twice",
       kInputA + "y = a\r\ny = a + 1\r\n",
       {},
       1,
       {"d.tessel:4: link(y) defined more than once"}},
      {"nesting beyond the limit",
       kInputA + "y = " + deep("(", "a", ")", 1100) + "\r\n",
       {},
       1,
       {"d.tessel:3: illegal form: nested deeper than 1000 levels"}},
      {"unary operators beyond the limit",
       kInputA + "y = " + deep("-", "a", "", 1100) + "\r\n",
       {},
       1,
       {"d.tessel:3: illegal form: nested deeper than 1000 levels"}},
      // Stacked negations in a procedure are kept as calls; every double negation copies
      // its operand, so a long run would need memory without bound.
      {"negations beyond the limit",
       "#entry f\r\n" + kInputA + "f(a)\r\n  f = " + deep("-", "a", "", 60) + "\r\n",
       {},
       1,
       {"d.tessel:5: illegal form: more than 8 negations in a row"}},
      {"negations in a call's argument beyond the limit",
       kInputA + "y = mod(a, 0, 0, 0, 0, 0, 0, " + deep("-", "0", "", 900) + ", 0)\r\n",
       {},
       1,
       {"d.tessel:3: illegal form: more than 8 negations in a row"}},
      // Raising to a power squares again and again: the range overflows and the guaranteed
      // bits of the squares fall without bound.
      {"power whose range overflows 64 bits",
       "#nonstop\r\n#inport x man(-256, 127, 0) exp(0, 3, -2)\r\n"
       "#inport y man(-256, 127, 0) exp(0, 3, -2)\r\nmag = x ^ (y ^ 3)\r\n",
       {},
       1,
       {"d.tessel:4: long long range over: 4294967296 * 4294967296 "}},
      {"CR-only line ends",
       "#nonstop\r#inport a man(0, 255, 0)\ry = -a\r",
       {},
       0,
       {},
       "",
       "input [7:0] a,"},
      {"unknown function",
       kInputA + "y = foo(a)\r\n",
       {},
       1,
       {"d.tessel:3: function(foo) not found"}},
      {"repeated inport line",
       kInputA + "#inport a man(0, 3, 0)\r\ny = -a\r\n",
       {},
       0,
       {"d.tessel:3: inport(a) given more than once; the first \"#inport\" line is used"},
       "",
       "input [7:0] a,"},
      {"settings that make no sense",
       kInputA + "y = -a\r\n",
       {"--check"},
       0,
       {"d.env: *** warning(environ): add-sub(-1) in d.env is negative; kept 1",
        "d.env: *** warning(environ): multiply(x2) in d.env is not a number; kept 1",
        "d.env: *** warning(environ): maximum checker cases(0) in d.env is not above 0; kept "
        "512"},
       "4\r\n-1\r\nn\r\nx2\r\n16\r\n1\r\n1\r\n0\r\ny\r\n-1\r\n0\r\nn\r\nn\r\n"},
  };
}

// Expected messages are compared against whole lines from this split, so a message that appears
// only inside a longer line does not count.
std::vector<std::string> lines_of(const std::string& text) {
  return split_lines(text);
}

// The name of the first module of a Verilog text.
std::string top_module(const std::string& verilog) {
  // Takes the text after the first "module " and up to the next '('. For "module d(\n  input" this
  // gives "d". With no '(' present, the npos length makes substr run to the end of the text. With
  // no "module " at all the result is empty.
  size_t start = verilog.find("module ");
  if (start == std::string::npos)
    return "";
  // Skips the seven characters of "module ".
  start += 7;
  return verilog.substr(start, verilog.find('(', start) - start);
}

TEST(HostileInput, EachInputCompilesCorrectlyOrFailsWithItsLine) {
  for (const HostileCase& c : cases()) {
    SCOPED_TRACE(c.title);
    // Each row gets a fresh directory, so files left by one row cannot satisfy another row's
    // checks on d.v and d.csv.
    TempDir dir;
    dir.write("d.tessel", c.source);
    std::vector<std::string> args = c.options;
    if (!c.settings.empty()) {
      dir.write("d.env", c.settings);
      // --env and its file go in front of the row's own options, and the source name is pushed
      // last.
      args.insert(args.begin(), {"--env", "d.env"});
    }
    args.push_back("d.tessel");
    CliResult r = test::run_cli(dir, args);
    // The error stream is printed along with a status mismatch, so the failing row's messages can
    // be seen.
    EXPECT_EQ(r.status, c.status) << r.err;
    std::vector<std::string> printed = lines_of(r.err);
    for (const std::string& m : c.messages)
      EXPECT_NE(std::find(printed.begin(), printed.end(), m), printed.end())
          << "missing: " << m << "\n"
          << r.err;
    // Unlike the expected messages, follow-ons are searched as substrings anywhere in the stream,
    // so even part of a line fails the row.
    for (const char* follow_on : kFollowOns)
      EXPECT_EQ(r.err.find(follow_on), std::string::npos) << r.err;
    // The source must come back byte for byte, CR and CRLF line ends included.
    EXPECT_EQ(dir.read("d.tessel"), c.source);
    // Failed rows skip the Verilog checks; only the absence of outputs is checked.
    if (c.status != 0) {
      EXPECT_FALSE(dir.exists("d.v"));
      EXPECT_FALSE(dir.exists("d.csv"));
      continue;
    }
    std::string verilog = dir.read("d.v");
    // This ASSERT returns from the whole test, so the rows after an empty d.v are not run.
    ASSERT_NE(verilog, "");
    EXPECT_NE(verilog.find(c.verilog_has), std::string::npos) << verilog;
    // The module name is taken from the text itself, so a row whose design is named differently
    // still reaches the tools with its own top module.
    test::expect_verilog_ok(verilog, top_module(verilog));
  }
}

// Only the last extension is replaced: filter.v1.tessel must give filter.v1.v, never filter.v. The
// two runs write into the same directory one after the other.
TEST(HostileInput, VersionsOfADesignKeepTheirOwnOutputs) {
  TempDir dir;
  dir.write("filter.v1.tessel", kInputA + "y = -a\r\n");
  dir.write("filter.v2.tessel", kInputA + "y = a + 1\r\n");
  ASSERT_EQ(test::run_cli(dir, {"filter.v1.tessel"}).status, 0);
  ASSERT_EQ(test::run_cli(dir, {"filter.v2.tessel"}).status, 0);
  EXPECT_NE(dir.read("filter.v1.v").find("assign y = "), std::string::npos);
  // The two sources differ, so equal outputs would mean the second run wrote over the first one's
  // file.
  EXPECT_NE(dir.read("filter.v1.v"), dir.read("filter.v2.v"));
  EXPECT_FALSE(dir.exists("filter.v"));
}

// A source named d.v, d.log or d.csv would have an output of the same name. The run must stop with
// status 2 and this exact single-line message, leave the source as it was, and write no d.func.
TEST(HostileInput, NoOutputIsWrittenOverTheSource) {
  TempDir dir;
  const std::string source = kInputA + "y = -a\r\n";
  for (const char* name : {"d.v", "d.log", "d.csv"}) {
    SCOPED_TRACE(name);
    dir.write(name, source);
    CliResult r = test::run_cli(dir, {"--check", name});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("velmora-cli: output '") + name +
                         "' would overwrite the source file; rename the source or choose another "
                         "directory with --out-dir\n");
    EXPECT_EQ(dir.read(name), source);
    EXPECT_FALSE(dir.exists("d.func"));
  }
  // The test creates "out" itself. With --out-dir the output goes to out/d.v, so the same source
  // compiles and is not touched.
  std::filesystem::create_directory(dir.file("out"));
  EXPECT_EQ(test::run_cli(dir, {"--out-dir", "out", "d.v"}).status, 0);
  EXPECT_TRUE(dir.exists("out/d.v"));
  EXPECT_EQ(dir.read("d.v"), source);
}

// A directory given as the source must end with status 2 and the system's error text, not a
// compile message.
TEST(HostileInput, ADirectoryAsSourceSaysSo) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("design.tessel"));
  CliResult r = test::run_cli(dir, {"design.tessel"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "velmora-cli: cannot read 'design.tessel': Is a directory\n");
}

} // namespace
} // namespace vlm
