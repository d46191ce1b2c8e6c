#pragma once
// Milliseconds of a monotonic clock, passed into the transfer engines so tests
// can read ages and intervals on the same clock the engines use.

#include <cstdint>
#include <functional>

namespace corvane::share {

using MsClock = std::function<std::int64_t()>;

// std::chrono::steady_clock in milliseconds.
std::int64_t SteadyMs();

}  // namespace corvane::share
