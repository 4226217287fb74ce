// The per-compile store. Every object of one compile (procedures, variables, terms,
// links, wires, operand references, nodes, modules, ...) is made here with `make` and
// lives until `clear`, which the next compile calls. Objects point at each other with
// plain non-owning pointers; nothing is ever freed during a compile, so a pass that
// "removes" a node only takes it out of its module's list.
//
// The objects are placed one after another in large blocks: a compile of a million
// objects makes a few thousand allocations instead of a million, the objects a pass walks
// together lie together in memory, and `clear` runs the destructors and returns the blocks
// whole.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace vlm {

class Arena {
public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  ~Arena() { clear(); }

  template <class T, class... Args> T* make(Args&&... args) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "over-aligned objects are not stored");
    T* obj = ::new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>)
      destructors_.push_back({obj, [](void* p) { static_cast<T*>(p)->~T(); }});
    ++count_;
    return obj;
  }

  // Destroys every object, newest first, and gives the memory back.
  void clear() {
    while (!destructors_.empty()) {
      const Destructor d = destructors_.back();
      destructors_.pop_back();
      d.destroy(d.object);
    }
    destructors_.shrink_to_fit();
    blocks_.clear();
    blocks_.shrink_to_fit();
    used_ = 0;
    capacity_ = 0;
    count_ = 0;
  }

  std::size_t size() const { return count_; }

private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18;

  struct Destructor {
    void* object;
    void (*destroy)(void*);
  };

  void* allocate(std::size_t size, std::size_t align) {
    std::size_t offset = (used_ + align - 1) / align * align;
    if (blocks_.empty() || offset + size > capacity_) {
      capacity_ = std::max(kBlockBytes, size);
      blocks_.push_back(std::make_unique_for_overwrite<std::byte[]>(capacity_));
      offset = 0;
    }
    used_ = offset + size;
    return blocks_.back().get() + offset;
  }

  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  std::vector<Destructor> destructors_;
  std::size_t used_ = 0;     // bytes taken in the newest block
  std::size_t capacity_ = 0; // bytes of the newest block
  std::size_t count_ = 0;
};

} // namespace vlm
