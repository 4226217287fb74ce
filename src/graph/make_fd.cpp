// Function-graph construction. A procedure becomes a `Func` whose `funcs` hold, in order:
// one "inport" instance per input (producing the link of that name), one "outport"
// instance per output (reading the link of that name), then one instance per call.
// Calls of procedures become nested instances built the same way; every call gets its
// own instance. Links are matched by name within one instance: a link must be produced
// (by an "inport" or a call) before a call reads it, and only once.
#include <string>
#include <vector>

#include "front/compile_commons.h"
#include "front/proc.h"
#include "graph/graph.h"
#include "netlist/module.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

// Every instance, port and module-less link of the graph is made in the dummy module's arena, so
// they all share its lifetime. make_fd and alloc_std_func check ctx.dummy_module before anything
// reaches this.
Arena& arena_of(GraphContext& ctx) {
  return ctx.dummy_module->arena();
}

// Messages with only a line number. When ctx.compile_errors is null they are dropped without a
// trace, as in the SourcePos overload below.
void compile_error(GraphContext& ctx, int32_t ln, std::string msg) {
  if (ctx.compile_errors)
    ctx.compile_errors->Add(ln, std::move(msg));
}

void compile_error(GraphContext& ctx, SourcePos at, std::string msg) {
  if (ctx.compile_errors)
    ctx.compile_errors->Add(at, std::move(msg));
}

// Writes to the procedure's own listing, next to the lines it already has. It does nothing when
// the procedure has no list.
void log_line(Proc* proc, std::string line) {
  if (proc->list)
    proc->list->Add(std::move(line));
}

// "^[a-zA-Z_][0-9a-zA-Z_]{0,}$"
bool is_link_name(const std::string& s) {
  // "a1" and "_x" pass, while "1a" and "" fail. get_inlink hands any name that fails to str2link
  // instead of looking it up among the links.
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (s.empty() || !alpha(s[0]))
    return false;
  for (char c : s)
    if (!alpha(c) && !(c >= '0' && c <= '9'))
      return false;
  return true;
}

// defined_index maps a name to its position in defined_links. defined_links keeps the order in
// which names were produced, and the "stored links" message prints them in that order.
Link* find_defined(const InstanceLinks& links, const std::string& name) {
  auto it = links.defined_index.find(name);
  return it == links.defined_index.end() ? nullptr : links.defined_links[it->second];
}

// emplace would keep an existing key, but the only caller, get_outlink, checks find_defined first,
// so each name is added at most once per instance.
void add_defined(InstanceLinks& links, Link* link, const std::string& name) {
  links.defined_index.emplace(name, links.defined_links.size());
  links.defined_links.push_back(link);
}

// The first port of the "inport"/"outport" instance behind a procedure port.
Port* inner_port(const Port* port, bool input) {
  // build points each procedure port at the "inport"/"outport" instance made for it. Binding that
  // instance's port too makes the outer and inner sides share one Link object.
  if (!port->func)
    return nullptr;
  const std::vector<Port*>& ports = input ? port->func->inports : port->func->outports;
  return ports.empty() ? nullptr : ports[0];
}

// Forward declaration because build and build_call call each other for nested procedures.
Func* build(Proc* proc, GraphContext& ctx, std::vector<const Proc*>& path);

