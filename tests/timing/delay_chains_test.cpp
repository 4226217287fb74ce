// The delay registers of a value shared across modules: where the registers go and which
// ports carry them (compiled procedure chains and hand-made netlists), the register bits of
// a chain of calls against the same chain written inline, and for every design the check
// and the testbench the same with sharing as without.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "backend/design_report.h"
#include "netlist/module.h"
#include "netlist/verify.h"
#include "support/crosscheck.h"
#include "timing/design_bench.h"
#include "timing/pipeline_check.h"
#include "timing/timing_fixture.h"

namespace vlm::test {
namespace {

// ---- Compiled designs ----

// The chain s1 = a + x, s2 = s1 + x, ..., y = s(n-1) + x over 8-bit inputs: as calls of a
// procedure st.o(p, q) with o = p + q, or written inline.
std::string add_chain_text(int n, bool calls) {
  std::ostringstream s;
  s << (calls ? "#entry top\r\n" : "") << "#nonstop\r\n#inport a man(0, 255, 0)\r\n"
    << "#inport x man(0, 255, 0)\r\n";
  const std::string indent = calls ? "  " : "";
  if (calls)
    s << "top.(y)(a, x)\r\n";
  std::string previous = "a";
  for (int i = 1; i <= n; ++i) {
    const std::string sum = i == n ? "y" : "s" + std::to_string(i);
    s << indent << sum << " = " << (calls ? "st(" + previous + ", x)" : previous + " + x")
      << "\r\n";
    previous = sum;
  }
  if (calls)
    s << "st.o(p, q)\r\n  o = p + q\r\n";
  return s.str();
}

int64_t bit_length(int64_t v) {
  int64_t n = 0;
  for (; v > 0; v >>= 1)
    ++n;
  return n;
}

struct Registers {
  int64_t count = 0;
  int64_t bits = 0;
};

// The registers of the design pipelined with one add per stage.
Registers registers_of(const std::string& text, bool share) {
  Bench b(1.0);
  b.wb.timing_shares_registers = share;
  EXPECT_TRUE(b.compile_text(text)) << b.wb.log_text;
  b.wb.timing();
  const DesignFigures f = design_figures(b.wb.top_module(), b.wb.eiviron);
  return {f.registers, f.register_bits};
}

// With one add per stage, stage i (1 .. n-1) of the inline chain registers the sum s_i, of
// the range 0 .. 255 (i + 1), and x delayed to that stage (8 bits). The calls take exactly
// these registers; each call delaying its own copy of x takes more with every call.
TEST(SharedDelays, ChainOfCallsTakesTheRegistersOfTheInlineChain) {
  for (int n : {16, 32, 64}) {
    SCOPED_TRACE("n = " + std::to_string(n));
    Registers expected{2 * (n - 1), 8 * (n - 1)};
    for (int i = 1; i < n; ++i)
      expected.bits += bit_length(255 * (i + 1));
    const Registers inline_chain = registers_of(add_chain_text(n, false), true);
    EXPECT_EQ(inline_chain.count, expected.count);
    EXPECT_EQ(inline_chain.bits, expected.bits);
    const Registers calls = registers_of(add_chain_text(n, true), true);
    EXPECT_EQ(calls.count, expected.count);
    EXPECT_EQ(calls.bits, expected.bits);
    const Registers own_copies = registers_of(add_chain_text(n, true), false);
    EXPECT_GT(own_copies.bits, 3 * expected.bits);
  }
}

// The names of the input ports of `m` that the Verilog text writes (live, not constant).
std::vector<std::string> written_inputs(const Module* m) {
  std::vector<std::string> names;
  for (const WirePair* pair : m->_inports)
    if (pair->_local && pair->_local->active && pair->_local->width() != 0)
      names.push_back(pair->_local->name);
  return names;
}

// The names of the registers of `m` the Verilog text writes.
std::vector<std::string> written_registers(const Module* m) {
  std::vector<std::string> names;
  for (const Node* node : m->_nodes)
    if (node->_left_wire && node->_left_wire->registered && node->_left_wire->active)
      names.push_back(node->_left_wire->name);
  return names;
}

// call_chain.tessel, eight calls st(s, x), with one add per stage: call k adds x at stage
// k - 1. The sums and x pass through top between the calls, so their registers are made
// there, one chain each, as in the same chain written inline; a call reads the two stages it
// needs through ports of its own (not the stage its x was aligned to before the limit moved
// it one further) and holds no register.
TEST(SharedDelays, CallsTakeTheStagesTheyReadThroughPorts) {
  Bench b(1.0);
  ASSERT_TRUE(b.compile_file(timing_design("call_chain.tessel"))) << b.wb.log_text;
  b.wb.timing();
  Module* top = b.wb.top_module();
  ASSERT_EQ(top->_modules.size(), 8u);
  EXPECT_TRUE(verify_netlist(top).empty());
  std::vector<std::string> top_registers;
  for (size_t k = 0; k < top->_modules.size(); ++k) {
    const Module* call = top->_modules[k];
    SCOPED_TRACE(call->_name);
    const std::vector<std::string> inputs =
        k == 0 ? std::vector<std::string>{"p", "q"}
               : std::vector<std::string>{"p_t1a", "q_t" + std::to_string(k) + "a"};
    EXPECT_EQ(written_inputs(call), inputs);
    EXPECT_TRUE(written_registers(call).empty());
    EXPECT_FALSE(call->_sync);
    if (k + 1 < top->_modules.size()) {
      top_registers.push_back("s" + std::to_string(k + 1) + "_t1a");
      top_registers.push_back("x_t" + std::to_string(k + 1) + "a");
    }
  }
  EXPECT_EQ(written_registers(top), top_registers);
  EXPECT_TRUE(pipeline_faults(top, b.wb.eiviron, 1.0).empty());
}

// ---- Hand-made netlists ----

class SharedDelayNetlist : public TimingTest {
protected:
  // A sub-module of top reading `from` (a wire of top) through an input named `name`.
  Wire* sub_input(Module* sub, const std::string& name, Wire* from) {
    return add_input(sub, name, 0, 0, 0, from);
  }

