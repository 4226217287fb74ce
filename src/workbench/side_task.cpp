#include "workbench/side_task.h"

#include <system_error>
#include <utility>

namespace vlm {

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
  try {
    work_();
  } catch (...) {
    failure_ = std::current_exception();
  }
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

} // namespace vlm
