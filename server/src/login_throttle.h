#pragma once
// Slows down password guessing (logins and recovery answers) without letting
// a guesser keep an account's owner out. Failures are counted per source IP
// and per account; after kFreeFailures the source, or the account, must wait
// before its next check, the wait doubling with each further failure from
// kFirstWaitMs up to kLongestWaitMs, and everything is forgotten kForgetMs
// after the last failure. An account's wait does not hold for an IP the
// account logged in from lately (its last kKnownIps), so guessing from
// elsewhere slows the guesser, never the owner at home; an IP's wait holds
// for every account. Nothing here ever locks anyone out for good. The tables
// are bounded (kMaxTracked entries each; the oldest give way). Thread-safe.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "server_store.h"

namespace corvane::server {

class LoginThrottle {
 public:
  static constexpr int kFreeFailures = 5;
  static constexpr std::int64_t kFirstWaitMs = 1000;
  static constexpr std::int64_t kLongestWaitMs = 30'000;
  static constexpr std::int64_t kForgetMs = 15 * 60'000;
  static constexpr std::size_t kKnownIps = 4;
  static constexpr std::int64_t kKnownForMs = 7LL * 24 * 3600'000;
  static constexpr std::size_t kMaxTracked = 65536;

  // True when a check of `account`'s secret from `ip` may run now.
  bool Allowed(AccountId account, const std::string& ip, std::int64_t now_ms);
  // A wrong secret; `account` is 0 when no such account exists.
  void Failed(AccountId account, const std::string& ip, std::int64_t now_ms);
  // A right one: the IP becomes known to the account. The account's failures
  // stay, or each login of its owner would hand a guesser fresh free tries.
  void Succeeded(AccountId account, const std::string& ip, std::int64_t now_ms);
  // Drops what is past remembering.
  void Sweep(std::int64_t now_ms);

 private:
  struct Failures {
    int count = 0;
    std::int64_t last_ms = 0;
    std::int64_t wait_until_ms = 0;
  };
  struct KnownIp {
    std::string ip;
    std::int64_t last_ms;
  };

  static void Count(Failures& failures, std::int64_t now_ms);
  bool Known(AccountId account, const std::string& ip, std::int64_t now_ms) const;
  template <typename Map>
  static void MakeRoom(Map& map);

  std::mutex lock_;
  std::unordered_map<std::string, Failures> by_ip_;
  std::unordered_map<AccountId, Failures> by_account_;
  std::unordered_map<AccountId, std::vector<KnownIp>> known_;
};

}  // namespace corvane::server
