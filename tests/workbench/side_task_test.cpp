// Work run on a second thread beside the caller's, once or job after job.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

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

// Jobs handed over one after the other run in that order on the kept thread; a failure is
// thrown by the finish of its own job only.
TEST(SideWorker, JobsRunInTurnAndEachFailureIsThrownByItsFinish) {
  SideWorker worker;
  EXPECT_TRUE(worker.idle());
  worker.finish(); // nothing in hand
  std::vector<int> order;
  for (int k = 0; k < 50; ++k) {
    worker.start([&order, k] { order.push_back(k); });
    worker.finish();
  }
  ASSERT_EQ(order.size(), 50u);
  for (int k = 0; k < 50; ++k)
    EXPECT_EQ(order[static_cast<size_t>(k)], k);
  worker.start([] { throw std::length_error("too long"); });
  EXPECT_THROW(worker.finish(), std::length_error);
  worker.start([&order] { order.push_back(50); });
  EXPECT_NO_THROW(worker.finish());
  EXPECT_EQ(order.back(), 50);
  EXPECT_TRUE(worker.idle());
}

TEST(SideWorker, AJobInHandIsWaitedForWhenTheWorkerEnds) {
  std::atomic<bool> done = false;
  {
    SideWorker worker;
    worker.start([&done] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      done = true;
    });
  }
  EXPECT_TRUE(done);
}

} // namespace
} // namespace vlm