// A call of procedure `callee` from instance `parent` at call `call`.
void build_call(Func* parent, Proc* caller, Proc* callee, const AllocProc* call,
                InstanceLinks& links, GraphContext& ctx, std::vector<const Proc*>& path) {
  // A fresh instance per call, so a procedure called twice yields two independent subgraphs. A
  // null result (a recursive call) drops the call without binding anything.
  Func* inst = build(callee, ctx, path);
  if (!inst)
    return;
  // The coder is set here, not in build, so the entry instance returned by make_fd keeps a null
  // coder.
  inst->coder = procedure_coder;
  parent->funcs.push_back(inst);
  const int32_t ln = call->ln;
  for (size_t i = 0; i < call->invars.size(); ++i) {
    // Arguments are resolved in the caller's links with accept_undef false, so each must already
    // be produced by an "inport" or an earlier call.
    Link* link = get_inlink(call->invars[i], false, links, ctx, call->in_pos(i));
    if (!link)
      continue;
    // Excess arguments are reported and skipped one at a time. For example, a callee with 2 inputs
    // called with 3 arguments reports once, at i = 2.
    if (inst->inports.size() < i + 1) {
      compile_error(ctx, ln,
                    "inport counts(" + std::to_string(inst->inports.size()) +
                        ") less than arguments(" + std::to_string(i) + ")");
      log_line(caller, "*** error ***");
      continue;
    }
    inst->inports[i]->link = link;
    if (Port* p = inner_port(inst->inports[i], true))
      p->link = link;
  }
  // get_outlink runs before the count check, so an excess result's name still becomes defined in
  // the caller even though no port takes it.
  for (size_t j = 0; j < call->outvars.size(); ++j) {
    const Var* out = call->outvars[j];
    Link* link =
        out ? get_outlink(out->name, links, ctx, ctx.dummy_module, call->out_pos(j)) : nullptr;
    if (inst->outports.size() < j + 1) {
      // More results than the procedure has outputs: nothing to bind them to.
      compile_error(ctx, ln,
                    "outport counts(" + std::to_string(inst->outports.size()) +
                        ") less than results(" + std::to_string(j) + ")");
      continue;
    }
    inst->outports[j]->link = link;
    if (Port* p = inner_port(inst->outports[j], false))
      p->link = link;
    // A null link for a name that is already defined means get_outlink has already reported
    // "defined more than once". This avoids a second message.
    if (!link && !(out && find_defined(links, out->name))) // else defined twice
      compile_error(ctx, call->out_pos(j), "outlink(" + std::to_string(j) + ") is nullptr");
  }
}

Func* build(Proc* proc, GraphContext& ctx, std::vector<const Proc*>& path) {
  // path holds only the procedures on the current call chain, since pop_back below removes each
  // one on return. Sibling calls of the same procedure are therefore allowed.
  for (const Proc* p : path)
    if (p == proc) {
      // The caller should have stopped a recursive design before; never build it forever.
      compile_error(ctx, proc->ln, proc->name + " called recursivly");
      return nullptr;
    }
  path.push_back(proc);
  Arena& arena = arena_of(ctx);
  Func* func = arena.make<Func>(proc->name, proc->ln);
  InstanceLinks links;
  // This is an upper bound on how many names this instance can produce: one per input and one per
  // call result.
  size_t defined = proc->inports.size();
  for (const AllocProc* call : proc->alloc_procs)
    if (call)
      defined += call->outvars.size();
  links.defined_index.reserve(defined);
  links.defined_links.reserve(defined);

  // Each input gets an "inport" instance that produces its name, so calls can read it. A null
  // input gets an empty name, which get_outlink refuses, and alloc_std_func then reports it as
  // having no link.
  for (Var* in : proc->inports) {
    const std::string name = in ? in->name : std::string();
    Port* port = arena.make<Port>(name);
    func->inports.push_back(port);
    if (!in || in->is_abnormal) {
      log_line(proc, "*** error(parse): abnormal inport_name(" + name + ")");
      compile_error(ctx, proc->ln, "illegal inport_name(" + name + ")");
    }
    std::vector<Var*> outnames{in};
    port->func = alloc_std_func(func, "inport", nullptr, &outnames, links, ctx, proc->ln);
  }
  // "outport" instances read their name before any call produces it. get_inlink's accept_undef
  // path queues a placeholder link that the producing call later claims.
  for (Var* out : proc->outports) {
    const std::string name = out ? out->name : std::string();
    Port* port = arena.make<Port>(name);
    func->outports.push_back(port);
    if (!out || out->is_abnormal) {
      log_line(proc, "*** error(parse): abnormal outport_name(" + name + ")");
      compile_error(ctx, proc->ln, "illegal outport name(" + name + ")");
    }
    std::vector<Var*> innames{out};
    port->func = alloc_std_func(func, "outport", &innames, nullptr, links, ctx, proc->ln);
  }
  // Calls are handled in source order. A procedure found by proc->search takes precedence over a
  // standard function of the same name.
  for (const AllocProc* call : proc->alloc_procs) {
    if (!call)
      continue;
    if (Proc* callee = proc->search(call->name)) {
      build_call(func, proc, callee, call, links, ctx, path);
    } else if (!alloc_std_func(func, call->name, &call->invars, &call->outvars, links, ctx,
                               call->ln, call)) {
      // The call's own position is used when it has a line; otherwise only the call's line is
      // given.
      compile_error(ctx, call->pos.ln >= 0 ? call->pos : SourcePos{call->ln, -1},
                    "function(" + call->name + ") not found");
    }
  }
  // Claimed placeholders are nulled by get_outlink. Any entry still set is an outport whose name
  // neither an input nor a call produced.
  for (Link* link : links.undefined_links)
    if (link)
      compile_error(ctx, proc->ln, "outport(" + link->name() + ") not connected");
  path.pop_back();
  return func;
}

} // namespace

