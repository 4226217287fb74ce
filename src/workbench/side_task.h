// Work run on a second thread while the caller goes on with other work over the same
// netlist: on a large design the passes that only read it, or that write fields the others
// never touch, can share the two halves of a compile's end. The two sides must not write
// anything the other reads or writes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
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

// One second thread kept for a run of jobs handed over one at a time (a thread made for
// each would cost more than a short job). A thread that waits for the other spins a short
// while before it sleeps: waking a sleeping thread costs about as much as a short job.
// Without a thread to be had, each job runs in finish, on the caller's thread.
class SideWorker {
public:
  SideWorker() = default;
  // Waits for the job in hand, its failure dropped, and ends the thread.
  ~SideWorker();
  SideWorker(const SideWorker&) = delete;
  SideWorker& operator=(const SideWorker&) = delete;

  // Hands `job` over; the job before must be finished.
  void start(std::function<void()> job);
  // Whether the job in hand is done (true without one).
  bool idle();
  // Waits for the job in hand; what it threw (out of memory) is thrown here.
  void finish();

private:
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<void()> job_;
  bool in_hand_ = false; // handed over, not yet finished
  // Set under the mutex; read without it while a thread spins before it sleeps.
  std::atomic<bool> done_ = true; // the job in hand ran (or there is none)
  std::atomic<bool> stop_ = false;
  bool no_thread_ = false; // none could be made: jobs run in finish
  std::exception_ptr failure_;
  std::thread thread_;
};

} // namespace vlm
