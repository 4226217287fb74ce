// Variables and procedures: the per-procedure variable table, temporaries, the scope
// search for called procedures, the inferred ports of the root and the recursion check.
#include "front/proc.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "front/token_class.h"
#include "graph/link.h"
#include "workbench/arena.h"
#include "workbench/messages.h"

namespace vlm {

Var::Var(std::string name_) : name(std::move(name_)) {
  is_const = Uty::is_number_text(name);
  if (is_const)
    is_zero = Uty::is_zero_number(name);
  else
    is_name = Uty::is_name_text(name);
  is_abnormal = !is_const && !is_name;
}

std::vector<Var*> Var::unstruct() {
  if (vars.empty())
    return {this};
  // Depth-first over the members, iterative; a member that is one of its own owners
  // (which allocation never makes) is skipped rather than walked forever.
  std::vector<Var*> flat;
  struct Frame {
    Var* var;
    size_t next;
  };
  std::vector<Frame> stack{{this, 0}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.var->vars.size()) {
      stack.pop_back();
      continue;
    }
    Var* member = top.var->vars[top.next++];
    if (!member)
      continue;
    bool is_owner = std::any_of(stack.begin(), stack.end(),
                                [member](const Frame& f) { return f.var == member; });
    if (is_owner)
      continue;
    if (member->vars.empty())
      flat.push_back(member);
    else
      stack.push_back({member, 0});
  }
  return flat;
}

Proc::Proc(Arena* arena_, Eiviron* eiviron_, Errors* errors_, IndentedList* list_, int32_t ln_)
    : arena(arena_), eiviron(eiviron_), errors(errors_), list(list_), ln(ln_) {
  root_terms = arena->make<Terms>();
  root_terms->level = -1;
  root_terms->proc = this;
  root_terms->ln = ln;
}

Var* Proc::get_var(const std::string& token) {
  auto found = var_index_.find(token);
  if (found != var_index_.end())
    return found->second;
  if (Var* tmp = tmp_named(token))
    return tmp;
  Var* v = arena->make<Var>(token);
  vars.push_back(v);
  var_index_.emplace(v->name, v);
  return v;
}

// Temporaries are numbered, not indexed by name: a large procedure makes hundreds of
// thousands and looks up hardly any. A variable named like one, made before it, keeps the
// name (get_var finds it in the index first).
Var* Proc::tmp_var() {
  Var* v = arena->make<Var>("_var" + std::to_string(tmp_idx));
  ++tmp_idx;
  v->is_tmp = true;
  vars.push_back(v);
  tmp_vars_.push_back(v);
  return v;
}

Var* Proc::tmp_named(std::string_view token) const {
  constexpr std::string_view kPrefix = "_var";
  if (!token.starts_with(kPrefix))
    return nullptr;
  const std::string_view digits = token.substr(kPrefix.size());
  // Exactly the number text of a temporary made so far: digits, no leading zero.
  if (digits.empty() || digits.size() > 9 || (digits.size() > 1 && digits[0] == '0'))
    return nullptr;
  size_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return nullptr;
    number = number * 10 + static_cast<size_t>(c - '0');
  }
  return number < tmp_vars_.size() ? tmp_vars_[number] : nullptr;
}

Proc* Proc::search(const std::string& name_) {
  for (Proc* scope = this; scope; scope = scope->parent)
    for (Proc* child : scope->children)
      if (child->name == name_)
        return child;
  return nullptr;
}

void Proc::make_ioports() {
  std::vector<Var*> ins, outs;
  // Views of the variables' names, which live as long as the variables.
  std::unordered_set<std::string_view> in_names, out_names;
  size_t operands = 0;
  for (const AllocProc* call : alloc_procs)
    operands += call->invars.size() + call->outvars.size();
  in_names.reserve(operands);
  out_names.reserve(operands);
  for (AllocProc* call : alloc_procs) {
    for (Var* v : call->invars)
      if (v && in_names.insert(v->name).second)
        ins.push_back(v);
    for (Var* v : call->outvars)
      if (v && out_names.insert(v->name).second)
        outs.push_back(v);
  }
  // A temporary that is only read is the result of a call that failed (an unknown
  // function, already reported): it is no input of the design.
  for (Var* v : ins)
    if (v->is_name && !v->is_tmp && !out_names.count(v->name))
      inports.push_back(v);
  for (Var* v : outs)
    if (!in_names.count(v->name))
      outports.push_back(v);
}

// Depth-first walk over the procedures that the calls reach. Only a procedure met again
// while it is still on the current call path is a cycle; one reached again along another
// path is an ordinary second call (the function graph gets one instance per call), and
// such a procedure, once fully walked, is not walked again.
bool Proc::rec_check(std::vector<std::string>& names, IndentedList* /*list*/, Errors* errs) {
  auto report = [&](Proc* p) {
    if (errs)
      errs->Add(p->ln, p->name + " called recursivly");
    return true;
  };
  if (std::find(names.begin(), names.end(), name) != names.end())
    return report(this);

  enum State { kOnPath, kDone };
  std::unordered_map<Proc*, State> state;
  struct Frame {
    Proc* proc;
    size_t next_call;
  };
  std::vector<Frame> path{{this, 0}};
  state[this] = kOnPath;
  names.push_back(name);
  while (!path.empty()) {
    Frame& frame = path.back();
    Proc* proc = frame.proc;
    if (frame.next_call == proc->alloc_procs.size()) {
      state[proc] = kDone;
      path.pop_back();
      names.pop_back();
      continue;
    }
    AllocProc* call = proc->alloc_procs[frame.next_call++];
    Proc* callee = proc->search(call->name);
    if (!callee)
      continue; // a standard function
    auto known = state.find(callee);
    if (known != state.end()) {
      if (known->second == kOnPath)
        return report(callee);
      continue;
    }
    state[callee] = kOnPath;
    names.push_back(callee->name);
    path.push_back({callee, 0});
  }
  return false;
}

int32_t Proc::outcnt(const std::string& name_) {
  if (Proc* proc = search(name_))
    return static_cast<int32_t>(proc->outports.size());
  if (const StdFunc* func = find_std_func(name_))
    return static_cast<int32_t>(func->outvar_names.size());
  return -1;
}

} // namespace vlm
