// Distinct Verilog names within every module of a tree.
#pragma once

namespace vlm {

class Module;

// Every name a module declares (ports, wires, instances, the clock) must be distinct, or
// the Verilog text is rejected. Ports keep the names the user wrote: they are the module's
// interface; only a port of a sub-module that repeats the name of a port before it (the
// timing command adds ports that carry delayed values) takes a free "{name}_{n}", which its
// instance then connects. Generated names step aside: a wire whose name is taken gets the first
// free
// "{name}_{n}" (n = 1, 2, ...), an instance whose "u{id}" is taken the first free
// "u{id}_{n}", and a clock whose "clock" is taken the first free "clock_{n}". Runs on the
// module and all its sub-modules; a second run changes nothing.
void make_names_distinct(Module* module);

} // namespace vlm
