/*
 * Turns one or two Errors lists into display rows. Both functions pass their lists through
 * sorted_by_line, which inserts every message into an IntStrBT and reads them back in stable line
 * order. They then build ShownMessage rows and write the ordered messages back into the first
 * list, so that a row's position also finds its message.
 */
#include "workbench/error_list.h"

#include <set>
#include <string_view>

namespace vlm {
namespace {

std::vector<IntStr> sorted_by_line(const std::vector<const Errors*>& lists) {
  IntStrBT tree;
  for (const Errors* errors : lists)
    for (const IntStr& msg : errors->err_msgs)
      tree.insert(msg);
  return tree.sort();
}

} // namespace

std::string ShownMessage::display() const {
  return (indented ? "    line(" : "line(") + std::to_string(line) + "): " + text;
}

std::vector<ShownMessage> show_error_list(Errors& errors) {
  std::vector<IntStr> sorted = sorted_by_line({&errors});
  std::vector<ShownMessage> shown;
  std::vector<IntStr> kept;
  std::set<std::string_view> texts_on_line; // texts already shown on the current line
  for (const IntStr& msg : sorted) {
    // A message starts a new group when its line differs from the last kept message. For example,
    // (3,"a"), (3,"a"), (3,"b") gives "a" unindented, the second "a" dropped and "b" indented.
    bool new_line = kept.empty() || kept.back().level != msg.level;
    if (new_line) {
      texts_on_line.clear();
    }
    // The views point into `sorted`, which outlives the set.
    if (!texts_on_line.insert(msg.str).second)
      continue;
    shown.push_back({msg.level, msg.str, !new_line, msg.col});
    kept.push_back(msg);
  }
  errors.err_msgs = std::move(kept);
  return shown;
}

std::vector<ShownMessage> show_error_lists(Errors& errors1, const Errors& errors2) {
  std::vector<IntStr> sorted = sorted_by_line({&errors1, &errors2});
  std::vector<ShownMessage> shown;
  for (const IntStr& msg : sorted)
    shown.push_back({msg.level, msg.str, false, msg.col});
  errors1.err_msgs = std::move(sorted);
  return shown;
}

} // namespace vlm
