// Allocation: the term tree of every statement becomes a flat list of calls of standard
// functions and procedures over named variables, in evaluation order (each call after
// the calls that produce its inputs). Intermediate values get temporaries "_var{0}"; an
// assignment gives its target's name to a temporary result, so that "y = a + b" is one
// call "_add" that writes y.
#include <string>
#include <vector>

#include "front/parse.h"
#include "front/proc.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm {
namespace {

// Reads the operator's inverse flag. The callers below treat it as a subtracted operand in a sum
// and as a divisor in a product.
bool is_inverse(const OpeVar& operand) {
  return operand.ope && operand.ope->inv;
}

// Sums are named by the inverse flags of their two operators.
const char* add_sub_name(const OpeVar& first, const OpeVar& second) {
  // The flags of the two operands select the call: neither gives _add, only the second gives _sub,
  // only the first gives _neg_add, and both give _neg_sub.
  bool neg_first = is_inverse(first), neg_second = is_inverse(second);
  if (!neg_first)
    return neg_second ? "_sub" : "_add";
  return neg_second ? "_neg_sub" : "_neg_add";
}

// Named variables and temporaries are grouped apart from all other operands by alloc_add_sub and
// alloc_mul.
bool is_name_operand(const Var* v) {
  return v->is_name || v->is_tmp;
}

struct UnaryCall {
  const char* ope;
  const char* name;
};
// alloc_ope_term scans this table by operator text. An operator missing from it is reported, and a
// call is still made under a descriptive name.
constexpr UnaryCall unary_calls[] = {
    {"-", "_neg"}, {"!", "_not"}, {"!!", "_notnot"}, {"-!", "_signot"}, {"-!!", "_signotnot"}};

// Gives the operator text for error messages, or "none" when the operand has no operator.
std::string ope_text(const std::optional<Ope>& ope) {
  return ope ? ope->str : "none";
}

} // namespace

// Each statement is allocated with cur_ln set to its line and use_pos emptied, so source positions
// never carry over from one statement to the next.
void term2func(Proc* proc) {
  // Pre-order over the procedure tree without recursion: declarations may nest deeply.
  std::vector<Proc*> stack{proc};
  while (!stack.empty()) {
    Proc* p = stack.back();
    stack.pop_back();
    if (!p)
      continue;
    for (Term* statement : p->root_terms->terms) {
      // A null statement falls back to the procedure's own line.
      p->cur_ln = statement ? statement->ln : p->ln;
      p->use_pos.clear();
      p->alloc_term(nullptr, statement);
    }
    // use_pos is emptied again after the last statement, so no positions remain when the next
    // procedure starts.
    p->use_pos.clear();
    // Children are pushed in reverse so they pop in declaration order: children A, B, C are pushed
    // as C, B, A, and A is handled first.
    for (auto it = p->children.rbegin(); it != p->children.rend(); ++it)
      stack.push_back(*it);
  }
}

// Messages are dropped when the procedure has no error list.
void Proc::error(const std::string& msg) {
  if (errors)
    errors->Add(cur_ln, msg);
}

void Proc::error(SourcePos at, const std::string& msg) {
  // A position with no line is replaced by the current statement's line with no column.
  if (errors)
    errors->Add(at.ln >= 0 ? at : SourcePos{cur_ln, -1}, msg);
}

// Returns the first place in the current statement that named v. A variable not named there, such
// as a temporary, gets the statement's line and no column.
SourcePos Proc::pos_of(const Var* v) const {
  auto it = use_pos.find(v);
  return it == use_pos.end() ? SourcePos{cur_ln, -1} : it->second;
}

// Calls are appended to alloc_procs as they are made. Because operands are allocated before their
// operator, each call lands after the calls that produce its inputs.
AllocProc* Proc::add_call(const std::string& call_name, std::vector<Var*> ins, Var* out) {
  AllocProc* call = arena->make<AllocProc>();
  call->name = call_name;
  for (Var* v : ins)
    if (v) { // an operand that could not be allocated has been reported already
      call->invars.push_back(v);
      call->inpos.push_back(pos_of(v));
    }
  call->ln = cur_ln;
  call->pos = {cur_ln, -1};
  if (out) {
    call->outvars.push_back(out);
    call->outpos.push_back(pos_of(out));
    // Recording the producer lets alloc_let_ex rename this output when it is assigned.
    out->alloc_proc = call;
  }
  alloc_procs.push_back(call);
  return call;
}

