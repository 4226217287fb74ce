// Passes that run between code generation and the text views: activity marking (which
// wires contribute to an output), let reduction (removal of copy nodes) and the node
// report of the node view. The definedness check is Module::use_defined.
#pragma once

#include <cstdint>
#include <string>

namespace vlm {

class Module;
class Wire;
class IndentedList;

// Clears `active` on both wires of every port pair and on every node's left wire, in the
// module and all its sub-modules.
void clear_active(Module* module, IndentedList* list);

// Marks the wire and everything it depends on (through nodes and port pairs) as active.
void back_activate(Wire* wire, IndentedList* list);

// The whole marking as the compile and the timing command run it on the entry module:
// clear_active, then each output pair's external wire is set active and its local wire
// is marked backwards.
void mark_active(Module* module, IndentedList* list);

// Removes copy nodes from the module and, recursively, its sub-modules.
void reduce_let(Module* module, IndentedList* list);

// The node view of the module at nesting `level` and of its sub-modules one level deeper.
std::string node_report(const Module* module, int32_t level);
// The same text appended to `out` (whose room a caller may keep from compile to compile).
// What the view logs goes to `log` when given, instead of the modules' own log (the view
// written on a thread of its own keeps its messages apart: backend/node_view_task.h).
void node_report(const Module* module, int32_t level, std::string& out,
                 IndentedList* log = nullptr);

} // namespace vlm
