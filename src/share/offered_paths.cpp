/*
 * Keeps the offer table as an oldest-first list guarded by lock_. Add prunes entries that no
 * longer stand or that repeat the same account and FileID, makes room, then appends. Every query
 * finds its entry by account and FileID with a linear walk, then checks the path, whether the
 * entry still stands, and for Allows and Release the host. Release only marks the entry, so
 * ProgressOf still reports it until a later Add prunes it.
 */
#include "share/offered_paths.h"

#include <algorithm>

namespace corvane::share {

// An empty clock falls back to SteadyMs, so clock_ can be called in every member without a check.
OfferedPaths::OfferedPaths(MsClock clock) : clock_(clock ? std::move(clock) : MsClock(SteadyMs)) {}

void OfferedPaths::Add(Offer offer) {
  // A negative lifetime becomes 0, and such an offer never stands: at now - made_ms = 0 the test 0
  // < 0 in Standing is already false.
  offer.lifetime_ms = std::clamp<std::int64_t>(offer.lifetime_ms, 0, kLifetimeMs);
  // Dropping empty hosts keeps an empty address from ever matching in Allows or Release.
  std::erase_if(offer.hosts, [](const std::string& host) { return host.empty(); });
  const std::int64_t now = clock_();
  std::lock_guard guard(lock_);
  // Expired and ended offers go first; then the oldest while the table is full.
  entries_.remove_if([&](const Entry& entry) {
    // Removing any entry with the same account and FileID, whatever its state, keeps at most one
    // entry per pair, which Find relies on when it returns the first match.
    return !Standing(entry, now) ||
           (entry.offer.account == offer.account && entry.offer.file_id == offer.file_id);
  });
  while (entries_.size() >= kMaxOffers) entries_.pop_front();
  entries_.push_back(Entry{std::move(offer), now, false, 0});
}

bool OfferedPaths::Standing(const Entry& entry, std::int64_t now) const {
  // An offer made at 1000 with the full lifetime of 3600000 stands through now 3600999 and no
  // longer at 3601000.
  return !entry.released && now - entry.made_ms < entry.offer.lifetime_ms;
}

OfferedPaths::Entries::iterator OfferedPaths::Find(std::int64_t account,
                                                   const std::string& file_id) {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.offer.account == account && entry.offer.file_id == file_id;
  });
}

OfferedPaths::Entries::const_iterator OfferedPaths::Find(std::int64_t account,
                                                         const std::string& file_id) const {
  return std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.offer.account == account && entry.offer.file_id == file_id;
  });
}

bool OfferedPaths::IsOffered(std::int64_t account, const std::string& file_id,
                             const std::string& path) const {
  // An empty path is never covered, whatever the table holds.
  if (path.empty()) return false;
  const std::int64_t now = clock_();
  std::lock_guard guard(lock_);
  const auto found = Find(account, file_id);
  // The path must match byte for byte as it was recorded in Add.
  return found != entries_.end() && found->offer.path == path && Standing(*found, now);
}

bool OfferedPaths::Allows(std::int64_t account, const std::string& host,
                          const std::string& file_id, const std::string& path) const {
  // Both empty path and empty host are refused before the lock is taken.
  if (path.empty() || host.empty()) return false;
  const std::int64_t now = clock_();
  std::lock_guard guard(lock_);
  const auto found = Find(account, file_id);
  if (found == entries_.end() || found->offer.path != path || !Standing(*found, now)) return false;
  const std::vector<std::string>& hosts = found->offer.hosts;
  return std::find(hosts.begin(), hosts.end(), host) != hosts.end();
}

void OfferedPaths::NoteServed(std::int64_t account, const std::string& file_id,
                              std::uint64_t bytes) {
  std::lock_guard guard(lock_);
  const auto found = Find(account, file_id);
  // Bytes are counted whenever the entry is still in the table, even after it stopped standing.
  if (found != entries_.end()) found->bytes_served += bytes;
}

void OfferedPaths::Release(std::int64_t account, const std::string& host,
                           const std::string& file_id) {
  std::lock_guard guard(lock_);
  const auto found = Find(account, file_id);
  if (found == entries_.end()) return;
  const std::vector<std::string>& hosts = found->offer.hosts;
  // A release from a host the offer does not list is ignored; a listed one ends the offer but
  // leaves the entry in place.
  if (std::find(hosts.begin(), hosts.end(), host) != hosts.end()) found->released = true;
}

std::optional<OfferedPaths::Progress> OfferedPaths::ProgressOf(std::int64_t account,
                                                               const std::string& file_id) const {
  const std::int64_t now = clock_();
  std::lock_guard guard(lock_);
  const auto found = Find(account, file_id);
  if (found == entries_.end()) return std::nullopt;
  return Progress{Standing(*found, now), found->released, found->bytes_served};
}

// Counts every entry still held, standing or not, since only Add prunes.
std::size_t OfferedPaths::Count() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

}  // namespace corvane::share
