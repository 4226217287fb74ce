// The coders: one function per standard function (and one for procedure calls) that turns
// a function instance of the graph into netlist. Every coder has the signature `Coder`
// (graph/link.h): it builds the instance's wires and nodes in `module` (inline or in a
// child module of its own), fills the link bound to its out-port and marks it specified.
//
// The protocol all coders follow:
//   1. return false at once when the instance is already coded (`func->done`), when an
//      input link is not specified yet, or when the ports are broken (`io_check` reports
//      those);
//   2. read the in-links from `func->inports[i]->link`, the out-link from
//      `func->outports[0]->link`;
//   3. build the operation;
//   4. set `func->done`, mark the out-link specified, return true.
// `fd_coder` runs the coders of a procedure body in passes until a pass makes no
// progress, so a coder runs exactly once, as soon as all its inputs are ready.
//
// Child-module recipe, for an operator that gets its own Verilog module:
//   child = Module("_" + operator, module, list, eiviron, coder_errors, func->ln);
//   local inputs  = child->make_inlink("in1", outer in-link), "in2", "cond" (for "if");
//   local result  = Link::create("out", child), built from the local inputs;
//   child->set_outlink(outer out-link, local result, list).
//
// All coders are static and keep no state between calls; the settings arrive as a
// parameter. The families live in their own files:
//   ops/coders.cpp        fd_coder, io_check
//   ops/pass_through.cpp  inport, outport, let, neg, nan
//   the operator families (add_sub.cpp, compare.cpp, shift.cpp, ...) the others.
#pragma once

#include <cstdint>
#include <string>

namespace vlm {

class Module;
class Func;
class IndentedList;
class Eiviron;
class Errors;

class Coders {
public:
  explicit Coders(Eiviron* eiviron = nullptr) : eiviron(eiviron) {}
  Eiviron* eiviron = nullptr; // the settings of the Workbench that made this object

  // ---- Dispatch (ops/coders.cpp) ----
  // Codes a procedure call (or the entry procedure) into a new child module of
  // `top_module`; false while a caller-side input is not ready or has no link.
  static bool fd_coder(Module* top_module, Func* top_func, IndentedList* list, Eiviron* eiviron,
                       Errors* coder_errors);
  // True when `func` is not yet coded, has at least `in_cnt` in-ports whose links are all
  // specified and at least `out_cnt` out-ports that carry links. Broken ports are
  // reported to `coder_errors` at `func->ln`.
  static bool io_check(Func* func, int32_t in_cnt, int32_t out_cnt, IndentedList* list,
                       Eiviron* eiviron, Errors* coder_errors);

  // ---- Pass-through coders (ops/pass_through.cpp) ----
  static bool inport_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                           Errors* coder_errors);
  static bool outport_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                            Errors* coder_errors);
  static bool let_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors);
  static bool neg_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors);
  static bool nan_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors);

  // ---- Operator families, each implemented in its own file ----
#define VLM_CODER(name)                                                                            \
  static bool name(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,               \
                   Errors* coder_errors)
  // add_sub.cpp
  VLM_CODER(add_coder);
  VLM_CODER(sub_coder);
  VLM_CODER(neg_add_coder);
  VLM_CODER(neg_sub_coder);
  // compare.cpp, select and logic
  // The comparison `ope` ("ge", "lt", "ne", "eq", "le" or "gt"); the six coders below call it.
  static bool cmp_coder(Module* module, Func* func, IndentedList* list, Eiviron* eiviron,
                        Errors* coder_errors, const std::string& ope);
  VLM_CODER(ge_coder);
  VLM_CODER(lt_coder);
  VLM_CODER(ne_coder);
  VLM_CODER(eq_coder);
  VLM_CODER(le_coder);
  VLM_CODER(gt_coder);
  VLM_CODER(if_coder);
  VLM_CODER(and_coder);
  VLM_CODER(or_coder);
  VLM_CODER(exor_coder);
  VLM_CODER(not_coder);
  VLM_CODER(notnot_coder);
  VLM_CODER(signot_coder);
  VLM_CODER(signotnot_coder);
  // shift.cpp
  VLM_CODER(shl_all_coder);
  VLM_CODER(shr_all_coder);
  VLM_CODER(shl_pos_coder);
  VLM_CODER(shr_pos_coder);
  VLM_CODER(shl_neg_coder);
  VLM_CODER(shr_neg_coder);
  // convert.cpp, conversions and range operators
  VLM_CODER(toint2_coder);
  VLM_CODER(toint_coder);
  VLM_CODER(tofix_coder);
  VLM_CODER(fullfix_coder);
  VLM_CODER(clip_coder);
  VLM_CODER(reduce_coder);
  VLM_CODER(reduce2_coder);
  VLM_CODER(of_coder);
  VLM_CODER(uf_coder);
  VLM_CODER(toctn_coder);
  VLM_CODER(tounc_coder);
  VLM_CODER(mod_coder);
  // mul.cpp
  VLM_CODER(mul_coder);
  VLM_CODER(link_mul_coder);
  VLM_CODER(mull_coder);
  // norm.cpp
  VLM_CODER(norm_coder);
  VLM_CODER(norm_us_coder);
  // div.cpp
  VLM_CODER(div_coder);
  VLM_CODER(div2_coder);
  // sqrt.cpp
  VLM_CODER(sqrt_coder);
  VLM_CODER(sqrt2_coder);
  // power.cpp
  VLM_CODER(power_coder);
  VLM_CODER(power2_coder);
#undef VLM_CODER
};

} // namespace vlm
