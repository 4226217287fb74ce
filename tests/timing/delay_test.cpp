// Delay propagation and register insertion on hand-made netlists: chains against the
// limit, stage alignment, the cost of negated and inverted operands, entry-input delays,
// and the cases that must end without a hang.
#include <algorithm>
#include <random>

#include "backend/cleanup.h"
#include "timing/pipeline_check.h"
#include "timing/timing_fixture.h"

namespace vlm::test {
namespace {

using TimingDelays = TimingTest;

TEST_F(TimingDelays, ChainOfFourAddsNeedsNoRegister) {
  Wire* sum = add_chain(4);
  output(sum);
  const size_t nodes = top->_nodes.size();
  run_timing();
  EXPECT_TRUE(timing_log.list.empty());
  EXPECT_EQ(top->_nodes.size(), nodes);
  for (int k = 1; k <= 4; ++k) {
    Wire* s = wire_of("s" + std::to_string(k));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->clock_delay, 0);
    EXPECT_DOUBLE_EQ(s->logic_delay, k);
    EXPECT_FALSE(s->registered);
  }
  EXPECT_FALSE(top->_sync);
  EXPECT_EQ(make_vlog(top).find("clock"), std::string::npos);
}

TEST_F(TimingDelays, ChainOfFiveAddsGetsOneStageThroughCopies) {
  Wire* s5 = add_chain(5);
  output(s5);
  run_timing();
  EXPECT_TRUE(timing_log.list.empty());

  Node* fifth = s5->src;
  ASSERT_EQ(fifth->_right_wires.size(), 2u);
  Wire* s4 = wire_of("s4");
  Wire* i5 = top->_inports[5]->_local;
  const struct {
    Wire* original;
    const char* copy;
  } copies[] = {{s4, "s4_t1a"}, {i5, "i5_t1a"}};
  for (size_t k = 0; k < 2; ++k) {
    Wire* c = fifth->_right_wires[k]->_wire;
    SCOPED_TRACE(copies[k].copy);
    EXPECT_EQ(c->name, copies[k].copy);
    EXPECT_EQ(copies[k].original->delaied_wire, c);
    EXPECT_TRUE(c->registered);
    EXPECT_EQ(c->tim_gen, 1);
    EXPECT_EQ(c->clock_delay, 1);
    EXPECT_EQ(c->logic_delay, 0.0);
    // The copy is a let of the original, and the only reader of the copy is the add.
    ASSERT_TRUE(c->src);
    EXPECT_EQ(c->src->_ope, kOpeLet);
    EXPECT_EQ(c->src->_right_wires[0]->_wire, copies[k].original);
    EXPECT_EQ(c->dests, std::vector<ModWire*>{fifth->_right_wires[k]});
    EXPECT_EQ(c->minimum, copies[k].original->minimum);
    EXPECT_EQ(c->maximum, copies[k].original->maximum);
  }
  EXPECT_EQ(s5->clock_delay, 1);
  EXPECT_DOUBLE_EQ(s5->logic_delay, 1.0);
  EXPECT_DOUBLE_EQ(s4->logic_delay, 4.0);
  EXPECT_TRUE(top->_sync);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());

  const std::string v = make_vlog(top);
  EXPECT_NE(v.find("\tinput clock,\r\n"), std::string::npos) << v;
  EXPECT_NE(v.find("\talways@(posedge clock) begin\r\n"), std::string::npos) << v;
  EXPECT_NE(v.find("\t\ts4_t1a <= s4;"), std::string::npos) << v;
  EXPECT_NE(v.find("\t\ti5_t1a <= i5;"), std::string::npos) << v;

  // The pipelined sum lags its inputs by one clock.
  std::mt19937 gen(5);
  std::uniform_int_distribution<int64_t> byte(0, 255);
  int64_t previous = -1;
  for (int t = 0; t < 20; ++t) {
    std::map<std::string, int64_t> in;
    int64_t sum = 0;
    for (int k = 0; k <= 5; ++k)
      sum += in["i" + std::to_string(k)] = byte(gen);
    std::map<std::string, int64_t> out = cycle(in);
    if (previous >= 0) {
      EXPECT_EQ(out["s5"], previous) << "cycle " << t;
    }
    previous = sum;
  }
}

TEST_F(TimingDelays, LimitEqualToTheDelayIsNotExceeded) {
  env.limit_delay = 1.0;
  Wire* s3 = add_chain(3);
  output(s3);
  run_timing();
  EXPECT_TRUE(timing_log.list.empty());
  EXPECT_EQ(s3->clock_delay, 2);
  EXPECT_DOUBLE_EQ(s3->logic_delay, 1.0);
  EXPECT_TRUE(pipeline_faults(top, env, 1.0).empty());
  // i3 is needed two stages late: a copy of a copy.
  Wire* c = s3->src->_right_wires[1]->_wire;
  EXPECT_EQ(c->name, "i3_t2a");
  EXPECT_EQ(c->tim_gen, 2);
  EXPECT_EQ(c->src->_right_wires[0]->_wire->name, "i3_t1a");
}

