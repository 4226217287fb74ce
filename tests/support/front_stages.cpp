/*
 * Builds the root procedure of a compile, then runs the three optimisation passes over its root
 * statements before term2func.
 */
#include "support/front_stages.h"

#include "front/parse.h"
#include "front/proc.h"
#include "workbench/arena.h"

namespace vlm::test {

Proc* make_root_proc(Arena* arena, Eiviron* eiviron, Errors* errors, IndentedList* list) {
  Proc* root = arena->make<Proc>(arena, eiviron, errors, list, -1);
  root->level = -1;
  root->name = "_root";
  return root;
}

void optimize_and_allocate(Proc* root) {
  if (root->root_terms) {
    // optimize1 and optimize3 may return a different term, so those loops write the result back
    // through the reference; optimize2's result is not stored.
    for (Term*& t : root->root_terms->terms)
      t = optimize1(t);
    for (Term* t : root->root_terms->terms)
      optimize2(t);
    for (Term*& t : root->root_terms->terms)
      t = optimize3(t);
  }
  term2func(root);
}

} // namespace vlm::test
