#pragma once
// Positional writes shared by the block writer and the listening file: a
// write that retries until every byte is down, and filling a stretch of a file
// with copies of a pattern without holding the whole stretch in memory.

#include <cstdint>
#include <span>

namespace corvane::share {

// pwrite until every byte is written; false on an error.
bool WriteAll(int fd, std::span<const char> bytes, std::uint64_t offset);

// Writes whole copies of `pattern` from `from` up to `to`, the last one cut
// short, about 256 KiB per system call. Returns how far the file is written:
// `to` on success, less when a write failed. An empty pattern writes nothing.
std::uint64_t FillWithCopies(int fd, std::span<const char> pattern, std::uint64_t from,
                             std::uint64_t to);

}  // namespace corvane::share
