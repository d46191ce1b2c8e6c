#include "media/growing_file.h"

#include <algorithm>

namespace corvane::media {

void GrowingFile::SetReadable(std::int64_t bytes) {
  {
    std::lock_guard lock(mutex_);
    if (bytes <= readable_) return;
    readable_ = bytes;
  }
  moved_.notify_all();
}

void GrowingFile::Cancel() {
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
  }
  moved_.notify_all();
}

std::int64_t GrowingFile::Wait(std::int64_t offset, std::int64_t wanted, bool past_mark) {
  std::unique_lock lock(mutex_);
  if (past_mark) return cancelled_ ? -1 : wanted;
  waiting_at_ = offset;
  moved_.wait(lock, [&] { return cancelled_ || offset < readable_; });
  waiting_at_ = -1;
  if (cancelled_) return -1;
  return std::min(wanted, readable_ - offset);
}

bool GrowingFile::PastMark(std::int64_t offset) const {
  std::lock_guard lock(mutex_);
  return offset > readable_;
}

// Measured against the mark as it stands now: a reader that a moved mark is
// about to wake is no longer starved.
bool GrowingFile::Starved() const {
  std::lock_guard lock(mutex_);
  return !cancelled_ && waiting_at_ >= readable_;
}

}  // namespace corvane::media
