/*
 * Supplies the arena's memory: small blocks come from the heap, while large blocks are mapped
 * anonymously and have every page written once, on a side task started before they are needed.
 * Arena::add_block takes the prepared block when its size matches, then starts the next one.
 * release_blocks frees each block the way it was made.
 */
#include "workbench/arena.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vlm {

LargeBlockMaker::~LargeBlockMaker() {
  drop();
}

std::byte* LargeBlockMaker::make(std::size_t bytes) {
  void* mapped = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED)
    return nullptr;
  // A write maps a page in (a read would only show the shared page of zeros).
  auto* data = static_cast<volatile std::byte*>(mapped);
  const long page = ::sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure, and 4096 is then the step.
  const std::size_t step = page > 0 ? static_cast<std::size_t>(page) : 4096;
  for (std::size_t i = 0; i < bytes; i += step)
    data[i] = std::byte{0};
  return static_cast<std::byte*>(mapped);
}

void LargeBlockMaker::unmap(std::byte* data, std::size_t bytes) {
  if (data)
    ::munmap(data, bytes);
}

void LargeBlockMaker::wait() {
  if (making_) {
    making_->finish(); // makes the block here when no thread could be had
    making_.reset();
  }
}

void LargeBlockMaker::start(std::size_t bytes) {
  if (making_ || made_)
    return;
  made_bytes_ = bytes;
  making_.emplace([this] { made_ = make(made_bytes_); });
}

std::byte* LargeBlockMaker::take(std::size_t bytes) {
  wait();
  // A block prepared at an older size is unmapped, and one of the asked size is made here.
  if (made_ && made_bytes_ != bytes)
    drop();
  std::byte* data = made_ ? made_ : make(bytes);
  made_ = nullptr;
  return data;
}

void LargeBlockMaker::drop() {
  wait();
  unmap(made_, made_bytes_);
  made_ = nullptr;
}

void Arena::add_block(std::size_t size) {
  blocks_.reserve(blocks_.size() + 1); // so that the new block is never lost
  Block block;
  // The 31st block's add starts a 2 MiB block, and the 33rd block takes it. Later large blocks are
  // 4 and 8, then 16 MiB. A failed mapping, or a size above the large size, falls back to the
  // heap.
  if (blocks_.size() >= kSmallBlocks && size <= large_bytes()) {
    block.size = large_bytes();
    block.data = next_large_.take(block.size);
    block.mapped = block.data != nullptr;
    large_blocks_ += block.mapped ? 1 : 0;
  }
  if (!block.data) {
    block.size = std::max(kBlockBytes, size);
    block.data = new std::byte[block.size];
  }
  blocks_.push_back(block);
  capacity_ = block.size;
  if (blocks_.size() + 1 >= kSmallBlocks)
    next_large_.start(large_bytes());
}

void Arena::release_blocks() {
  // A prepared block that was never taken is waited for and unmapped first.
  next_large_.drop();
  for (const Block& block : blocks_) {
    if (block.mapped)
      LargeBlockMaker::unmap(block.data, block.size);
    else
      delete[] block.data;
  }
  blocks_.clear();
  blocks_.shrink_to_fit();
  large_blocks_ = 0;
}

} // namespace vlm
