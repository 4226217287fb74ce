// Small pieces every operator coder repeats: the out-link (made when the out-port has
// none), the child module of an operator that gets its own Verilog module, and the last
// step that marks the instance coded.
#pragma once

#include <string>

#include "graph/link.h"
#include "netlist/module.h"

namespace vlm {

// The link of the first out-port; a new Link("out", module) bound to it when it has none.
inline Link* out_link(Module* module, Func* func) {
  Link*& out = func->outports[0]->link;
  if (!out)
    out = Link::create("out", module);
  return out;
}

// A child module "{base}_{id}" of `module`, made for the instance `func`.
inline Module* child_module(Module* module, const std::string& base, const Func* func,
                            IndentedList* list, Eiviron* eiviron, Errors* coder_errors) {
  return module->arena().make<Module>(base, module, list, eiviron, coder_errors, func->ln);
}

// The value properties that travel with a link besides its wire ranges: the certainty,
// and the guaranteed bits of a certain value or the error ratio of an uncertain one.
inline void copy_certainty(Link* to, const Link* from) {
  to->set_certain(from->certain());
  if (from->certain())
    to->set_guaranteed_bits(from->guaranteed_bits());
  else
    to->set_error_ratio(from->error_ratio());
}

// The instance is coded and its result ready for its readers.
inline bool coded(Func* func, Link* out) {
  func->done = true;
  out->specified = true;
  return true;
}

} // namespace vlm
