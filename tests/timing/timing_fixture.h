// Hand-made netlists for the timing tests: a root holder module with an entry module below
// it, an entry function whose input ports carry the external links (so the timing command
// finds its inputs as it does after a compile), and helpers to run timing and evaluate the
// pipelined netlist cycle by cycle.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "backend/verilog.h"
#include "checker/eval.h"
#include "graph/link.h"
#include "netlist/module.h"
#include "support/netlist_fixture.h"
#include "timing/timing.h"

namespace vlm::test {

class TimingTest : public NetlistFixture {
protected:
  // Module numbers restart with every compile: the entry module is number 0.
  TimingTest() {
    make_compile_root();
    top = make_module("top", root);
    top->_users = true;
    func = arena.make<Func>("top", -1);
  }

  // An input link of the entry: the external link lives in the root holder and is bound to
  // a port of the entry function; its wires start at the given stage and logic delay.
  Link* input_link(const std::string& name, int64_t minimum, int64_t maximum, int32_t clock = 0,
                   double logic = 0.0) {
    Link* ext = Link::create(name, root);
    ext->man->set_prop(true, minimum, maximum, 0);
    ext->man->clock_delay = clock;
    ext->man->logic_delay = logic;
    Port* port = arena.make<Port>(name);
    port->link = ext;
    func->inports.push_back(port);
    return ext;
  }

  // The local wire of an input: a one-wire input link, connected to the entry module.
  Wire* input(const std::string& name, int64_t minimum = 0, int64_t maximum = 255,
              int32_t clock = 0, double logic = 0.0) {
    Link* ext = input_link(name, minimum, maximum, clock, logic);
    Wire* local = arena.make<Wire>(name, true, top);
    top->add_inport(ext->man, local);
    return local;
  }

  // A flag wire of an input link (as "of", "uf", ...), connected to the entry module.
  Wire* input_flag(Link* ext, Wire* Link::*flag, const std::string& suffix, int32_t clock = 0) {
    Wire* w = arena.make<Wire>(ext->name() + suffix, true, 0, 1, 0, root);
    w->clock_delay = clock;
    ext->*flag = w;
    Wire* local = arena.make<Wire>(w->name, true, top);
    top->add_inport(w, local);
    return local;
  }

  // An output of module m (the entry by default) driven by `local`.
  WirePair* output(Wire* local, Module* m = nullptr) {
    m = m ? m : top;
    Wire* external = arena.make<Wire>(local->name, true, m->_parent);
    return m->add_outport(external, local);
  }

  Wire* add(const std::string& name, Wire* a, Wire* b, Module* m = nullptr) {
    m = m ? m : top;
    return m->add(name, m->mod_wire(a), m->mod_wire(b));
  }

  // A chain s1 = i0 + i1, s2 = s1 + i2, ... of n adds over fresh inputs; returns the last sum.
  Wire* add_chain(int n, const std::string& prefix = "s") {
    Wire* sum = input("i0");
    for (int k = 1; k <= n; ++k)
      sum = add(prefix + std::to_string(k), sum, input("i" + std::to_string(k)));
    return sum;
  }

  Node* let(Wire* left, ModWire* operand, Module* m = nullptr) {
    m = m ? m : top;
    return m->mod_node(kOpeLet, left, operand);
  }

  void run_timing() {
    Timing pass(env);
    pass.run(top, func, &timing_log);
  }

  // The node whose left wire has this name, in module m; nullptr when there is none.
  Node* node_of(const std::string& name, Module* m = nullptr) {
    return node_driving(m ? m : top, name);
  }
  Wire* wire_of(const std::string& name, Module* m = nullptr) { return driven(m ? m : top, name); }

  // How many lines of the timing log contain `part`.
  int timing_log_count(const std::string& part) const { return count_lines(timing_log, part); }

  // One clock cycle of the netlist with the given input values (by external wire name):
  // evaluation, then the clock step. Returns the value of every entry output, by port name.
  std::map<std::string, int64_t> cycle(const std::map<std::string, int64_t>& inputs) {
    undone_module(top);
    for (WirePair* pair : top->_inports) {
      auto it = inputs.find(pair->_external->name);
      pair->_external->set_value(it == inputs.end() ? 0 : it->second);
      mark_available(pair->_external);
    }
    evaluate_cycle(top, &timing_log, root);
    std::map<std::string, int64_t> out;
    for (WirePair* pair : top->_outports)
      out[pair->_local->name] = pair->_local->value();
    clock_module(top);
    return out;
  }

  IndentedList timing_log;
  Module* top = nullptr;
  Func* func = nullptr;
};

} // namespace vlm::test
