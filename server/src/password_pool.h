#pragma once
// Threads of their own for the expensive password work (Argon2 checks and
// hashes of logins, registrations and recoveries), so a flood of password
// guesses cannot take the transport workers every other command needs. At
// most kMaxWaiting jobs wait, at most kMaxPerIp of them from one IP, so one
// source cannot fill the line for everyone. A refused job is the caller's to
// answer (or not). Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corvane::server {

class PasswordPool {
 public:
  static constexpr std::size_t kMaxWaiting = 256;
  static constexpr int kMaxPerIp = 2;

  PasswordPool() = default;
  ~PasswordPool();  // Stop
  PasswordPool(const PasswordPool&) = delete;
  PasswordPool& operator=(const PasswordPool&) = delete;

  // Starts `threads` workers; with 0, Submit runs each job on the caller's
  // thread (single-threaded tools and fuzzing).
  void Start(int threads);
  // Joins the workers; jobs still waiting are dropped. Idempotent.
  void Stop();
  // Queues `job` for `ip`; false when the line is full or the IP has its
  // share in it.
  bool Submit(const std::string& ip, std::function<void()> job);

 private:
  struct Job {
    std::string ip;
    std::function<void()> run;
  };
  void WorkerLoop();

  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<Job> waiting_;
  std::unordered_map<std::string, int> per_ip_;  // waiting jobs by IP
  bool stopping_ = false;
  bool inline_ = true;
  std::vector<std::thread> workers_;
};

}  // namespace corvane::server
