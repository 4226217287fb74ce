// Expression parser. Operands joined by operators of one precedence level form one flat
// list; each operand keeps the operator written before it. A list is closed by the first
// operator of lower level (its `dangling`), which the enclosing level takes over:
//   expression := term (operator term)*
//   term       := unary term | "(" expression ")" | name "(" arguments ")" | name | number
#include "front/line.h"

#include "front/proc.h"
#include "front/token_class.h"
#include "workbench/arena.h"

namespace vlm {
namespace {

// Raises the log indentation for the lifetime of one parse step.
class LogIndent {
public:
  explicit LogIndent(IndentedList* list) : list_(list) {
    if (list_)
      list_->Push();
  }
  ~LogIndent() {
    if (list_)
      list_->Pop();
  }
  LogIndent(const LogIndent&) = delete;
  LogIndent& operator=(const LogIndent&) = delete;

private:
  IndentedList* list_;
};

// Counts nesting for one scope; `get_term` and `proc_terms` each hold one, so both kinds of
// recursive call add to the same depth, and the destructor undoes it on every return path.
class DepthCount {
public:
  explicit DepthCount(int32_t& depth) : depth_(depth) { ++depth_; }
  ~DepthCount() { --depth_; }
  DepthCount(const DepthCount&) = delete;
  DepthCount& operator=(const DepthCount&) = delete;

private:
  int32_t& depth_;
};

// "$" is also the level-0 row of the operator table, so at the end `get_ope` returns it and every
// list closes.
const std::string end_marker = "$";

} // namespace

Line::Line(Proc* proc_, int32_t ln_) : proc(proc_), ln(ln_) {}

IntStr Line::next_token() {
  if (at_end())
    return {-1, end_marker};
  const SourcePos at = pos(cur);
  return {at.ln, tokens[cur++], at.col};
}

IntStr Line::top_token() const {
  if (at_end())
    return {-1, end_marker};
  const SourcePos at = pos(cur);
  return {at.ln, tokens[cur], at.col};
}

SourcePos Line::pos(int32_t i) const {
  if (i >= 0 && static_cast<size_t>(i) < token_pos.size())
    return token_pos[static_cast<size_t>(i)];
  return {ln, -1};
}

SourcePos Line::here() const {
  // Column is always -1; before any token is read, `cur` 0 gives token 0's line.
  return {pos(cur > 0 ? cur - 1 : 0).ln, -1};
}

void Line::error(Errors* errors, SourcePos at, const std::string& msg) {
  // Once the nesting limit is hit, later errors are dropped so that only the one nesting message
  // is reported.
  if (!too_deep_ && errors)
    errors->Add(at, msg);
}

Term* Line::new_term(Proc* p, SourcePos at) {
  Term* term = p->arena->make<Term>();
  term->ln = at.ln;
  term->col = at.col;
  term->proc = p;
  return term;
}

Term* Line::term_of(Terms* list, Proc* p, int32_t line) {
  SourcePos at{line, -1};
  // The first non-null term gives the position; a list with only null terms keeps `line` with
  // column -1.
  for (const Term* t : list ? list->terms : std::vector<Term*>())
    if (t) {
      at = {t->ln, t->col};
      break;
    }
  Term* term = new_term(p, at);
  term->terms = list;
  return term;
}

Ope Line::get_ope(Errors* errors) {
  // An unknown token (level 13) is reported and the next one is tried; the loop ends at the latest
  // at the end marker, since past the end `next_token` keeps returning "$".
  for (;;) {
    IntStr token = next_token();
    Ope ope = Ope::from_text(token.str);
    if (ope.level >= min_ope_level && ope.level <= max_ope_level)
      return ope; // the end marker has level 0
    error(errors, {token.level, token.col}, "illegal operator(" + token.str + ")");
  }
}

bool Line::beyond_max_depth(Errors* errors) {
  if (depth_ <= max_depth)
    return false;
  error(errors, here(),
        "illegal form: nested deeper than " + std::to_string(max_depth) + " levels");
  too_deep_ = true;
  // Moving the cursor to the end makes every later read return the end marker, so all open calls
  // unwind quickly.
  cur = static_cast<int32_t>(tokens.size());
  return true;
}

Term* Line::get_term(IndentedList* list, Errors* errors, Proc* p, int32_t line) {
  LogIndent indent(list);
  DepthCount depth(depth_);
  if (beyond_max_depth(errors))
    return nullptr;
  if (at_end()) {
    if (!too_deep_ && list)
      list->Add("no tokens error");
    error(errors, here(), "no tokens");
    return nullptr;
  }
  IntStr top = top_token();
  const SourcePos at{top.level, top.col};

  // E.g. "(a+b)": term a, then "+" (level 9) starts a list; b follows, and ")" (level 1) closes it
  // as [a, +b] with ")" dangling, so the wrapped list is returned.
  if (top.str == "(") { // a group: its single term, or a term holding its list
    next_token();
    Term* term = get_term(list, errors, p, line);
    Ope ope = get_ope(errors);
    for (;;) {
      if (ope.str == end_marker) {
        error(errors, here(), "illegal form");
        return nullptr;
      }
      if (ope.str == ")")
        return term;
      Terms* group = proc_terms(term, ope, list, errors, p, line);
      if (!group) {
        error(errors, here(), "illegal form");
        return nullptr;
      }
      ope = *group->dangling;
      term = term_of(group, p, line);
    }
  }

  int32_t cls = Uty::classify_token(top.str);
  // The operand is a single term read recursively, so "-a+b" reads as (-a)+b.
  if (cls == 0) { // an operator can only open a term as a unary operator
    if (!Uty::is_unary(top.str)) {
      error(errors, at, "illegal unary operator(" + top.str + ")");
      return nullptr;
    }
    next_token();
    Term* term = new_term(p, at);
    term->ope_term = p->arena->make<OpeTerm>();
    term->ope_term->ope = Ope::from_text(top.str);
    term->ope_term->term = get_term(list, errors, p, line);
    return term;
  }

  next_token();
  // A call is still built after the name-class message.
  if (top_token().str == "(") { // a call
    if (cls != 1)
      error(errors, at, "function name(" + top.str + ") not proper");
    next_token();
    FuncAlloc* call = p->arena->make<FuncAlloc>();
    call->name = top.str;
    call->proc = p;
    call->ln = at.ln;
    call->col = at.col;
    call->terms = call_arguments(list, errors, p, line);
    Term* term = new_term(p, at);
    term->func_alloc = call;
    return term;
  }

  Term* term = new_term(p, at);
  // Class 3 is reported but the term is kept.
  term->var = p->get_var(top.str);
  if (cls == 3)
    error(errors, at, "illegal link(" + top.str + ")");
  return term;
}

// Arguments up to the closing ")": one argument gives its own expression list, several
// give a list of level 2 whose terms are the arguments.
Terms* Line::call_arguments(IndentedList* list, Errors* errors, Proc* p, int32_t line) {
  // The first list may close on a lower operator than ")": in "f(a+b,c)" [a, +b] closes on ",", so
  // the loop wraps it and carries on at level 2 until ")".
  Terms* args = proc_terms(list, errors, p, line);
  while (args && args->dangling->str != ")") {
    if (args->dangling->str == end_marker) {
      error(errors, here(), "illegal form");
      return nullptr;
    }
    Ope dangling = *args->dangling;
    args = proc_terms(term_of(args, p, line), dangling, list, errors, p, line);
  }
  return args;
}

Terms* Line::proc_terms(Term* term, const Ope& ope, IndentedList* list, Errors* errors, Proc* p,
                        int32_t line) {
  LogIndent indent(list);
  DepthCount depth(depth_);
  if (beyond_max_depth(errors))
    return nullptr;
  Terms* terms = p->arena->make<Terms>();
  // The first term of a list has no operator written before it.
  if (term)
    term->ope.reset();
  terms->terms.push_back(term);
  terms->level = ope.level;
  terms->dangling = ope;
  terms->proc = p;
  terms->ln = term && term->ln >= 0 ? term->ln : line;
  // A lone term closed by the end or by ")" forms a list of one.
  if (ope.str == end_marker || ope.str == ")")
    return terms;

  Term* next = get_term(list, errors, p, line);
  Ope next_ope = get_ope(errors);
  for (;;) {
    if (!next) {
      error(errors, here(), "illegal form");
      return nullptr;
    }
    // E.g. "a+b*c": in the level-9 list, b is followed by "*" (level 10), so [b, *c] is read first
    // and joins as one term with the "+" before it.
    if (next_ope.level > terms->level) { // a tighter list starts with `next`
      Terms* inner = proc_terms(next, next_ope, list, errors, p, line);
      if (!inner) {
        error(errors, here(), "illegal form");
        return nullptr;
      }
      next_ope = *inner->dangling;
      next = term_of(inner, p, line);
      continue;
    }
    // The term takes the operator that stood before it, then the one after it becomes the list's
    // `dangling`.
    next->ope = terms->dangling;
    terms->terms.push_back(next);
    terms->dangling = next_ope;
    // An equal level continues this list; a lower one, like "+" after "a*b", closes it and leaves
    // that operator for the caller.
    if (next_ope.level < terms->level)
      return terms;
    next = get_term(list, errors, p, line);
    next_ope = get_ope(errors);
  }
}

Terms* Line::proc_terms(IndentedList* list, Errors* errors, Proc* p, int32_t line) {
  Term* term = get_term(list, errors, p, line);
  Ope ope = get_ope(errors);
  return proc_terms(term, ope, list, errors, p, line);
}

} // namespace vlm
