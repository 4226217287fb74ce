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
//
// Once a compile has filled 8 MiB, its blocks grow (2 MiB, then twice as large each time up
// to 16 MiB) and come ready: the pages of the next one are touched on a second thread while
// the compile fills the one before. A large compile would otherwise stop at every new page
// (some 200,000 times for a gigabyte) for the system to map it in.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "workbench/side_task.h"

namespace vlm {

// Makes a large block of memory with its pages touched, on a second thread.
class LargeBlockMaker {
public:
  LargeBlockMaker() = default;
  LargeBlockMaker(const LargeBlockMaker&) = delete;
  LargeBlockMaker& operator=(const LargeBlockMaker&) = delete;
  ~LargeBlockMaker();

  // Starts making a block of `bytes` (nothing when one is under way or made).
  void start(std::size_t bytes);
  // A block of `bytes`: the one started when it has that size, else one made here; nullptr
  // when the system has no memory to map.
  std::byte* take(std::size_t bytes);
  // Gives back a block made and never taken.
  void drop();
  static void unmap(std::byte* data, std::size_t bytes);

private:
  static std::byte* make(std::size_t bytes);
  // Waits for the block under way, if any.
  void wait();

  std::optional<SideTask> making_;
  std::byte* made_ = nullptr;
  std::size_t made_bytes_ = 0;
};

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
    release_blocks();
    used_ = 0;
    capacity_ = 0;
    count_ = 0;
  }

  std::size_t size() const { return count_; }

private:
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 18; // 256 KiB
  static constexpr std::size_t kSmallBlocks = 32; // before the first large block (8 MiB)
  static constexpr std::size_t kFirstLargeBytes = std::size_t{1} << 21; // 2 MiB
  static constexpr std::size_t kLargeBytes = std::size_t{1} << 24;      // 16 MiB at most

  struct Destructor {
    void* object;
    void (*destroy)(void*);
  };

  // A block of memory: mapped whole from the system (a large one), or from the heap.
  struct Block {
    std::byte* data = nullptr;
    std::size_t size = 0;
    bool mapped = false;
  };

  void* allocate(std::size_t size, std::size_t align) {
    std::size_t offset = (used_ + align - 1) / align * align;
    if (blocks_.empty() || offset + size > capacity_) {
      add_block(size);
      offset = 0;
    }
    used_ = offset + size;
    return blocks_.back().data + offset;
  }

  // A new block that holds at least `size` bytes, and the next large one started when due.
  void add_block(std::size_t size);
  void release_blocks();
  // The size of the next large block.
  std::size_t large_bytes() const {
    return large_blocks_ >= 3 ? kLargeBytes : kFirstLargeBytes << large_blocks_;
  }

  std::vector<Block> blocks_;
  LargeBlockMaker next_large_; // the next large block, made on a second thread
  std::size_t large_blocks_ = 0;
  std::vector<Destructor> destructors_;
  std::size_t used_ = 0;     // bytes taken in the newest block
  std::size_t capacity_ = 0; // bytes of the newest block
  std::size_t count_ = 0;
};

} // namespace vlm
