#pragma once
// The files this client offered to friends with a file offer: for each, the
// path on our disk, its FileID, the friend's account and the addresses the
// contact list held for that friend when the offer went out. A peer may name a
// path on our disk (field 192) only inside such an offer: the same path and
// FileID, asked by that account from one of those addresses, while the offer
// stands. Anything else reads as a missing file, so a peer can never read a
// file by guessing its path.
//
// An offer stands until the friend's download ends (it releases us, code 35
// "0") or it is kLifetimeMs old; a refused offer simply ages out. Bounded: at
// most kMaxOffers, the oldest dropped first.
//
// Filled by the file offer when the user sends a file to a friend; consulted
// by the transfer component on every code 36 and 28 that carries field 192.
// Thread-safe: every member takes the table's own lock.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "share/transfer_clock.h"

namespace corvane::share {

class OfferedPaths {
 public:
  static constexpr std::int64_t kLifetimeMs = 3600 * 1000;
  static constexpr std::size_t kMaxOffers = 1000;

  struct Offer {
    std::int64_t account = 0;
    std::vector<std::string> hosts;  // the friend's addresses (IPs); empty ones are ignored
    std::string file_id;
    std::string path;  // exactly as sent in the offer (field 168) and asked for in 192
    std::uint64_t size = 0;
    std::int64_t lifetime_ms = kLifetimeMs;  // shorter on request, never longer
  };

  // How one offer is doing, for a sender that waits on it.
  struct Progress {
    bool standing = false;     // neither ended nor expired
    bool released = false;     // the friend's download ended
    std::uint64_t bytes_served = 0;
  };

  // clock: SteadyMs when empty.
  explicit OfferedPaths(MsClock clock = {});

  // Records the offer (a new offer of the same file to the same friend
  // replaces the old one).
  void Add(Offer offer);
  // True when a standing offer covers path and file_id for account at host.
  bool Allows(std::int64_t account, const std::string& host, const std::string& file_id,
              const std::string& path) const;
  // True when a standing offer covers path and file_id for account, from
  // wherever it asks (the check before a traversal notice, which comes
  // before any request from the friend's address).
  bool IsOffered(std::int64_t account, const std::string& file_id, const std::string& path) const;
  // A block of `bytes` went to the friend under the offer.
  void NoteServed(std::int64_t account, const std::string& file_id, std::uint64_t bytes);
  // The friend at host released file_id: its offer ends.
  void Release(std::int64_t account, const std::string& host, const std::string& file_id);
  // The offer of file_id to account; nothing when none was made or it was
  // dropped to make room.
  std::optional<Progress> ProgressOf(std::int64_t account, const std::string& file_id) const;
  std::size_t Count() const;

 private:
  struct Entry {
    Offer offer;
    std::int64_t made_ms = 0;
    bool released = false;
    std::uint64_t bytes_served = 0;
  };
  using Entries = std::list<Entry>;  // oldest first

  // Callers hold lock_.
  bool Standing(const Entry& entry, std::int64_t now) const;
  Entries::iterator Find(std::int64_t account, const std::string& file_id);
  Entries::const_iterator Find(std::int64_t account, const std::string& file_id) const;

  const MsClock clock_;
  mutable std::mutex lock_;
  Entries entries_;
};

}  // namespace corvane::share
