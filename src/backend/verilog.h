// The Verilog writer: the text of a module followed by the texts of all its sub-modules,
// depth first in list order. It only prints what the netlist holds.
#pragma once

#include <string>

namespace vlm {

class Module;
class Node;
class Wire;

// The whole text of `module` and its sub-modules; "" for an absent module. Inconsistencies
// are marked in the text or reported to the module's log, never thrown.
std::string make_vlog(const Module* module);
// The same text appended to `out` (whose room a caller may keep from compile to compile).
void make_vlog(const Module* module, std::string& out);

// A module is written as a Verilog module only when one of its outputs varies; otherwise
// as a comment block, without its sub-modules.
bool has_variable_output(const Module* m);

// An add or sub node printed with the other operator: its second operand is negated or a
// negative constant, printed positive.
bool flips_operator(const Node* node);

// " @(clock_delay, logic_delay)" when either delay is nonzero, else "".
std::string delay_text(const Wire* wire);

// A float64 in its shortest decimal form (0, 1, 2.5, ...).
std::string number_text(double value);

} // namespace vlm
