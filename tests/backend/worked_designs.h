// Small designs shared by the back-end tests, built through the Module builders the way
// the generators build them.
#pragma once

#include "backend/backend_fixture.h"

namespace vlm::test {

// The entry module top_0 with inputs a, b (0..255), an adder sub-module _add_1 whose
// output s drives t, and the output y copied from t into a register (as after timing).
struct PipelinedAdder {
  Module* top = nullptr;
  Module* add = nullptr;
  Wire *a = nullptr, *b = nullptr, *x0 = nullptr, *x1 = nullptr, *s = nullptr, *t = nullptr,
       *y = nullptr;
};

class DesignTest : public NetlistTest {
protected:
  PipelinedAdder pipelined_adder() {
    PipelinedAdder d;
    d.top = module("top", root, true);
    d.a = add_input(d.top, "a", 0, 255);
    d.b = add_input(d.top, "b", 0, 255);
    d.add = module("_add", d.top, false);
    d.x0 = add_input(d.add, "x0", 0, 0, 0, d.a);
    d.x1 = add_input(d.add, "x1", 0, 0, 0, d.b);
    d.s = wire(d.add, "s", 0, 510);
    d.add->mod_node(kOpeAdd, d.s, d.add->mod_wire(d.x0), d.add->mod_wire(d.x1));
    d.t = arena.make<Wire>("t", d.top);
    add_output(d.add, d.s, d.t);
    d.y = wire(d.top, "y", 0, 510);
    d.top->mod_node(kOpeLet, d.y, d.top->mod_wire(d.t));
    add_output(d.top, d.y);
    // What timing leaves behind: the sum at logic delay 1, y one register later.
    d.s->logic_delay = 1;
    d.t->logic_delay = 1;
    d.y->registered = true;
    d.y->clock_delay = 1;
    d.top->_sync = true;
    return d;
  }
};

} // namespace vlm::test
