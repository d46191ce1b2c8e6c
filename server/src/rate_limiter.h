#pragma once
// Per-address request limit: a token bucket for each sender address (IP and
// port), refilled at `rate` tokens per second up to `burst`. One address that
// floods the server spends only its own tokens, so it cannot starve the others.
// Buckets left full for a while are swept, so the table stays as small as the
// set of recently active addresses. Thread-safe: 16 shards, each with its lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane::server {

class RateLimiter {
 public:
  // rate: tokens per second (> 0); burst: bucket size (>= 1).
  RateLimiter(double rate, double burst);

  // Takes one token for `address`; false when its bucket is empty.
  bool Allow(std::string_view address, std::int64_t now_ms);
  // Forgets buckets that have refilled completely by now_ms.
  void Sweep(std::int64_t now_ms);
  std::size_t Tracked() const;

 private:
  struct Bucket {
    double tokens;
    std::int64_t updated_ms;
  };
  // Looks addresses up as they come, without making a string of each.
  struct AddressHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view address) const {
      return std::hash<std::string_view>{}(address);
    }
  };
  struct Shard {
    mutable std::mutex lock;
    std::unordered_map<std::string, Bucket, AddressHash, std::equal_to<>> buckets;
  };
  static constexpr std::size_t kShards = 16;

  Shard& ShardOf(std::string_view address);
  double Refilled(const Bucket& bucket, std::int64_t now_ms) const;

  const double rate_per_ms_;
  const double burst_;
  std::array<Shard, kShards> shards_;
};

}  // namespace corvane::server
