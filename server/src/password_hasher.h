#pragma once
// Password hashing for the server store: Argon2id strings from libsodium
// (crypto_pwhash_str), never the password itself. The cost is a server
// setting; tests and the load driver lower it. Besides the stored hashes, a
// session proof (a keyed BLAKE2b of the password under a key drawn once per
// process) lets heartbeats and status commands be checked against the password
// verified at login without paying for Argon2 again. Thread-safe: immutable
// after construction.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::server {

struct PwhashCost {
  std::uint64_t ops = 0;  // 0: crypto_pwhash_OPSLIMIT_INTERACTIVE
  std::size_t mem = 0;    // bytes; 0: crypto_pwhash_MEMLIMIT_INTERACTIVE
};

class PasswordHasher {
 public:
  // Throws std::runtime_error when libsodium cannot start or the cost lies
  // outside what Argon2id accepts.
  explicit PasswordHasher(PwhashCost cost = {});

  // An Argon2id string (algorithm, cost and salt inside). Throws
  // std::runtime_error when memory runs out.
  std::string Hash(std::string_view secret) const;
  // False for a wrong secret and for a malformed hash.
  bool Verify(std::string_view hash, std::string_view secret) const;

  // Keyed digest of the password for this process only; compare with SameProof.
  std::string SessionProof(std::string_view secret) const;
  static bool SameProof(std::string_view a, std::string_view b);

 private:
  std::uint64_t ops_;
  std::size_t mem_;
  std::string proof_key_;
};

}  // namespace corvane::server
