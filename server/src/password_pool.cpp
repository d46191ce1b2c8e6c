/*
 * Runs password jobs on worker threads behind a bounded queue. Submit admits a job only while
 * fewer than kMaxWaiting wait and its IP holds fewer than kMaxPerIp of them. Workers pop the
 * oldest job, drop its IP's count and run it outside the lock. Started with no threads, Submit
 * runs jobs inline; Stop drops whatever still waits before joining.
 */
#include "password_pool.h"

#include <cstdio>
#include <exception>

namespace corvane::server {

PasswordPool::~PasswordPool() { Stop(); }

void PasswordPool::Start(int threads) {
  std::lock_guard lock(lock_);
  stopping_ = false;
  // Zero or negative threads selects inline mode.
  inline_ = threads <= 0;
  for (int i = 0; i < threads; ++i) workers_.emplace_back([this] { WorkerLoop(); });
}

void PasswordPool::Stop() {
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(lock_);
    stopping_ = true;
    // Waiting jobs are discarded without running.
    waiting_.clear();
    workers.swap(workers_);
  }
  ready_.notify_all();
  // Joined outside the lock, because the waking workers must take it to see stopping_.
  for (std::thread& worker : workers) worker.join();
  std::lock_guard lock(lock_);
  per_ip_.clear();
}

bool PasswordPool::Submit(const std::string& ip, std::function<void()> job) {
  {
    std::lock_guard lock(lock_);
    if (stopping_) return false;
    if (!inline_) {
      // operator[] creates a zero entry for a new IP.
      int& share = per_ip_[ip];
      if (waiting_.size() >= kMaxWaiting || share >= kMaxPerIp) {
        // A refused new IP leaves no empty entry behind. With kMaxPerIp 2, a third job from an IP
        // whose two jobs still wait is refused.
        if (share == 0) per_ip_.erase(ip);
        return false;
      }
      ++share;
      waiting_.push_back({ip, std::move(job)});
      ready_.notify_one();
      return true;
    }
  }
  // In inline mode the job runs on the caller's thread after the lock is released.
  job();
  return true;
}

void PasswordPool::WorkerLoop() {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(lock_);
      ready_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      // Once stopping, a worker returns even when jobs are queued.
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
      // Counted until it starts: a reply sent from inside the job may bring
      // the IP's next request before the job returns.
      if (--per_ip_[job.ip] <= 0) per_ip_.erase(job.ip);
    }
    // Catching here keeps one failing job from ending the worker thread; an exception escaping a
    // std::thread would call std::terminate.
    try {
      job.run();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "corvane-server: password work failed: %s\n", error.what());
    }
  }
}

}  // namespace corvane::server
