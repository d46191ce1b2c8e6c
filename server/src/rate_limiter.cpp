/*
 * Each sender address gets its own token bucket, and buckets are spread over shards by the
 * address's hash, so calls for different addresses usually take different locks. Allow refills a
 * bucket lazily from the time since its last update. Sweep drops buckets that would be full
 * anyway, which changes no later answer because a missing address starts full.
 */
#include "rate_limiter.h"

#include <algorithm>
#include <functional>

namespace corvane::server {

// Example: rate 200 and burst 400 give 0.2 tokens per millisecond, so an empty bucket refills in
// 2000 ms.
RateLimiter::RateLimiter(double rate, double burst)
    : rate_per_ms_(std::max(rate, 0.001) / 1000.0), burst_(std::max(burst, 1.0)) {}

RateLimiter::Shard& RateLimiter::ShardOf(std::string_view address) {
  return shards_[std::hash<std::string_view>{}(address) % kShards];
}

double RateLimiter::Refilled(const Bucket& bucket, std::int64_t now_ms) const {
  const auto elapsed = static_cast<double>(std::max<std::int64_t>(0, now_ms - bucket.updated_ms));
  return std::min(burst_, bucket.tokens + elapsed * rate_per_ms_);
}

bool RateLimiter::Allow(std::string_view address, std::int64_t now_ms) {
  Shard& shard = ShardOf(address);
  std::lock_guard lock(shard.lock);
  auto it = shard.buckets.find(address);
  if (it == shard.buckets.end()) {
    it = shard.buckets.emplace(std::string(address), Bucket{burst_, now_ms}).first;
  } else {
    it->second.tokens = Refilled(it->second, now_ms);
    // A clock reading older than the last update refills nothing and never moves updated_ms
    // backwards.
    it->second.updated_ms = std::max(it->second.updated_ms, now_ms);
  }
  Bucket& bucket = it->second;
  if (bucket.tokens < 1.0) return false;
  bucket.tokens -= 1.0;
  return true;
}

void RateLimiter::Sweep(std::int64_t now_ms) {
  for (Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    std::erase_if(shard.buckets,
                  [&](const auto& entry) { return Refilled(entry.second, now_ms) >= burst_; });
  }
}

std::size_t RateLimiter::Tracked() const {
  std::size_t total = 0;
  for (const Shard& shard : shards_) {
    std::lock_guard lock(shard.lock);
    total += shard.buckets.size();
  }
  return total;
}

}  // namespace corvane::server