// Dispatches on the kind of term: unary operator, operator list, function call, or variable. It
// returns the variable that holds the result, which is out when a target was given and the term
// writes it.
Var* Proc::alloc_term(Var* out, Term* term) {
  if (!term)
    return nullptr;
  if (term->ope_term)
    return alloc_ope_term(out, term);
  if (term->terms)
    return alloc_terms(out, term->terms);
  if (term->func_alloc)
    return alloc_func(out, term->func_alloc);
  if (term->var) {
    // emplace keeps only the first position of a variable in a statement; later mentions do not
    // replace it.
    if (term->ln >= 0) // the first place the statement names it
      use_pos.emplace(term->var, SourcePos{term->ln, term->col});
    return alloc_var(out, term->var);
  }
  return nullptr;
}

Var* Proc::alloc_var(Var* out, Var* v) {
  // Without a target, the variable itself is the result and no call is made. With a target, a _let
  // copies the variable into it.
  if (!out)
    return v;
  add_call("_let", {v}, out);
  return out;
}

Var* Proc::alloc_terms(Var* out, Terms* list) {
  if (!list)
    return nullptr;
  std::vector<OpeVar> operands;
  // All operands are allocated first, left to right, so their calls come before the operator's
  // calls chosen below. A null result is still kept in the list.
  for (Term* term : list->terms) {
    Var* result = alloc_term(nullptr, term);
    std::optional<Ope> ope = term ? term->ope : std::nullopt;
    const SourcePos at = term ? SourcePos{term->ln, term->col} : SourcePos{cur_ln, -1};
    // Errors are reported but do not stop the loop; the operand is appended anyway.
    if (ope && ope->level > 12)
      error({at.ln, -1}, "illegal operator(" + ope->str + ")");
    else if (!result)
      error("null var detected");
    else if (result->is_abnormal && !result->is_tmp)
      error(at, "illegal var(" + result->name + ")");
    operands.push_back({ope, result});
  }
  if (operands.size() >= 2) {
    // The list's level chooses the operator kind, from comma (2) up to power (11). Any other level
    // with two or more operands cannot be allocated.
    switch (list->level) {
    case 2:
      return alloc_comma(out, operands);
    case 3:
      return alloc_let(out, operands);
    case 4:
      return alloc_if_eq(out, operands);
    case 5:
      return alloc_logic_ope(out, operands, "_or");
    case 6:
      return alloc_logic_ope(out, operands, "_exor");
    case 7:
      return alloc_logic_ope(out, operands, "_and");
    case 8:
      return alloc_comp_ope(out, operands);
    case 9:
      return alloc_add_sub(out, operands);
    case 10:
      return alloc_mul_div(out, operands);
    case 11:
      return alloc_power(out, operands);
    default:
      return alloc_error(list);
    }
  }
  if (operands.size() == 1)
    return operands.front().var;
  // An empty list is an error.
  error("terms count(0) < 1");
  return alloc_error(list);
}

// The null result marks an operand that has already been reported, so add_call skips it without a
// second message.
Var* Proc::alloc_error(Terms* list) {
  error("cannot allocate (" + terms_text(list) + ")");
  return nullptr;
}

namespace {

// The longest run of stacked negations a statement may hold: more than any design needs, few
// enough that the copies stay small (34 allocations of the innermost operand at most).
constexpr int32_t kMaxNegationRun = 8;

// The number of unary "-" stacked directly from `term` down.
int32_t negation_run(const Term* term) {
  // Counts the unary "-" signs stacked directly: "- - - x" gives 3. The count stops at the first
  // other operator or at a term that is not a unary operator.
  int32_t n = 0;
  for (; term && term->ope_term && term->ope_term->ope.str == "-"; term = term->ope_term->term)
    ++n;
  return n;
}

} // namespace

