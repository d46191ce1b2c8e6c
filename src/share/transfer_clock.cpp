/*
 * Reads steady_clock in whole milliseconds, so readings never go back when the wall clock is
 * changed.
 */
#include "share/transfer_clock.h"

#include <chrono>

namespace corvane::share {

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace corvane::share
