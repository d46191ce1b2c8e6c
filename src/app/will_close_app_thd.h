#pragma once
// The shutdown watchdog: once armed it waits the given number of seconds (one
// 1000 ms step at a time) and then ends the process, whatever the shutdown
// steps are doing meanwhile, so a hanging step never keeps the program alive.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace corvane::app {

class TWillCloseAppThd {
 public:
  // Starts counting at once. `terminate` ends the process (KillOwnProcess when
  // empty); it runs on the watchdog's own thread.
  TWillCloseAppThd(int seconds, std::function<void()> terminate = {});
  // Stops the count and joins. The program never gets here before the count
  // ends (its shutdown terminates the process); tests do.
  ~TWillCloseAppThd();
  TWillCloseAppThd(const TWillCloseAppThd&) = delete;
  TWillCloseAppThd& operator=(const TWillCloseAppThd&) = delete;

  static constexpr int kStepMs = 1000;

 private:
  void Run(int seconds);

  std::function<void()> terminate_;
  std::mutex lock_;  // guards stop_
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;  // last: started after the members it reads
};

}  // namespace corvane::app
