#pragma once
// Dialog serials (ALSH): 8 bytes, a 4-byte little-endian prefix and a 4-byte
// little-endian counter. The prefix is random at first and becomes the account
// number at login; a received serial with our prefix answers one of our
// dialogs. The counter is process-wide per transport, hands out 0..9998 and then
// wraps to 0. It starts where the owner says: a transport starts it at a
// random value, so an outsider cannot tell the serials of its next messages
// from the time it started. Thread-safe: the counter has its own lock, the
// prefix is atomic.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>

#include "net/command_record.h"

namespace corvane::net {

struct DialogSerialNumber {
  Bytes alsh;            // prefix + counter, 8 bytes
  std::int32_t counter;  // 0..9998, also the reply table index
};

class DialogSerial {
 public:
  static constexpr std::int32_t kLastCounter = 9998;

  // first_counter outside 0..kLastCounter starts at 0.
  DialogSerial(std::int32_t prefix, std::int32_t first_counter)
      : prefix_(prefix),
        next_counter_(first_counter >= 0 && first_counter <= kLastCounter ? first_counter : 0) {}

  void SetPrefix(std::int32_t prefix) { prefix_ = prefix; }
  std::int32_t Prefix() const { return prefix_; }
  // True when the first 4 bytes of alsh hold our prefix.
  bool IsOurs(std::string_view alsh) const;
  DialogSerialNumber Next();

 private:
  std::atomic<std::int32_t> prefix_;
  std::mutex counter_lock_;
  std::int32_t next_counter_;
};

}  // namespace corvane::net