  // `n` adds in a row over `w` in `m` (prefix1 = w + w, prefix2 = prefix1 + w, ...): the
  // last sum is (n + 1) w, its logic n units in; a fifth add needs its operands a clock late.
  Wire* adds(Module* m, Wire* w, const std::string& prefix, int n) {
    Wire* sum = w;
    for (int k = 1; k <= n; ++k)
      sum = add(prefix + std::to_string(k), sum, w, m);
    return sum;
  }

  static int registers_in(const Module* m) {
    return static_cast<int>(std::count_if(m->_nodes.begin(), m->_nodes.end(), [](const Node* n) {
      return n->_left_wire && n->_left_wire->registered;
    }));
  }
};

// c = a + b is computed in the module calc; the module use and top both read it one clock
// late, each after four adds (use over b, top over a). c leaves calc for top, and top passes
// it on to use: the one register that delays it is made in top, which reads it itself and
// passes it into use through a new port.
TEST_F(SharedDelayNetlist, ValueOfASubModuleIsDelayedWhereItIsShared) {
  Wire* a = input("a");
  Wire* b = input("b");
  Module* calc = make_module("calc", top);
  Module* use = make_module("use", top);
  Wire* c = add("c", sub_input(calc, "ca", a), sub_input(calc, "cb", b), calc);
  Wire* tc = add_output(calc, c, arena.make<Wire>("tc", true, top));
  Wire* used =
      add("used", adds(use, sub_input(use, "ub", b), "u", 4), sub_input(use, "uc", tc), use);
  output(add_output(use, used, arena.make<Wire>("tu", true, top)));
  output(add("z", adds(top, a, "t", 4), tc));
  run_timing();
  expect_consistent(top);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());

  EXPECT_EQ(registers_in(calc), 0);
  EXPECT_EQ(calc->_outports.size(), 1u);
  ASSERT_NE(tc->delaied_wire, nullptr);
  Wire* tc1 = tc->delaied_wire;
  EXPECT_TRUE(tc1->registered);
  EXPECT_EQ(tc1->name, "tc_t1a");
  EXPECT_EQ(tc1->clock_delay, 1);
  EXPECT_EQ(wire_of("z")->src->_right_wires[1]->_wire, tc1);
  const WirePair* into_use = use->_inports.back();
  EXPECT_EQ(into_use->_external, tc1);
  EXPECT_EQ(into_use->_local->name, "uc_t1a");
  EXPECT_EQ(driven(use, "used")->src->_right_wires[1]->_wire, into_use->_local);
  // Beside it, each module registers its own fourth sum: three registers in all.
  EXPECT_EQ(registers_in(use), 1);
  EXPECT_EQ(registers_in(top), 2);
  EXPECT_EQ(driven(use, "u4")->delaied_wire, driven(use, "used")->src->_right_wires[0]->_wire);

  // One cycle late: z = 5a + (a + b), tu = 5b + (a + b).
  cycle({{"a", 3}, {"b", 5}});
  std::map<std::string, int64_t> out = cycle({{"a", 0}, {"b", 0}});
  EXPECT_EQ(out["z"], 5 * 3 + (3 + 5));
  EXPECT_EQ(out["tu"], 5 * 5 + (3 + 5));
}

// Two calls compute the same value, -x, from the same input, and each reads it one clock
// late: the value has one register, in top, which holds both calls; top receives the value
// from the first call through a new output and passes the register into both.
TEST_F(SharedDelayNetlist, SameValueInTwoModulesHasOneRegister) {
  Wire* x = input("x");
  const std::vector<Wire*> others = {input("y"), input("z")};
  std::vector<Module*> calls;
  for (const char* name : {"first", "second"}) {
    Module* m = make_module(name, top);
    Wire* n = m->let_neg(arena.make<Wire>("n", true, m), m->mod_wire(sub_input(m, "xl", x)));
    Wire* other = sub_input(m, "ol", others[calls.size()]);
    Wire* r = add("r", adds(m, other, "u", 4), n, m);
    output(add_output(m, r, arena.make<Wire>(std::string("r_") + name, true, top)));
    calls.push_back(m);
  }
  run_timing();
  expect_consistent(top);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());

