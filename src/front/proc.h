// Variables, terms and procedures: what the expression parser builds and the allocator
// turns into calls of standard functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "front/ope.h"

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
  int32_t ln = -1;
};

// One operand: exactly one of ope_term, terms, func_alloc, var is set.
class Term {
public:
  OpeTerm* ope_term = nullptr;
  Terms* terms = nullptr;
  FuncAlloc* func_alloc = nullptr;
  Var* var = nullptr;
  std::optional<Ope> ope; // binary operator written before this term
  int32_t ln = -1;
};

class Terms {
public:
  int32_t level = -1;
  std::vector<Term*> terms;
  std::optional<Ope> dangling;
  Proc* proc = nullptr;
  int32_t ln = -1;
};

class AllocProc {
public:
  std::string name;
  std::vector<Var*> invars;
  std::vector<Var*> outvars;
  int32_t ln = -1;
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

  Var* get_var(const std::string& token);
  Var* tmp_var();
  Proc* search(const std::string& name);
  void make_ioports();
  bool rec_check(std::vector<std::string>& names, IndentedList* list, Errors* errors);
  int32_t outcnt(const std::string& name);
  // Allocation of terms into calls (see front/alloc.cpp).
  Var* alloc_term(Var* out, Term* term);
};

} // namespace vlm
