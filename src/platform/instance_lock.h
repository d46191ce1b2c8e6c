#pragma once
// Named mutexes between processes of one user (the running instance, the
// command-line hand-over, the updater): a lock on the file "<name>.lock" in
// RuntimeFolder(). The lock belongs to the open file, not the process, so two
// NamedLocks of one process exclude each other too, and it vanishes when its
// holder exits or crashes; no stale lock survives a crash.

#include <optional>
#include <string>
#include <string_view>

namespace corvane::platform {

class NamedLock {
 public:
  // The lock when nobody holds it yet, nullopt when someone does or it cannot be
  // taken at all (bad name, runtime folder missing, not ours or open to others:
  // IsHeld() then answers false).
  static std::optional<NamedLock> TryAcquire(std::string_view name);
  // True while another NamedLock, in this or another process, holds the name.
  // Only looks: never takes the lock, so it cannot make a TryAcquire elsewhere fail.
  static bool IsHeld(std::string_view name);

  ~NamedLock();  // releases
  NamedLock(NamedLock&& other) noexcept;
  NamedLock& operator=(NamedLock&& other) noexcept;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  const std::string& Name() const { return name_; }

 private:
  NamedLock(std::string name, int fd) : name_(std::move(name)), fd_(fd) {}
  void Release();

  std::string name_;
  int fd_ = -1;  // open lock file carrying the lock
};

}  // namespace corvane::platform
