/*
 * Keeps per-IP and per-account failure counts with a deadline for each, and per-account lists of
 * recently successful IPs, all under one mutex. Allowed only reads these tables; Failed and
 * Succeeded update them after a secret is checked, and Sweep drops stale entries. A caller asks
 * Allowed before checking a secret, then reports the outcome to Failed or Succeeded.
 */
#include "login_throttle.h"

#include <algorithm>
#include <iterator>

namespace corvane::server {

void LoginThrottle::Count(Failures& failures, std::int64_t now_ms) {
  // A failure after more than kForgetMs of quiet starts a fresh count.
  if (now_ms - failures.last_ms > kForgetMs) failures = {};
  ++failures.count;
  failures.last_ms = now_ms;
  const int beyond = failures.count - kFreeFailures;
  // Failures one to four set no wait.
  if (beyond < 0) return;
  // The fifth failure waits 1000 ms, the sixth 2000, the seventh 4000, and so on; the tenth would
  // be 32000 but is capped at 30000. Capping the shift at 16 keeps it from overflowing.
  const std::int64_t wait = std::min(kLongestWaitMs, kFirstWaitMs << std::min(beyond, 16));
  failures.wait_until_ms = now_ms + wait;
}

template <typename Map>
void LoginThrottle::MakeRoom(Map& map) {
  // Only a new key on a full table evicts, using a linear scan for the entry with the oldest
  // failure.
  if (map.size() < kMaxTracked) return;
  const auto oldest = std::min_element(map.begin(), map.end(), [](const auto& a, const auto& b) {
    return a.second.last_ms < b.second.last_ms;
  });
  map.erase(oldest);
}

bool LoginThrottle::Known(AccountId account, const std::string& ip, std::int64_t now_ms) const {
  const auto it = known_.find(account);
  if (it == known_.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const KnownIp& known) {
    return known.ip == ip && now_ms - known.last_ms <= kKnownForMs;
  });
}

bool LoginThrottle::Allowed(AccountId account, const std::string& ip, std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  // An IP's wait holds whatever account is tried.
  if (const auto it = by_ip_.find(ip); it != by_ip_.end() && now_ms < it->second.wait_until_ms)
    return false;
  const auto it = by_account_.find(account);
  // An account's wait is skipped for an IP it logged in from within kKnownForMs.
  return it == by_account_.end() || now_ms >= it->second.wait_until_ms ||
         Known(account, ip, now_ms);
}

void LoginThrottle::Failed(AccountId account, const std::string& ip, std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  if (!by_ip_.contains(ip)) MakeRoom(by_ip_);
  Count(by_ip_[ip], now_ms);
  // Account 0 means no such account, so only the IP is counted.
  if (account == 0) return;
  if (!by_account_.contains(account)) MakeRoom(by_account_);
  Count(by_account_[account], now_ms);
}

void LoginThrottle::Succeeded(AccountId account, const std::string& ip, std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  // With known_ full, a new account's success is not recorded, and nothing is evicted to make
  // room.
  if (!known_.contains(account) && known_.size() >= kMaxTracked) return;
  std::vector<KnownIp>& ips = known_[account];
  std::erase_if(ips, [&](const KnownIp& known) { return known.ip == ip; });
  // The list stays in order of last success: a repeat login moves its IP to the end, and a fifth
  // IP pushes out the first.
  if (ips.size() >= kKnownIps) ips.erase(ips.begin());  // the least recent
  ips.push_back({ip, now_ms});
}

void LoginThrottle::Sweep(std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  const auto stale = [&](const auto& entry) { return now_ms - entry.second.last_ms > kForgetMs; };
  std::erase_if(by_ip_, stale);
  std::erase_if(by_account_, stale);
  for (auto it = known_.begin(); it != known_.end();) {
    std::erase_if(it->second,
                  [&](const KnownIp& known) { return now_ms - known.last_ms > kKnownForMs; });
    // Accounts left with no recent IPs are removed.
    it = it->second.empty() ? known_.erase(it) : std::next(it);
  }
}

}  // namespace corvane::server
