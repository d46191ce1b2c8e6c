/*
 * Relay and ConnectRequest check that the requester is logged in at the datagram's address,
 * refresh its session and pass a record to Deliver. Deliver pushes the record through PushSender
 * when the addressee has a session. It queues the record in the store when the addressee is
 * offline or the push goes unconfirmed. RelayAllowed judges only the content of relayed records;
 * the connect record is built here from fields the server sets. Each handler answers with an ok or
 * a fail reply record.
 */
#include "relay_commands.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "session_checks.h"

namespace corvane::server {
namespace {

// With the default 3000 ms wait, the two sends go out 1500 ms apart.
constexpr int kRelaySends = 2;  // one resend within the wait covers a lost datagram

net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }

}  // namespace

bool RelayAllowed(std::string_view inner, AccountId sender) {
  if (inner.size() < 4 || inner.size() > RelayCommands::kMaxRecordBytes) return false;
  const net::TSocketTransmitParams record({}, inner);
  // Notices the client obeys only from the server, and connect requests, whose
  // requester address only the server may fill in.
  constexpr std::array<std::int32_t, 12> kNotices = {2,  18, 23, 24, 30, 31, 32,
                                                     33, 39, 43, net::kReplyOk, net::kReplyFail};
  for (std::int32_t code : kNotices)
    if (record.Code() == code) return false;
  // A code 38 is refused only when it carries a non-empty tag 79; without one it may pass.
  if (record.Code() == 38 && !record.Text(79).empty()) return false;
  // The tags judged here must appear once: a reader taking another copy than
  // the one judged would see a notice or a sender that was never checked.
  constexpr std::array<std::int32_t, 4> kJudged = {51, 60, 76, 79};
  std::array<bool, kJudged.size()> seen{};
  for (const net::Bytes& body : record.Fields()) {
    const std::int32_t tag = net::FieldTag(body);
    const auto judged = std::find(kJudged.begin(), kJudged.end(), tag);
    if (judged == kJudged.end()) continue;
    // seen holds one flag per judged tag, indexed by the tag's place in kJudged.
    bool& once = seen[static_cast<std::size_t>(judged - kJudged.begin())];
    if (once) return false;
    once = true;
    // A value that does not parse as an account never equals sender, so it is refused as well. Tag
    // 79 is only held to appearing once.
    if (tag != 79 && ParseAccount(net::FieldValue(body)) != sender) return false;
  }
  return true;
}

net::Bytes RelayCommands::Relay(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> sender = ParseAccount(c.Text(82));
  const std::optional<AccountId> addressee = ParseAccount(c.Text(83));
  const net::Bytes inner = c.Text(84);
  // The login check comes before the content check and before Touch, so a sender not logged in at
  // this address refreshes no session.
  if (!sender || !addressee || !LoggedInAt(ctx_, *sender, request)) return Fail();
  if (!RelayAllowed(inner, *sender)) return Fail();
  ctx_.sessions.Touch(*sender, request.now_ms, static_cast<std::int64_t>(std::time(nullptr)));
  // The addressee must be online or known to the store, so an unknown account number fails instead
  // of filling a queue.
  if (!ctx_.sessions.Contains(*addressee) && !ctx_.store.FindAccount(*addressee)) return Fail();
  return Deliver(*addressee, inner, *sender) ? net::RecordBuilder(net::kReplyOk).Take() : Fail();
}

net::Bytes RelayCommands::ConnectRequest(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> requester = ParseAccount(c.Text(76));
  const std::optional<AccountId> holder = ParseAccount(c.Text(77));
  // Asking oneself fails here, before any session is touched.
  if (!requester || !holder || *requester == *holder || !LoggedInAt(ctx_, *requester, request))
    return Fail();
  // Only to an online holder: a request queued for hours would be answered
  // long after the requester stopped listening for it.
  if (!ctx_.sessions.Contains(*holder)) return Fail();
  ctx_.sessions.Touch(*requester, request.now_ms, static_cast<std::int64_t>(std::time(nullptr)));
  // Tags 95 and 96 come from the address the datagram was seen from, never from the client's
  // record; the other tags are copied from the request.
  const net::Bytes relayed = net::RecordBuilder(18)
                                 .Add(76, std::to_string(*requester))
                                 .Add(95, request.sender.peer_ip)
                                 .AddNumber(96, request.sender.peer_port)
                                 .Add(77, std::to_string(*holder))
                                 .Add(142, c.Text(142))
                                 .Add(192, c.Text(192))
                                 .Add(125, c.Text(125))
                                 .Add(79, c.Text(79))
                                 .Take();
  // The size is checked after building, because the copied tags come from the client without a
  // bound.
  if (relayed.size() > kMaxRecordBytes) return Fail();
  return Deliver(*holder, relayed, *requester) ? net::RecordBuilder(net::kReplyOk).Take() : Fail();
}

bool RelayCommands::Deliver(AccountId addressee, const net::Bytes& record, AccountId sender) {
  std::string ip;
  int port = 0;
  // The callback copies the address while the session is read. A false return means there is no
  // session, so the record goes straight to the queue, and a refusal there becomes this method's
  // result.
  if (!ctx_.sessions.Read(addressee, [&](const Session& s) {
        ip = s.row.ip;
        port = s.row.port;
      }))
    return ctx_.store.Enqueue(addressee, sender, record, ctx_.settings.queue);
  ServerContext& ctx = ctx_;
  // need_ok is false, so any reply confirms. The callback keeps its own copy of the record and
  // reaches the context, which outlives every handler. An unconfirmed push is queued at that
  // point; a refusal then is not reported, since true was already returned.
  ctx_.pushes.SendConfirmed(Endpoint::kMain, ip, port, record,
                            ctx_.settings.relay_wait_ms, kRelaySends, false,
                            [&ctx, addressee, record, sender](bool confirmed, std::int32_t) {
                              if (!confirmed)
                                ctx.store.Enqueue(addressee, sender, record, ctx.settings.queue);
                            });
  return true;
}

}  // namespace corvane::server
