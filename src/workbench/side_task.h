// Work run on a second thread while the caller goes on with other work over the same
// netlist: on a large design the passes that only read it, or that write fields the others
// never touch, can share the two halves of a compile's end. The two sides must not write
// anything the other reads or writes.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace vlm {

class SideTask {
public:
  // Starts `work`. Without a thread to be had it runs in finish, on the caller's thread.
  explicit SideTask(std::function<void()> work);
  // Waits for work never finished; its failure, if any, is dropped.
  ~SideTask();
  SideTask(const SideTask&) = delete;
  SideTask& operator=(const SideTask&) = delete;

  // Waits for the work; what it threw (out of memory) is thrown here.
  void finish();

private:
  void run();

  std::function<void()> work_;
  std::exception_ptr failure_;
  bool ran_ = false; // started on a thread, or run in finish
  std::thread thread_;
};

} // namespace vlm
