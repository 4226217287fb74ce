// Output alignment, the name exchange of the last output register, clock ports and
// repeated runs, on hand-made netlists.
#include <algorithm>

#include "support/verilog_tools.h"
#include "timing/pipeline_check.h"
#include "timing/timing_fixture.h"

namespace vlm::test {
namespace {

class TimingOutputs : public TimingTest {
protected:
  // An output link y whose mantissa arrives at stage 2 (a copy of an input that arrives
  // there) and whose flag y_of is a copy of an input flag at stage 0.
  void late_mantissa() {
    Link* x = input_link("x", 0, 255, 2);
    a = arena.make<Wire>("x", true, top);
    top->add_inport(x->man, a);
    flag = input_flag(x, &Link::of, "_of");
    y = top->let(arena.make<Wire>("y", true, top), top->mod_wire(a));
    y_of = top->let(arena.make<Wire>("y_of", true, top), top->mod_wire(flag));
    output(y);
    output(y_of);
  }

  Wire* a = nullptr;
  Wire* flag = nullptr;
  Wire* y = nullptr;
  Wire* y_of = nullptr;
};

TEST_F(TimingOutputs, FlagTwoStagesBehindGetsTwoRegistersAndKeepsItsName) {
  late_mantissa();
  run_timing();
  EXPECT_TRUE(timing_log.list.empty());
  WirePair* port = top->_outports[1];
  Wire* last = port->_local;
  // The flag wire itself became the first register (nothing else reads it), a copy the
  // second; the copy took the flag's name, the flag took the name made for the copy.
  EXPECT_EQ(last->name, "y_of");
  EXPECT_TRUE(last->registered);
  EXPECT_EQ(last->clock_delay, 2);
  EXPECT_EQ(y_of->name, "y_of_t1b");
  EXPECT_TRUE(y_of->registered);
  EXPECT_EQ(y_of->clock_delay, 1);
  EXPECT_EQ(last->src->_right_wires[0]->_wire, y_of);
  EXPECT_EQ(last->outports, std::vector<WirePair*>{port});
  EXPECT_TRUE(y_of->outports.empty());
  EXPECT_EQ(top->_outports[0]->_local, y); // the mantissa is left alone
  EXPECT_FALSE(y->registered);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());

  const std::string v = make_vlog(top);
  EXPECT_NE(v.find("\toutput reg  y_of);"), std::string::npos) << v;
  EXPECT_NE(v.find("\t\ty_of_t1b <= x_of;"), std::string::npos) << v;
  EXPECT_NE(v.find("\t\ty_of <= y_of_t1b;"), std::string::npos) << v;
  expect_verilog_ok(v, top->_name);

  // The flag output follows its input two clocks late.
  const int64_t flags[] = {1, 0, 0, 1, 1, 0, 1, 0};
  for (int t = 0; t < 8; ++t) {
    std::map<std::string, int64_t> out = cycle({{"x", 7 * t}, {"x_of", flags[t]}});
    EXPECT_EQ(out["y"], 7 * t);
    if (t >= 2) {
      EXPECT_EQ(out["y_of"], flags[t - 2]) << "cycle " << t;
    }
  }
}

TEST_F(TimingOutputs, ReadFlagIsDelayedThroughCopiesOnly) {
  late_mantissa();
  // Another node reads the flag, so it cannot become a register itself.
  Wire* other = top->let(arena.make<Wire>("other", true, top), top->mod_wire(y_of));
  output(other);
  run_timing();
  Wire* last = top->_outports[1]->_local;
  EXPECT_EQ(last->name, "y_of");
  EXPECT_EQ(last->tim_gen, 2);
  EXPECT_EQ(last->clock_delay, 2);
  Wire* middle = last->src->_right_wires[0]->_wire;
  EXPECT_EQ(middle->name, "y_of_t1b");
  EXPECT_EQ(middle->src->_right_wires[0]->_wire, y_of);
  EXPECT_EQ(y_of->name, "y_of_t2b");
  EXPECT_FALSE(y_of->registered);
  EXPECT_EQ(other->src->_right_wires[0]->_wire, y_of); // the reader keeps its signal
  EXPECT_EQ(other->clock_delay, 0);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());
  expect_verilog_ok(make_vlog(top), top->_name);
}

