/*
 * Runs one download on its own thread: Run passes the progress callbacks and the stop flag to
 * HttpDownload, then waits on the condition variable before reporting. Stop sets the flag under
 * the mutex, wakes that wait and joins.
 */
#include "updater/load_release_thd.h"

#include <chrono>

#include "net/http_download.h"

namespace corvane::updater {

namespace {
constexpr auto kSettleTime = std::chrono::milliseconds(500);
}

TLoadReleaseThd::TLoadReleaseThd(std::string url, std::filesystem::path target, LoadReleaseEvents events)
    : url_(std::move(url)), target_(std::move(target)), events_(std::move(events)) {
  thread_ = std::thread([this] { Run(); });
}

TLoadReleaseThd::~TLoadReleaseThd() { Stop(); }

void TLoadReleaseThd::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TLoadReleaseThd::Run() {
  net::DownloadProgress progress;
  progress.begin = events_.work_begin;
  progress.work = events_.work;
  progress.end = events_.work_end;
  progress.stop = &stop_;
  // A release may be large: no limit on the whole transfer, only on silence.
  const bool downloaded = net::HttpDownload(url_, target_, 0, progress);
  std::unique_lock lock(mutex_);
  // If Stop arrives during this wait, Run returns without calling finished.
  if (wake_.wait_for(lock, kSettleTime, [this] { return stop_.load(); })) return;
  lock.unlock();
  if (events_.finished) events_.finished(downloaded);
}

}  // namespace corvane::updater
