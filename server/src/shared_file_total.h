#pragma once
// The number of shared files the login reply and every heartbeat carry
// (tag 122). Counting a large index on every heartbeat would cost the store a
// scan each time, so the count is kept for a few seconds. Thread-safe.

#include <cstdint>
#include <functional>
#include <mutex>

#include "shared_file_store.h"

namespace corvane::server {

class SharedFileTotal {
 public:
  static constexpr std::int64_t kMaxAgeMs = 10000;

  // `files` must outlive this object.
  SharedFileTotal(SharedFileStore& files, std::function<std::int64_t()> now_ms)
      : files_(files), now_ms_(std::move(now_ms)) {}

  // The count, at most kMaxAgeMs old; the last good one when the store fails.
  std::int64_t Get() {
    std::lock_guard guard(lock_);
    const std::int64_t now = now_ms_();
    if (counted_ && now - counted_at_ < kMaxAgeMs) return total_;
    try {
      total_ = files_.Count();
    } catch (const StoreError&) {
    }
    counted_ = true;
    counted_at_ = now;
    return total_;
  }

 private:
  SharedFileStore& files_;
  std::function<std::int64_t()> now_ms_;
  std::mutex lock_;
  bool counted_ = false;
  std::int64_t counted_at_ = 0;
  std::int64_t total_ = 0;
};

}  // namespace corvane::server
