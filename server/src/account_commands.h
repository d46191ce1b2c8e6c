#pragma once
// Account commands at the main endpoint: verification code (21), registration
// (4), login (1), password recovery (27) and personal domains (34). Each
// returns the reply record (144/145 and fields), or nothing when the answer
// comes later: registration, login and recovery do their Argon2 work on the
// password pool, which sends the reply itself. A login or recovery that the
// throttle holds back, or that finds the pool full, gets no answer at all (to
// the client: the server is busy, try again). Runs on transport workers, many
// at a time.

#include <functional>
#include <optional>
#include <string>

#include "login_throttle.h"
#include "nat_detector.h"
#include "net/command_record.h"
#include "password_pool.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

class AccountCommands {
 public:
  AccountCommands(ServerContext& ctx, NatDetector& nat, PasswordPool& pool,
                  LoginThrottle& throttle);

  net::Bytes VerificationCode(const ServerRequest& request);
  std::optional<net::Bytes> Register(const ServerRequest& request);
  std::optional<net::Bytes> Login(const ServerRequest& request);
  std::optional<net::Bytes> Recover(const ServerRequest& request);
  net::Bytes Domain(const ServerRequest& request);

 private:
  using Work = std::function<std::optional<net::Bytes>(const ServerRequest&)>;
  // Runs `work` on the password pool and sends the reply it returns; nothing
  // when the pool refuses it or it returns none.
  void Later(const ServerRequest& request, Work work);
  std::optional<net::Bytes> FinishRegister(const ServerRequest& request);
  // Both check the throttle again: guesses that waited in the pool while
  // their IP or account reached its limit are dropped unchecked.
  std::optional<net::Bytes> FinishLogin(const ServerRequest& request, AccountId account);
  std::optional<net::Bytes> FinishRecover(const ServerRequest& request, AccountId account);
  net::Bytes LoginReply(const AccountRecord& record, const Session& session,
                        std::int64_t login_count);
  std::string MessageHostFor(const std::string& client_ip) const;

  ServerContext& ctx_;
  NatDetector& nat_;
  PasswordPool& pool_;
  LoginThrottle& throttle_;
  const std::string command_key_;
};

}  // namespace corvane::server
