#pragma once
// JobRunner: runs short background jobs, each on its own thread, and joins them
// all when asked or when it is destroyed. A job receives a stop token and
// should return soon after a stop is requested; finished threads are joined the
// next time a job starts. Used by the service threads and by the file jobs of
// other parts (share rescans, folder listings, moving the share folder).
//
// Thread-safe: Start, RequestStop and Running may be called from any thread,
// including from inside a job. JoinAll must not be called from a job.

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace corvane::net {

class JobRunner {
 public:
  using Job = std::function<void(std::stop_token stop)>;

  JobRunner() = default;
  ~JobRunner();  // RequestStop, then JoinAll
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Starts the job on a new thread; false (and the job does not run) after
  // RequestStop.
  bool Start(Job job);
  // Asks every running job to stop and refuses new ones.
  void RequestStop();
  // Waits for every job started so far.
  void JoinAll();
  // Jobs started and not yet finished.
  std::size_t Running() const;

 private:
  struct Entry {
    std::jthread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  void ReapLocked();

  mutable std::mutex lock_;
  std::list<Entry> jobs_;
  bool stopping_ = false;
};

}  // namespace corvane::net
