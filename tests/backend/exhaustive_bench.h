// Simulates a combinational entry module for every combination of its input bits and
// returns one line of output values per combination, so that two netlists of the same
// ports can be compared for equal function.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend/verilog.h"
#include "netlist/module.h"
#include "support/verilog_tools.h"

namespace vlm::test {

// Declares a reg for each used input and a wire for each output, then counts n through every
// combination of the input bits. Each n is assigned to the concatenation of the inputs, so the
// first input takes the highest bits. One "OUT" line is printed per step. For example, two 4-bit
// inputs give 8 bits and 256 lines.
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
    // An input with no wire, no width or no activity mark is neither declared nor connected, so it
    // adds no bits to the count.
    if (!w || w->width() == 0 || !w->active)
      continue;
    declare("reg", w);
    inputs += std::string(inputs.empty() ? "" : ", ") + w->name;
    bits += w->width();
  }
  // Outputs are kept whether or not they are marked active.
  for (const WirePair* pair : top->_outports) {
    const Wire* w = pair->_local;
    if (!w || w->width() == 0)
      continue;
    declare("wire", w);
    formats += " %0d";
    values += ", " + w->name;
  }
  // At 16 bits the run is 65536 combinations.
  EXPECT_LE(bits, 16) << "too many input bits for an exhaustive run";
  // Each step waits one time unit so the combinational outputs settle before they are printed with
  // %0d. With no inputs, 1 << 0 runs the loop once.
  const std::string bench = "module bench;\n" + decls + "  integer n;\n  " + top->_name + " dut(" +
                            ports + ");\n  initial begin\n    for (n = 0; n < " +
                            std::to_string(1 << bits) + "; n = n + 1) begin\n      {" + inputs +
                            "} = n;\n      #1 $display(\"OUT" + formats + "\"" + values +
                            ");\n    end\n    $finish;\n  end\nendmodule\n";
  ToolResult sim = run_simulation(make_vlog(top), bench, "bench");
  EXPECT_TRUE(sim.ok) << sim.output;
  std::string lines;
  // Only the text from each "OUT" to the next newline is kept, so other simulator output drops
  // out.
  for (size_t pos = sim.output.find("OUT"); pos != std::string::npos;
       pos = sim.output.find("OUT", pos + 1))
    lines += sim.output.substr(pos, sim.output.find('\n', pos) - pos) + "\n";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1 << bits) << sim.output;
  return lines;
}

} // namespace vlm::test
