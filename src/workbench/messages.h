// Message and log types shared by every stage: a (level, text) pair, the error and
// warning collector, the indented log and the stable sort-by-line tree.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vlm {

// In error lists `level` is the 0-based source line index (-1 when unknown); in logs it
// is the indentation depth. A message about one token also carries the token's column in
// its line (0-based, in bytes; -1 when the message concerns no single token), so that a
// window can mark the token itself.
struct IntStr {
  IntStr() = default;
  IntStr(int32_t level_, std::string str_, int32_t col_ = -1)
      : level(level_), col(col_), str(std::move(str_)) {}
  int32_t level = 0;
  int32_t col = -1;
  std::string str;
};

// Where a token stands in the source: its physical line and its column (0-based).
struct SourcePos {
  int32_t ln = -1;
  int32_t col = -1;
};

class Errors {
public:
  int32_t errors = 0;
  int32_t warning = 0;
  std::vector<IntStr> err_msgs;

  void Add(int32_t idx, std::string msg);
  // A message about the token at `pos`.
  void Add(SourcePos pos, std::string msg);
  void add_warning(int32_t idx, std::string msg);
  void Clear();
};

class IndentedList {
public:
  std::vector<IntStr> list;
  int32_t cur_level = 0;

  void Add(std::string str);
  void Push() { ++cur_level; }
  void Pop() { --cur_level; }
  void Clear();
  // Two spaces per level (none for level <= 0), the text, CR LF; "" for an empty list.
  std::string report() const;
};

// Sorting tree keyed by `level`: a record goes after every record of an equal level
// already inserted, so the in-order walk is a stable ascending sort by line. A balanced
// ordered map does the work, so that thousands of messages on one line (which would
// make a plain binary tree a list) still insert in logarithmic time.
class IntStrBT {
public:
  void insert(IntStr x);
  std::vector<IntStr> sort() const;

private:
  std::multimap<int32_t, IntStr> tree_;
};

} // namespace vlm
