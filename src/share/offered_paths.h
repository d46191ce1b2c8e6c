#pragma once
// The holder-side paths this client offered to other users with a file offer.
// A peer may name a path on our disk (field 192) only for a file we offered to
// that peer's account: any other path is refused as if the file did not exist,
// so a peer can never read a file by guessing its path.
//
// Filled by the file offer when the user sends a file to a friend; consulted by
// the transfer component on every code 36 and 28 that carries field 192.
// Thread-safe: every member takes the table's own lock.

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace corvane::share {

class OfferedPaths {
 public:
  // `path` exactly as it is sent in the offer (field 168) and asked for in 192.
  void Add(std::int64_t account, const std::string& path);
  void Remove(std::int64_t account, const std::string& path);
  bool IsOffered(std::int64_t account, const std::string& path) const;

 private:
  mutable std::mutex lock_;
  std::set<std::pair<std::int64_t, std::string>> offers_;
};

}  // namespace corvane::share
