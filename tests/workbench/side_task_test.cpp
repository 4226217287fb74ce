// Work run on a second thread beside the caller's.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "workbench/side_task.h"

namespace vlm {
namespace {

TEST(SideTask, WorkIsDoneWhenFinishedAndItsFailureThrownThere) {
  int done = 0;
  SideTask work([&done] { done = 1; });
  work.finish();
  EXPECT_EQ(done, 1);

  SideTask failing([] { throw std::length_error("too long"); });
  EXPECT_THROW(failing.finish(), std::length_error);
  EXPECT_NO_THROW(failing.finish()); // thrown once
}

TEST(SideTask, WorkNeverFinishedIsWaitedForAndItsFailureDropped) {
  std::atomic<bool> done = false;
  {
    SideTask work([&done] { done = true; });
    SideTask failing([] { throw std::length_error("too long"); });
  }
  EXPECT_TRUE(done);
}

} // namespace
} // namespace vlm
