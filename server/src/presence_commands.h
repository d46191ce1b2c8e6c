#pragma once
// Presence: status (2), heartbeat (11), keep-alive at the message endpoint
// (15), NAT re-detection (41), and the offline rule for silent sessions. Each
// request acts as an account only from the address where that account is
// logged in. Runs on transport workers; SweepSilent on the server's timer.

#include "login_throttle.h"
#include "nat_detector.h"
#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

class PresenceCommands {
 public:
  PresenceCommands(ServerContext& ctx, NatDetector& nat, LoginThrottle& throttle);

  net::Bytes Status(const ServerRequest& request);
  net::Bytes Heartbeat(const ServerRequest& request);
  net::Bytes KeepAlive(const ServerRequest& request);
  net::Bytes Redetect(const ServerRequest& request);
  // Takes sessions silent for three heartbeat periods offline and tells their
  // watchers. Returns how many went offline.
  std::size_t SweepSilent(std::int64_t now_ms);

 private:
  ServerContext& ctx_;
  NatDetector& nat_;
  LoginThrottle& throttle_;  // a keep-alive's password is a guess like a login's
  const std::string command_key_;
};

}  // namespace corvane::server
