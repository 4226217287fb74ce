// The references that read a wire. Nearly every wire of a netlist has one or two readers:
// those are held in the wire itself, so a netlist of a million wires makes no allocation
// for them; a wire with more keeps them on the heap. The list behaves as a vector of
// pointers for the operations the passes use (append, erase, walk, compare).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vlm {

class ModWire;

class ReaderList {
public:
  using value_type = ModWire*;
  using iterator = ModWire**;
  using const_iterator = ModWire* const*;

  ReaderList() = default;
  // A wire's readers belong to that wire: never copied.
  ReaderList(const ReaderList&) = delete;
  ReaderList& operator=(const ReaderList&) = delete;
  ~ReaderList() {
    if (data_ != inline_)
      delete[] data_;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  iterator begin() { return data_; }
  iterator end() { return data_ + size_; }
  const_iterator begin() const { return data_; }
  const_iterator end() const { return data_ + size_; }
  ModWire* operator[](std::size_t i) const { return data_[i]; }
  ModWire* front() const { return data_[0]; }
  ModWire* back() const { return data_[size_ - 1]; }

  void push_back(ModWire* reader) {
    if (size_ == capacity_)
      grow();
    data_[size_++] = reader;
  }
  void clear() { size_ = 0; }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    iterator to = data_ + (first - data_);
    iterator rest = std::move(data_ + (last - data_), end(), to);
    size_ = static_cast<std::uint32_t>(rest - data_);
    return to;
  }

  friend bool operator==(const ReaderList& a, const std::vector<ModWire*>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  static constexpr std::uint32_t kInline = 2;

  void grow() {
    const std::uint32_t capacity = capacity_ * 2;
    ModWire** data = new ModWire*[capacity];
    std::copy(begin(), end(), data);
    if (data_ != inline_)
      delete[] data_;
    data_ = data;
    capacity_ = capacity;
  }

  ModWire** data_ = inline_;
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  ModWire* inline_[kInline] = {};
};

} // namespace vlm
