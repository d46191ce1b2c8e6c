/*
 * Keeps a bounded list of completed exchanges, each keyed by host, port, file id and account, with
 * the most recently used entry at the back. Every public call takes the one lock. Record and
 * Completed first drop entries idle for longer than kForgetAfterMs on the injected clock, so a
 * stale entry never answers true.
 */
#include "share/digest_exchanges.h"

#include <algorithm>

namespace corvane::share {

// An empty clock falls back to SteadyMs.
DigestExchanges::DigestExchanges(MsClock clock) : clock_(clock ? std::move(clock) : MsClock(SteadyMs)) {}

DigestExchanges::Exchanges::iterator DigestExchanges::Find(const std::string& host, int port,
                                                           const std::string& file_id,
                                                           std::int64_t account) {
  return std::find_if(exchanges_.begin(), exchanges_.end(), [&](const Exchange& e) {
    // All four keys must match, so the same address asking under another account, or for another
    // file, is a separate exchange.
    return e.port == port && e.account == account && e.host == host && e.file_id == file_id;
  });
}

void DigestExchanges::ForgetStale(std::int64_t now) {
  // The test is strictly greater: an entry used at 1000 is kept at now 61000 and dropped at 61001.
  std::erase_if(exchanges_, [now](const Exchange& e) { return now - e.used_ms > kForgetAfterMs; });
}

void DigestExchanges::Record(const std::string& host, int port, const std::string& file_id,
                             std::int64_t account) {
  std::lock_guard guard(lock_);
  const std::int64_t now = clock_();
  ForgetStale(now);
  // Removing an earlier match first means a repeated Record refreshes its entry rather than adding
  // a duplicate, and it does not evict another entry when the list is full.
  if (const auto found = Find(host, port, file_id, account); found != exchanges_.end())
    exchanges_.erase(found);
  while (exchanges_.size() >= kMaxExchanges) exchanges_.pop_front();
  exchanges_.push_back(Exchange{host, port, file_id, account, now});
}

bool DigestExchanges::Completed(const std::string& host, int port, const std::string& file_id,
                                std::int64_t account) {
  std::lock_guard guard(lock_);
  const std::int64_t now = clock_();
  ForgetStale(now);
  const auto found = Find(host, port, file_id, account);
  if (found == exchanges_.end()) return false;
  found->used_ms = now;
  // splice moves the node to the back without copying it, which keeps the list ordered by last
  // use.
  exchanges_.splice(exchanges_.end(), exchanges_, found);
  return true;
}

void DigestExchanges::Forget(const std::string& host, int port, const std::string& file_id,
                             std::int64_t account) {
  std::lock_guard guard(lock_);
  if (const auto found = Find(host, port, file_id, account); found != exchanges_.end())
    exchanges_.erase(found);
}

std::size_t DigestExchanges::Count() const {
  std::lock_guard guard(lock_);
  return exchanges_.size();
}

}  // namespace corvane::share
