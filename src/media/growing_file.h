#pragma once
// GrowingFile: the reading side of a file whose leading bytes arrive while it
// plays. The listening download's file has its full length from the start,
// the part not yet downloaded being padding, so a reader must not take the
// padding for the song: a read at the readable mark waits until the mark
// moves on (or the reader is cancelled). A read that a seek placed past the
// mark (a player looking for a tag at the end) gets the file as it stands and
// does not wait, so opening the file never waits for the download.
//
// Threads: the mark is moved and the reader cancelled from any thread; Wait
// runs on the reader's thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace corvane::media {

class GrowingFile {
 public:
  // Readable without waiting: the whole file.
  static constexpr std::int64_t kWhole = INT64_MAX;

  explicit GrowingFile(std::int64_t readable) : readable_(readable) {}

  // The leading bytes that hold the file's own content now (never moves back).
  void SetReadable(std::int64_t bytes);
  // Every waiting and later read gives up.
  void Cancel();

  // How many of `wanted` bytes at `offset` may be read now, waiting while
  // the offset is at the mark; -1 once cancelled. `past_mark` reads the file
  // as it stands (the reader sought past the mark).
  std::int64_t Wait(std::int64_t offset, std::int64_t wanted, bool past_mark);
  // Whether a seek to `offset` lands past the mark.
  bool PastMark(std::int64_t offset) const;
  // Whether a reader has read all that is readable and waits for more.
  bool Starved() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable moved_;
  std::int64_t readable_;
  std::int64_t waiting_at_ = -1;  // the offset a reader waits at, -1 when none waits
  bool cancelled_ = false;
};

}  // namespace corvane::media
