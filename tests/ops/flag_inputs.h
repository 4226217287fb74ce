// Links with variable flags for the operator tests: overflow and underflow always, a
// not-a-number wire when the settings keep one, and every combination of their values.
#pragma once

#include <string>

#include "graph/link.h"
#include "netlist/module.h"
#include "support/reference_eval.h"

namespace vlm::test {

// Adds variable of and uf flags to l, and a nan flag when `nan_wire`; returns the number of
// flag combinations (of = bit 0, uf = bit 1, nan = bit 2).
inline int add_flags(Module* m, Link* l, bool nan_wire) {
  l->of = m->new_flag(l->name() + "_of");
  l->uf = m->new_flag(l->name() + "_uf");
  if (nan_wire)
    l->nan = m->new_flag(l->name() + "_nan");
  return nan_wire ? 8 : 4;
}

// Sets the flags of l to the combination `flags`.
inline void set_flags(Link* l, int flags) {
  set_input(l->of, flags & 1);
  set_input(l->uf, (flags >> 1) & 1);
  if (l->nan)
    set_input(l->nan, (flags >> 2) & 1);
}

} // namespace vlm::test
