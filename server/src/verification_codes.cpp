/*
 * Keeps one code per address in a map under one mutex. Issue replaces a code; Check counts wrong
 * tries and drops expired or exhausted entries; Consume and Sweep remove entries. Expiry therefore
 * happens lazily or on each Sweep.
 */
#include "verification_codes.h"

#include <sodium.h>

#include <stdexcept>

#include "net/command_record.h"

namespace corvane::server {

VerificationCodes::VerificationCodes(std::size_t capacity) : capacity_(capacity) {
  // Idempotent; randombytes needs it.
  if (sodium_init() < 0) throw std::runtime_error("libsodium cannot start");
}

std::optional<std::int32_t> VerificationCodes::Issue(std::string_view address,
                                                     std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  const std::string key(address);
  // Expired entries are swept only when the table is full and the address is new. An address
  // already in the table can always be reissued, replacing its code in place.
  if (codes_.size() >= capacity_ && !codes_.contains(key)) {
    std::erase_if(codes_, [&](const auto& e) { return now_ms - e.second.issued_ms > kLifetimeMs; });
    if (codes_.size() >= capacity_) return std::nullopt;
  }
  // randombytes_uniform(999'999) gives 0..999998, so adding 1 yields 1..999999 and never 0.
  const auto code = static_cast<std::int32_t>(randombytes_uniform(999'999) + 1);
  codes_[key] = Entry{code, now_ms, 0};
  return code;
}

bool VerificationCodes::Check(std::string_view address, std::string_view typed,
                              std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  const auto it = codes_.find(std::string(address));
  if (it == codes_.end()) return false;
  if (now_ms - it->second.issued_ms > kLifetimeMs) {
    codes_.erase(it);
    return false;
  }
  if (net::ParseNumber(typed, -1) == it->second.code) return true;
  if (++it->second.wrong_tries >= kMaxWrongTries) codes_.erase(it);
  return false;
}

void VerificationCodes::Consume(std::string_view address) {
  std::lock_guard lock(lock_);
  codes_.erase(std::string(address));
}

void VerificationCodes::Sweep(std::int64_t now_ms) {
  std::lock_guard lock(lock_);
  std::erase_if(codes_, [&](const auto& e) { return now_ms - e.second.issued_ms > kLifetimeMs; });
}

}  // namespace corvane::server
