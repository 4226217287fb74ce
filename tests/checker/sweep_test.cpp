#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "checker/checker_fixture.h"
#include "checker/sweep.h"
#include "netlist/wire.h"

namespace vlm::test {
namespace {

class SweepTest : public CheckerTest {
protected:
  Wire* swept(int64_t from, int64_t to, int64_t step) {
    Wire* w = wire("v", INT64_MIN, INT64_MAX);
    w->from = from;
    w->to = to;
    w->step = step;
    w->check_cond_set = true;
    w->set_value(from);
    return w;
  }

  std::vector<int64_t> values(const std::vector<Wire*>& ws) {
    std::vector<int64_t> v;
    for (const Wire* w : ws)
      v.push_back(w->value());
    return v;
  }
};

TEST_F(SweepTest, OdometerWithStepWrapsAndCarries) {
  std::vector<Wire*> vectors = {swept(0, 10, 3), swept(1, 2, 1)};
  TestSweep sweep(vectors, &log);
  std::vector<std::vector<int64_t>> seen = {values(vectors)};
  while (sweep.inc_vector_value(0))
    seen.push_back(values(vectors));
  const std::vector<std::vector<int64_t>> expected = {{0, 1}, {3, 1}, {6, 1}, {9, 1},
                                                      {0, 2}, {3, 2}, {6, 2}, {9, 2}};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{10, 2})); // resting at `to`
  EXPECT_EQ(sweep.vector_count(), 8.0);
}

TEST_F(SweepTest, IndexBeyondTheLastVectorIsReported) {
  std::vector<Wire*> vectors = {swept(0, 3, 1)};
  TestSweep sweep(vectors, &log);
  EXPECT_FALSE(sweep.inc_vector_value(1));
  ASSERT_EQ(log.list.size(), 1u);
  EXPECT_EQ(log.list[0].str, "*** error(inc_vector_value): index(1) > vector_count(1)");
}

TEST_F(SweepTest, ValueCountsAreArithmetic) {
  const struct {
    int64_t from, to, step;
    double count;
  } cases[] = {
      {0, 10, 3, 4},
      {0, 9, 3, 4},
      {-5, 5, 1, 11},
      {7, 7, 1, 1},
      {8, 7, 1, 0},    // empty sweep
      {0, 10, 0, 11},  // a step below 1 counts as 1
      {0, 10, -4, 11}, //
      {INT64_MIN, INT64_MAX, 1, 18446744073709551616.0},
      {INT64_MIN, INT64_MAX, INT64_MAX, 3},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TestSweep::value_count(swept(c.from, c.to, c.step)), c.count)
        << c.from << ".." << c.to << " step " << c.step;
}

// Flush cycles: next_vector keeps returning true after the last vector while the flush
// count, counted down once per call, stays above 0.
TEST_F(SweepTest, FlushCyclesFollowTheLastVector) {
  for (int32_t flush : {0, 1, 2, 3}) {
    std::vector<Wire*> vectors = {swept(0, 2, 1), swept(0, 1, 1)};
    TestSweep sweep(vectors, &log);
    EXPECT_TRUE(sweep.next_vector(flush));
    int cycles = 1;
    while (sweep.next_vector(-1)) {
      ++cycles;
      if (cycles > 6) { // a flush cycle: the inputs rest at their last values
        EXPECT_EQ(values(vectors), (std::vector<int64_t>{2, 1}));
      }
    }
    EXPECT_EQ(cycles, 6 + std::max(flush - 1, 0)) << "flush " << flush;
  }
}

// Jumping ahead equals stepping one by one, through the end of the sweep and the flush
// cycles, for uneven steps, empty sweeps and steps below 1.
TEST_F(SweepTest, SkippingEqualsRepeatedSteps) {
  std::mt19937 rng(7);
  const int64_t configs[][3] = {{0, 10, 3}, {-3, 3, 1}, {5, 1, 1}, {2, 9, 0}, {4, 4, 1}};
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<Wire*> a, b;
    int n = 1 + static_cast<int>(rng() % 3);
    for (int i = 0; i < n; ++i) {
      const int64_t* c = configs[rng() % 5];
      a.push_back(swept(c[0], c[1], c[2]));
      b.push_back(swept(c[0], c[1], c[2]));
    }
    TestSweep stepped(a, &log), skipped(b, &log);
    int32_t flush = static_cast<int32_t>(rng() % 4);
    stepped.next_vector(flush);
    skipped.next_vector(flush);
    for (int jump = 0; jump < 8; ++jump) {
      uint64_t count = rng() % 12;
      bool expected = true;
      for (uint64_t k = 0; k < count && expected; ++k)
        expected = stepped.next_vector(-1);
      bool got = skipped.skip_vectors(count);
      ASSERT_EQ(got, expected) << "trial " << trial << " jump " << jump << " count " << count;
      if (!got)
        break;
      ASSERT_EQ(values(b), values(a)) << "trial " << trial << " jump " << jump;
    }
  }
}

// A skip puts every input on one of its sweep values, also one it does not move: here the
// second input stands between two of its values and goes to the lower one.
TEST_F(SweepTest, SkippingPutsEveryInputOnItsSweep) {
  std::vector<Wire*> vectors = {swept(0, 9, 1), swept(0, 10, 3)};
  vectors[1]->set_value(4);
  TestSweep sweep(vectors, &log);
  sweep.next_vector(0);
  EXPECT_TRUE(sweep.skip_vectors(2));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{2, 3}));
  EXPECT_TRUE(sweep.skip_vectors(3));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{5, 3}));
  EXPECT_TRUE(sweep.skip_vectors(7));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{2, 6}));
}

