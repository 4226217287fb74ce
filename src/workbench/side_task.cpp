#include "workbench/side_task.h"

#ifdef __linux__
#include <sched.h>
#endif

#include <chrono>
#include <system_error>
#include <utility>

namespace vlm {
namespace {

// Whether this process may run on more than one processor: on a single one, a thread that
// spins only keeps the other from running.
bool several_processors() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    return CPU_COUNT(&set) > 1;
#endif
  return std::thread::hardware_concurrency() > 1;
}

// Spins until `ready` holds, or for at most about 50 microseconds (not at all on a single
// processor).
template <class Ready> void spin_until(Ready ready) {
  static const bool spins = several_processors();
  if (!spins)
    return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
  for (;;) {
    for (int k = 0; k < 64; ++k) {
      if (ready())
        return;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#endif
    }
    if (std::chrono::steady_clock::now() >= until)
      return;
  }
}

// Runs `work`; returns what it threw, if anything.
std::exception_ptr run_caught(const std::function<void()>& work) {
  try {
    work();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

} // namespace

SideTask::SideTask(std::function<void()> work) : work_(std::move(work)) {
  try {
    thread_ = std::thread([this] { run(); });
    ran_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: finish runs the work.
  }
}

SideTask::~SideTask() {
  if (thread_.joinable())
    thread_.join();
}

void SideTask::run() {
  failure_ = run_caught(work_);
}

void SideTask::finish() {
  if (thread_.joinable())
    thread_.join();
  else if (!ran_) {
    ran_ = true;
    run();
  }
  if (failure_)
    std::rethrow_exception(std::exchange(failure_, nullptr));
}

SideWorker::~SideWorker() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void SideWorker::start(std::function<void()> job) {
  if (!thread_.joinable() && !no_thread_) {
    try {
      thread_ = std::thread([this] { loop(); });
    } catch (const std::system_error&) {
      no_thread_ = true;
    }
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    in_hand_ = true;
    done_ = false;
  }
  changed_.notify_all();
}

bool SideWorker::idle() {
  return done_.load();
}

void SideWorker::finish() {
  std::exception_ptr failure;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!in_hand_)
      return;
    if (no_thread_) {
      lock.unlock();
      failure = run_caught(job_);
      lock.lock();
      done_ = true;
    } else {
      lock.unlock();
      spin_until([this] { return done_.load(std::memory_order_relaxed); });
      lock.lock();
      changed_.wait(lock, [this] { return done_.load(); });
      failure = std::exchange(failure_, nullptr);
    }
    in_hand_ = false;
    job_ = nullptr;
  }
  if (failure)
    std::rethrow_exception(failure);
}

void SideWorker::loop() {
  for (;;) {
    spin_until([this] {
      return stop_.load(std::memory_order_relaxed) || !done_.load(std::memory_order_relaxed);
    });
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return stop_ || !done_; });
    if (done_)
      return; // stopped, nothing in hand
    lock.unlock();
    std::exception_ptr failure = run_caught(job_);
    lock.lock();
    failure_ = failure;
    done_ = true;
    changed_.notify_all();
  }
}

} // namespace vlm
