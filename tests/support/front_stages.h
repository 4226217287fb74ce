// The front-end stages of a compile, for tests that look at what they leave behind: the
// root procedure the source is parsed into, and the optimisation and allocation that
// follow the parse.
#pragma once

#include "front/proc.h"

namespace vlm::test {

// The root procedure of a compile: level -1, named "_root".
Proc* make_root_proc(Arena* arena, Eiviron* eiviron, Errors* errors, IndentedList* list);

// The three optimisation passes over the root statements (when the parse left any),
// then the allocation of every procedure's calls.
void optimize_and_allocate(Proc* root);

} // namespace vlm::test