Var* Proc::alloc_ope_term(Var* out, Term* unary) {
  const std::string& op = unary->ope_term->ope.str;
  Term* operand = unary->ope_term->term;
  // Unary plus allocates its operand straight into out, with no call of its own.
  if (op == "+")
    return alloc_term(out, operand);
  // Each double negation allocates its inner operand twice (once as the negated operand,
  // once as the copy), so a run of n stacked signs costs work growing like the Fibonacci
  // numbers. Long runs are refused before they exhaust the memory.
  if (op == "-" && negation_run(unary) > kMaxNegationRun) {
    error("illegal form: more than " + std::to_string(kMaxNegationRun) + " negations in a row");
    // Returns out or a fresh temporary, so callers still get a variable to work with. No call
    // writes it.
    return out ? out : tmp_var();
  }
  // For "- - x", this allocates "-x" into a temporary with a _neg call. The next branch then
  // allocates x again, into out, which gives a _let when x is a variable.
  Var* in = alloc_term(nullptr, operand);
  if (!out)
    out = tmp_var();
  if (op == "-" && operand && operand->ope_term && operand->ope_term->ope.str == "-")
    return alloc_term(out, operand->ope_term->term); // a double negation copies the value
  std::string call_name;
  for (const UnaryCall& row : unary_calls)
    if (op == row.ope)
      call_name = row.name;
  // Allocation goes on under a descriptive call name, so the output still has a producing call.
  if (call_name.empty()) {
    call_name = "unary_operator(" + op + ")";
    error("unary operator(" + op + ") not proper");
  }
  add_call(call_name, {in}, out);
  return out;
}

Var* Proc::alloc_func(Var* out, FuncAlloc* func) {
  if (!out)
    out = tmp_var();
  AllocProc* call = arena->make<AllocProc>(); // its outputs keep no producing call
  call->name = func->name;
  call->ln = func->ln >= 0 ? func->ln : cur_ln;
  call->pos = {call->ln, func->ln >= 0 ? func->col : -1};
  // outcnt gives the function's number of outputs. With one output the call writes out directly.
  // With several, out becomes a bundle of fresh temporaries, one per output. With none, the error
  // is reported and the call is still made, with no outputs.
  int32_t n = outcnt(func->name);
  if (n == 1) {
    call->outvars.push_back(out);
  } else if (n > 1) {
    out->has_vars = true;
    out->vars.clear();
    for (int32_t i = 0; i < n; ++i) {
      Var* member = tmp_var();
      call->outvars.push_back(member);
      out->vars.push_back(member);
    }
  } else {
    error(call->pos, "function(" + func->name + ") not found");
  }
  // A comma list of arguments arrives as a bundle whose members become the inputs in order. A
  // single argument is used as it is, and a null result adds no input.
  Var* args = alloc_terms(nullptr, func->terms);
  if (args && !args->vars.empty()) {
    for (Var* v : args->vars)
      if (v)
        call->invars.push_back(v);
  } else if (args) {
    call->invars.push_back(args);
  }
  // Positions are looked up after the arguments are allocated, so they come from the arguments'
  // first mentions in the statement.
  for (const Var* v : call->invars)
    call->inpos.push_back(pos_of(v));
  for (const Var* v : call->outvars)
    call->outpos.push_back(pos_of(v));
  // The call is appended after its arguments' calls. Because it was not made through add_call,
  // alloc_let_ex finds no producer on these outputs and copies them with _let.
  alloc_procs.push_back(call);
  return out;
}

// The single-value operators cannot take a bundle. A bundled operand is reported and replaced by
// its first member, so "(a, b) + c" goes on with a. These messages carry the procedure's own line.
void Proc::simplify(std::vector<OpeVar>* operands, const std::string& what) {
  if (!operands) {
    if (errors)
      errors->Add(ln, "null var list for " + what);
    return;
  }
  for (OpeVar& operand : *operands) {
    if (!operand.var) {
      if (errors)
        errors->Add(ln, "ope_var has no var");
    } else if (!operand.var->vars.empty()) {
      if (errors)
        errors->Add(ln, what + " cannot process var list");
      operand.var = operand.var->vars.front();
    }
  }
}

