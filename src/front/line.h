// One logical line of the source: its tokens with a cursor, and the operator-precedence
// reading of expressions into flat lists of terms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "front/ope.h"
#include "workbench/messages.h"

namespace vlm {

class Proc;
class Term;
class Terms;

class Line {
public:
  Line(Proc* proc, int32_t ln);

  int32_t level = 0; // leading spaces of the logical line
  Proc* proc = nullptr;
  std::vector<std::string> tokens;
  int32_t cur = 0;
  int32_t ln = -1; // the statement's line in messages that name no token: its first line
  // Where each token stands in the source (parallel to `tokens`); without it every token
  // stands on line `ln`.
  std::vector<SourcePos> token_pos;

  // The next token with the line index (and column) of the physical line that holds it,
  // advancing; past the end IntStr(-1, "$").
  IntStr next_token();
  // The same without advancing.
  IntStr top_token() const;
  // Where token `i` stands.
  SourcePos pos(int32_t i) const;
  // The line of the last token read (the first token's before any was read), without a
  // column: where a statement that cannot be read further broke off.
  SourcePos here() const;
  // True at the end of the tokens.
  bool at_end() const { return cur >= static_cast<int32_t>(tokens.size()); }

  // The next operator of the line; unknown operator tokens are reported and skipped.
  Ope get_ope(Errors* errors);
  // The next term, or nullptr after an error.
  Term* get_term(IndentedList* list, Errors* errors, Proc* proc, int32_t ln);
  // The list that starts with `term` and `ope`, or nullptr after an error.
  Terms* proc_terms(Term* term, const Ope& ope, IndentedList* list, Errors* errors, Proc* proc,
                    int32_t ln);
  // A whole expression.
  Terms* proc_terms(IndentedList* list, Errors* errors, Proc* proc, int32_t ln);

  // Nesting of terms and lists that one line may reach; deeper input is reported as
  // "illegal form: nested deeper than 1000 levels" and the rest of the line is dropped, so
  // no input can exhaust the stack.
  static constexpr int32_t max_depth = 1000;
  // The nesting limit was hit: the statement is incomplete and is not to be used.
  bool too_deep() const { return too_deep_; }

private:
  void error(Errors* errors, SourcePos at, const std::string& msg);
  // True when the nesting went past max_depth: reported once per line, and the rest of
  // the line dropped.
  bool beyond_max_depth(Errors* errors);
  Term* new_term(Proc* proc, SourcePos at);
  // A term holding `list`, placed where the list's first term stands.
  Term* term_of(Terms* list, Proc* proc, int32_t ln);
  Terms* call_arguments(IndentedList* list, Errors* errors, Proc* proc, int32_t ln);

  int32_t depth_ = 0;
  bool too_deep_ = false; // the nesting limit was hit: the line is abandoned quietly
};

} // namespace vlm
