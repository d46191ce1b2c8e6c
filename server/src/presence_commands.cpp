#include "presence_commands.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "session_checks.h"
#include "status_notifier.h"

namespace corvane::server {
namespace {

// Points one heartbeat may add or take, so a wild value cannot overflow.
constexpr std::int64_t kMaxPointsStep = 1'000'000'000;

net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }
net::Bytes Ok() { return net::RecordBuilder(net::kReplyOk).Take(); }
std::int64_t UnixNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

PresenceCommands::PresenceCommands(ServerContext& ctx, NatDetector& nat)
    : ctx_(ctx), nat_(nat), command_key_(net::CommandKey()) {}

net::Bytes PresenceCommands::Status(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account =
      ParseAccount(net::HexDecipher(c.Text(51), command_key_));
  if (!account) return Fail();
  const std::optional<Session> session = SessionAt(ctx_, *account, request.sender);
  if (!session ||
      !SessionPasswordOk(ctx_, *session, net::HexDecipher(c.Text(52), command_key_)))
    return Fail();
  const int status = static_cast<int>(std::clamp<std::int64_t>(c.Int(55, 1), 0, 4));
  if (c.Text(57) == "0") {
    if (std::optional<Session> gone = ctx_.sessions.Remove(*account)) {
      gone->row.status = 0;
      NotifyWatchers(ctx_, *gone);
    }
    return Ok();
  }
  std::optional<Session> changed;
  ctx_.sessions.Update(*account, [&](Session& s) {
    s.row.status = status;
    if (c.Has(53)) s.row.local_ip = c.Text(53);
    s.last_seen_ms = request.now_ms;
    changed = s;
  });
  if (changed) NotifyWatchers(ctx_, *changed);
  return Ok();
}

net::Bytes PresenceCommands::Heartbeat(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account) return Fail();
  const std::optional<Session> session = SessionAt(ctx_, *account, request.sender);
  if (!session || !SessionPasswordOk(ctx_, *session, c.Text(52))) return Fail();
  ctx_.sessions.Touch(*account, request.now_ms, UnixNow());

  std::int64_t points = session->points;
  const std::int64_t reported =
      std::clamp<std::int64_t>(c.Int(80, 0), -kMaxPointsStep, kMaxPointsStep);
  if (reported != 0) {
    points = ctx_.store.AddPoints(*account, reported).value_or(points);
    ctx_.sessions.Update(*account, [&](Session& s) { s.points = points; });
  }

  auto online = static_cast<std::int32_t>(ctx_.sessions.Count());
  const auto shared_files = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(ctx_.shared_file_total(), 0, std::numeric_limits<std::int32_t>::max()));
  net::Bytes queued_fields;
  if (c.Text(66) == "0" && ctx_.store.QueuedCount(*account) > 0) {
    for (const std::string& record :
         ctx_.store.TakeQueued(*account, ctx_.settings.queue_reply_bytes))
      queued_fields += net::LengthPrefix(record);
  }
  net::RecordBuilder reply(net::kReplyOk);
  if (!queued_fields.empty()) {
    // 121 = 0 tells the client to leave its counters alone for this beat.
    reply.AddRaw4(121, 0).Add(122, queued_fields);
  } else {
    reply.AddRaw4(121, online).AddRaw4(122, shared_files);
  }
  reply.AddNumber(80, points);
  return reply.Take();
}

net::Bytes PresenceCommands::KeepAlive(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(76));
  if (!account) return Fail();
  // The keep-alive carries no password: only the session's own IP may move its
  // message-endpoint mapping (its port may differ behind a symmetric NAT).
  const bool known = ctx_.sessions.Update(*account, [&](Session& s) {
    if (s.row.ip != request.sender.peer_ip) return;
    s.row.message_ip = request.sender.peer_ip;
    s.row.message_port = request.sender.peer_port;
    s.last_seen_ms = request.now_ms;
  });
  const std::optional<Session> session = ctx_.sessions.Get(*account);
  if (!known || !session || session->row.ip != request.sender.peer_ip) return Fail();
  nat_.NoteKeepAlive(*account, request.sender.peer_port);
  if (c.Text(194) == "1") nat_.Start(*account, false);
  return Ok();
}

net::Bytes PresenceCommands::Redetect(const ServerRequest& request) {
  const std::optional<AccountId> account = ParseAccount(request.command.Text(51));
  if (!account || !SessionAt(ctx_, *account, request.sender)) return Fail();
  ctx_.sessions.Touch(*account, request.now_ms, UnixNow());
  nat_.Start(*account, true);
  return Ok();
}

std::size_t PresenceCommands::SweepSilent(std::int64_t now_ms) {
  std::vector<Session> silent = ctx_.sessions.RemoveSilent(
      now_ms, [this](int nat_type) { return ctx_.settings.SilenceMs(nat_type); });
  for (Session& session : silent) {
    session.row.status = 0;
    NotifyWatchers(ctx_, session);
  }
  return silent.size();
}

}  // namespace corvane::server
