#pragma once
// Account commands at the main endpoint: verification code (21), registration
// (4), login (1), password recovery (27) and personal domains (34). Each
// returns the reply record (144/145 and fields). Runs on transport workers,
// many at a time.

#include <optional>
#include <string>

#include "nat_detector.h"
#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

class AccountCommands {
 public:
  AccountCommands(ServerContext& ctx, NatDetector& nat);

  net::Bytes VerificationCode(const ServerRequest& request);
  net::Bytes Register(const ServerRequest& request);
  net::Bytes Login(const ServerRequest& request);
  net::Bytes Recover(const ServerRequest& request);
  net::Bytes Domain(const ServerRequest& request);

 private:
  net::Bytes LoginReply(const AccountRecord& record, const Session& session,
                        std::int64_t login_count);
  std::string MessageHostFor(const std::string& client_ip) const;

  ServerContext& ctx_;
  NatDetector& nat_;
  const std::string command_key_;
};

}  // namespace corvane::server
