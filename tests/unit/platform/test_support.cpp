/*
 * Overrides or removes one environment variable for the lifetime of a guard object, and reads a
 * file's permission bits for the platform tests.
 */
#include "test_support.h"

#include <sys/stat.h>

#include <cstdlib>

namespace corvane::platform::test {

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
  // The old value is copied into saved_ before setenv or unsetenv runs, since either may change
  // the storage that getenv's pointer refers to.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

unsigned ModeOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return 0;
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits.
  return info.st_mode & 07777;
}

}  // namespace corvane::platform::test
