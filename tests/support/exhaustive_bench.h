// Simulates a combinational entry module for every combination of its input bits and
// returns one line of output values per combination, so that two netlists of the same
// ports can be compared for equal function; and holds such a simulation against the
// reference evaluator.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/cleanup.h"
#include "backend/verilog.h"
#include "netlist/module.h"
#include "support/reference_eval.h"
#include "support/verilog_tools.h"

namespace vlm::test {

inline std::string exhaustive_outputs(const Module* top) {
  std::string decls, ports, inputs, formats, values;
  int bits = 0;
  auto declare = [&](const char* kind, const Wire* w) {
    decls += std::string("  ") + kind + (w->sd() ? " signed " : " ") + Uty::vect_str(w->width()) +
             " " + w->name + ";\n";
    ports += std::string(ports.empty() ? "" : ", ") + "." + w->name + "(" + w->name + ")";
  };
  for (const WirePair* pair : top->_inports) {
    const Wire* w = pair->_local;
    if (!w || w->width() == 0 || !w->active)
      continue;
    declare("reg", w);
    inputs += std::string(inputs.empty() ? "" : ", ") + w->name;
    bits += w->width();
  }
  for (const WirePair* pair : top->_outports) {
    const Wire* w = pair->_local;
    if (!w || w->width() == 0)
      continue;
    declare("wire", w);
    formats += " %0d";
    values += ", " + w->name;
  }
  EXPECT_LE(bits, 16) << "too many input bits for an exhaustive run";
  const std::string bench = "module bench;\n" + decls + "  integer n;\n  " + top->_name + " dut(" +
                            ports + ");\n  initial begin\n    for (n = 0; n < " +
                            std::to_string(1 << bits) + "; n = n + 1) begin\n      {" + inputs +
                            "} = n;\n      #1 $display(\"OUT" + formats + "\"" + values +
                            ");\n    end\n    $finish;\n  end\nendmodule\n";
  ToolResult sim = run_simulation(make_vlog(top), bench, "bench");
  EXPECT_TRUE(sim.ok) << sim.output;
  std::string lines;
  for (size_t pos = sim.output.find("OUT"); pos != std::string::npos;
       pos = sim.output.find("OUT", pos + 1))
    lines += sim.output.substr(pos, sim.output.find('\n', pos) - pos) + "\n";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1 << bits) << sim.output;
  return lines;
}

// Writes the module's Verilog, has the three tools accept it, simulates it for every
// combination of its input bits and compares each output with the reference evaluator.
// `check` runs after each evaluation, so that a test can hold the same values against
// plain arithmetic: the Verilog, the evaluator and the mathematics must all agree.
inline void expect_verilog_agrees(Module* m, const std::function<void()>& check) {
  mark_active(m, m->_list);
  expect_verilog_ok(make_vlog(m), m->_name);
  std::string simulated = exhaustive_outputs(m);
  std::vector<Wire*> inputs;
  int32_t bits = 0;
  for (const WirePair* pair : m->_inports) {
    Wire* w = pair->_local;
    if (!w || w->width() == 0 || !w->active)
      continue;
    inputs.push_back(w);
    bits += w->width();
  }
  std::string expected;
  for (int64_t n = 0; n < (int64_t{1} << bits); ++n) {
    int32_t shift = bits;
    for (Wire* w : inputs) {
      shift -= w->width();
      w->in_value = wrap_to(n >> shift, w->width(), w->sd());
    }
    EXPECT_TRUE(run(m)) << "a node of an unknown operation";
    check();
    expected += "OUT";
    for (const WirePair* pair : m->_outports) {
      const Wire* w = pair->_local;
      if (w && w->width() != 0)
        expected += " " + std::to_string(w->in_value);
    }
    expected += "\n";
  }
  EXPECT_EQ(simulated, expected);
}

} // namespace vlm::test