// This is the only entry point. A fresh path starts the recursion check, and a missing dummy
// module builds nothing.
Func* make_fd(Proc* proc_entry, GraphContext& ctx) {
  if (!proc_entry || !ctx.dummy_module)
    return nullptr;
  std::vector<const Proc*> path;
  return build(proc_entry, ctx, path);
}

// An unknown name returns null with no message, and the caller reports it. Count mismatches are
// reported but building goes on: missing inputs leave ports unbound, extra inputs are ignored, and
// fewer outputs than the table gives are accepted silently.
Func* alloc_std_func(Func* parent_func, const std::string& name, const std::vector<Var*>* innames,
                     const std::vector<Var*>* outnames, InstanceLinks& links, GraphContext& ctx,
                     int32_t ln, const AllocProc* call) {
  // The "inport"/"outport" instances built by build pass no call, so their positions fall back to
  // the line alone.
  auto in_pos = [&](size_t i) { return call ? call->in_pos(i) : SourcePos{ln, -1}; };
  auto out_pos = [&](size_t j) { return call ? call->out_pos(j) : SourcePos{ln, -1}; };
  const StdFunc* std_func = find_std_func(name);
  if (!std_func || !ctx.dummy_module)
    return nullptr;
  Arena& arena = arena_of(ctx);
  Func* func = arena.make<Func>(name, ln);
  const size_t incnt = std_func->invar_names.size();
  const size_t outcnt = std_func->outvar_names.size();
  if (innames && innames->size() != incnt)
    compile_error(ctx, ln,
                  "number of inlinks(" + std::to_string(innames->size()) + ") not match inports(" +
                      std::to_string(incnt) + ") of function(" + name + ")");
  if (outnames && outnames->size() > outcnt)
    compile_error(ctx, ln,
                  "excess number of outlinks(" + std::to_string(outnames->size()) +
                      ") for outports(" + std::to_string(outcnt) + ") of function(" + name + ")");

  for (size_t i = 0; i < incnt; ++i) {
    Port* port = arena.make<Port>(std_func->invar_names[i]);
    func->inports.push_back(port);
    if (!innames || i >= innames->size())
      continue;
    const Var* var = (*innames)[i];
    // Only an "outport" may read a name that is not produced yet; see get_inlink.
    port->link = get_inlink(var, name == "outport", links, ctx, in_pos(i));
    // Temporary variables are not reported here, and get_inlink stays silent for them too.
    if (!port->link && var && !var->is_tmp)
      compile_error(ctx, in_pos(i), "illegal link(" + var->name + ")");
  }
  for (size_t j = 0; j < outcnt; ++j) {
    Port* port = arena.make<Port>(std_func->outvar_names[j]);
    func->outports.push_back(port);
    if (!outnames || j >= outnames->size())
      continue;
    const Var* var = (*outnames)[j];
    const std::string out_name = var ? var->name : std::string();
    port->link = get_outlink(out_name, links, ctx, ctx.dummy_module, out_pos(j));
    if (!port->link && !find_defined(links, out_name)) // else reported as defined twice
      compile_error(ctx, out_pos(j), "outlink(" + out_name + ") has no link");
  }
  // This may be nullptr for a row that has no generator.
  func->coder = std_func->coder;
  if (parent_func)
    parent_func->funcs.push_back(func);
  return func;
}

