/*
 * Writes the node view on a side task, logging into a private list at the caller's indent level,
 * and splices that list into the caller's log on finish.
 */
#include "backend/node_view_task.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "backend/cleanup.h"

namespace vlm {

NodeViewTask::NodeViewTask(const Module* module, int32_t level, std::string& out, IndentedList& log,
                           std::function<void()> after)
    : log_(log), own_log_{{}, log.cur_level},
      task_([this, module, level, &out, after = std::move(after)] {
        node_report(module, level, out, &own_log_);
        if (after)
          after();
      }) {}

void NodeViewTask::finish(std::size_t at) {
  task_.finish();
  std::vector<IntStr>& entries = log_.list;
  // An index past the end is clamped to the log's size, so the entries are then appended.
  const auto place = entries.begin() + static_cast<std::ptrdiff_t>(std::min(at, entries.size()));
  entries.insert(place, std::make_move_iterator(own_log_.list.begin()),
                 std::make_move_iterator(own_log_.list.end()));
  own_log_.list.clear();
}

} // namespace vlm
