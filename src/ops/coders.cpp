// Coder dispatch: the driver that codes one procedure instance into its own module, and
// the port check every fixed-arity coder starts with.
//
// Transformations:
//   procedure instance (Func with a body)  ->  child module "{name}_{id}" of the caller's
//   module, marked `_users`, whose ports are made by the "inport"/"outport" instances of
//   the body and whose contents are made by the coders of the body, in data-flow order.
#include "ops/coders.h"

#include <string>

#include "graph/link.h"
#include "netlist/module.h"
#include "workbench/arena.h"
#include "workbench/messages.h"

namespace vlm {

namespace {

// One pass over a body: every coder is offered its instance once; true when any of them
// coded something.
bool code_pass(Module* module, const std::vector<Func*>& funcs, IndentedList* list,
               Eiviron* eiviron, Errors* coder_errors) {
  bool progress = false;
  for (Func* f : funcs)
    if (f && f->coder && f->coder(module, f, list, eiviron, coder_errors))
      progress = true;
  return progress;
}

// An instance whose standard function has no generator can never be coded; say so, so
// that the compile does not pass with its output silently left at zero.
void report_missing_coders(const Func* top_func, IndentedList* list, Errors* coder_errors) {
  for (const Func* f : top_func->funcs) {
    if (!f || f->coder || f->done)
      continue;
    if (coder_errors)
      coder_errors->Add(f->ln, "no coder for function(" + f->name + ")");
    if (list)
      list->Add("*** error(func [" + top_func->name + "]): no coder for function(" + f->name + ")");
  }
}

} // namespace

bool Coders::fd_coder(Module* top_module, Func* top_func, IndentedList* list, Eiviron* eiviron,
                      Errors* coder_errors) {
  if (!top_module || !top_func || top_func->done)
    return false;

  // The caller's values must all be there before the body can be sized.
  for (const Port* port : top_func->inports) {
    if (!port)
      continue;
    if (!port->link) {
      if (coder_errors)
        coder_errors->Add(top_func->ln, "port(" + port->name + ") has no link");
      if (list)
        list->Add("*** error(func [" + top_func->name + "]): port(" + port->name +
                  ") has no link\r\n");
      return false;
    }
    if (!port->link->specified)
      return false;
  }

  Module* module = top_module->arena().make<Module>(top_func->name, top_module, list, eiviron,
                                                    coder_errors, top_func->ln);
  module->_users = true;

  // The body's "inport"/"outport" instances read and write the caller's links.
  for (Port* port : top_func->inports)
    if (port && port->func && !port->func->inports.empty() && port->func->inports[0])
      port->func->inports[0]->link = port->link;
  for (Port* port : top_func->outports)
    if (port && port->func && !port->func->outports.empty() && port->func->outports[0])
      port->func->outports[0]->link = port->link;

  // Each coder returns true at most once (it sets `done`), so a body of n instances needs
  // at most n passes with progress; the bound only guards against a coder that breaks
  // that rule.
  const size_t max_passes = top_func->funcs.size() + 1;
  for (size_t pass = 0; pass < max_passes; ++pass)
    if (!code_pass(module, top_func->funcs, list, eiviron, coder_errors))
      break;

  report_missing_coders(top_func, list, coder_errors);

  top_func->done = true;
  for (Port* port : top_func->outports)
    if (port && port->link)
      port->link->specified = true;
  return true;
}

bool Coders::io_check(Func* func, int32_t in_cnt, int32_t out_cnt, IndentedList* /*list*/,
                      Eiviron* /*eiviron*/, Errors* coder_errors) {
  if (!func || func->done)
    return false;
  auto error = [&](const std::string& msg) {
    if (coder_errors)
      coder_errors->Add(func->ln, msg);
  };

  bool inputs_ok = true;
  const auto in_count = static_cast<int64_t>(func->inports.size());
  if (in_cnt > in_count) {
    error("inports count(" + std::to_string(in_cnt) + ") > func->inports->Count(" +
          std::to_string(in_count) + ")");
    inputs_ok = false;
  } else {
    for (int32_t i = 0; i < in_cnt; ++i) {
      const Port* port = func->inports[static_cast<size_t>(i)];
      if (!port) {
        error("inport(" + std::to_string(i) + ") is null");
        inputs_ok = false;
      } else if (!port->link) {
        error("link of inport(" + std::to_string(i) + ") is null");
        inputs_ok = false;
      } else if (!port->link->specified) {
        inputs_ok = false;
      }
    }
  }

  bool outputs_ok = true;
  const auto out_count = static_cast<int64_t>(func->outports.size());
  if (out_cnt > out_count) {
    error("outport count(" + std::to_string(out_cnt) + ") > func->outports->Count(" +
          std::to_string(out_count) + ")");
    outputs_ok = false;
  } else {
    for (int32_t i = 0; i < out_cnt; ++i) {
      const Port* port = func->outports[static_cast<size_t>(i)];
      if (!port || !port->link) {
        error("outlink(" + std::to_string(i) + ") not connected");
        outputs_ok = false;
      }
    }
  }
  return inputs_ok && outputs_ok;
}

} // namespace vlm