// The order of lookup: a non-name goes to str2link, a produced name returns its shared link, and
// otherwise a new placeholder is made when accepted. Each accepted call makes its own placeholder,
// even for a repeated name.
Link* get_inlink(const Var* inname, bool accept_undef, InstanceLinks& links, GraphContext& ctx,
                 SourcePos at) {
  if (!inname || !ctx.dummy_module)
    return nullptr;
  const std::string& name = inname->name;
  if (!is_link_name(name))
    return str2link(name, ctx.dummy_module, at.ln);
  if (Link* link = find_defined(links, name))
    return link;
  if (accept_undef) {
    Link* link = Link::create(arena_of(ctx), name);
    // operator[] creates the waiting entry on first use. Placeholders for one name are queued in
    // the order they were read.
    links.undefined_index[name].order.push_back(links.undefined_links.size());
    links.undefined_links.push_back(link);
    return link;
  }
  if (!inname->is_tmp)
    compile_error(ctx, at, "link(" + name + ") not defined a");
  return nullptr;
}

Link* get_outlink(const std::string& outname, InstanceLinks& links, GraphContext& ctx,
                  Module* module, SourcePos at) {
  if (outname.empty() || !module)
    return nullptr;
  // A duplicate producer gets null, and the message lists every name defined so far.
  if (find_defined(links, outname)) {
    // The compile stops at the front end's errors, so the message goes there: in the
    // coders' list it would never be shown.
    compile_error(ctx, at, "link(" + outname + ") defined more than once");
    std::string stored = "  stored links: ";
    for (const Link* l : links.defined_links)
      stored += l->name() + " ";
    compile_error(ctx, SourcePos{at.ln, -1}, stored);
    return nullptr;
  }
  // The oldest "outport" still waiting for this name takes the link.
  auto waiting = links.undefined_index.find(outname);
  if (waiting != links.undefined_index.end()) {
    WaitingLinks& ports = waiting->second;
    // Trace with two outports "y", queued as order [0, 1]: the first producer takes placeholder 0
    // and sets next to 1, so the entry stays. Any later producer of "y" stops at the duplicate
    // check above, so placeholder 1 is never claimed and build reports it as not connected.
    const size_t i = ports.order[ports.next++];
    if (ports.next == ports.order.size())
      links.undefined_index.erase(waiting);
    Link* link = links.undefined_links[i];
    // Nulling marks the slot as claimed, so build's not-connected scan skips it.
    links.undefined_links[i] = nullptr;
    add_defined(links, link, outname);
    return link;
  }
  // No reader is waiting, so a new link is made in the given module.
  Link* link = Link::create(outname, module);
  add_defined(links, link, outname);
  return link;
}

// Binds the top instance's ports to new links named "ext1", "ext2", and so on. Inputs are numbered
// first and outputs continue the count. For example, 2 inputs and 1 output give ext1, ext2 and
// ext3.
void set_external_inlinks(Func* top_func, CompileCommons& commons, Module* module) {
  if (!top_func || !module)
    return;
  int32_t k = 1;
  for (Port* p : top_func->inports) {
    bool found = false;
    // Every "#inport" entry matching the port name makes its own link and uses up a number. With
    // several matches, the last one stays bound.
    for (const Link* l : commons.inports) {
      if (!l || l->name() != p->name)
        continue;
      found = true;
      Link* ext = Link::create("ext" + std::to_string(k++), module);
      ext->copy_prop(l);
      // specified marks a link whose properties came from an "#inport" line.
      ext->specified = true;
      p->link = ext;
      if (Port* inner = inner_port(p, true))
        inner->link = ext;
    }
    // An input with no matching "#inport" is reported to the module's error list, not to the
    // compile errors.
    if (!found && module->_errors)
      module->_errors->Add(top_func->ln, "inport(" + p->name + ") not set");
  }
  for (Port* p : top_func->outports) {
    Link* ext = Link::create("ext" + std::to_string(k++), module);
    p->link = ext;
    if (Port* inner = inner_port(p, false))
      inner->link = ext;
  }
}

} // namespace vlm
