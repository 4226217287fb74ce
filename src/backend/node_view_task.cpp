#include "backend/node_view_task.h"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include "backend/cleanup.h"

namespace vlm {

NodeViewTask::NodeViewTask(const Module* module, int32_t level, std::string& out, IndentedList& log)
    : module_(module), level_(level), out_(out), log_(log) {
  own_log_.cur_level = log.cur_level;
  try {
    thread_ = std::thread([this] { write(); });
    written_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the view is written in finish, on this thread.
  }
}

NodeViewTask::~NodeViewTask() {
  if (thread_.joinable())
    thread_.join();
}

void NodeViewTask::write() {
  try {
    node_report(module_, level_, out_, &own_log_);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

void NodeViewTask::finish(std::size_t at) {
  if (thread_.joinable())
    thread_.join();
  else if (!written_) {
    written_ = true;
    write();
  }
  if (failure_)
    std::rethrow_exception(std::exchange(failure_, nullptr));
  std::vector<IntStr>& entries = log_.list;
  const auto place = entries.begin() + static_cast<std::ptrdiff_t>(std::min(at, entries.size()));
  entries.insert(place, std::make_move_iterator(own_log_.list.begin()),
                 std::make_move_iterator(own_log_.list.end()));
  own_log_.list.clear();
}

} // namespace vlm
