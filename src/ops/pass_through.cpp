// The coders that pass values through without arithmetic: the ports of a procedure body
// ("inport", "outport"), copy ("_let", "let"), negation ("_neg", "neg") and the
// not-a-number test ("nan").
//
// Transformations:
//   inport    caller's link  ->  input port pairs of the procedure's module into its local link
//   outport   local link     ->  output port pairs into the caller's link
//   let       in-link        ->  out-link: let nodes for the mantissa and each optional wire
//   neg       in-link        ->  out-link: negated mantissa, exponent copied, of/uf exchanged
//   nan       in-link        ->  one-bit out-link: the link's not-a-number condition
// None of them makes a child module; everything is built inline in the given module.
#include <cstdint>
#include <string>

#include "graph/link.h"
#include "netlist/module.h"
#include "netlist/wire.h"
#include "ops/coders.h"
#include "ops/op_coder.h"
#include "workbench/arena.h"

namespace vlm {

namespace {

// Two's-complement negation without overflow trouble at the most negative value.
int64_t wrap_neg(int64_t v) {
  return static_cast<int64_t>(uint64_t{0} - static_cast<uint64_t>(v));
}

Link* in_link(const Func* func, size_t i) {
  return i < func->inports.size() && func->inports[i] ? func->inports[i]->link : nullptr;
}

Link* out_link(const Func* func, size_t i) {
  return i < func->outports.size() && func->outports[i] ? func->outports[i]->link : nullptr;
}

// The optional wire `field` of the link; when the link lacks it, a new certain wire named
// after the link's mantissa plus `suffix`, owned by `owner`.
Wire* ensure_wire(Link* link, Wire* Link::*field, const char* suffix, Module* module,
                  Module* owner) {
  Wire*& w = link->*field;
  if (!w)
    w = module->arena().make<Wire>(link->man->name + suffix, true, owner);
  return w;
}

// A new wire `name` in `module` made a copy (let node) of `src`.
Wire* copy_of(Module* module, const std::string& name, Wire* src) {
  Wire* w = module->arena().make<Wire>(name, module);
  module->let(w, module->mod_wire(src));
  return w;
}

// The links of a one-input, one-output call whose ports check out and whose links both
// have a mantissa; false when there is nothing to code yet or a port problem was reported.
bool unary_links(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                 Errors* coder_errors, Link*& in, Link*& out) {
  if (!module || !Coders::io_check(func, 1, 1, list, eiviron, coder_errors))
    return false;
  in = in_link(func, 0);
  out = out_link(func, 0);
  return in->man && out->man;
}

// The end of a pass-through: the output carries the certainty of `from` and is specified,
// the call is done.
bool passed_through(Func* func, Link* out, const Link* from) {
  copy_certainty(out, from);
  out->specified = true;
  func->done = true;
  return true;
}

} // namespace

// The body's view of one caller-side input: input port pairs from the caller's wires into
// the local link, one per wire the caller has. Wires the caller lacks are absent locally
// too, whatever the local link had before.
bool Coders::inport_coder(Module* module, Func* func, IndentedList* /*list*/, Eiviron* /*eiviron*/,
                          Errors* /*coder_errors*/) {
  if (!module || !func || func->done)
    return false;
  Link* in = in_link(func, 0);
  if (!in && !func->inports.empty() && func->inports[0] && func->inports[0]->func)
    in = in_link(func->inports[0]->func, 0);
  Link* out = out_link(func, 0);
  if (!in || !out || !in->specified || !in->man || !out->man)
    return false;

  module->add_inport(in->man, out->man);
  for (const LinkOptionalWire& o : kLinkOptionalWires) {
    if (Wire* caller = in->*o.field)
      module->add_inport(caller, ensure_wire(out, o.field, o.suffix, module, module));
    else
      out->*o.field = nullptr;
  }
  return passed_through(func, out, in);
}

// The mirror of inport_coder: output port pairs from the local link into the caller's.
bool Coders::outport_coder(Module* module, Func* func, IndentedList* /*list*/, Eiviron* /*eiviron*/,
                           Errors* /*coder_errors*/) {
  if (!module || !func || func->done)
    return false;
  Link* local = in_link(func, 0);
  if (local && !local->specified)
    return false;
  Link* out = out_link(func, 0);
  if (!out && !func->outports.empty() && func->outports[0] && func->outports[0]->func) {
    out = out_link(func->outports[0]->func, 0);
    func->outports[0]->link = out;
  }
  if (!out || !local || !local->specified || !local->man || !out->man)
    return false;

  module->add_outport(out->man, local->man);
  for (const LinkOptionalWire& o : kLinkOptionalWires) {
    if (Wire* inner = local->*o.field)
      module->add_outport(ensure_wire(out, o.field, o.suffix, module, out->man->module), inner);
    else
      out->*o.field = nullptr;
  }
  return passed_through(func, out, local);
}

// out = in: a let node per wire of the input. Only the first input is read ("let" has a
// second one that the copy ignores).
bool Coders::let_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  Link* in = nullptr;
  Link* out = nullptr;
  if (!unary_links(module, func, list, eiviron, coder_errors, in, out))
    return false;

  module->let(out, in);
  return passed_through(func, out, in);
}

// out = -in. The mantissa is read negated by its let node, so the output keeps the
// input's vector range mirrored, bias included, and costs no adder. Negation exchanges
// the overflow flags; the exponent and the not-a-number flag pass unchanged.
bool Coders::neg_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors) {
  Link* in = nullptr;
  Link* out = nullptr;
  if (!unary_links(module, func, list, eiviron, coder_errors, in, out))
    return false;

  Wire* src = in->man;
  const bool certain = src->certain;
  if (src->width() == 0) {
    out->man->set_prop(certain, 0, 0, wrap_neg(src->bias));
  } else {
    ModWire* r = module->mod_wire(src);
    r->_neg = true;
    r->_valid = false; // the negated range is read again from the wire
    out->man->set_prop(certain, wrap_neg(src->maximum), wrap_neg(src->minimum),
                       wrap_neg(src->bias));
    module->mod_node(kOpeLet, out->man, r);
  }

  const std::string name = out->man->name;
  if (in->exp)
    out->exp = copy_of(module, name + "_exp", in->exp);
  if (in->of)
    out->uf = copy_of(module, name + "_uf", in->of);
  if (in->uf)
    out->of = copy_of(module, name + "_of", in->uf);
  if (in->nan)
    out->nan = copy_of(module, name + "_nan", in->nan);

  return passed_through(func, out, in);
}

// out = (in is not a number): a one-bit certain link without exponent or flags; the
// constant 0 when the input can never be a not-a-number.
bool Coders::nan_coder(Module* module, Func* func, IndentedList* /*list*/, Eiviron* /*eiviron*/,
                       Errors* /*coder_errors*/) {
  if (!module || !func || func->done)
    return false;
  Link* in = in_link(func, 0);
  Link* out = out_link(func, 0);
  if (!in || !in->specified || !out || !out->man)
    return false;

  Wire* n = module->is_nan(in);
  if (n) {
    out->man->set_prop(true, n->minimum, n->maximum, n->bias);
    if (n->width() != 0)
      module->mod_node(kOpeLet, out->man, module->mod_wire(n));
  } else {
    out->man->set_prop(true, 0, 0, 0);
  }
  out->exp = nullptr;
  out->of = nullptr;
  out->uf = nullptr;
  out->set_certain(true);
  out->specified = true;
  func->done = true;
  return true;
}

} // namespace vlm
