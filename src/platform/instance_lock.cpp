#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/paths.h"

namespace corvane::platform {

namespace {

// Open file description locks (not flock): they exclude each other between open
// files just like flock, and F_OFD_GETLK can ask whether one is held without
// taking it, so IsHeld never gets in the way of a concurrent TryAcquire.
struct flock WholeFile(short type) {
  struct flock range {};
  range.l_type = type;
  range.l_whence = SEEK_SET;
  range.l_start = 0;
  range.l_len = 0;  // to the end, however long
  return range;
}

// A mutex name becomes one file name: no separators, nothing that walks up.
bool IsUsableName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// The runtime folder, created 0700 when missing. Refused (empty) unless it is a
// real folder of this user that nobody else may write to: in a shared place like
// /tmp another user could otherwise plant or hold our lock files.
std::filesystem::path TrustedRuntimeFolder() {
  const std::filesystem::path folder = RuntimeFolder();
  std::error_code error;
  if (folder.has_parent_path()) std::filesystem::create_directories(folder.parent_path(), error);
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    return {};
  }
  return folder;
}

std::filesystem::path LockFile(const std::filesystem::path& folder, std::string_view name) {
  return folder / (std::string(name) + ".lock");
}

}  // namespace

std::optional<NamedLock> NamedLock::TryAcquire(std::string_view name) {
  if (!IsUsableName(name)) return std::nullopt;
  const std::filesystem::path folder = TrustedRuntimeFolder();
  if (folder.empty()) return std::nullopt;
  const int fd = ::open(LockFile(folder, name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return std::nullopt;
  struct flock range = WholeFile(F_WRLCK);
  if (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return NamedLock(std::string(name), fd);
}

bool NamedLock::IsHeld(std::string_view name) {
  if (!IsUsableName(name)) return false;
  const std::filesystem::path folder = TrustedRuntimeFolder();
  if (folder.empty()) return false;
  // No file means nobody ever took the name here.
  const int fd = ::open(LockFile(folder, name).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct flock range = WholeFile(F_WRLCK);
  const bool held = ::fcntl(fd, F_OFD_GETLK, &range) == 0 && range.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

NamedLock::~NamedLock() { Release(); }

NamedLock::NamedLock(NamedLock&& other) noexcept : name_(std::move(other.name_)), fd_(other.fd_) {
  other.fd_ = -1;
}

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept {
  if (this != &other) {
    Release();
    name_ = std::move(other.name_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void NamedLock::Release() {
  // The lock file stays: deleting it could let a second holder lock a new file
  // while a waiter still has the old one open.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace corvane::platform