  ASSERT_EQ(registers_in(top), 1);
  const Wire* reg = top->_nodes.back()->_left_wire;
  EXPECT_EQ(reg->name, "n_t1a");
  ASSERT_EQ(calls[0]->_outports.size(), 2u);
  EXPECT_EQ(calls[0]->_outports[1]->_local, driven(calls[0], "n"));
  EXPECT_EQ(reg->src->_right_wires[0]->_wire, calls[0]->_outports[1]->_external);
  EXPECT_EQ(calls[1]->_outports.size(), 1u);
  for (Module* m : calls) {
    SCOPED_TRACE(m->_name);
    EXPECT_EQ(registers_in(m), 1); // its own fourth sum
    const WirePair* tap = m->_inports.back();
    EXPECT_EQ(tap->_external, reg);
    EXPECT_EQ(tap->_local->name, "n_t1a");
    EXPECT_EQ(driven(m, "r")->src->_right_wires[1]->_wire, tap->_local);
  }

  // One cycle late: r = 5y - x and 5z - x.
  cycle({{"x", 3}, {"y", 5}, {"z", 7}});
  std::map<std::string, int64_t> out = cycle({{"x", 0}, {"y", 0}, {"z", 0}});
  EXPECT_EQ(out["r_first"], 5 * 5 - 3);
  EXPECT_EQ(out["r_second"], 5 * 7 - 3);
}

// A reader that reaches no output keeps its copies in its own module: they are not written,
// and a port for them would be written all the same.
TEST_F(SharedDelayNetlist, DeadReaderKeepsItsCopiesAtHome) {
  Wire* x = input("x");
  Module* sub = make_module("sub", top);
  Wire* xl = sub_input(sub, "xl", x);
  Wire* live = sub->let(arena.make<Wire>("live", true, sub), sub->mod_wire(xl));
  output(add_output(sub, live, arena.make<Wire>("y", true, top)));
  adds(sub, xl, "dead", 5);
  run_timing();
  EXPECT_EQ(sub->_inports.size(), 1u);
  EXPECT_EQ(registers_in(top), 0);
  ASSERT_NE(xl->delaied_wire, nullptr);
  EXPECT_EQ(registers_in(sub), 2); // dead4 and xl delayed, both in sub
  EXPECT_FALSE(sub->_sync);        // nothing of it is written
}

// ---- Every design, with and without sharing ----

class SharingOnOff : public ::testing::TestWithParam<Variant> {};

// Sharing changes nothing but the registers: the check's CSV, row for row, the testbench,
// the pipeline depth and every output's latency are those of the pipeline in which every
// module delays its own copies; the registers are no more.
TEST_P(SharingOnOff, SameCheckAndLatenciesWithFewerRegisters) {
  CrossCheckResult r[2];
  DesignFigures figures[2];
  for (int share : {0, 1}) {
    CrossCheckOptions options;
    options.timing = true;
    options.limit_delay = GetParam().limit;
    options.seed = 11;
    options.simulate = false;
    options.share_registers = share != 0;
    r[share] = cross_check(GetParam().design, options);
    ASSERT_TRUE(r[share].failure.empty()) << r[share].failure;
    Bench b(GetParam().limit, design_settings(GetParam().design));
    b.wb.timing_shares_registers = share != 0;
    // The registers as the passes place them: a register copy that each module makes of its
    // own may lose more unread bits than the shared one, which every reader reads.
    b.wb.timing_trims_registers = false;
    ASSERT_TRUE(b.compile_file(GetParam().design));
    b.wb.timing();
    figures[share] = design_figures(b.wb.top_module(), b.wb.eiviron);
  }
  EXPECT_EQ(r[1].header, r[0].header);
  ASSERT_EQ(r[1].rows.size(), r[0].rows.size());
  for (size_t row = 0; row < r[0].rows.size(); ++row)
    ASSERT_EQ(r[1].rows[row], r[0].rows[row]) << "row " << row;
  EXPECT_EQ(r[1].csv, r[0].csv);
  EXPECT_EQ(r[1].testbench, r[0].testbench);
  EXPECT_EQ(r[1].pipeline_depth, r[0].pipeline_depth);
  ASSERT_EQ(figures[1].outputs.size(), figures[0].outputs.size());
  for (size_t k = 0; k < figures[0].outputs.size(); ++k) {
    EXPECT_EQ(figures[1].outputs[k].name, figures[0].outputs[k].name);
    EXPECT_EQ(figures[1].outputs[k].latency, figures[0].outputs[k].latency);
  }
  EXPECT_LE(figures[1].registers, figures[0].registers);
  EXPECT_LE(figures[1].register_bits, figures[0].register_bits);
}

INSTANTIATE_TEST_SUITE_P(Designs, SharingOnOff, ::testing::ValuesIn(variants()), variant_name);

} // namespace
} // namespace vlm::test
