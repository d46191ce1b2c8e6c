#pragma once
// TLoadReleaseThd: lofthaul's download thread. GETs the release address into
// the target file (its folder made when missing, an earlier file replaced only
// by a complete download), waits 500 ms and reports the end. Progress and the
// end are reported on this thread; the owner forwards them to its window.
// Stop() (or destruction) cuts the transfer and joins the thread; after it no
// report comes any more.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace corvane::updater {

struct LoadReleaseEvents {
  std::function<void(std::int64_t total)> work_begin;       // message 0
  std::function<void(std::int64_t received)> work;          // message 1
  std::function<void()> work_end;                           // message 2
  std::function<void(bool downloaded)> finished;            // messages 3 (true) and 4
};

class TLoadReleaseThd {
 public:
  // Starts the thread at once.
  TLoadReleaseThd(std::string url, std::filesystem::path target, LoadReleaseEvents events);
  ~TLoadReleaseThd();
  TLoadReleaseThd(const TLoadReleaseThd&) = delete;
  TLoadReleaseThd& operator=(const TLoadReleaseThd&) = delete;

  void Stop();

 private:
  void Run();

  const std::string url_;
  const std::filesystem::path target_;
  const LoadReleaseEvents events_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace corvane::updater
