// The schedule of ready nodes against the plain passes: the same design compiled twice,
// one copy timed each way, must give the same netlist (Verilog text, node report, log),
// for every test design, generated designs, several limits and a second timing run. Hand
// made netlists the schedule does not cover must be left to the plain passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/cleanup.h"
#include "backend/verilog.h"
#include "netlist/module.h"
#include "support/generated_designs.h"
#include "support/temp_dir.h"
#include "timing/design_bench.h"
#include "timing/timing.h"
#include "timing/timing_fixture.h"
#include "workbench/messages.h"

namespace vlm::test {
namespace {

struct Timed {
  std::string vlog, node, log;
  bool scheduled = false;
};

// Times the compiled design `runs` times, each run a fresh Timing pass.
Timed time_design(Bench& b, bool scheduled, int runs) {
  Timed t;
  Module* top = b.wb.top_module();
  IndentedList log;
  for (int i = 0; i < runs; ++i) {
    Timing pass(b.wb.eiviron);
    pass.scheduled = scheduled;
    pass.run(top, b.wb.top_func, &log);
    t.scheduled = pass.ran_scheduled;
  }
  t.vlog = make_vlog(top);
  t.node = node_report(top, 0);
  t.log = log.report();
  return t;
}

// Compiles the design twice under `limit` (0: the settings' own), times one copy each way,
// once and then twice, and compares. False when the design does not compile.
bool expect_same(const std::string& design, double limit, const std::string& settings = "") {
  for (int runs : {1, 2}) {
    Bench plain(limit, settings), fast(limit, settings);
    const bool compiled = plain.compile_file(design);
    EXPECT_EQ(fast.compile_file(design), compiled) << design;
    if (!compiled)
      return false;
    const Timed a = time_design(plain, false, runs);
    const Timed b = time_design(fast, true, runs);
    const std::string label =
        design + " limit " + std::to_string(limit) + " runs " + std::to_string(runs);
    EXPECT_FALSE(a.scheduled) << label;
    EXPECT_TRUE(b.scheduled) << label;
    EXPECT_EQ(a.vlog, b.vlog) << label;
    EXPECT_EQ(a.node, b.node) << label;
    EXPECT_EQ(a.log, b.log) << label;
  }
  return true;
}

TEST(TimingSchedule, SameNetlistAsThePassesForEveryDesign) {
  int compiled = 0;
  for (const std::string& design : all_designs())
    for (double limit : {0.0, 2.0, tight_limit(design)})
      compiled += expect_same(design, limit, design_settings(design)) ? 1 : 0;
  EXPECT_GT(compiled, 100);
}

TEST(TimingSchedule, SameNetlistAsThePassesForGeneratedDesigns) {
  TempDir dir;
  ASSERT_TRUE(dir.ok());
  for (int32_t ops : {60, 400})
    for (const GeneratedDesign& d : generated_designs(ops))
      for (double limit : {4.0, 1.0, 3.0}) {
        // The plain passes through a thousand procedure instances are slow in a debug build.
        if (d.name == "procedure" && (ops > 60 || limit != 4.0))
          continue;
        EXPECT_TRUE(expect_same(dir.write(d.name + std::to_string(ops) + ".tessel", d.text), limit))
            << d.name << ops;
      }
}

class TimingScheduleForm : public TimingTest {};

// A missing operand is reported by every pass that tries its node: the plain passes run.
TEST_F(TimingScheduleForm, MissingOperandIsLeftToThePasses) {
  Wire* a = input("a");
  Wire* broken = arena.make<Wire>("broken", true, 0, 255, 0, top);
  top->_nodes.push_back(arena.make<Node>(broken, kOpeLet, std::vector<ModWire*>{nullptr}));
  output(add("s", a, a));
  Timing pass(env);
  pass.run(top, func, &timing_log);
  EXPECT_FALSE(pass.ran_scheduled);
  EXPECT_GE(timing_log_count("is null at node(broken"), 1);
}

// A wire driven by two nodes, or a sub-module output available before anything is placed
// (a pass-through of an input): the schedule does not cover these.
TEST_F(TimingScheduleForm, DoubleDriverIsLeftToThePasses) {
  Wire* a = input("a");
  Wire* s = add("s", a, a);
  top->mod_node(kOpeLet, s, top->mod_wire(a));
  output(s);
  Timing pass(env);
  pass.run(top, func, &timing_log);
  EXPECT_FALSE(pass.ran_scheduled);
}

TEST_F(TimingScheduleForm, PassThroughSubModuleIsLeftToThePasses) {
  Wire* a = input("a", 0, 255, 2);
  Module* sub = make_module("through", top);
  Wire* x = arena.make<Wire>("x", true, sub);
  sub->add_inport(a, x);
  Wire* y = arena.make<Wire>("y", true, top);
  sub->add_outport(y, x);
  output(add("z", y, a));
  Timing pass(env);
  pass.run(top, func, &timing_log);
  EXPECT_FALSE(pass.ran_scheduled);
  EXPECT_TRUE(top->_nodes.front()->_done);
}

TEST_F(TimingScheduleForm, OrdinaryNetlistIsScheduled) {
  output(add_chain(9));
  Timing pass(env);
  pass.run(top, func, &timing_log);
  EXPECT_TRUE(pass.ran_scheduled);
  EXPECT_TRUE(top->_sync);
}

} // namespace
} // namespace vlm::test