// Only the wires of one link are aligned: a name starts a new link unless it is the
// current link's name followed by "_exp", "_of", "_uf" or "_nan".
TEST_F(TimingOutputs, OutputsAreAlignedPerLinkOnly) {
  const struct {
    const char* name;
    int32_t stage;    // where the output arrives
    int32_t expected; // where it leaves
  } outputs[] = {
      {"y", 2, 2},       {"y_exp", 1, 2}, {"y_nan", 0, 2}, // one link
      {"z", 0, 0},                                         // another link, not aligned with y
      {"y_of", 1, 1},                                      // after z: a link of its own
      {"z_extra", 3, 3},                                   // not a suffix: a link of its own
      {"w", 1, 3},       {"w_uf", 3, 3},
  };
  std::vector<WirePair*> pairs;
  for (const auto& o : outputs) {
    Wire* in = input(std::string("in_") + o.name, 0, 15, o.stage);
    Wire* w = top->let(arena.make<Wire>(o.name, true, top), top->mod_wire(in));
    pairs.push_back(output(w));
  }
  run_timing();
  for (size_t k = 0; k < pairs.size(); ++k) {
    EXPECT_EQ(pairs[k]->_local->clock_delay, outputs[k].expected) << outputs[k].name;
    EXPECT_EQ(pairs[k]->_local->name, outputs[k].name); // every port keeps its name
  }
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());
}

TEST_F(TimingOutputs, BadOutputPairIsReported) {
  Timing pass(env);
  WirePair in_pair(true);
  pass.ins_outregs(top, &in_pair, 1, &timing_log);
  WirePair empty(false);
  pass.ins_outregs(top, &empty, 2, &timing_log);
  pass.ins_outregs(top, &empty, 0, &timing_log); // nothing to do: no message
  EXPECT_EQ(timing_log_count("*** error(ins_outregs): not outport or null local pointer"), 2);
  EXPECT_EQ(timing_log.list.size(), 2u);
}

TEST_F(TimingOutputs, ModulesWithRegistersGetTheClock) {
  // top: i0..i5 -> sub-module "_sum" (five adds, needs a register) -> t -> output y;
  //      a -> sub-module "_copy" (a copy, no register) -> c -> output c.
  Module* sum = make_module("_sum", top);
  Module* copy = make_module("_copy", top);
  Wire* in = input("i0");
  Wire* acc = arena.make<Wire>("x0", true, sum);
  sum->add_inport(in, acc);
  for (int k = 1; k <= 5; ++k) {
    Wire* local = arena.make<Wire>("x" + std::to_string(k), true, sum);
    sum->add_inport(input("i" + std::to_string(k)), local);
    acc = add("s" + std::to_string(k), acc, local, sum);
  }
  Wire* t = arena.make<Wire>("t", true, top);
  sum->add_outport(t, acc);
  Wire* y = top->let(arena.make<Wire>("y", true, top), top->mod_wire(t));
  output(y);
  Wire* a = input("a");
  Wire* ca = arena.make<Wire>("ca", true, copy);
  copy->add_inport(a, ca);
  Wire* cc = copy->let(arena.make<Wire>("cc", true, copy), copy->mod_wire(ca));
  Wire* c = arena.make<Wire>("c", true, top);
  copy->add_outport(c, cc);
  output(c);
  // Dead logic in _copy: five adds that reach no output get a register nobody writes.
  Wire* dead = ca;
  for (int k = 1; k <= 5; ++k)
    dead = add("dead" + std::to_string(k), dead, ca, copy);

  run_timing();
  EXPECT_TRUE(sum->_sync);
  EXPECT_TRUE(dead->src->_right_wires[0]->_wire->registered);
  EXPECT_FALSE(copy->_sync);
  EXPECT_TRUE(top->_sync);
  EXPECT_FALSE(top->_nodes.empty() || top->_nodes[0]->_left_wire->registered);
  EXPECT_EQ(y->clock_delay, 1); // carried out of the sub-module
  EXPECT_EQ(t->clock_delay, 1);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());

  const std::string v = make_vlog(top);
  EXPECT_NE(v.find("module top_0(\r\n"), std::string::npos);
  const size_t top_end = v.find("endmodule");
  const std::string top_text = v.substr(0, top_end);
  EXPECT_NE(top_text.find("\tinput clock,\r\n"), std::string::npos) << v;
  // i5 is delayed where it is defined: the sub-module receives the register through a port.
  EXPECT_NE(top_text.find(".x5_t1a(i5_t1a), .clock(clock), .s5(t));"), std::string::npos) << v;
  EXPECT_NE(top_text.find("\t\ti5_t1a <= i5;"), std::string::npos) << v;
  EXPECT_NE(top_text.find("\t_copy_2 u2(.ca(a), .cc(c));"), std::string::npos) << v;
  const size_t sum_at = v.find("module _sum_1(");
  const size_t copy_at = v.find("module _copy_2(");
  ASSERT_NE(sum_at, std::string::npos);
  ASSERT_NE(copy_at, std::string::npos);
  EXPECT_NE(v.substr(sum_at, copy_at - sum_at).find("\tinput clock,"), std::string::npos);
  EXPECT_EQ(v.substr(copy_at).find("clock"), std::string::npos);
  expect_verilog_ok(v, top->_name);
}

