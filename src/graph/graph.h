// Function-graph construction: the entry procedure becomes a tree of function instances
// connected by links; the entry's ports get external links "ext1", "ext2", ...
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vlm {

class Arena;
class Proc;
class Func;
class Link;
class Var;
class Module;
class Errors;
class CompileCommons;

// Everything graph construction needs besides the procedure: where links live
// (`dummy_module`, whose error list is the coder list) and the compile error list.
struct GraphContext {
  Module* dummy_module = nullptr;
  Errors* compile_errors = nullptr;
};

Func* make_fd(Proc* proc_entry, GraphContext& ctx);
// A constant link from a number text.
Link* str2link(const std::string& text, Module* module, int32_t ln);
void set_external_inlinks(Func* top_func, CompileCommons& commons, Module* module);
// The func view text of `func` and everything inside it, indented by `level`.
std::string list_func(const Func* func, int32_t level);

} // namespace vlm
