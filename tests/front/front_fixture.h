// A compile's front-end state for tests: the arena, settings, error list, log and root
// procedure, with printers for term shapes and allocated calls.
#pragma once

#include <string>
#include <vector>

#include "front/compile_commons.h"
#include "front/line.h"
#include "front/parse.h"
#include "front/proc.h"
#include "workbench/arena.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {

// Shape of a term: a variable is its name, a unary term "op(operand)", a call
// "name(arguments)", a list "{level: t1 op t2 ...}" where every operator written before a
// term precedes it; an absent term is "#".
std::string shape(const Term* term);
std::string shape(const Terms* list);

// "out = name(in, ...)" for a call; several outputs are joined by ", ", none is "-".
std::string call_text(const AllocProc* call);

class Front {
public:
  Front();
  Arena arena;
  Eiviron eiviron;
  Errors errors;
  IndentedList list;
  Errors coder_errors;
  CompileCommons commons;
  Proc* root = nullptr;
  Module* dummy = nullptr; // holds the "#inport" links

  // parse only.
  void parse_text(const std::string& text);
  // parse, optimise the root statements, allocate everything.
  void compile_text(const std::string& text);
  // The root statements as shapes, one per statement.
  std::vector<std::string> statements(const Proc* proc = nullptr) const;
  // The calls of a procedure (the root by default).
  std::vector<std::string> calls(const Proc* proc = nullptr) const;
  // Every message as "ln: text".
  std::vector<std::string> messages() const;
  // The procedure with that name anywhere in the tree.
  Proc* find(const std::string& name) const;
};

} // namespace vlm::test
