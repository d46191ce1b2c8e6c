#pragma once
// Registration verification codes (command 21), remembered per sender address
// (IP and port) for ten minutes. A code is used up by a successful
// registration, and forgotten after five wrong tries so it cannot be guessed.
// The table holds at most `capacity` addresses; when it is full and nothing has
// expired, no new code is issued. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace corvane::server {

class VerificationCodes {
 public:
  static constexpr std::int64_t kLifetimeMs = 10 * 60 * 1000;
  static constexpr int kMaxWrongTries = 5;

  explicit VerificationCodes(std::size_t capacity = 100'000);

  // A fresh code 1..999999 for the address, replacing any earlier one;
  // nullopt when the table is full.
  std::optional<std::int32_t> Issue(std::string_view address, std::int64_t now_ms);
  // True when `typed` (decimal text as typed) is the live code of the address.
  bool Check(std::string_view address, std::string_view typed, std::int64_t now_ms);
  // Forgets the address's code (after a successful registration).
  void Consume(std::string_view address);
  void Sweep(std::int64_t now_ms);

 private:
  struct Entry {
    std::int32_t code;
    std::int64_t issued_ms;
    int wrong_tries;
  };
  std::mutex lock_;
  std::unordered_map<std::string, Entry> codes_;
  const std::size_t capacity_;
};

}  // namespace corvane::server
