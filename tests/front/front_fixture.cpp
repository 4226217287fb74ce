/*
 * Implements the printers and the Front fixture declared in the header. shape renders a parsed
 * term tree recursively, and call_text renders one allocated call. Front's constructor ties the
 * arena, environment, error list and log to a new root procedure and a dummy module. Tests call
 * parse_text or compile_text first, then read statements, calls and messages, each of which falls
 * back to the root when no procedure is given.
 */
#include "front/front_fixture.h"

#include "netlist/module.h"
#include "support/front_stages.h"

namespace vlm::test {

std::string shape(const Terms* list) {
  if (!list)
    return "#";
  std::string text = "{" + std::to_string(list->level) + ":";
  for (const Term* term : list->terms) {
    text += " ";
    // The operator written before a term is printed ahead of it, while a null term still prints as
    // "#" through shape(term).
    if (term && term->ope)
      text += term->ope->str + " ";
    text += shape(term);
  }
  return text + "}";
}

std::string shape(const Term* term) {
  if (!term)
    return "#";
  // The operand goes in parentheses, and a variable held by the same term follows after "&", as in
  // "+(5)&5".
  if (term->ope_term)
    return term->ope_term->ope.str + "(" + shape(term->ope_term->term) + ")" +
           (term->var ? "&" + term->var->name : "");
  if (term->terms)
    return shape(term->terms);
  if (term->func_alloc)
    return term->func_alloc->name + "(" + shape(term->func_alloc->terms) + ")";
  if (term->var)
    return term->var->name;
  return "empty";
}

std::string call_text(const AllocProc* call) {
  std::string outs;
  for (const Var* v : call->outvars)
    outs += (outs.empty() ? "" : ", ") + v->name;
  std::string ins;
  for (const Var* v : call->invars)
    ins += (ins.empty() ? "" : ", ") + v->name;
  return (outs.empty() ? "-" : outs) + " = " + call->name + "(" + ins + ")";
}

Front::Front() {
  root = make_root_proc(&arena, &eiviron, &errors, &list);
  // The dummy module reports to coder_errors rather than errors, so its messages never show up in
  // messages().
  dummy = arena.make<Module>("_dummy", nullptr, &list, &eiviron, &coder_errors, -1, &arena);
}

void Front::parse_text(const std::string& text) {
  parse(root, text, commons, errors, list, dummy);
}

void Front::compile_text(const std::string& text) {
  parse_text(text);
  optimize_and_allocate(root);
}

std::vector<std::string> Front::statements(const Proc* proc) const {
  std::vector<std::string> out;
  // root_terms is dereferenced unchecked, so the procedure must already have been parsed.
  for (const Term* t : (proc ? proc : root)->root_terms->terms)
    out.push_back(shape(t));
  return out;
}

std::vector<std::string> Front::calls(const Proc* proc) const {
  std::vector<std::string> out;
  for (const AllocProc* call : (proc ? proc : root)->alloc_procs)
    out.push_back(call_text(call));
  return out;
}

std::vector<std::string> Front::messages() const {
  std::vector<std::string> out;
  for (const IntStr& m : errors.err_msgs)
    out.push_back(std::to_string(m.level) + ": " + m.str);
  return out;
}

// Depth-first search with an explicit stack, so deep trees cannot overflow the call stack.
// Children are pushed in order, so the last child is popped first, and with duplicate names the
// first one popped wins.
Proc* Front::find(const std::string& name) const {
  std::vector<Proc*> stack{root};
  while (!stack.empty()) {
    Proc* p = stack.back();
    stack.pop_back();
    if (p->name == name)
      return p;
    for (Proc* c : p->children)
      stack.push_back(c);
  }
  return nullptr;
}

} // namespace vlm::test
