#pragma once
// The holder's record of who completed the file-information exchange: the
// address (IP and port) that asked for a file's information (code 36) under
// an account and was answered with the file's digest (code 37). Blocks (code
// 28) are served, and an upload released (code 35), only for such an
// exchange: the account a block request names (tag 51) is then the one its
// address asked under, and a datagram from anyone else (or naming another
// account) draws no blocks towards whatever address it carries.
//
// Bounded: at most kMaxExchanges, the least recently used dropped first; an
// exchange unused for kForgetAfterMs is forgotten (the downloader then asks
// for the information again). Thread-safe: one lock.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "share/transfer_clock.h"

namespace corvane::share {

class DigestExchanges {
 public:
  static constexpr std::size_t kMaxExchanges = 256;
  static constexpr std::int64_t kForgetAfterMs = 60000;

  explicit DigestExchanges(MsClock clock);

  // host:port asked for file_id as account and was answered with its digest.
  void Record(const std::string& host, int port, const std::string& file_id, std::int64_t account);
  // True (and the exchange counts as used now) when host:port completed the
  // exchange for file_id as account.
  bool Completed(const std::string& host, int port, const std::string& file_id,
                 std::int64_t account);
  void Forget(const std::string& host, int port, const std::string& file_id, std::int64_t account);
  std::size_t Count() const;

 private:
  struct Exchange {
    std::string host;
    int port = 0;
    std::string file_id;
    std::int64_t account = 0;
    std::int64_t used_ms = 0;
  };
  using Exchanges = std::list<Exchange>;  // most recently used last

  // Callers hold lock_.
  Exchanges::iterator Find(const std::string& host, int port, const std::string& file_id,
                           std::int64_t account);
  void ForgetStale(std::int64_t now);

  const MsClock clock_;
  mutable std::mutex lock_;
  Exchanges exchanges_;
};

}  // namespace corvane::share
