#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>

namespace corvane::platform {
namespace fs = std::filesystem;

namespace {

// Closes the descriptor and, unless released, removes the temporary file.
class TemporaryFile {
 public:
  TemporaryFile(fs::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!committed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int Fd() const { return fd_; }
  const fs::path& Path() const { return path_; }
  bool Close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void Commit() { committed_ = true; }

 private:
  fs::path path_;
  int fd_;
  bool committed_ = false;
};

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Opens a fresh temporary file beside `target` with `mode` (subject to the umask),
// -1 on failure. The name is unique per process and call; O_EXCL guards against
// a leftover of an earlier crash.
int CreateTemporary(const fs::path& target, mode_t mode, fs::path& temporary) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool WriteFileAtomically(const fs::path& path, std::string_view bytes, FileAccess access) {
  return WriteFileAtomically(
      path, [bytes](const ByteSink& sink) { return sink(bytes); }, access);
}

bool WriteFileAtomically(const fs::path& path,
                         const std::function<bool(const ByteSink& sink)>& produce,
                         FileAccess access) {
  std::error_code error;
  if (path.has_parent_path()) fs::create_directories(path.parent_path(), error);
  if (error) return false;

  // An existing shared file keeps the mode its owner gave it (as an in-place
  // rewrite would); an owner-only file never exists with wider permissions.
  mode_t mode = 0600;
  bool keep_existing_mode = false;
  struct stat existing {};
  if (access == FileAccess::kShared) {
    mode = 0666;
    keep_existing_mode = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    if (keep_existing_mode) mode = existing.st_mode & 07777;
  }

  fs::path temporary_path;
  const int fd = CreateTemporary(path, mode, temporary_path);
  if (fd < 0) return false;
  TemporaryFile temporary(temporary_path, fd);
  // open() applied the umask; an existing file's mode is restored exactly.
  if (keep_existing_mode && ::fchmod(fd, mode) != 0) return false;
  const ByteSink sink = [fd](std::string_view piece) { return WriteAll(fd, piece); };
  if (!produce(sink) || ::fsync(fd) != 0 || !temporary.Close()) return false;
  if (::rename(temporary.Path().c_str(), path.c_str()) != 0) return false;
  temporary.Commit();
  return true;
}

}  // namespace corvane::platform
