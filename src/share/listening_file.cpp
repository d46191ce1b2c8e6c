/*
 * Opens or creates a listening file and gives it its full download size up front. The file is cut
 * when too long, or extended with copies of a padding file and then a hole. Blocks are then
 * written at their offsets within that length. Close runs before every Prepare and in the
 * destructor, so at most one descriptor is held.
 */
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

#include "share/file_writes.h"

namespace corvane::share {

ListeningFile::~ListeningFile() { Close(); }

void ListeningFile::Close() {
  // Resetting to -1 makes repeated Close calls harmless.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool ListeningFile::Prepare(const std::filesystem::path& path, std::uint64_t size,
                            const std::filesystem::path& padding_file) {
  Close();
  path_ = path;
  length_ = 0;
  std::error_code ignored;
  // Errors creating folders are ignored here; a failure shows up in the open below.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    Close();
    return false;
  }
  length_ = static_cast<std::uint64_t>(status.st_size);
  // If the cut fails, length_ keeps the longer size and no padding is done.
  if (length_ > size && ::ftruncate(fd_, static_cast<off_t>(size)) == 0) length_ = size;
  if (length_ < size) Pad(size, padding_file);
  // Without padding the blocks still need their places: the rest of the file
  // is left as a hole of zeros, which costs no disk.
  if (length_ < size && ::ftruncate(fd_, static_cast<off_t>(size)) == 0) length_ = size;
  return true;
}

void ListeningFile::Pad(std::uint64_t size, const std::filesystem::path& padding_file) {
  std::string padding;
  try {
    std::ifstream in(padding_file, std::ios::binary);
    if (!in) return;
    // The whole padding file is read into memory before copies are written.
    padding.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (...) {
    return;  // an unreadable padding file is as good as none
  }
  length_ = FillWithCopies(fd_, padding, length_, size);
}

bool ListeningFile::WriteBlock(std::uint64_t offset, std::span<const char> bytes) {
  // The second test subtracts only after offset <= length_ is known, so it cannot wrap. With
  // length_ 100 and offset 90, 10 bytes fit and 11 do not.
  if (fd_ < 0 || offset > length_ || bytes.size() > length_ - offset) return false;
  return WriteAll(fd_, bytes, offset);
}

}  // namespace corvane::share
