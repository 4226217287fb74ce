/*
 * Checks how show_error_list and show_error_lists turn one or two Errors lists into displayed
 * lines: ordered by line number, later messages of a line indented, repeats of a text on one line
 * dropped from a single list, and the shown order written back into the first list while its
 * counts stay.
 */
#include <gtest/gtest.h>

#include "workbench/error_list.h"

namespace vlm {
namespace {

std::vector<std::string> displayed(const std::vector<ShownMessage>& shown) {
  std::vector<std::string> out;
  for (const ShownMessage& m : shown)
    out.push_back(m.display());
  return out;
}

TEST(ErrorList, OneListSortsIndentsAndDropsRepeatsOnALine) {
  Errors e;
  e.Add(3, "a");
  e.Add(1, "b");
  // Same line and text as the error added above, so this warning is dropped from the display,
  // though it still counts.
  e.add_warning(3, "a");
  e.Add(3, "c");
  e.Add(-1, "x");
  e.Add(1, "a"); // same text on another line is kept
  std::vector<ShownMessage> shown = show_error_list(e);
  EXPECT_EQ(displayed(shown),
            (std::vector<std::string>{"line(-1): x", "line(1): b", "    line(1): a", "line(3): a",
                                      "    line(3): c"}));
  // The list now holds the kept messages in display order; the counts stay.
  ASSERT_EQ(e.err_msgs.size(), 5u);
  EXPECT_EQ(e.err_msgs[4].level, 3);
  EXPECT_EQ(e.err_msgs[4].str, "c");
  EXPECT_EQ(e.errors, 5);
  EXPECT_EQ(e.warning, 1);
}

TEST(ErrorList, TwoListsPutTheFirstListAheadOnEqualLinesAndDropNothing) {
  Errors compile, coder;
  compile.Add(2, "c1");
  compile.Add(0, "c0");
  coder.Add(2, "k2");
  coder.Add(0, "c0");
  coder.add_warning(-1, "w");
  std::vector<ShownMessage> shown = show_error_lists(compile, coder);
  // Both copies of c0 remain and, unlike the single list, later messages on a line are not
  // indented.
  EXPECT_EQ(displayed(shown), (std::vector<std::string>{"line(-1): w", "line(0): c0", "line(0): c0",
                                                        "line(2): c1", "line(2): k2"}));
  EXPECT_EQ(compile.err_msgs.size(), 5u);
  EXPECT_EQ(coder.err_msgs.size(), 3u);
}

TEST(ErrorList, ManyMessagesOnOneLine) {
  Errors e;
  for (int i = 0; i < 20000; ++i)
    e.Add(7, "m" + std::to_string(i % 1000));
  std::vector<ShownMessage> shown = show_error_list(e);
  ASSERT_EQ(shown.size(), 1000u);
  EXPECT_FALSE(shown[0].indented);
  EXPECT_TRUE(shown[999].indented);
  EXPECT_EQ(shown[999].text, "m999");
}

} // namespace
} // namespace vlm
