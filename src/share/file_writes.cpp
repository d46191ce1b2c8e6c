/*
 * Provides positional writes that do not depend on the file offset: WriteAll loops pwrite over
 * partial writes, and FillWithCopies builds one buffer of repeated patterns and writes it
 * repeatedly through WriteAll.
 */
#include "share/file_writes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace corvane::share {

namespace {

constexpr std::size_t kFillChunkBytes = 256 * 1024;

}  // namespace

bool WriteAll(int fd, std::span<const char> bytes, std::uint64_t offset) {
  const char* data = bytes.data();
  std::size_t length = bytes.size();
  while (length > 0) {
    const ssize_t written = ::pwrite(fd, data, length, static_cast<off_t>(offset));
    // An interrupted call wrote nothing, so it is retried at the same offset.
    if (written < 0 && errno == EINTR) continue;
    // A zero-byte write also fails the call, so the loop can never spin without making progress.
    if (written <= 0) return false;
    data += written;
    length -= static_cast<std::size_t>(written);
    offset += static_cast<std::uint64_t>(written);
  }
  return true;
}

std::uint64_t FillWithCopies(int fd, std::span<const char> pattern, std::uint64_t from,
                             std::uint64_t to) {
  if (pattern.empty() || from >= to) return from;
  // A 1000-byte pattern gives 262 copies (262000 bytes); a pattern larger than 256 KiB still gets
  // one copy.
  const std::size_t copies = std::max<std::size_t>(1, kFillChunkBytes / pattern.size());
  std::vector<char> chunk;
  chunk.reserve(copies * pattern.size());
  for (std::size_t i = 0; i < copies; ++i) chunk.insert(chunk.end(), pattern.begin(), pattern.end());
  std::uint64_t at = from;
  while (at < to) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), to - at));
    // On failure, the loop stops and the function returns the offset up to which every byte was
    // written.
    if (!WriteAll(fd, std::span<const char>(chunk.data(), piece), at)) break;
    at += piece;
  }
  return at;
}

}  // namespace corvane::share
