/*
 * Runs one lazily started thread that polls an eventfd plus one pidfd per watched child. Watch
 * adds a pidfd under the mutex and either starts the thread or writes the eventfd so the thread
 * rebuilds its poll set. When a pidfd turns readable, the thread reaps that child with waitid and
 * closes the pidfd. The destructor sets stop_, wakes and joins the thread, then closes every pidfd
 * left.
 */
#include "platform/child_reaper.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace corvane::platform {

namespace {
// glibc 2.36's <sys/pidfd.h> lacks extern "C", so C++ cannot link its wrapper.
int OpenPidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
}  // namespace

ChildReaper& ChildReaper::Instance() {
  static ChildReaper reaper;
  return reaper;
}

// If eventfd fails, wake_fd_ stays -1 and every Watch falls back to the WNOHANG reap.
ChildReaper::ChildReaper() : wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

ChildReaper::~ChildReaper() {
  {
    std::lock_guard guard(mutex_);
    stop_ = true;
  }
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    // Without this wake, join would block until some child ended.
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
    thread_.join();
  }
  for (int fd : pidfds_) ::close(fd);
  if (wake_fd_ >= 0) ::close(wake_fd_);
}

bool ChildReaper::Watch(pid_t pid) {
  const int pidfd = OpenPidfd(pid);
  if (pidfd < 0 || wake_fd_ < 0) {
    if (pidfd >= 0) ::close(pidfd);
    ::waitpid(pid, nullptr, WNOHANG);
    return false;
  }
  std::lock_guard guard(mutex_);
  pidfds_.push_back(pidfd);
  if (!thread_.joinable()) {
    thread_ = std::thread(&ChildReaper::Run, this);
  } else {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_fd_, &one, sizeof one);
  }
  return true;
}

void ChildReaper::Run() {
  std::vector<pollfd> polled;
  for (;;) {
    {
      std::lock_guard guard(mutex_);
      if (stop_) return;
      // Slot 0 is always the eventfd, so slots from 1 on map to pidfds_.
      polled.assign(1, pollfd{wake_fd_, POLLIN, 0});
      for (int fd : pidfds_) polled.push_back(pollfd{fd, POLLIN, 0});
    }
    // After EINTR all revents are still zero, so the loop simply rebuilds and polls again.
    if (::poll(polled.data(), polled.size(), -1) < 0 && errno != EINTR) return;
    if (polled[0].revents != 0) {
      std::uint64_t count = 0;
      // Reading resets the counter, so the next poll blocks again.
      [[maybe_unused]] const ssize_t got = ::read(wake_fd_, &count, sizeof count);
    }
    std::lock_guard guard(mutex_);
    for (std::size_t i = 1; i < polled.size(); ++i) {
      if (polled[i].revents == 0) continue;
      // A pidfd becomes readable when its process has ended.
      siginfo_t info{};
      ::waitid(P_PIDFD, static_cast<id_t>(polled[i].fd), &info, WEXITED);
      ::close(polled[i].fd);
      pidfds_.erase(std::remove(pidfds_.begin(), pidfds_.end(), polled[i].fd), pidfds_.end());
    }
  }
}

}  // namespace corvane::platform
