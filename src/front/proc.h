// Variables, terms and procedures: what the expression parser builds and the allocator
// turns into calls of standard functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "front/ope.h"
#include "workbench/messages.h"

namespace vlm {

class Arena;
class Eiviron;
class Errors;
class IndentedList;
class AllocProc;
class Proc;
class Terms;
class Term;

class Var {
public:
  explicit Var(std::string name); // classifies the name (constant, name, abnormal)
  std::string name;
  bool is_const = false;
  bool is_zero = false;
  bool is_name = false;
  bool is_abnormal = false;
  bool est_const = false;
  bool is_tmp = false;
  AllocProc* alloc_proc = nullptr;
  bool has_vars = false; // `vars` is present (a list variable)
  std::vector<Var*> vars;
  // Flat list of members, recursively, or the variable itself without members.
  std::vector<Var*> unstruct();
};

struct OpeTerm {
  Ope ope;
  Term* term = nullptr; // absent when the operand is missing
};

struct FuncAlloc {
  std::string name;
  Terms* terms = nullptr;
  Proc* proc = nullptr;
  int32_t ln = -1;  // the line of the function's name
  int32_t col = -1; // and its column
};

// One operand: exactly one of ope_term, terms, func_alloc, var is set (a unary "+" on a
// constant, which the optimiser reports, keeps both its unary part and the constant).
class Term {
public:
  OpeTerm* ope_term = nullptr;
  Terms* terms = nullptr;
  FuncAlloc* func_alloc = nullptr;
  Var* var = nullptr;
  std::optional<Ope> ope; // binary operator written before this term
  int32_t ln = -1;        // the line of the term's first token (a statement: its first line)
  int32_t col = -1;       // the column of that token, -1 when not known
  Proc* proc = nullptr;   // the procedure whose statement holds the term
};

class Terms {
public:
  int32_t level = -1;
  std::vector<Term*> terms; // an entry is nullptr where the parser could not read a term
  std::optional<Ope> dangling;
  Proc* proc = nullptr;
  int32_t ln = -1;
};

class AllocProc {
public:
  std::string name;
  std::vector<Var*> invars;
  std::vector<Var*> outvars;
  int32_t ln = -1; // a function's call: its name's line; an operator: the statement's
  SourcePos pos;   // the function's name, or the statement's line without a column
  // Where each named variable of the call stands in its statement (parallel to `invars`
  // and `outvars`): a message about one of them names that line.
  std::vector<SourcePos> inpos;
  std::vector<SourcePos> outpos;
  // Where in-variable `i` / out-variable `j` stands (the call's line when not known).
  SourcePos in_pos(size_t i) const { return i < inpos.size() ? inpos[i] : SourcePos{ln, -1}; }
  SourcePos out_pos(size_t j) const { return j < outpos.size() ? outpos[j] : SourcePos{ln, -1}; }
};

struct OpeVar {
  std::optional<Ope> ope;
  Var* var = nullptr;
};

class Proc {
public:
  Proc(Arena* arena, Eiviron* eiviron, Errors* errors, IndentedList* list, int32_t ln);

  std::string name;
  int32_t level = 0;
  std::vector<Var*> inports;
  std::vector<Var*> outports;
  Proc* parent = nullptr;
  std::vector<Proc*> children;
  Terms* root_terms = nullptr; // level -1
  std::vector<AllocProc*> alloc_procs;
  std::vector<Var*> vars;
  int32_t tmp_idx = 0;
  Arena* arena = nullptr;
  Eiviron* eiviron = nullptr;
  Errors* errors = nullptr;
  IndentedList* list = nullptr;
  int32_t ln = -1;
  // Line index of the statement being allocated: messages and calls carry it.
  int32_t cur_ln = -1;
  // Where each variable named in the statement being allocated first stands.
  std::unordered_map<const Var*, SourcePos> use_pos;
  // Where `v` stands in the statement being allocated (the statement's line without a
  // column when it is not named there, as a temporary).
  SourcePos pos_of(const Var* v) const;

  Var* get_var(const std::string& token);
  Var* tmp_var();
  Proc* search(const std::string& name);
  void make_ioports();
  // True when a call cycle is reachable from this procedure; `names` holds the current
  // call path while the walk runs.
  bool rec_check(std::vector<std::string>& names, IndentedList* list, Errors* errors);
  int32_t outcnt(const std::string& name);

  // Allocation of terms into calls (front/alloc.cpp). Each returns the variable that
  // holds the result, or nullptr; `out` is the variable the result must go to, or nullptr.
  Var* alloc_term(Var* out, Term* term);
  Var* alloc_var(Var* out, Var* v);
  Var* alloc_terms(Var* out, Terms* list);
  Var* alloc_ope_term(Var* out, Term* unary);
  Var* alloc_func(Var* out, FuncAlloc* call);
  Var* alloc_error(Terms* list);
  Var* alloc_add_sub(Var* out, std::vector<OpeVar>& operands);
  Var* alloc_add_sub_ex(Var* out, std::vector<OpeVar> operands);
  Var* alloc_mul_div(Var* out, std::vector<OpeVar>& operands);
  Var* alloc_mul(Var* out, std::vector<Var*> vars);
  Var* alloc_mul_ex(Var* out, std::vector<Var*> vars);
  Var* alloc_div(Var* out, Var* numerator, Var* denominator);
  Var* alloc_power(Var* out, std::vector<OpeVar>& operands);
  Var* alloc_logic_ope(Var* out, std::vector<OpeVar>& operands, const std::string& name);
  Var* alloc_comp_ope(Var* out, std::vector<OpeVar>& operands);
  Var* alloc_if_eq(Var* out, std::vector<OpeVar>& operands);
  Var* alloc_let(Var* out, std::vector<OpeVar>& operands);
  Var* alloc_let_ex(Var* left, Var* right);
  Var* alloc_comma(Var* out, std::vector<OpeVar>& operands);
  // Checks the operands of an operator rule; `what` names the rule in the messages.
  void simplify(std::vector<OpeVar>* operands, const std::string& what);

private:
  // A call appended to `alloc_procs`; with an output it becomes that output's producer.
  AllocProc* add_call(const std::string& name, std::vector<Var*> invars, Var* out);
  void error(const std::string& msg);
  void error(SourcePos at, const std::string& msg);
  // The temporary of that name ("_var<n>"), or nullptr.
  Var* tmp_named(std::string_view token) const;
  // The first variable of each name, keyed by a view of that variable's name; temporaries
  // are in `tmp_vars_`, by number.
  std::unordered_map<std::string_view, Var*> var_index_;
  std::vector<Var*> tmp_vars_;
};

// The text of a list in "cannot allocate ({0})".
std::string terms_text(const Terms* list);
std::string term_text(const Term* term);

} // namespace vlm
