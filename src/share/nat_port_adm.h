#pragma once
// The address table of the traversal (TNATPortAdm, entries TANATPort): where a
// holder's traversal notice came from, by the holder's account, for the
// connection attempt that asked the holder to send first. An entry is valid
// for 59999 ms after its creation; expired entries are removed whenever the
// table is walked.
//
// Filled by the transport's receiving threads, read by connection attempts:
// every member takes the table's lock.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "share/transfer_clock.h"

namespace corvane::share {

struct PeerHostPort {
  std::string host;
  int port = 0;
};

class TNATPortAdm {
 public:
  static constexpr std::int64_t kValidMs = 59999;

  explicit TNATPortAdm(MsClock clock);

  // Updates the account's entry in place (its creation time stays) or adds one.
  void Note(std::int64_t account, const std::string& host, int port);
  // The account's host and port, removing the entry; nothing when there is no
  // entry younger than kValidMs.
  std::optional<PeerHostPort> Take(std::int64_t account);
  std::size_t Size() const;

 private:
  struct TANATPort {
    std::int64_t account = 0;
    PeerHostPort address;
    std::int64_t created_ms = 0;
  };
  // Walks from the last entry, dropping expired ones; the index of the
  // account's entry, or -1. Callers hold lock_.
  std::ptrdiff_t FindPruning(std::int64_t account);

  const MsClock clock_;
  mutable std::mutex lock_;
  std::vector<TANATPort> entries_;
};

}  // namespace corvane::share
