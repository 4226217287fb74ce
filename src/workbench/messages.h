// Message and log types shared by every stage: a (level, text) pair, the error and
// warning collector, the indented log and the stable sort-by-line tree.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vlm {

// In error lists `level` is the 0-based source line index (-1 when unknown); in logs it
// is the indentation depth.
struct IntStr {
  int32_t level = 0;
  std::string str;
};

class Errors {
public:
  int32_t errors = 0;
  int32_t warning = 0;
  std::vector<IntStr> err_msgs;

  void Add(int32_t idx, std::string msg);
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

// Binary tree keyed by `level`; equal keys go right, so the in-order walk is a stable
// ascending sort by line.
class IntStrBT {
public:
  void insert(IntStr x);
  std::vector<IntStr> sort() const;

private:
  struct TreeNode {
    IntStr data;
    std::unique_ptr<TreeNode> left, right;
  };
  std::unique_ptr<TreeNode> root_;
  // Nodes are linked by unique_ptr; destruction is iterative so that a degenerate
  // (already sorted) tree of many thousands of messages cannot overflow the stack.
public:
  IntStrBT() = default;
  IntStrBT(const IntStrBT&) = delete;
  IntStrBT& operator=(const IntStrBT&) = delete;
  ~IntStrBT();
};

} // namespace vlm