Var* Proc::alloc_add_sub(Var* out, std::vector<OpeVar>& operands) {
  simplify(&operands, "operator('+' or '-')");
  std::vector<OpeVar> names, constants;
  for (const OpeVar& operand : operands) {
    if (!operand.var) {
      error("var is null");
      continue;
    }
    (is_name_operand(operand.var) ? names : constants).push_back(operand);
  }
  // A sum with only names or only constants is built as it is. A mixed sum adds each group on its
  // own (when the group has more than one member) and then adds the two, constants first.
  if (constants.empty())
    return alloc_add_sub_ex(out, names);
  if (names.empty())
    return alloc_add_sub_ex(out, constants);
  std::vector<OpeVar> pair;
  // Example: in "a - 1", the single constant keeps its inverse flag and comes first, so the result
  // is _neg_add(1, a). In "a + 1 + b + 2", _add(1, 2) and _add(a, b) go to temporaries, and a
  // final _add writes out.
  for (std::vector<OpeVar>* kind : {&constants, &names}) {
    if (kind->size() > 1)
      pair.push_back({Ope::from_text("+"), alloc_add_sub_ex(nullptr, *kind)});
    else
      pair.push_back(kind->front());
  }
  return alloc_add_sub_ex(out, pair);
}

Var* Proc::alloc_add_sub_ex(Var* out, std::vector<OpeVar> operands) {
  if (!out)
    out = tmp_var();
  // With fewer than two operands the error is reported. The only operand, if any, is returned, and
  // out is left unwritten.
  if (operands.size() < 2) {
    error("operand < 2");
    return operands.empty() ? nullptr : operands.front().var;
  }
  while (operands.size() > 2) { // pairwise: a + b + c + d is (a + b) + (c + d)
    std::vector<OpeVar> next;
    size_t i = 0;
    for (; i + 1 < operands.size(); i += 2) {
      Var* sum = tmp_var();
      add_call(add_sub_name(operands[i], operands[i + 1]), {operands[i].var, operands[i + 1].var},
               sum);
      // A partial sum is tagged "+" because its call already applied both operands' signs. An odd
      // operand at the end carries over with its own operator, so five operands take three levels.
      next.push_back({Ope::from_text("+"), sum});
    }
    if (i < operands.size())
      next.push_back(operands[i]);
    operands = std::move(next);
  }
  add_call(add_sub_name(operands[0], operands[1]), {operands[0].var, operands[1].var}, out);
  return out;
}

Var* Proc::alloc_mul_div(Var* out, std::vector<OpeVar>& operands) {
  simplify(&operands, "operator('*' or '/')");
  std::vector<Var*> numerators, denominators;
  // All divisors are multiplied into one denominator, so "a * b / c / d" becomes _div(_mul(a, b),
  // _mul(c, d)) with a single division.
  for (const OpeVar& operand : operands)
    (is_inverse(operand) ? denominators : numerators).push_back(operand.var);
  if (denominators.empty())
    return alloc_mul(out, numerators);
  Var* denominator = alloc_mul(nullptr, denominators);
  Var* numerator = alloc_mul(nullptr, numerators);
  return alloc_div(out, numerator, denominator);
}

Var* Proc::alloc_div(Var* out, Var* numerator, Var* denominator) {
  if (!out)
    out = tmp_var();
  add_call("_div", {numerator, denominator}, out);
  return out;
}

