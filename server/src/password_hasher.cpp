/*
 * Wraps libsodium for two jobs: Argon2id strings at a cost fixed in the constructor for stored
 * passwords, and a keyed BLAKE2b under a random per-instance key for cheap session proofs.
 */
#include "password_hasher.h"

#include <sodium.h>

#include <stdexcept>

namespace corvane::server {

// A zero in either cost field falls back to the interactive limit before the range checks run.
PasswordHasher::PasswordHasher(PwhashCost cost)
    : ops_(cost.ops != 0 ? cost.ops : crypto_pwhash_OPSLIMIT_INTERACTIVE),
      mem_(cost.mem != 0 ? cost.mem : crypto_pwhash_MEMLIMIT_INTERACTIVE) {
  // Only a negative result is a failure; an earlier initialization in the same process is not.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
  if (ops_ < crypto_pwhash_OPSLIMIT_MIN || ops_ > crypto_pwhash_OPSLIMIT_MAX)
    throw std::runtime_error("Argon2 operations limit out of range (at least " +
                             std::to_string(crypto_pwhash_OPSLIMIT_MIN) + ")");
  if (mem_ < crypto_pwhash_MEMLIMIT_MIN || mem_ > crypto_pwhash_MEMLIMIT_MAX)
    throw std::runtime_error("Argon2 memory limit out of range (at least " +
                             std::to_string(crypto_pwhash_MEMLIMIT_MIN) + " bytes)");
  // A new key per instance means proofs made by another instance or process never match.
  proof_key_.resize(crypto_generichash_KEYBYTES);
  randombytes_buf(proof_key_.data(), proof_key_.size());
}

std::string PasswordHasher::Hash(std::string_view secret) const {
  // crypto_pwhash_STRBYTES holds the whole NUL-terminated string that crypto_pwhash_str writes.
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, secret.data(), secret.size(), ops_, mem_) != 0)
    throw std::runtime_error("out of memory while hashing a password");
  return out;
}

bool PasswordHasher::Verify(std::string_view hash, std::string_view secret) const {
  // The hash must be a NUL-terminated string of bounded size.
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  // A string_view need not end in NUL, so a copy supplies the terminator the C call needs.
  const std::string terminated(hash);
  return crypto_pwhash_str_verify(terminated.c_str(), secret.data(), secret.size()) == 0;
}

std::string PasswordHasher::SessionProof(std::string_view secret) const {
  // The output has the fixed default digest size, so two proofs are equal-length byte strings.
  std::string out(crypto_generichash_BYTES, '\0');
  crypto_generichash(reinterpret_cast<unsigned char*>(out.data()), out.size(),
                     reinterpret_cast<const unsigned char*>(secret.data()), secret.size(),
                     reinterpret_cast<const unsigned char*>(proof_key_.data()),
                     proof_key_.size());
  return out;
}

bool PasswordHasher::SameProof(std::string_view a, std::string_view b) {
  // An empty proof never matches, not even another empty one. Sizes are compared first because
  // sodium_memcmp needs equal lengths, and it takes the same time whatever bytes differ.
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace corvane::server
