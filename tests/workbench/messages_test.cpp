/*
 * Checks the message containers: IndentedList's CRLF report and its reset, the stable level order
 * of IntStrBT's sort even on a tree built from ascending levels, and the separate error and
 * warning tallies of Errors.
 */
#include <gtest/gtest.h>

#include "workbench/messages.h"

namespace vlm {
namespace {

TEST(IndentedList, ReportIndentsTwoSpacesPerPositiveLevel) {
  IndentedList log;
  EXPECT_EQ(log.report(), "");
  log.Add("a");
  log.Push();
  log.Push();
  log.Add("b");
  // A negative level gets no indent, so c is printed flush left.
  log.cur_level = -1;
  log.Add("c");
  // Two pushes put b at level 2, which gives four spaces.
  EXPECT_EQ(log.report(), "a\r\n    b\r\nc\r\n");
  log.Clear();
  EXPECT_EQ(log.cur_level, 0);
  EXPECT_TRUE(log.list.empty());
}

TEST(IntStrBT, SortIsStableAscendingByLevel) {
  IntStrBT tree;
  tree.insert({3, "first3"});
  tree.insert({1, "one"});
  tree.insert({3, "second3"});
  tree.insert({0, "zero"});
  std::vector<IntStr> sorted = tree.sort();
  ASSERT_EQ(sorted.size(), 4u);
  EXPECT_EQ(sorted[0].str, "zero");
  EXPECT_EQ(sorted[1].str, "one");
  EXPECT_EQ(sorted[2].str, "first3");
  EXPECT_EQ(sorted[3].str, "second3");
}

TEST(IntStrBT, DegenerateTreeOfManyMessagesDoesNotRecurse) {
  // Messages arrive in line order, which builds a list-shaped tree.
  IntStrBT tree;
  const int n = 20000;
  // Twenty thousand ascending levels give the chain its full depth; the sort must still return
  // them all in order.
  for (int i = 0; i < n; ++i)
    tree.insert({i, "m"});
  std::vector<IntStr> sorted = tree.sort();
  ASSERT_EQ(sorted.size(), static_cast<size_t>(n));
  EXPECT_EQ(sorted.front().level, 0);
  EXPECT_EQ(sorted.back().level, n - 1);
}

TEST(Errors, CountsErrorsAndWarningsSeparately) {
  Errors e;
  e.Add(4, "bad");
  e.add_warning(-1, "hmm");
  e.Add(2, "worse");
  EXPECT_EQ(e.errors, 2);
  EXPECT_EQ(e.warning, 1);
  ASSERT_EQ(e.err_msgs.size(), 3u);
  EXPECT_EQ(e.err_msgs[1].level, -1);
  e.Clear();
  EXPECT_EQ(e.errors + e.warning, 0);
  EXPECT_TRUE(e.err_msgs.empty());
}

} // namespace
} // namespace vlm
