#pragma once
// What strangers may cost this client. Anyone can send a chat naming any
// account, from any number of sockets, and each new name would otherwise
// become a record in "陌生人" and a chat window. So messages from strangers
// pass a token bucket (kBurst at once, then one every kRefillMs; the rest are
// dropped), and the strangers' group keeps at most kMaxStrangers records, the
// oldest dropped for a new one.
//
// Threads: Admit takes its own lock; any thread.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

namespace corvane::contacts {

class StrangerGate {
 public:
  using MsClock = std::function<std::int64_t()>;

  static constexpr std::size_t kMaxStrangers = 100;
  static constexpr int kBurst = 10;
  static constexpr std::int64_t kRefillMs = 2000;

  // clock: milliseconds of a monotonic clock; empty takes the steady clock.
  explicit StrangerGate(MsClock clock = {});

  // True when one more message from a stranger may be taken now.
  bool Admit();

 private:
  const MsClock clock_;
  std::mutex lock_;
  int tokens_ = kBurst;
  std::int64_t refilled_ms_ = 0;  // when tokens_ was last topped up
  bool started_ = false;
};

}  // namespace corvane::contacts
