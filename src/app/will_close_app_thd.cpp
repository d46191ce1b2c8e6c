/*
 * The constructor starts a thread that runs Run. Run waits on wake_ under lock_ one kStepMs step
 * at a time and calls terminate_ when all steps pass. The destructor sets stop_ under the same
 * lock, notifies, and joins, which ends the wait early.
 */
#include "app/will_close_app_thd.h"

#include <chrono>

#include "app/process.h"

namespace corvane::app {

TWillCloseAppThd::TWillCloseAppThd(int seconds, std::function<void()> terminate)
    : terminate_(terminate ? std::move(terminate) : [] { KillOwnProcess(); }),
      thread_([this, seconds] { Run(seconds); }) {}

TWillCloseAppThd::~TWillCloseAppThd() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TWillCloseAppThd::Run(int seconds) {
  std::unique_lock<std::mutex> hold(lock_);
  for (int step = 0; step < seconds; ++step) {
    // The predicate form returns true as soon as stop_ is set and absorbs spurious wakeups. With
    // seconds ≤ 0 the loop is skipped and terminate_ runs at once.
    if (wake_.wait_for(hold, std::chrono::milliseconds(kStepMs), [this] { return stop_; })) return;
  }
  // Released first so the lock is not held while terminate_ runs.
  hold.unlock();
  terminate_();
}

}  // namespace corvane::app
