/*
 * Keeps one list of threads, each paired with a done flag that the thread sets after its job
 * returns. Start reaps finished entries before adding a new one. RequestStop sets stopping_ and
 * signals every stop token, and JoinAll drains the list in rounds outside the lock.
 */
#include "net/job_runner.h"

namespace corvane::net {

JobRunner::~JobRunner() {
  RequestStop();
  JoinAll();
}

bool JobRunner::Start(Job job) {
  std::lock_guard guard(lock_);
  if (stopping_) return false;
  ReapLocked();
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The flag is shared so that Running and ReapLocked can see completion without joining; it is
  // set only after the job returns.
  jobs_.push_back(Entry{std::jthread([job = std::move(job), done](std::stop_token stop) {
                          job(stop);
                          *done = true;
                        }),
                        done});
  return true;
}

void JobRunner::RequestStop() {
  std::lock_guard guard(lock_);
  stopping_ = true;
  for (Entry& entry : jobs_) entry.thread.request_stop();
}

void JobRunner::JoinAll() {
  // Joined outside the lock, round after round: a job may start another one
  // (before RequestStop), which the next round picks up.
  for (;;) {
    std::list<Entry> joining;
    {
      std::lock_guard guard(lock_);
      joining.swap(jobs_);
    }
    if (joining.empty()) return;
    for (Entry& entry : joining) entry.thread.join();
  }
}

std::size_t JobRunner::Running() const {
  std::lock_guard guard(lock_);
  std::size_t running = 0;
  for (const Entry& entry : jobs_) running += entry.done->load() ? 0 : 1;
  return running;
}

void JobRunner::ReapLocked() {
  for (auto it = jobs_.begin(); it != jobs_.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = jobs_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace corvane::net