TEST_F(TimingDelays, StageAlignmentDelaysTheEarlierOperandOnceForAllReaders) {
  Wire* a = input("a");
  Wire* b = input("b", 0, 255, 1); // arrives one stage later
  Wire* n1 = add("n1", a, b);
  Wire* n2 = top->sub("n2", top->mod_wire(a), top->mod_wire(b));
  output(n1);
  output(n2);
  run_timing();

  std::vector<Node*> copies;
  for (Node* n : top->_nodes)
    if (n->_left_wire->tim_gen != 0)
      copies.push_back(n);
  ASSERT_EQ(copies.size(), 1u);
  Wire* c = copies[0]->_left_wire;
  EXPECT_EQ(c->name, "a_t1a");
  EXPECT_EQ(n1->src->_right_wires[0]->_wire, c);
  EXPECT_EQ(n2->src->_right_wires[0]->_wire, c);
  EXPECT_EQ(n1->src->_right_wires[1]->_wire, b);
  // The readers moved with the redirection.
  for (Wire* n : {n1, n2}) {
    ModWire* r = n->src->_right_wires[0];
    EXPECT_EQ(std::count(a->dests.begin(), a->dests.end(), r), 0);
    EXPECT_EQ(std::count(c->dests.begin(), c->dests.end(), r), 1);
  }
  EXPECT_EQ(std::count(a->dests.begin(), a->dests.end(), copies[0]->_right_wires[0]), 1);
  EXPECT_EQ(c->dests.size(), 2u);
  EXPECT_EQ(n1->clock_delay, 1);
  EXPECT_EQ(n2->clock_delay, 1);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());
}

// The delay a placed node gives its left wire, by operation and operand modifiers, with
// distinct delays in the settings so that each row shows which one applies.
TEST_F(TimingDelays, NodeDelayByOperationAndOperandModifiers) {
  env.add_sub_delay = 2.5;
  env.mul_delay = 3.0;
  env.and_or_delay = 1.5;
  env.if_delay = 0.75;
  env.limit_delay = 10.0;
  Wire* a = input("a", 0, 15);
  Wire* b = input("b", 0, 15);
  Wire* f = input("f", 0, 1);
  enum Modifier { kPlain, kNeg, kNot, kNegConst };
  const struct {
    const char* name;
    int32_t ope;
    Modifier modifier;
    double delay;
  } rows[] = {
      {"let", kOpeLet, kPlain, 0.0},      {"let_neg", kOpeLet, kNeg, 2.5},
      {"let_not", kOpeLet, kNot, 1.5},    {"let_negconst", kOpeLet, kNegConst, 0.0},
      {"cat", kOpeConcat, kPlain, 0.0},   {"add", kOpeAdd, kPlain, 2.5},
      {"sub_neg", kOpeSub, kNeg, 2.5},    {"mul", kOpeMul, kPlain, 3.0},
      {"mul_neg", kOpeMul, kNeg, 3.0},    {"and", kOpeAnd, kPlain, 1.5},
      {"or", kOpeOr, kPlain, 1.5},        {"exor", kOpeExor, kPlain, 1.5},
      {"mpx", kOpeMpx, kPlain, 0.75},     {"mpx_neg", kOpeMpx, kNeg, 2.5},
      {"cat_not", kOpeConcat, kNot, 1.5},
  };
  for (const auto& row : rows) {
    ModWire* first = row.modifier == kNegConst ? top->mod_wire(int64_t{3}) : top->mod_wire(a);
    if (row.modifier == kNeg || row.modifier == kNegConst)
      first->invert_neg();
    if (row.modifier == kNot)
      first->invert_not();
    Wire* left = arena.make<Wire>(row.name, true, -300, 300, 0, top);
    std::vector<ModWire*> operands{first};
    if (row.ope == kOpeMpx)
      operands = {top->mod_wire(f), first, top->mod_wire(b)};
    else if (row.ope != kOpeLet)
      operands.push_back(top->mod_wire(b));
    top->_nodes.push_back(arena.make<Node>(left, row.ope, operands));
    output(left);
  }
  // A node of another code keeps the delay it has.
  Wire* odd = arena.make<Wire>("odd", true, 0, 15, 0, top);
  Node* odd_node = arena.make<Node>(odd, 12, std::vector<ModWire*>{top->mod_wire(a)});
  odd_node->_logic_delay = 0.25;
  top->_nodes.push_back(odd_node);
  output(odd);

  run_timing();
  for (const auto& row : rows) {
    Wire* w = wire_of(row.name);
    ASSERT_TRUE(w) << row.name;
    EXPECT_DOUBLE_EQ(w->logic_delay, row.delay) << row.name;
    EXPECT_EQ(w->clock_delay, 0) << row.name;
  }
  EXPECT_DOUBLE_EQ(odd->logic_delay, 0.25);
}

