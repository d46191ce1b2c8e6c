#pragma once
// Collects the exit status of programs we start without waiting for them, so
// none stays behind as a zombie, without a process-wide SIGCHLD handler (which
// would steal the children of Qt's QProcess and others).
//
// One background thread, started with the first child, sleeps in poll() on a
// pidfd per child and reaps each one as it ends. It stops and is joined at
// program exit; children still running then are left to run on (the system
// reaps them once we are gone). Nothing else in the program may reap with
// waitpid(-1), or a child's pid could be reused before its pidfd is opened.

#include <sys/types.h>

#include <mutex>
#include <thread>
#include <vector>

namespace corvane::platform {

class ChildReaper {
 public:
  static ChildReaper& Instance();

  // Reaps `pid`, a child of this process, once it exits. False when no pidfd
  // can be opened for it (then it is reaped at once if it already ended).
  bool Watch(pid_t pid);

  ~ChildReaper();
  ChildReaper(const ChildReaper&) = delete;
  ChildReaper& operator=(const ChildReaper&) = delete;

 private:
  ChildReaper();
  void Run();

  std::mutex mutex_;
  std::vector<int> pidfds_;  // guarded by mutex_; closed by the thread once reaped
  bool stop_ = false;        // guarded by mutex_
  int wake_fd_ = -1;         // eventfd: a new child or stop
  std::thread thread_;       // started by the first Watch
};

}  // namespace corvane::platform
