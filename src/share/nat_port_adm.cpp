/*
 * Keeps a short-lived list of host and port per account, guarded by a mutex. Note records or
 * refreshes an entry, and Take hands it out once and removes it. Entries older than kValidMs are
 * pruned on each Note or Take through FindPruning, which callers run under the lock.
 */
#include "share/nat_port_adm.h"

namespace corvane::share {

TNATPortAdm::TNATPortAdm(MsClock clock) : clock_(std::move(clock)) {}

std::ptrdiff_t TNATPortAdm::FindPruning(std::int64_t account) {
  const std::int64_t now = clock_();
  std::ptrdiff_t found = -1;
  // Walks from the end, so the entry found is the last one for the account. Older entries are
  // erased on the way.
  for (auto i = static_cast<std::ptrdiff_t>(entries_.size()) - 1; i >= 0; --i) {
    if (now - entries_[static_cast<std::size_t>(i)].created_ms > kValidMs) {
      entries_.erase(entries_.begin() + i);
      // Erasing below the found index shifts it down by one.
      if (found > i) --found;
      continue;
    }
    if (found < 0 && entries_[static_cast<std::size_t>(i)].account == account) found = i;
  }
  return found;
}

void TNATPortAdm::Note(std::int64_t account, const std::string& host, int port) {
  std::lock_guard lock(lock_);
  const std::ptrdiff_t found = FindPruning(account);
  if (found >= 0) {
    // A refresh changes only the address; created_ms stays, so the entry still expires counted
    // from its first note.
    entries_[static_cast<std::size_t>(found)].address = PeerHostPort{host, port};
    return;
  }
  entries_.push_back(TANATPort{account, PeerHostPort{host, port}, clock_()});
}

std::optional<PeerHostPort> TNATPortAdm::Take(std::int64_t account) {
  std::lock_guard lock(lock_);
  const std::ptrdiff_t found = FindPruning(account);
  if (found < 0) return std::nullopt;
  PeerHostPort address = std::move(entries_[static_cast<std::size_t>(found)].address);
  entries_.erase(entries_.begin() + found);
  return address;
}

std::size_t TNATPortAdm::Size() const {
  // No pruning here, so the size can include expired entries.
  std::lock_guard lock(lock_);
  return entries_.size();
}

}  // namespace corvane::share
