/*
 * Checks that LowerThisThreadPriority raises the nice value of the calling thread by exactly one
 * step. A worker thread reads its own value before and after the call, and the main thread's value
 * must stay where it was.
 */
#include "platform/thread_priority.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <thread>

namespace corvane::platform {
namespace {

TEST(ThreadPriorityTest, OnlyTheCallingThreadGoesOneStepDown) {
  const int main_before = getpriority(PRIO_PROCESS, 0);
  int before = 0;
  int after = 0;
  std::thread worker([&] {
    before = getpriority(PRIO_PROCESS, 0);
    LowerThisThreadPriority();
    after = getpriority(PRIO_PROCESS, 0);
  });
  worker.join();
  // At 19 there is no higher nice value to step to, so the one-step check cannot hold there.
  if (before >= 19) GTEST_SKIP() << "already at the lowest priority";
  EXPECT_EQ(after, before + 1);
  EXPECT_EQ(getpriority(PRIO_PROCESS, 0), main_before);
}

}  // namespace
}  // namespace corvane::platform