// A negated copy costs an add: placed after four adds it must start a new stage, or the
// path would take five units against a limit of four.
TEST_F(TimingDelays, NegatedCopyAtTheLimitStartsANewStage) {
  Wire* s4 = add_chain(4);
  Wire* y = top->let_neg(arena.make<Wire>("y", true, top), top->mod_wire(s4));
  ASSERT_EQ(y->src->_ope, kOpeLet);
  output(y);
  run_timing();
  EXPECT_EQ(y->clock_delay, 1);
  EXPECT_DOUBLE_EQ(y->logic_delay, 1.0);
  EXPECT_EQ(y->src->_right_wires[0]->_wire->name, "s4_t1a");
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());
}

TEST_F(TimingDelays, EntryInputDelaysStartThePropagation) {
  Wire* a = input("a", 0, 255, 2, 3.5); // stage 2, 3.5 units of logic already spent
  Wire* b = input("b");
  Wire* y = add("y", a, b);
  output(y);
  run_timing();
  // b is brought to stage 2 (two copies), then 3.5 + 1 is over the limit: both operands
  // are registered once more.
  EXPECT_EQ(y->clock_delay, 3);
  EXPECT_DOUBLE_EQ(y->logic_delay, 1.0);
  EXPECT_EQ(y->src->_right_wires[0]->_wire->name, "a_t1a");
  EXPECT_EQ(y->src->_right_wires[1]->_wire->name, "b_t3a");
  EXPECT_EQ(a->clock_delay, 2);
  EXPECT_DOUBLE_EQ(a->logic_delay, 3.5);
  EXPECT_TRUE(pipeline_faults(top, env, env.limit_delay).empty());
}

TEST_F(TimingDelays, NodeSlowerThanTheLimitStopsWithoutChange) {
  const struct {
    const char* what;
    double limit;
    bool negated_copy; // the node is a negated let instead of an add chain
  } cases[] = {{"add", 0.5, false}, {"negated copy", 0.5, true}, {"negative limit", -1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    timing_log.Clear();
    Uty::reset_module_id();
    top = make_module("top", root);
    func = arena.make<Func>("top", -1);
    env.limit_delay = c.limit;
    Wire* last = c.negated_copy
                     ? top->let_neg(arena.make<Wire>("y", true, top), top->mod_wire(input("a")))
                     : add_chain(2);
    output(last);
    mark_active(top, &timing_log);
    const std::string before = make_vlog(top);
    const size_t nodes = top->_nodes.size();
    run_timing();
    ASSERT_EQ(timing_log.list.size(), 1u);
    const std::string& msg = timing_log.list[0].str;
    EXPECT_EQ(msg.rfind("*** error(timing): node(", 0), 0u) << msg;
    EXPECT_NE(msg.find(c.negated_copy ? "y" : "s1"), std::string::npos) << msg;
    EXPECT_NE(msg.find("limit(" + std::string(c.limit < 0 ? "-1" : "0.5") + ")"), std::string::npos)
        << msg;
    EXPECT_EQ(top->_nodes.size(), nodes);
    EXPECT_FALSE(top->_sync);
    EXPECT_EQ(make_vlog(top), before);
  }
}

TEST_F(TimingDelays, BrokenAndUnreachableNodesEndThePasses) {
  Wire* a = input("a");
  Wire* broken = arena.make<Wire>("broken", true, 0, 255, 0, top);
  top->_nodes.push_back(arena.make<Node>(broken, kOpeLet, std::vector<ModWire*>{nullptr}));
  // Reads a wire nothing drives: never ready, left unplaced without a message.
  Wire* floating = arena.make<Wire>("floating", true, 0, 255, 0, top);
  Wire* stuck = add("stuck", floating, a);
  Wire* fine = add("fine", a, a);
  output(fine);
  output(stuck);
  run_timing();
  EXPECT_GE(
      timing_log_count("*** error(timing): mod_wire or mod_wire->wire is null at node(broken"), 1);
  EXPECT_EQ(timing_log_count("stuck"), 0);
  EXPECT_FALSE(stuck->src->_done);
  EXPECT_TRUE(fine->src->_done);
  EXPECT_DOUBLE_EQ(fine->logic_delay, 1.0);
}

} // namespace
} // namespace vlm::test
