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
// True when the request came from the account's session address (SessionAt
// without the copy).
bool LoggedInAt(ServerContext& ctx, AccountId account, const ServerRequest& request);

// True when `password` is the account's. Checks the session's proof; a session
// without one (restored after a restart) pays for one Argon2 check and keeps
// the proof. A banned or vanished account fails.
bool SessionPasswordOk(ServerContext& ctx, const Session& session, std::string_view password);

// SessionAt and SessionPasswordOk in one look at the session, without copying
// it, for the requests that come most often: true when the request came from
// the session's address with the account's password; `read` then runs on the
// session (under the table's lock when it holds a proof already).
template <typename Fn>
bool ProvenSessionAt(ServerContext& ctx, AccountId account, const ServerRequest& request,
                     std::string_view password, Fn&& read) {
  const std::string proof = ctx.hasher.SessionProof(password);
  enum class Outcome { kRefused, kProven, kNoProofYet } outcome = Outcome::kRefused;
  ctx.sessions.Read(account, [&](const Session& session) {
    if (!AtSessionAddress(session, request)) return;
    if (session.password_proof.empty()) {
      outcome = Outcome::kNoProofYet;
    } else if (PasswordHasher::SameProof(proof, session.password_proof)) {
      outcome = Outcome::kProven;
      read(session);
    }
  });
  if (outcome != Outcome::kNoProofYet) return outcome == Outcome::kProven;
  const std::optional<Session> session = SessionAt(ctx, account, request);
  if (!session || !SessionPasswordOk(ctx, *session, password)) return false;
  read(*session);
  return true;
}

}  // namespace corvane::server
