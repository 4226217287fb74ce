// Function-graph construction: the entry procedure becomes a tree of function instances
// connected by links; the entry's ports get external links "ext1", "ext2", ...
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/link.h"
#include "workbench/messages.h"

namespace vlm {

class AllocProc;
class Proc;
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

// The links of one procedure instance while it is built, both searched by name:
// the links produced so far, and the links an "outport" reads before anything produced them
// (an entry becomes nullptr once a call produces it). The maps index both lists by name so
// that a lookup does not walk them: the position in `defined_links` of each name, and the
// positions in `undefined_links` of each name still waiting, oldest first.
// The undefined links of one name, by their index in `undefined_links`: the oldest is
// order[next]. Most names have one.
struct WaitingLinks {
  std::vector<size_t> order;
  size_t next = 0;
};

struct InstanceLinks {
  std::vector<Link*> defined_links;
  std::vector<Link*> undefined_links;
  std::unordered_map<std::string, size_t> defined_index;
  std::unordered_map<std::string, WaitingLinks> undefined_index;
};

// The instance of `proc_entry` with one instance per call inside it, procedures nested.
Func* make_fd(Proc* proc_entry, GraphContext& ctx);

// A new instance of the standard function `name`, appended to `parent_func->funcs`;
// nullptr when no standard function has that name. `innames`/`outnames` may be nullptr
// (no names given: the ports stay unconnected). `call`, when given, tells where each name
// stands in the source, so that a message about one names its line.
Func* alloc_std_func(Func* parent_func, const std::string& name, const std::vector<Var*>* innames,
                     const std::vector<Var*>* outnames, InstanceLinks& links, GraphContext& ctx,
                     int32_t ln, const AllocProc* call = nullptr);

// The link an input reads: a defined link of that name, a new undefined link when
// `accept_undef`, or a new constant link for a number; nullptr when none.
// `at` is where the name stands in the source.
Link* get_inlink(const Var* inname, bool accept_undef, InstanceLinks& links, GraphContext& ctx,
                 SourcePos at);

// The link an output writes, made in `module`; nullptr for an empty name or a name that
// is already defined.
Link* get_outlink(const std::string& outname, InstanceLinks& links, GraphContext& ctx,
                  Module* module, SourcePos at);

// A constant link from a number text.
Link* str2link(const std::string& text, Module* module, int32_t ln);
// The parts of a number text (upper-cased, without a trailing "E"): a new part starts at
// every "D" or "E" (both read as "D"), "B" and "." (which starts a "P" part), and after
// every ","; the first part is the integer mantissa.
std::vector<std::string> constant_parts(const std::string& body);

void set_external_inlinks(Func* top_func, CompileCommons& commons, Module* module);

// The func view text of `func` and everything inside it, indented by `level`.
std::string list_func(const Func* func, int32_t level);

} // namespace vlm
