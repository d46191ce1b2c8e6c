#pragma once
// What every command handler of the server reaches: the settings, the store,
// the live sessions, the password hasher, the push sender and the clock. The
// owner (CommunityServer) outlives every handler; all members are thread-safe.

#include <cstdint>
#include <functional>

#include "password_hasher.h"
#include "push_sender.h"
#include "server_settings.h"
#include "server_store.h"
#include "session_table.h"
#include "verification_codes.h"

namespace corvane::server {

struct ServerContext {
  const ServerSettings& settings;
  ServerStore& store;
  SessionTable& sessions;
  const PasswordHasher& hasher;
  PushSender& pushes;
  VerificationCodes& codes;
  std::function<std::int64_t()> now_ms;  // monotonic milliseconds
  std::function<std::int64_t()> shared_file_total;  // files in the search index
};

}  // namespace corvane::server
