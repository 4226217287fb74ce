// The text form of terms and lists used in allocation messages.
#include <string>

#include "front/proc.h"

namespace vlm {

// Builds the text recursively: the first present of ope_term, terms, func_alloc and var decides
// the form, and a term with none of them gives "none"; p is the term's operator text, or empty.
std::string term_text(const Term* term) {
  if (!term)
    return "none";
  std::string p = term->ope ? term->ope->str : "";
  if (term->ope_term) {
    const std::string& op = term->ope_term->ope.str;
    std::string operand = term_text(term->ope_term->term);
    // Only this branch drops the space when p is empty; the others always put a space after p.
    if (!p.empty())
      return p + " " + op + operand + " <ope_term>";
    return op + operand + " <ope_term>";
  }
  if (term->terms) {
    std::string text = p + " [";
    const std::vector<Term*>& terms = term->terms->terms;
    for (size_t i = 0; i < terms.size(); ++i) {
      if (i > 0)
        text += " ";
      text += term_text(terms[i]);
    }
    return text + "]  <terms>";
  }
  if (term->func_alloc) {
    std::string text = p + " " + term->func_alloc->name + " (";
    if (!term->func_alloc->terms) {
      text += ") <<<func_alloc->terms is null>>>";
    } else {
      const std::vector<Term*>& args = term->func_alloc->terms->terms;
      for (size_t i = 0; i < args.size(); ++i)
        text += term_text(args[i]) + (i + 1 < args.size() ? ", " : ")");
    }
    return text + " <func>";
  }
  if (term->var) {
    std::string flags;
    if (term->var->is_const)
      flags += ":is_const";
    if (term->var->est_const)
      flags += ":est_const";
    // A var with both flags gets ":is_const:est_const"; ":var" appears only when neither flag is
    // set.
    if (flags.empty())
      flags = ":var";
    return p + " " + term->var->name + " <link" + flags + ">";
  }
  return "none";
}

std::string terms_text(const Terms* list) {
  if (!list)
    return "none";
  std::string text = "terms: level(" + std::to_string(list->level) + "), dangling(" +
                     (list->dangling ? list->dangling->str : std::string("dangling:null")) +
                     "), term:";
  // Each term is preceded by one space, so an empty list ends with "term:".
  for (const Term* term : list->terms) {
    text += ' ';
    text += term_text(term);
  }
  return text;
}

} // namespace vlm
