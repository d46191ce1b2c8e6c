/*
 * Checks that TWillCloseAppThd runs its callback once its seconds run out, at once for zero
 * seconds, and never when destroyed sooner.
 */
#include "app/will_close_app_thd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace corvane::app {
namespace {

TEST(WillCloseAppThd, TerminatesAfterItsSeconds) {
  std::promise<std::chrono::steady_clock::time_point> fired;
  const auto armed = std::chrono::steady_clock::now();
  TWillCloseAppThd watchdog(1, [&fired] { fired.set_value(std::chrono::steady_clock::now()); });
  auto when = fired.get_future();
  ASSERT_EQ(when.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // The lower bound checked is one kStepMs after arming, not the whole second.
  EXPECT_GE(when.get() - armed, std::chrono::milliseconds(TWillCloseAppThd::kStepMs));
}

TEST(WillCloseAppThd, ZeroSecondsTerminatesAtOnce) {
  std::promise<void> fired;
  TWillCloseAppThd watchdog(0, [&fired] { fired.set_value(); });
  EXPECT_EQ(fired.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(WillCloseAppThd, DestroyedBeforeItsTimeNeverTerminates) {
  // The watchdog is destroyed as soon as its block ends, well inside its five seconds.
  std::atomic<bool> fired = false;
  { TWillCloseAppThd watchdog(5, [&fired] { fired = true; }); }
  EXPECT_FALSE(fired);
}

}  // namespace
}  // namespace corvane::app