TEST_F(TimingOutputs, SecondRunKeepsTheRegistersOfTheFirst) {
  late_mantissa();
  Wire* s5 = add_chain(5);
  output(s5);
  run_timing();
  const std::string first = make_vlog(top);
  const size_t nodes = top->_nodes.size();
  ASSERT_NE(first.find("s4_t1a"), std::string::npos);

  run_timing();
  EXPECT_EQ(make_vlog(top), first);
  EXPECT_EQ(top->_nodes.size(), nodes);
  EXPECT_TRUE(timing_log.list.empty());
}

// A second run under a tighter limit adds registers to the first run's; names stay
// legal and unique, the ports keep their names and the pipeline stays sound.
TEST_F(TimingOutputs, TighterSecondRunAddsRegisters) {
  late_mantissa();
  Wire* s5 = add_chain(5);
  output(s5);
  // y_of is behind y, and behind the sum after the tighter run.
  run_timing();
  const size_t nodes = top->_nodes.size();
  std::vector<Node*> first_nodes = top->_nodes;

  env.limit_delay = 1.0;
  // The mantissa moves two stages later: its input now arrives at stage 4.
  top->_inports[0]->_external->clock_delay = 4;
  top->_inports[0]->_local->clock_delay = 4;
  run_timing();
  EXPECT_TRUE(timing_log.list.empty());
  EXPECT_GT(top->_nodes.size(), nodes);
  for (size_t k = 0; k < first_nodes.size(); ++k)
    EXPECT_EQ(top->_nodes[k], first_nodes[k]);
  EXPECT_TRUE(pipeline_faults(top, env, 1.0).empty());
  EXPECT_EQ(top->_outports[0]->_local->name, "y");
  EXPECT_EQ(top->_outports[1]->_local->name, "y_of");
  EXPECT_EQ(top->_outports[1]->_local->clock_delay, 4);

  std::vector<std::string> names;
  for (Node* n : top->_nodes)
    names.push_back(n->_left_wire->name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  expect_verilog_ok(make_vlog(top), top->_name);

  // y_of follows x_of four clocks late; the sum of the six inputs arrives four clocks late.
  std::vector<int64_t> flags, sums;
  for (int t = 0; t < 12; ++t) {
    std::map<std::string, int64_t> in{{"x_of", (t * 5) % 3 == 0 ? 1 : 0}};
    int64_t total = 0;
    for (int k = 0; k <= 5; ++k)
      total += in["i" + std::to_string(k)] = (t * 37 + k * 11) % 256;
    flags.push_back(in["x_of"]);
    sums.push_back(total);
    std::map<std::string, int64_t> out = cycle(in);
    if (t >= 4) {
      EXPECT_EQ(out["y_of"], flags[t - 4]) << "cycle " << t;
      EXPECT_EQ(out["s5"], sums[t - 4]) << "cycle " << t;
    }
  }
}

// The mantissa waits for its flag, and waits longer after the flag's input is made later:
// the second run delays a register that the first run renamed to the port's name.
TEST_F(TimingOutputs, RenamedRegisterIsDelayedAgainUnderItsOwnName) {
  Link* x = input_link("x", 0, 255);
  a = arena.make<Wire>("x", true, top);
  top->add_inport(x->man, a);
  flag = input_flag(x, &Link::of, "_of", 1);
  y = top->let(arena.make<Wire>("y", true, top), top->mod_wire(a));
  Wire* other = top->let(arena.make<Wire>("other", true, top), top->mod_wire(y));
  y_of = top->let(arena.make<Wire>("y_of", true, top), top->mod_wire(flag));
  output(y);
  output(y_of);
  output(other);
  run_timing();
  ASSERT_EQ(top->_outports[0]->_local->name, "y");
  ASSERT_EQ(top->_outports[0]->_local->tim_gen, 1);
  EXPECT_EQ(y->name, "y_t1b");

  top->_inports[1]->_external->clock_delay = 3;
  top->_inports[1]->_local->clock_delay = 3;
  run_timing();
  EXPECT_TRUE(timing_log.list.empty());
  Wire* last = top->_outports[0]->_local;
  EXPECT_EQ(last->name, "y");
  EXPECT_EQ(last->clock_delay, 3);
  std::vector<std::string> names;
  for (Node* n : top->_nodes)
    names.push_back(n->_left_wire->name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());
  expect_verilog_ok(make_vlog(top), top->_name);
  std::vector<int64_t> values;
  for (int t = 0; t < 8; ++t) {
    values.push_back(11 * t);
    std::map<std::string, int64_t> out = cycle({{"x", 11 * t}});
    EXPECT_EQ(out["other"], 11 * t);
    if (t >= 3) {
      EXPECT_EQ(out["y"], values[t - 3]) << "cycle " << t;
    }
  }
}

} // namespace
} // namespace vlm::test
