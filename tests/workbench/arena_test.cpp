// The per-compile store: objects kept whole across small and large blocks, destroyed
// newest first by clear, and the store usable again after it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "workbench/arena.h"

namespace vlm {
namespace {

// An object that records its destruction and carries a pattern of its own number.
struct Tracked {
  Tracked(int id, std::vector<int>* destroyed) : id(id), destroyed(destroyed) {
    text = "object " + std::to_string(id) + std::string(40, 'x'); // on the heap
    payload.fill(static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull);
  }
  ~Tracked() { destroyed->push_back(id); }
  bool intact() const {
    for (uint64_t v : payload)
      if (v != static_cast<uint64_t>(id) * 0x9E3779B97F4A7C15ull)
        return false;
    return text == "object " + std::to_string(id) + std::string(40, 'x');
  }

  int id;
  std::vector<int>* destroyed;
  std::string text;
  std::array<uint64_t, 16> payload{};
};

struct Big {
  std::array<std::byte, (std::size_t{1} << 25)> bytes; // larger than any block
};

TEST(Arena, ObjectsStayWholeAcrossSmallAndLargeBlocksAndAreDestroyedNewestFirst) {
  Arena arena;
  std::vector<int> destroyed;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // About 60 MiB of objects: past the small blocks, into several large ones, with an
    // object larger than a block and trivially destructible ones among them.
    constexpr int kCount = 300000;
    std::vector<Tracked*> objects;
    for (int i = 0; i < kCount; ++i) {
      objects.push_back(arena.make<Tracked>(i, &destroyed));
      if (i == kCount / 2)
        arena.make<Big>()->bytes.back() = std::byte{1};
      *arena.make<uint64_t>() = static_cast<uint64_t>(i);
    }
    EXPECT_EQ(arena.size(), 2u * kCount + 1);
    int broken = 0;
    for (const Tracked* t : objects)
      broken += t->intact() ? 0 : 1;
    EXPECT_EQ(broken, 0);

    destroyed.clear();
    arena.clear();
    EXPECT_EQ(arena.size(), 0u);
    ASSERT_EQ(destroyed.size(), static_cast<std::size_t>(kCount));
    EXPECT_EQ(destroyed.front(), kCount - 1);
    EXPECT_EQ(destroyed.back(), 0);
  }
}

} // namespace
} // namespace vlm