// Walking many rows at once records the values that moving one row at a time passes, for
// uneven steps, empty sweeps, inputs that start off their sweep, huge sweeps and counts; it
// stops where a move leaves the plain odometer (the end of the sweep, a huge count), and the
// ordinary moves go on from where it stopped.
TEST_F(SweepTest, WalkingManyRowsEqualsMovingOneAtATime) {
  std::mt19937_64 rng(11);
  const int64_t configs[][3] = {{0, 10, 3},
                                {-3, 3, 1},
                                {5, 1, 1},
                                {2, 9, 0},
                                {4, 4, 1},
                                {-100, 100, 1},
                                {0, 10000, 7},
                                {INT64_MIN, INT64_MAX, 1},
                                {INT64_MIN / 8, INT64_MAX / 8, 3}};
  constexpr size_t kRows = 80;
  size_t walked = 0, moved = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<Wire*> a, b;
    const size_t n = 1 + rng() % 4;
    for (size_t i = 0; i < n; ++i) {
      // The full 64-bit range (never walked in bulk) in about one input of 30.
      size_t pick = rng() % 9;
      if (pick == 7 && rng() % 4 != 0)
        pick = 5;
      const int64_t* c = configs[pick];
      a.push_back(swept(c[0], c[1], c[2]));
      b.push_back(swept(c[0], c[1], c[2]));
      if (rng() % 8 == 0 && c[0] < c[1]) { // between two sweep values, or on one
        a.back()->set_value(c[0] + 1);
        b.back()->set_value(c[0] + 1);
      }
    }
    std::vector<uint64_t> counts(kRows);
    for (uint64_t& count : counts) {
      const uint64_t kind = rng() % 32;
      count = kind < 20 ? 1 + rng() % 6 : kind < 31 ? 1 + rng() % 400 : 1 + (rng() >> (rng() % 64));
    }
    TestSweep one(a, &log), many(b, &log);
    const int32_t flush = static_cast<int32_t>(rng() % 3);
    one.next_vector(flush);
    many.next_vector(flush);
    one.walk_ports(false);
    many.walk_ports(false);
    std::vector<std::vector<int64_t>> expected; // the values of each row, moved one at a time
    for (size_t r = 0; r < kRows; ++r) {
      expected.push_back(values(a));
      if (!one.skip_vectors(counts[r]))
        break;
    }
    std::vector<std::vector<int64_t>> columns(n, std::vector<int64_t>(kRows, -1));
    std::vector<int64_t*> at(n);
    size_t row = 0;
    while (row < expected.size()) {
      for (size_t k = 0; k < n; ++k)
        at[k] = columns[k].data() + row;
      const size_t made = many.walk_rows(counts.data() + row, kRows - row, at.data());
      ASSERT_LE(row + made, expected.size()) << "trial " << trial;
      for (size_t r = row; r < row + made; ++r)
        for (size_t k = 0; k < n; ++k)
          ASSERT_EQ(columns[k][r], expected[r][k]) << "trial " << trial << " row " << r;
      walked += made;
      row += made;
      if (row == expected.size())
        break;
      ASSERT_EQ(values(b), expected[row]) << "trial " << trial << " row " << row;
      const bool more = many.skip_vectors(counts[row]);
      ++row;
      ++moved;
      ASSERT_EQ(more, row < expected.size() || expected.size() == kRows) << "trial " << trial;
    }
    ASSERT_EQ(values(b), values(a)) << "trial " << trial;
  }
  EXPECT_GT(walked, 2 * moved); // most rows were walked in bulk
}

// The sample generator gives the values of the standard library's generator for the same
// seed, in batches of any size across many twists of its state.
TEST(SampleTwister, SameValuesAsTheStandardGenerator) {
  for (uint64_t seed : {uint64_t{0}, uint64_t{1}, uint64_t{5489}, ~uint64_t{0}}) {
    SampleTwister twister(seed);
    std::mt19937_64 standard(seed);
    std::vector<uint64_t> batch;
    for (size_t size : {1, 311, 2, 312, 313, 1000, 7, 624, 0, 5}) {
      batch.assign(size, 0);
      twister.fill(batch.data(), size);
      for (size_t i = 0; i < size; ++i)
        ASSERT_EQ(batch[i], standard())
            << "seed " << seed << " batch of " << size << " value " << i;
    }
  }
}

TEST_F(SweepTest, SkippingAcrossHugeSweepsIsArithmetic) {
  std::vector<Wire*> vectors = {swept(0, 999, 1), swept(INT64_MIN, INT64_MAX, 1)};
  TestSweep sweep(vectors, &log);
  sweep.next_vector(0);
  const uint64_t k = (uint64_t{1} << 62) + 5;
  EXPECT_TRUE(sweep.skip_vectors(k));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{static_cast<int64_t>(k % 1000),
                                                   INT64_MIN + static_cast<int64_t>(k / 1000)}));
}

TEST_F(SweepTest, SkippingPastTheEndCountsFlushCycles) {
  std::vector<Wire*> vectors = {swept(INT64_MIN, INT64_MAX, 1)};
  TestSweep sweep(vectors, &log);
  sweep.next_vector(3);
  EXPECT_TRUE(sweep.skip_vectors(uint64_t{1} << 63));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{0}));
  // 2^63 - 1 more reach the last vector; the next call is the first of two flush cycles.
  EXPECT_TRUE(sweep.skip_vectors((uint64_t{1} << 63) - 1));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{INT64_MAX}));
  EXPECT_TRUE(sweep.skip_vectors(2));
  EXPECT_EQ(values(vectors), (std::vector<int64_t>{INT64_MAX}));
  EXPECT_FALSE(sweep.skip_vectors(1));
}

} // namespace
} // namespace vlm::test
