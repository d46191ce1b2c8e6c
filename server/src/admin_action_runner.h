#pragma once
// Carries out the admin actions that `corvane-server admin` left in the store
// for online clients: a ban (code 38, tag 51 hex-ciphered account, tag 79 "0";
// the session ends and its watchers see it offline), an unban (38 with 79 "1"),
// a system message (33 with 79 "1" and 195; also kept for the next logins of
// those who did not confirm it), maintenance (31), and the client commands
// for one online account or everyone online: a user-interface command (30),
// checking the share list (32) and a file to add to the shares (33 with 79
// "0"). Called by the server's
// store thread about every second.

#include "server_context.h"

namespace corvane::server {

class AdminActionRunner {
 public:
  static constexpr int kNoticeWaitMs = 6000;
  static constexpr int kNoticeSends = 3;

  explicit AdminActionRunner(ServerContext& ctx);

  // Carries out every pending action, oldest first; returns how many.
  std::size_t RunPending();

 private:
  void Ban(AccountId account, bool banned);
  void Notice(std::int64_t id, const std::string& fields);
  // To `account`, or everyone online when it is 0; resent until confirmed
  // only when the client answers it.
  void ToClients(AccountId account, const net::Bytes& record, bool answered);
  void ToEveryone(const net::Bytes& record,
                  const std::function<void(AccountId)>& on_confirmed);

  ServerContext& ctx_;
  const std::string command_key_;
};

}  // namespace corvane::server
