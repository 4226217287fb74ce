// The constant-multiplier decomposition search: the chains of the reference table, the
// sharing of equal steps, the enumeration order, and for every odd constant up to 2^12 a
// chain whose steps recomputed independently give each block and whose blocks give the
// constant. The quick closing test of calc is held against the plain enumeration.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "ops/parts.h"
#include "workbench/eiviron.h"
#include "workbench/messages.h"

namespace vlm::test {
namespace {

int index_of(const PartsBox& b, const Parts* p) {
  for (size_t i = 0; i < b.box.size(); ++i)
    if (b.box[i] == p)
      return static_cast<int>(i);
  return -1;
}

// "pre_shift: 1, v = a + (b << s), ..." per block, blocks joined by "; ".
std::string describe(const std::vector<PartsBox>& boxes) {
  std::string text;
  for (const PartsBox& b : boxes) {
    if (!text.empty())
      text += "; ";
    text += std::to_string(b.pre_shift) + ": 1";
    for (size_t i = 1; i < b.box.size(); ++i) {
      Parts* p = b.box[i];
      std::string a = std::to_string(p->_cur_parts->get_value());
      std::string sb = "(" + std::to_string(p->_curs_parts->get_value()) + " << " +
                       std::to_string(p->_s_cnt) + ")";
      bool b_first = p->_curs_parts->get_value() << p->_s_cnt >= p->_cur_parts->get_value();
      text += ", " + std::to_string(p->get_value()) + " = ";
      if (!p->_use_diff)
        text += a + " + " + sb;
      else
        text += b_first ? sb + " - " + a : a + " - " + sb;
    }
  }
  return text;
}

// The chain's shape: per step the operand indexes, shift and sum/difference.
std::string shape(const PartsBox& b) {
  std::string text = std::to_string(b.pre_shift) + ":";
  for (size_t i = 1; i < b.box.size(); ++i) {
    const Parts* p = b.box[i];
    text += " " + std::to_string(index_of(b, p->_cur_parts)) + (p->_use_diff ? "-" : "+") +
            std::to_string(index_of(b, p->_curs_parts)) + "<<" + std::to_string(p->_s_cnt);
  }
  return text;
}

// Recomputes every step from its operands without the cached values, requiring operands
// to be earlier steps of the same box; returns the last value or -1 for a malformed chain.
int64_t recompute(const PartsBox& b) {
  std::vector<int64_t> v{1};
  for (size_t i = 1; i < b.box.size(); ++i) {
    const Parts* p = b.box[i];
    int ca = index_of(b, p->_cur_parts), cb = index_of(b, p->_curs_parts);
    if (ca < 0 || cb < 0 || ca >= static_cast<int>(i) || cb >= static_cast<int>(i) ||
        p->_s_cnt < 0 || p->_s_cnt > 62)
      return -1;
    int64_t x = v[ca];
    int64_t y = static_cast<int64_t>(static_cast<uint64_t>(v[cb]) << p->_s_cnt);
    v.push_back(p->_use_diff ? (y >= x ? y - x : x - y) : x + y);
  }
  return v.back();
}

// Checks every block's chain and that the blocks add up to c; returns the step count.
int64_t check_chains(int64_t c, const std::vector<PartsBox>& boxes) {
  int64_t sum = 0;
  int64_t steps = 0;
  for (const PartsBox& b : boxes) {
    int64_t last = recompute(b);
    EXPECT_EQ(last, b.target) << "constant " << c;
    EXPECT_EQ(b.get_last_parts()->_value, b.target) << "constant " << c;
    for (const Parts* p : b.box) {
      EXPECT_EQ(p->_pre_shift, b.pre_shift) << "constant " << c;
      EXPECT_TRUE(p->_valid) << "constant " << c; // the multiplier may read _value
    }
    sum += last << b.pre_shift;
    steps += static_cast<int64_t>(b.box.size()) - 1;
  }
  EXPECT_EQ(sum, c);
  return steps;
}

std::vector<PartsBox> generate(int64_t c, int32_t bits = 16, IndentedList* list = nullptr) {
  Eiviron env;
  env.const_mul_bits = bits;
  env.const_mul_limit = Eiviron::pow2(bits);
  IndentedList own;
  std::vector<PartsBox> boxes = PartsBox::generate(c, list ? list : &own, &env);
  PartsBox::remove_dup(boxes);
  return boxes;
}

TEST(PartsTest, ReferenceChains) {
  struct Case {
    int64_t c;
    const char* chains;
  };
  const Case cases[] = {
      {7, "0: 1, 7 = (1 << 3) - 1"},
      {10, "1: 1, 5 = 1 + (1 << 2)"},
      {11, "0: 1, 3 = 1 + (1 << 1), 11 = 3 + (1 << 3)"},
      {13, "0: 1, 3 = 1 + (1 << 1), 13 = (1 << 4) - 3"},
      {45, "0: 1, 3 = 1 + (1 << 1), 45 = (3 << 4) - 3"},
      {100, "2: 1, 3 = 1 + (1 << 1), 25 = 1 + (3 << 3)"},
      {1000, "3: 1, 3 = 1 + (1 << 1), 125 = (1 << 7) - 3"},
      {255, "0: 1, 255 = (1 << 8) - 1"},
      {12345, "0: 1, 3 = 1 + (1 << 1), 9 = 1 + (1 << 3), 771 = 3 + (3 << 8), "
              "12345 = 9 + (771 << 4)"},
      {65537, "0: 1; 16: 1"},
      {5 * (int64_t{1} << 20) + 5, "0: 1, 5 = 1 + (1 << 2); 20: 1, 5 = 1 + (1 << 2)"},
      {3 * (int64_t{1} << 18) + 13,
       "0: 1, 3 = 1 + (1 << 1), 13 = (1 << 4) - 3; 18: 1, 3 = 1 + (1 << 1)"},
      {1, "0: 1"},
      {1 << 20, "20: 1"},
      {257, "0: 1, 257 = 1 + (1 << 8)"},
      {(int64_t{1} << 16) - 1, "0: 1, 65535 = (1 << 16) - 1"},
  };
  for (const Case& k : cases) {
    std::vector<PartsBox> boxes = generate(k.c);
    EXPECT_EQ(describe(boxes), k.chains) << "constant " << k.c;
    check_chains(k.c, boxes);
  }
}

TEST(PartsTest, RemoveDupSharesTheFirstOccurrence) {
  std::vector<PartsBox> fives = generate(5 * (int64_t{1} << 20) + 5);
  ASSERT_EQ(fives.size(), 2u);
  EXPECT_EQ(fives[0].box[1]->_alt_parts, nullptr);
  EXPECT_EQ(fives[1].box[1]->_alt_parts, fives[0].box[1]);
  EXPECT_EQ(fives[0].box[0]->_alt_parts, nullptr); // value 1 is never shared
  EXPECT_EQ(fives[1].box[0]->_alt_parts, nullptr);

  std::vector<PartsBox> threes = generate(3 * (int64_t{1} << 18) + 13);
  ASSERT_EQ(threes.size(), 2u);
  EXPECT_EQ(threes[0].box[1]->_alt_parts, nullptr);
  EXPECT_EQ(threes[0].box[2]->_alt_parts, nullptr);
  EXPECT_EQ(threes[1].box[1]->_alt_parts, threes[0].box[1]);

  // Three blocks of equal chains: both later ones point at the first.
  std::vector<PartsBox> three_blocks = generate((45LL << 40) + (45LL << 20) + 45);
  ASSERT_EQ(three_blocks.size(), 3u);
  for (size_t i = 1; i < 3; ++i)
    EXPECT_EQ(three_blocks[2].box[i]->_alt_parts, three_blocks[0].box[i]);
  EXPECT_EQ(three_blocks[1].box[2]->_alt_parts, three_blocks[0].box[2]);
  EXPECT_EQ(three_blocks[0].box[2]->_alt_parts, nullptr);
}

TEST(PartsTest, EnumerationOrderOfOneStep) {
  // Target 21: maximum 31. The first step runs 3, 5, 9, 17 as sums of the root, then the
  // differences 1 (shift 1, unchecked), 3, 7, 15; then the enumeration is exhausted.
  PartsBox b(21, 3, 0);
  EXPECT_EQ(b.maximum, 31);
  Parts* step = b.box[1];
  std::vector<int64_t> seen{step->get_value()};
  while (step->next(b.minimum, b.maximum))
    seen.push_back(step->get_value());
  EXPECT_EQ(seen, (std::vector<int64_t>{3, 5, 9, 17, 1, 3, 7, 15}));
  EXPECT_FALSE(b.box[0]->next(b.minimum, b.maximum));
}

TEST(PartsTest, Bingo) {
  struct Case {
    int64_t tt, ss;
    bool hit;
    int32_t s;
  };
  const Case cases[] = {
      {24, 3, true, 3},  {3, 3, true, 0},  {0, 3, false, 0},  {-6, 3, false, 0},
      {18, 3, false, 0}, {7, 2, false, 0}, {12, 0, false, 0}, {1, 1, true, 0},
  };
  for (const Case& k : cases) {
    Parts root;
    Parts step(&root, &root);
    EXPECT_EQ(bingo(k.tt, k.ss, &step, nullptr), k.hit) << k.tt << " / " << k.ss;
    EXPECT_EQ(step._s_cnt, k.hit ? k.s : 1) << k.tt << " / " << k.ss;
  }
}

TEST(PartsTest, FixLastClosesWithShiftZero) {
  // calc halves even targets first, so only fix_last on its own meets one: 4 = 3 + (1 << 0).
  PartsBox b(4, 3, 0);
  EXPECT_TRUE(b.fix_last(4, nullptr));
  Parts* last = b.get_last_parts();
  EXPECT_EQ(last->get_value(), 4);
  EXPECT_EQ(last->_s_cnt, 0);
  EXPECT_FALSE(last->_use_diff);
}

TEST(PartsTest, EveryOddConstantUpTo4096) {
  int64_t total_steps = 0;
  for (int64_t c = 1; c < 4096; c += 2) {
    std::vector<PartsBox> boxes = generate(c);
    ASSERT_EQ(boxes.size(), 1u);
    int64_t steps = check_chains(c, boxes);
    // Never longer than the binary expansion.
    EXPECT_LE(steps, std::popcount(static_cast<uint64_t>(c)) - 1) << "constant " << c;
    total_steps += steps;
    // Several blocks: 4-bit blocks cut the same constants, and the even multiples keep the
    // chains with a larger pre_shift.
    check_chains(c, generate(c, 4));
    check_chains(c << 5, generate(c << 5, 4));
  }
  EXPECT_GT(total_steps, 0);
}

TEST(PartsTest, QuickClosingTestKeepsEveryChain) {
  auto same = [](int64_t target) {
    PartsBox quick = PartsBox::calc(target, 0, nullptr);
    PartsBox plain = PartsBox::calc_plain(target, 0, nullptr);
    EXPECT_EQ(shape(quick), shape(plain)) << "block " << target;
  };
  for (int64_t c = 1; c < 4096; c += 2)
    same(c);
  // The two slowest 16-bit blocks (5 adders each) and a seeded sample of 16-bit blocks.
  same(58549);
  same(44437);
  uint64_t seed = 12345;
  for (int i = 0; i < 24; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    same(static_cast<int64_t>((seed >> 33) & 0xffff) | 1);
  }
}

TEST(PartsTest, WideBlocksFallBackToSignedDigits) {
  IndentedList list;
  // 2^20 + 2^17 - 1: one 21-bit block; its signed-digit form is 2^20 + 2^17 - 1 (2 adders).
  int64_t c = (int64_t{1} << 20) + (int64_t{1} << 17) - 1;
  std::vector<PartsBox> boxes = generate(c, 24, &list);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(check_chains(c, boxes), 2);
  ASSERT_EQ(list.list.size(), 1u);
  EXPECT_EQ(list.list[0].str, "*** warning(mul-const): block 1179647 is wider than 16 bits; "
                              "signed-digit chain of 2 adders used");
  // The widest constants, one block each; and a block below the bound is still searched
  // without a warning even when the block size allows more.
  const int64_t wide[] = {INT64_MAX,
                          INT64_MAX - 2,
                          (INT64_MAX / 3) | 1,
                          0x5555555555555555LL,
                          0x2aaaaaaaaaaaaaabLL,
                          0x123456789abcdefLL};
  for (int64_t w : wide)
    for (int32_t bits : {40, 62, 63, 64, 100}) {
      IndentedList wl;
      check_chains(w, generate(w, bits, &wl));
      EXPECT_FALSE(wl.list.empty());
    }
  IndentedList quiet;
  check_chains(12345, generate(12345, 32, &quiet));
  EXPECT_TRUE(quiet.list.empty());
}

TEST(PartsTest, DegenerateInputs) {
  EXPECT_TRUE(generate(0).empty());
  EXPECT_TRUE(generate(-5).empty());
  // Block size 0 (a settings file of four lines) would never advance: 1-bit blocks instead.
  IndentedList list;
  std::vector<PartsBox> ones = generate(0b1011, 0, &list);
  EXPECT_EQ(ones.size(), 3u);
  check_chains(0b1011, ones);
  ASSERT_EQ(list.list.size(), 1u);
  EXPECT_EQ(list.list[0].str, "*** warning(mul-const): block size 0 is below 1; blocks of 1 "
                              "bit used");
  // A zero block target: the root alone, which does not reach it.
  PartsBox zero = PartsBox::calc(0, 0, nullptr);
  EXPECT_EQ(zero.box.size(), 1u);
  PartsBox ten = PartsBox::calc(10, 2, nullptr);
  EXPECT_EQ(ten.pre_shift, 3);
  EXPECT_EQ(ten.target, 5);
}

} // namespace
} // namespace vlm::test
