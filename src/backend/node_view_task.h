// The node view written on a thread of its own while the caller writes the Verilog text and
// the design report of the same netlist. These only read the netlist, and on a large
// design the node view is a third of that work.
//
// What the node view logs goes to a list of its own and joins the log when the view is
// finished, at the place the caller names: the log then reads exactly as if the view had
// been written before (or after) the caller's own work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "workbench/messages.h"
#include "workbench/side_task.h"

namespace vlm {

class Module;

class NodeViewTask {
public:
  // Starts appending the node view of `module` at nesting `level` to `out`; `after`, when
  // given, runs on the same thread once the view is written (more work that logs nothing,
  // such as the definedness check). Until finish, nothing may change the netlist or `out`.
  NodeViewTask(const Module* module, int32_t level, std::string& out, IndentedList& log,
               std::function<void()> after = {});

  // Waits for the view and puts what it logged into the log before entry `at` (at the end
  // when `at` is past it). A failure of the view (out of memory) is thrown here. A view
  // never finished logs nothing.
  void finish(std::size_t at);

private:
  IndentedList& log_;
  IndentedList own_log_;
  SideTask task_; // last: it starts when the rest is ready
};

} // namespace vlm
