#include "share/listening_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace corvane::share {

namespace {

constexpr std::size_t kPaddingChunk = 256 * 1024;

bool WriteAll(int fd, const char* data, std::size_t length, std::uint64_t offset) {
  while (length > 0) {
    const ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

}  // namespace

ListeningFile::~ListeningFile() { Close(); }

void ListeningFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ListeningFile::Prepare(const std::filesystem::path& path, std::uint64_t size,
                            const std::filesystem::path& padding_file) {
  Close();
  path_ = path;
  length_ = 0;
  std::error_code ignored;
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    Close();
    return false;
  }
  length_ = static_cast<std::uint64_t>(status.st_size);
  if (length_ > size && ::ftruncate(fd_, static_cast<off_t>(size)) == 0) length_ = size;
  if (length_ < size) Pad(size, padding_file);
  return true;
}

void ListeningFile::Pad(std::uint64_t size, const std::filesystem::path& padding_file) {
  std::string padding;
  try {
    std::ifstream in(padding_file, std::ios::binary);
    if (!in) return;
    padding.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    return;  // an unreadable padding file is as good as none
  }
  if (padding.empty()) return;
  // Whole copies side by side, so a small padding file costs few writes.
  const std::size_t copies = std::max<std::size_t>(1, kPaddingChunk / padding.size());
  const std::string one = padding;
  for (std::size_t i = 1; i < copies; ++i) padding += one;
  while (length_ < size) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(padding.size(), size - length_));
    if (!WriteAll(fd_, padding.data(), piece, length_)) return;
    length_ += piece;
  }
}

bool ListeningFile::WriteBlock(std::uint64_t offset, std::span<const char> bytes) {
  if (fd_ < 0 || offset > length_ || bytes.size() > length_ - offset) return false;
  return WriteAll(fd_, bytes.data(), bytes.size(), offset);
}

}  // namespace corvane::share
