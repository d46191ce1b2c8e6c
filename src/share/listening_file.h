#pragma once
// The playable file of an online-listening download, written straight from
// block arrivals while the player already plays it. Preparing it creates the
// folders and an empty file when missing and opens it for reading and writing;
// a longer file is cut to the download's size; a shorter one is padded with the
// whole content of the padding file (Online.dll), again and again, then a
// leading part of it, up to the size, so the player sees a file of full length
// from the start. Without a padding file (or with an empty one) the rest is
// zeros (a sparse file), so the blocks can still be written where they go.
//
// One download owns the object; its calls are serialised by the download list's
// lock. The file is closed by the destructor.

#include <cstdint>
#include <filesystem>
#include <span>

namespace corvane::share {

class ListeningFile {
 public:
  ListeningFile() = default;
  ~ListeningFile();
  ListeningFile(const ListeningFile&) = delete;
  ListeningFile& operator=(const ListeningFile&) = delete;

  // See above. False when the file cannot be created or opened; padding that
  // fails part way leaves the file shorter but open.
  bool Prepare(const std::filesystem::path& path, std::uint64_t size,
               const std::filesystem::path& padding_file);

  // Writes `bytes` at `offset` when they end at or before the end of the file;
  // false (nothing written) when they do not fit, the file is not open or the
  // write fails.
  bool WriteBlock(std::uint64_t offset, std::span<const char> bytes);

  bool IsOpen() const { return fd_ >= 0; }
  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t Length() const { return length_; }  // bytes in the file now
  void Close();

 private:
  void Pad(std::uint64_t size, const std::filesystem::path& padding_file);

  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t length_ = 0;
};

}  // namespace corvane::share
