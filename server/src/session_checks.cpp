/*
 * Implements the account checks the rest of the server relies on. An account number is accepted
 * only as plain decimal, and the datagram's sender must match the session's login address, or its
 * message address at the message endpoint. A password is checked against the proof cached in the
 * session, or once against the stored hash, after which that proof is cached.
 */
#include "session_checks.h"

#include <algorithm>

namespace corvane::server {

std::optional<AccountId> ParseAccount(std::string_view text) {
  // Only digits, at most 18 of them, so the value stays below 10^18 and a sign, space or hex text
  // is refused before parsing.
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const AccountId account = net::ParseNumber(text, 0);
  // Rejects all-zero input such as "0" or "000".
  if (account <= 0) return std::nullopt;
  return account;
}

bool AtSessionAddress(const Session& session, const ServerRequest& request) {
  const SessionRow& row = session.row;
  const net::TMySocketHandle& sender = request.sender;
  if (sender.peer_ip == row.ip && sender.peer_port == row.port) return true;
  // An empty message_ip means no message address was recorded, so only the login address can
  // match.
  return request.endpoint == Endpoint::kMessage && !row.message_ip.empty() &&
         sender.peer_ip == row.message_ip && sender.peer_port == row.message_port;
}

std::optional<Session> SessionAt(ServerContext& ctx, AccountId account,
                                 const ServerRequest& request) {
  std::optional<Session> session = ctx.sessions.Get(account);
  if (!session || !AtSessionAddress(*session, request)) return std::nullopt;
  return session;
}

bool LoggedInAt(ServerContext& ctx, AccountId account, const ServerRequest& request) {
  bool at = false;
  // The lambda runs under the shard lock; with no session it never runs and `at` stays false.
  ctx.sessions.Read(account,
                    [&](const Session& session) { at = AtSessionAddress(session, request); });
  return at;
}

bool SessionPasswordOk(ServerContext& ctx, const Session& session, std::string_view password) {
  const std::string proof = ctx.hasher.SessionProof(password);
  // A cached proof settles the check without touching the store or the slow hash.
  if (!session.password_proof.empty()) return PasswordHasher::SameProof(proof, session.password_proof);
  const std::optional<AccountRecord> record = ctx.store.FindAccount(session.row.account);
  if (!record || record->banned || !ctx.hasher.Verify(record->password_hash, password))
    return false;
  // Caches the proof in the live session and marks its row dirty; if the session was removed
  // meanwhile, Update changes nothing.
  ctx.sessions.Update(session.row.account, [&](Session& s) { s.password_proof = proof; });
  return true;
}

}  // namespace corvane::server
