#pragma once
// The checks that make a request act as an account: the account number must be
// plain decimal, the account must be logged in at the address the datagram came
// from (its main-endpoint address, or its message-endpoint mapping), and where
// a password travels it must be the account's. A password verified once per
// session is remembered as a keyed proof, so heartbeats cost no Argon2.

#include <optional>
#include <string_view>

#include "net/command_record.h"
#include "server_context.h"

namespace corvane::server {

// A positive decimal account number of at most 18 digits, nothing else.
std::optional<AccountId> ParseAccount(std::string_view text);

bool AtSessionAddress(const Session& session, const net::TMySocketHandle& sender);

// The account's session when it is logged in at the sender's address.
std::optional<Session> SessionAt(ServerContext& ctx, AccountId account,
                                 const net::TMySocketHandle& sender);

// True when `password` is the account's. Checks the session's proof; a session
// without one (restored after a restart) pays for one Argon2 check and keeps
// the proof. A banned or vanished account fails.
bool SessionPasswordOk(ServerContext& ctx, const Session& session, std::string_view password);

}  // namespace corvane::server
