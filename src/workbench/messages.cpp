#include "workbench/messages.h"

#include <utility>

namespace vlm {

void Errors::Add(int32_t idx, std::string msg) {
  err_msgs.push_back({idx, std::move(msg)});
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

void IndentedList::Add(std::string str) { list.push_back({cur_level, std::move(str)}); }

void IndentedList::Clear() {
  list.clear();
  cur_level = 0;
}

std::string IndentedList::report() const {
  std::string out;
  for (const IntStr& e : list) {
    for (int32_t i = 0; i < e.level; ++i)
      out += "  ";
    out += e.str;
    out += "\r\n";
  }
  return out;
}

void IntStrBT::insert(IntStr x) {
  std::unique_ptr<TreeNode>* slot = &root_;
  while (*slot)
    slot = x.level < (*slot)->data.level ? &(*slot)->left : &(*slot)->right;
  *slot = std::make_unique<TreeNode>();
  (*slot)->data = std::move(x);
}

std::vector<IntStr> IntStrBT::sort() const {
  std::vector<IntStr> out;
  std::vector<const TreeNode*> stack;
  const TreeNode* cur = root_.get();
  while (cur || !stack.empty()) {
    while (cur) {
      stack.push_back(cur);
      cur = cur->left.get();
    }
    cur = stack.back();
    stack.pop_back();
    out.push_back(cur->data);
    cur = cur->right.get();
  }
  return out;
}

IntStrBT::~IntStrBT() {
  std::vector<std::unique_ptr<TreeNode>> pending;
  if (root_)
    pending.push_back(std::move(root_));
  while (!pending.empty()) {
    std::unique_ptr<TreeNode> n = std::move(pending.back());
    pending.pop_back();
    if (n->left)
      pending.push_back(std::move(n->left));
    if (n->right)
      pending.push_back(std::move(n->right));
  }
}

} // namespace vlm
