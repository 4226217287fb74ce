// Term optimisation of root statements. Transformations:
//  - estimate_const: variables assigned a constant expression count as constants;
//  - optimize1: unary operators on constants become constants, stacked unary operators
//    fold into one by the unary table, a double negation disappears;
//  - optimize2: two or more constants of a commutative list are gathered into one group
//    so that they are combined once;
//  - optimize3: a negated operand of a sum becomes a subtraction.
// None of them looks into the arguments of a call.
#include <string>

#include "front/parse.h"
#include "front/proc.h"
#include "workbench/arena.h"
#include "workbench/messages.h"

namespace vlm {
namespace {

bool is_constant_term(const Term* term) {
  return term && term->var && (term->var->is_const || term->var->est_const);
}

bool is_unary_term(const Term* term) {
  return term && term->ope_term;
}

void add_error(const Term* term, const std::string& msg) {
  if (term->proc && term->proc->errors)
    term->proc->errors->Add(term->ln, msg);
}

// A unary operator applied to the constant operand of `term`: the term becomes the
// resulting constant.
void fold_constant(Term* term) {
  const std::string& op = term->ope_term->ope.str;
  Var* c = term->ope_term->term->var;
  std::string name;
  if (op == "-")
    name = !c->name.empty() && c->name[0] == '-' ? c->name.substr(1) : "-" + c->name;
  else if (op == "!")
    name = std::string(c->is_zero ? "1" : "0");
  else if (op == "!!")
    name = std::string(c->is_zero ? "0" : "1");
  else if (op == "-!")
    name = std::string(c->is_zero ? "-1" : "0");
  else if (op == "-!!")
    name = std::string(c->is_zero ? "0" : "-1");
  else {
    term->var = c; // the unary part stays; the compile stops on the message
    add_error(term, "illegal unary(" + op + ")");
    return;
  }
  if (!term->proc)
    return;
  Var* folded = term->proc->get_var(name);
  if (op == "-" && folded->is_abnormal) {
    if (term->proc->list)
      term->proc->list->Add("*** error(optimize1): name(" + name + ") cannot be constant");
    add_error(term, "illegal constant(" + name + ")");
  }
  term->var = folded;
  term->ope_term = nullptr;
}

} // namespace

bool estimate_const(Term* term) {
  if (!term)
    return false;
  if (term->ope_term)
    return term->ope_term->term ? estimate_const(term->ope_term->term) : false;
  if (term->terms) {
    std::vector<Term*>& terms = term->terms->terms;
    if (term->terms->level == 3) { // an assignment
      if (terms.empty() || !estimate_const(terms.back()))
        return false;
      for (size_t i = 0; i + 1 < terms.size(); ++i)
        if (terms[i] && terms[i]->var)
          terms[i]->var->est_const = true;
      return true;
    }
    bool all = true;
    for (Term* t : terms)
      all = estimate_const(t) && all; // every term is visited
    return all;
  }
  if (term->var)
    return term->var->is_const || term->var->est_const;
  return false;
}

Term* optimize1(Term* term) {
  if (!term)
    return nullptr;
  if (term->terms) {
    for (Term*& t : term->terms->terms)
      t = optimize1(t);
    return term;
  }
  if (!term->ope_term)
    return term;
  OpeTerm* unary = term->ope_term;
  if (is_unary_term(unary->term))
    unary->term = optimize1(unary->term);
  Term* operand = unary->term;
  if (!operand)
    return term;
  if (operand->var && operand->var->is_const) {
    fold_constant(term);
    return term;
  }
  if (!is_unary_term(operand))
    return term;
  // The operand is already folded; when it is still a chain, its inner pair has no
  // combined form, and the chain is kept as it stands.
  if (is_unary_term(operand->ope_term->term))
    return term;
  const std::string& outer = unary->ope.str;
  const std::string& inner = operand->ope_term->ope.str;
  if (outer == "-" && inner == "-") {
    // The double negation goes; the operand takes the place, and the operator written
    // before, of the removed term.
    Term* result = operand->ope_term->term;
    if (result)
      result->ope = term->ope;
    return result;
  }
  if (const char* combined = combine_unary(outer, inner)) {
    unary->ope = Ope::from_text(combined);
    unary->term = operand->ope_term->term;
  }
  return term;
}

void optimize2(Term* term) {
  if (!term || !term->terms)
    return;
  Terms* list = term->terms;
  for (Term* t : list->terms)
    optimize2(t);
  int32_t level = list->level;
  if (level != 5 && level != 6 && level != 7 && level != 9 && level != 10)
    return;
  std::vector<Term*> constants, others;
  for (Term* t : list->terms)
    (is_constant_term(t) ? constants : others).push_back(t);
  if (constants.size() < 2 || others.empty())
    return;
  bool first_is_constant = list->terms.front() == constants.front();
  Ope group_ope =
      constants.front()->ope ? *constants.front()->ope : Ope::from_props(level, false, 0);
  if (group_ope.inv)
    for (Term* c : constants)
      if (c->ope)
        c->ope = c->ope->invert();

  Arena* arena = term->proc ? term->proc->arena : (list->proc ? list->proc->arena : nullptr);
  if (!arena)
    return;
  Terms* group_list = arena->make<Terms>();
  group_list->level = level;
  group_list->terms = constants;
  group_list->proc = list->proc;
  group_list->ln = constants.back()->ln;
  Term* group = arena->make<Term>();
  group->terms = group_list;
  group->ope = group_ope;
  group->ln = group_list->ln;
  group->proc = term->proc;

  std::vector<Term*> rebuilt;
  if (first_is_constant)
    rebuilt.push_back(group);
  rebuilt.insert(rebuilt.end(), others.begin(), others.end());
  if (!first_is_constant)
    rebuilt.push_back(group);
  list->terms = std::move(rebuilt);
}

Term* optimize3(Term* term) {
  if (!term || !term->terms)
    return term;
  Terms* list = term->terms;
  for (Term*& t : list->terms)
    t = optimize3(t);
  if (list->level != 9)
    return term;
  for (Term*& t : list->terms) {
    if (!t || !t->ope_term || t->ope_term->ope.str != "-" || !t->ope_term->term)
      continue;
    Term* operand = t->ope_term->term;
    bool was_minus = t->ope && t->ope->str == "-";
    operand->ope = Ope::from_text(was_minus ? "+" : "-");
    t = operand;
  }
  return term;
}

} // namespace vlm
