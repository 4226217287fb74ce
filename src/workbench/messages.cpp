/*
 * Implements the message collectors. Errors appends (line, text) records and counts errors and
 * warnings separately. IndentedList tags each text with the depth set by Push/Pop and renders it.
 * IntStrBT orders records by level for the error-list display.
 */
#include "workbench/messages.h"

#include <utility>

namespace vlm {

void Errors::Add(int32_t idx, std::string msg) {
  err_msgs.push_back({idx, std::move(msg)});
  ++errors;
}

void Errors::Add(SourcePos pos, std::string msg) {
  err_msgs.push_back({pos.ln, std::move(msg), pos.col});
  ++errors;
}

void Errors::add_warning(int32_t idx, std::string msg) {
  err_msgs.push_back({idx, std::move(msg)});
  ++warning;
}

void Errors::Clear() {
  err_msgs.clear();
  errors = 0;
  warning = 0;
}

void IndentedList::Add(std::string str) {
  list.push_back({cur_level, std::move(str)});
}

void IndentedList::Clear() {
  list.clear();
  cur_level = 0;
}

std::string IndentedList::report() const {
  std::string out;
  // For a level of 0 or below the loop runs zero times, so no indent is written.
  for (const IntStr& e : list) {
    for (int32_t i = 0; i < e.level; ++i)
      out += "  ";
    out += e.str;
    out += "\r\n";
  }
  return out;
}

void IntStrBT::insert(IntStr x) {
  // A multimap inserts an equal key after the equal keys already present.
  int32_t key = x.level;
  tree_.emplace(key, std::move(x));
}

std::vector<IntStr> IntStrBT::sort() const {
  std::vector<IntStr> out;
  out.reserve(tree_.size());
  for (const auto& [level, data] : tree_)
    out.push_back(data);
  return out;
}

} // namespace vlm