// Constants and names are multiplied in separate groups, then the constant product is multiplied
// with the name product, constants first, as in alloc_add_sub.
Var* Proc::alloc_mul(Var* out, std::vector<Var*> factors) {
  std::vector<Var*> names, constants;
  for (Var* v : factors) {
    if (!v) {
      error("var is null");
      continue;
    }
    (is_name_operand(v) ? names : constants).push_back(v);
  }
  if (constants.empty())
    return alloc_mul_ex(out, names);
  if (names.empty())
    return alloc_mul_ex(out, constants);
  Var* constant = constants.size() > 1 ? alloc_mul_ex(nullptr, constants) : constants.front();
  Var* name_part = names.size() > 1 ? alloc_mul_ex(nullptr, names) : names.front();
  return alloc_mul_ex(out, {constant, name_part});
}

Var* Proc::alloc_mul_ex(Var* out, std::vector<Var*> factors) {
  if (factors.empty()) {
    error("multiply operand < 2");
    return nullptr;
  }
  if (factors.size() == 1)
    return factors.front();
  // The pairwise levels use _mull when the settings ask for logic multipliers.
  const char* pair_name = eiviron && eiviron->use_logic_mul ? "_mull" : "_mul";
  while (factors.size() > 2) {
    std::vector<Var*> next;
    size_t i = 0;
    for (; i + 1 < factors.size(); i += 2) {
      Var* product = tmp_var();
      add_call(pair_name, {factors[i], factors[i + 1]}, product);
      next.push_back(product);
    }
    if (i < factors.size())
      next.push_back(factors[i]);
    factors = std::move(next);
  }
  if (!out)
    out = tmp_var();
  add_call("_mul", {factors[0], factors[1]}, out);
  return out;
}

// a ^ b ^ c is a ^ (b ^ c): the result of every level but the last is a temporary, made
// outermost first; the calls follow innermost first.
Var* Proc::alloc_power(Var* out, std::vector<OpeVar>& operands) {
  if (!out)
    out = tmp_var();
  if (operands.empty()) {
    error("terms(0) for power operation < 1");
    return nullptr;
  }
  if (operands.size() == 1)
    return operands.front().var;
  // Example: for "a ^ b ^ c", results is [out, t1]. The loop first makes _pow(b, c) into t1, then
  // _pow(a, t1) into out.
  std::vector<Var*> results{out};
  for (size_t i = 1; i + 1 < operands.size(); ++i)
    results.push_back(tmp_var());
  Var* right = operands.back().var;
  for (size_t i = results.size(); i-- > 0;) {
    add_call("_pow", {operands[i].var, right}, results[i]);
    right = results[i];
  }
  return out;
}

Var* Proc::alloc_logic_ope(Var* out, std::vector<OpeVar>& operands, const std::string& call_name) {
  simplify(&operands, "function(" + call_name + ")");
  if (operands.size() < 2) {
    error("terms(" + std::to_string(operands.size()) + ") for logic operation(" + call_name +
          ") < 2");
    return nullptr;
  }
  // Operands are combined pairwise level by level as in sums. A partial result keeps the operator
  // of its first operand, and an odd operand carries over to the next level.
  std::vector<OpeVar> current = operands;
  while (current.size() > 2) {
    std::vector<OpeVar> next;
    size_t i = 0;
    for (; i + 1 < current.size(); i += 2) {
      Var* partial = tmp_var();
      add_call(call_name, {current[i].var, current[i + 1].var}, partial);
      next.push_back({current[i].ope, partial});
    }
    if (i < current.size())
      next.push_back(current[i]);
    current = std::move(next);
  }
  if (!out)
    out = tmp_var();
  add_call(call_name, {current[0].var, current[1].var}, out);
  return out;
}

Var* Proc::alloc_comp_ope(Var* out, std::vector<OpeVar>& operands) {
  simplify(&operands, "function(comp)");
  // A count other than two is reported. With more than two, the first two are still compared.
  if (operands.size() != 2)
    error("terms(" + std::to_string(operands.size()) + ") for compair operator(" +
          (operands.size() > 1 ? ope_text(operands[1].ope) : std::string("none")) +
          ") should be 2");
  if (operands.size() < 2)
    return nullptr;
  if (!out)
    out = tmp_var();
  const std::optional<Ope>& ope = operands[1].ope;
  bool inv = ope && ope->inv;
  int32_t sel = ope ? ope->sel : 0;
  // The sign of sel picks the relation and the inverse flag negates it: below zero gives _lt or
  // _ge, zero gives _eq or _ne, and above zero gives _gt or _le.
  const char* call_name = sel < 0    ? (inv ? "_ge" : "_lt")
                          : sel == 0 ? (inv ? "_ne" : "_eq")
                                     : (inv ? "_le" : "_gt");
  add_call(call_name, {operands[0].var, operands[1].var}, out);
  return out;
}

