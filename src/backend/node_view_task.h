// The node view written on a thread of its own while the caller writes the Verilog text,
// the design report and the definedness check of the same netlist. All of them only read
// the netlist, and on a large design the node view is a third of that work.
//
// What the node view logs goes to a list of its own and joins the log when the view is
// finished, at the place the caller names: the log then reads exactly as if the view had
// been written before (or after) the caller's own work.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <thread>

#include "workbench/messages.h"

namespace vlm {

class Module;

class NodeViewTask {
public:
  // Starts appending the node view of `module` at nesting `level` to `out`. Until finish,
  // nothing may change the netlist or `out`.
  NodeViewTask(const Module* module, int32_t level, std::string& out, IndentedList& log);
  // Waits for a view that was never finished; its messages are dropped.
  ~NodeViewTask();
  NodeViewTask(const NodeViewTask&) = delete;
  NodeViewTask& operator=(const NodeViewTask&) = delete;

  // Waits for the view and puts what it logged into the log before entry `at` (at the end
  // when `at` is past it). A failure of the view (out of memory) is thrown here.
  void finish(std::size_t at);

private:
  void write();

  const Module* module_;
  int32_t level_;
  std::string& out_;
  IndentedList& log_;
  IndentedList own_log_;
  std::thread thread_;
  std::exception_ptr failure_;
  bool written_ = false; // by a thread, or to be written in finish when none could start
};

} // namespace vlm
