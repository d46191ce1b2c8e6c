#include "presence_commands.h"

#include <algorithm>
#include <ctime>
#include <limits>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "profile_fields.h"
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

PresenceCommands::PresenceCommands(ServerContext& ctx, NatDetector& nat, LoginThrottle& throttle)
    : ctx_(ctx), nat_(nat), throttle_(throttle), command_key_(net::CommandKey()) {}

net::Bytes PresenceCommands::Status(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account =
      ParseAccount(net::HexDecipher(c.Text(51), command_key_));
  if (!account || !TextsFit(c)) return Fail();
  const std::optional<Session> session = SessionAt(ctx_, *account, request);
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
  std::int64_t points = 0;
  if (!ProvenSessionAt(ctx_, *account, request, c.Text(52),
                       [&](const Session& s) { points = s.points; }))
    return Fail();
  ctx_.sessions.Touch(*account, request.now_ms, UnixNow());

  const std::int64_t reported =
      std::clamp<std::int64_t>(c.Int(80, 0), -kMaxPointsStep, kMaxPointsStep);
  // Costs (negative) are the client's own business; gains only as far as the
  // time online allows, whatever the client claims.
  std::int64_t granted = std::min<std::int64_t>(reported, 0);
  if (reported > 0) {
    ctx_.sessions.Update(*account, [&](Session& s) {
      const std::int64_t earned = (request.now_ms - s.online_since_ms) /
                                  ctx_.settings.points_period_ms *
                                  ctx_.settings.points_per_period;
      granted = std::clamp<std::int64_t>(earned - s.points_claimed, 0, reported);
      s.points_claimed += granted;
    });
  }
  if (granted != 0) {
    points = ctx_.store.AddPoints(*account, granted).value_or(points);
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
  const std::optional<Session> session = ctx_.sessions.Get(*account);
  if (!session || session->row.ip != request.sender.peer_ip) return Fail();
  // Where the message endpoint sees the account's port is evidence for its
  // translator type, whatever else the keep-alive proves.
  nat_.NoteKeepAlive(*account, request.sender.peer_port);
  // The keep-alive carries no secret of its own. From the socket that logged
  // in it maps the message endpoint; from another port of that IP (a
  // translator that maps per destination, or a neighbour behind it) only with
  // the account's password in tag 52, or the neighbour could relay as the
  // account.
  const std::string& ip = request.sender.peer_ip;
  if (request.sender.peer_port != session->row.port) {
    if (!c.Has(52) || !throttle_.Allowed(*account, ip, request.now_ms)) return Fail();
    if (!SessionPasswordOk(ctx_, *session, c.Text(52))) {
      throttle_.Failed(*account, ip, request.now_ms);
      return Fail();
    }
  }
  const bool still = ctx_.sessions.Update(*account, [&](Session& s) {
    s.row.message_ip = request.sender.peer_ip;
    s.row.message_port = request.sender.peer_port;
    s.last_seen_ms = request.now_ms;
  });
  if (!still) return Fail();
  if (c.Text(194) == "1") nat_.Start(*account, false);
  return Ok();
}

net::Bytes PresenceCommands::Redetect(const ServerRequest& request) {
  const std::optional<AccountId> account = ParseAccount(request.command.Text(51));
  if (!account || !LoggedInAt(ctx_, *account, request)) return Fail();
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
