/*
 * Rate-limits stranger messages with a token bucket under one lock: the first Admit starts the
 * refill clock, and whole elapsed refill periods add tokens up to kBurst.
 */
#include "contacts/stranger_gate.h"

#include <algorithm>
#include <chrono>

namespace corvane::contacts {
namespace {

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

StrangerGate::StrangerGate(MsClock clock) : clock_(clock ? std::move(clock) : MsClock(SteadyMs)) {}

bool StrangerGate::Admit() {
  std::lock_guard guard(lock_);
  const std::int64_t now = clock_();
  if (!started_) {
    started_ = true;
    refilled_ms_ = now;
  }
  const std::int64_t earned = (now - refilled_ms_) / kRefillMs;
  if (earned > 0) {
    tokens_ = static_cast<int>(std::min<std::int64_t>(kBurst, tokens_ + earned));
    // Only whole periods are spent, so 5000 ms after refilling earns 2 tokens and leaves 1000 ms
    // toward the next.
    refilled_ms_ += earned * kRefillMs;
  }
  if (tokens_ == 0) return false;
  --tokens_;
  return true;
}

}  // namespace corvane::contacts