Var* Proc::alloc_if_eq(Var* out, std::vector<OpeVar>& operands) {
  simplify(&operands, "function(if)");
  if (!out)
    out = tmp_var();
  std::string first = operands.size() > 1 ? ope_text(operands[1].ope) : "none";
  std::string second = operands.size() > 2 ? ope_text(operands[2].ope) : "none";
  // "c ? x : y" arrives as three operands whose second and third carry the operators "?" and ":".
  // Any other shape is refused and yields null.
  if (first != "?" || second != ":") {
    error("illegal if operands. first(" + first + ") should be '?' and second(" + second +
          ") should be ':'");
    return nullptr;
  }
  add_call("_if", {operands[0].var, operands[1].var, operands[2].var}, out);
  return out;
}

// a = b = c assigns c to b and then b to a; chained from the right without recursion.
Var* Proc::alloc_let(Var* /*out*/, std::vector<OpeVar>& operands) {
  if (operands.empty())
    return nullptr;
  // Example: "a = b = c" first assigns c to b, then b to a. The result is the leftmost target, and
  // out is not used.
  Var* right = operands.back().var;
  for (size_t i = operands.size() - 1; i-- > 0;)
    right = alloc_let_ex(operands[i].var, right);
  return right;
}

Var* Proc::alloc_let_ex(Var* left, Var* right) {
  // Both sides are split into their member variables, which are then paired in order, one value to
  // each target.
  std::vector<Var*> targets = left ? left->unstruct() : std::vector<Var*>{};
  std::vector<Var*> values = right ? right->unstruct() : std::vector<Var*>{};
  // A number on the left ("5 = a + 1") would become an output named by the number, which
  // no Verilog port can carry.
  bool constant_target = false;
  for (const Var* target : targets)
    if (target && target->is_const) {
      error(pos_of(target), "cannot assign to constant(" + target->name + ")");
      constant_target = true;
    }
  if (constant_target)
    return left;
  size_t k = 0;
  for (Var* value : values) {
    if (k >= targets.size())
      break;
    if (value->alloc_proc) {
      // The operator's call writes the target directly when its output is a temporary.
      AllocProc* producer = value->alloc_proc;
      std::vector<Var*> produced = producer->outvars;
      for (size_t j = 0; j < produced.size(); ++j) {
        Var* o = produced[j];
        if (k >= targets.size())
          break;
        if (o->is_tmp) {
          *o = *targets[k];
          if (j < producer->outpos.size()) // the output now stands where the target does
            producer->outpos[j] = pos_of(targets[k]);
        } else
          add_call("_let", {o}, targets[k]);
        ++k;
      }
    } else {
      add_call("_let", {value}, targets[k]);
      ++k;
    }
  }
  // Running out of values before every target is filled is an error. Values beyond the last target
  // are dropped by the breaks above.
  if (k < targets.size())
    error("var counts not match for '=' operator. left(" + std::to_string(targets.size()) +
          "), right(" + std::to_string(targets.size() - k) + ")");
  else if (!left || !right)
    error("illegal form");
  return left;
}

Var* Proc::alloc_comma(Var* out, std::vector<OpeVar>& operands) {
  if (operands.empty())
    return nullptr;
  if (!out)
    out = tmp_var();
  // A comma list makes no call. It only bundles the non-null operands into out, for function
  // arguments and multiple assignment to take apart.
  out->has_vars = true;
  out->vars.clear();
  for (const OpeVar& operand : operands)
    if (operand.var)
      out->vars.push_back(operand.var);
  return out;
}

} // namespace vlm
