/*
 * Keeps a logged-in run online. BlockStopSignals masks SIGINT and SIGTERM so they stay pending
 * instead of ending the process. StayOnline then sleeps in sigtimedwait until the sooner of the
 * next heartbeat or the next hourly points award, and rechecks both deadlines each time it wakes.
 * When a stop signal arrives, it marks the session terminating, runs the caller's hook and then
 * stops the services.
 */
#include "cli_online.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "net/heartbeat.h"
#include "net/keep_alive.h"

namespace corvane::cli {

sigset_t BlockStopSignals() {
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  return stop_signals;
}

void StayOnline(CliClient& client, net::TNetServices& services, const sigset_t& stop_signals,
                const std::function<void()>& before_stop) {
  services.StartKeepAlive(net::KeepAliveMode::kLogin);
  services.StartHeartbeat();
  using Clock = std::chrono::steady_clock;
  auto next_beat = Clock::now() + std::chrono::milliseconds(
                                      net::HeartbeatPeriodMs(client.Dm().Session().NatType()));
  auto next_points = Clock::now() + std::chrono::hours(1);
  for (;;) {
    // The remaining wait is clamped at zero because a deadline may already have passed. For
    // example, a beat due in 1500 ms gives a timespec of 1 s and 500000000 ns.
    const auto wait = std::min(next_beat, next_points) - Clock::now();
    const auto ms = std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    const timespec timeout{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    if (sigtimedwait(&stop_signals, nullptr, &timeout) > 0) break;
    const auto now = Clock::now();
    if (now >= next_points) {
      // Every hour the same 5 points are added both to the amount to report and to the running
      // total.
      client.State().AddPointsToReport(5);
      client.State().AddPointsTotal(5);
      next_points = now + std::chrono::hours(1);
    }
    // No heartbeat or periodic keep-alive is sent while the session reports a duplicate login.
    if (now >= next_beat && !client.Dm().Session().DuplicateLogin()) {
      services.StartHeartbeat();
      services.StartKeepAlive(net::KeepAliveMode::kPeriodic);
      next_beat = now + std::chrono::milliseconds(
                            net::HeartbeatPeriodMs(client.Dm().Session().NatType()));
    }
  }
  client.Dm().Session().SetTerminating(true);
  if (before_stop) before_stop();
  services.Stop();
}

}  // namespace corvane::cli
