/*
 * Checks the standard-function table from std_funcs() and the lookup find_std_func. It covers the
 * table size, a sample of entries with their port counts, and the port names a StdFunc derives
 * from its counts. It also checks that lookup is exact and returns the table's own first entry of
 * a name, and that each underscore-prefixed internal form pairs with a callable twin. The tests
 * only read the table, so they need no order among themselves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/link.h"

namespace vlm {
namespace {

TEST(StdFuncs, TableHoldsSeventySevenEntriesInOrder) {
  const std::vector<StdFunc>& t = std_funcs();
  ASSERT_EQ(t.size(), 77u);
  struct Row {
    size_t index;
    const char* name;
    size_t ins, outs;
  };
  // Each row spot-checks one index: the name there and its input and output counts, e.g. pow2 at
  // 49 with 2 inputs and 5 outputs.
  const Row rows[] = {
      {0, "mod", 9, 1},      {7, "_ge", 2, 1},      {19, "_let", 1, 1},      {20, "let", 2, 1},
      {24, "inport", 1, 1},  {25, "outport", 1, 1}, {34, "_link_mul", 2, 1}, {41, "_div2", 2, 2},
      {42, "div2", 2, 2},    {43, "norm_us", 1, 1}, {49, "pow2", 2, 5},      {55, "_if", 3, 1},
      {74, "reduce2", 2, 1}, {76, "to_fix", 2, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(t[r.index].name, r.name);
    EXPECT_EQ(t[r.index].invar_names.size(), r.ins);
    EXPECT_EQ(t[r.index].outvar_names.size(), r.outs);
  }
}

TEST(StdFuncs, PortNamesFollowTheCounts) {
  const StdFunc* pow2 = find_std_func("pow2");
  ASSERT_NE(pow2, nullptr);
  // Several ports are numbered from 1, but a single output is plain "out" while a single input is
  // still "in1", as the _neg checks show.
  EXPECT_EQ(pow2->invar_names, (std::vector<std::string>{"in1", "in2"}));
  EXPECT_EQ(pow2->outvar_names, (std::vector<std::string>{"out1", "out2", "out3", "out4", "out5"}));
  const StdFunc* neg = find_std_func("_neg");
  ASSERT_NE(neg, nullptr);
  EXPECT_EQ(neg->invar_names, (std::vector<std::string>{"in1"}));
  EXPECT_EQ(neg->outvar_names, (std::vector<std::string>{"out"}));
  StdFunc none("x", 0, 0, nullptr);
  EXPECT_TRUE(none.invar_names.empty());
  EXPECT_TRUE(none.outvar_names.empty());
}

TEST(StdFuncs, LookUpGivesTheFirstEntryOfThatName) {
  // Pointers are compared, so lookup must return the address inside the table, not an equal copy.
  EXPECT_EQ(find_std_func("mod"), &std_funcs()[0]);
  EXPECT_EQ(find_std_func("to_fix"), &std_funcs()[76]);
  EXPECT_EQ(find_std_func("nosuch"), nullptr);
  EXPECT_EQ(find_std_func(""), nullptr);
  EXPECT_EQ(find_std_func("ADD"), nullptr); // names are case-sensitive
}

// Every internal form "_x" matches its callable twin "x" in counts and coder, except
// "_let", which takes one input where "let" takes two.
TEST(StdFuncs, InternalFormsMatchTheirCallableTwins) {
  int twins = 0;
  for (const StdFunc& s : std_funcs()) {
    if (s.name.empty() || s.name[0] != '_')
      continue;
    // substr(1) strips the underscore; _link_mul is the only internal form allowed to have no
    // twin.
    const StdFunc* twin = find_std_func(s.name.substr(1));
    if (!twin) {
      EXPECT_EQ(s.name, "_link_mul");
      continue;
    }
    ++twins;
    SCOPED_TRACE(s.name);
    EXPECT_EQ(s.outvar_names, twin->outvar_names);
    EXPECT_EQ(s.coder, twin->coder);
    if (s.name == "_let")
      EXPECT_EQ(s.invar_names.size() + 1, twin->invar_names.size());
    else
      EXPECT_EQ(s.invar_names, twin->invar_names);
  }
  EXPECT_EQ(twins, 25);
}

TEST(StdFuncs, NamesAreUnique) {
  const std::vector<StdFunc>& t = std_funcs();
  for (size_t i = 0; i < t.size(); ++i)
    EXPECT_EQ(find_std_func(t[i].name), &t[i]) << t[i].name;
}

} // namespace
} // namespace vlm
