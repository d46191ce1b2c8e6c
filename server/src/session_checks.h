#pragma once
// The checks that make a request act as an account: the account number must be
// plain decimal, the account must be logged in at the address (IP and port) the
// datagram came from, and where a password travels it must be the account's.
// At the main endpoint that address is the one the login came from; at the
// message endpoint also the mapping a proven keep-alive set there. A password verified once per
// session is remembered as a keyed proof, so heartbeats cost no Argon2.

#include <optional>
#include <string_view>

#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

// A positive decimal account number of at most 18 digits, nothing else.
std::optional<AccountId> ParseAccount(std::string_view text);

// True when the request came from the session's address at its endpoint.
bool AtSessionAddress(const Session& session, const ServerRequest& request);

// The account's session when the request came from its address.
std::optional<Session> SessionAt(ServerContext& ctx, AccountId account,
                                 const ServerRequest& request);

// True when `password` is the account's. Checks the session's proof; a session
// without one (restored after a restart) pays for one Argon2 check and keeps
// the proof. A banned or vanished account fails.
bool SessionPasswordOk(ServerContext& ctx, const Session& session, std::string_view password);

}  // namespace corvane::server
