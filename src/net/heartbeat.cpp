#include "net/heartbeat.h"

#include "net/login_command.h"

namespace corvane::net {

int HeartbeatPeriodMs(int nat_type) {
  return nat_type >= 1 && nat_type <= 3 ? 60000 : 120000;
}

THeartbeat::THeartbeat(TClientCommandDM& dm, LoginState& state, HeartbeatEvents events)
    : dm_(dm), state_(state), events_(std::move(events)) {}

HeartbeatResult THeartbeat::Beat() {
  HeartbeatResult result;
  const ClientSession& session = dm_.Session();
  if (session.Terminating() || !session.LoggedIn() || session.DuplicateLogin()) return result;

  const OwnUser me = state_.Me();
  result.counter = state_.HeartbeatCounter();
  RecordBuilder record(kHeartbeatCode);
  record.Add(51, me.account)
      .Add(52, me.password)
      .AddNumber(55, me.status)
      .AddNumber(66, result.counter)
      .AddNumber(67, session.NatType())
      .Add(90, kProtocolVersion);
  if (state_.Edition()) record.Add(206, "1");
  // Taken now: points in a lost heartbeat are not sent again.
  if (const std::int64_t points = state_.TakePointsToReport(); points != 0)
    record.AddNumber(80, points);

  result.waited = result.counter == 0;
  const Endpoint main = dm_.Servers().Main();
  const Bytes reply =
      dm_.DirectRequest(main.host, main.port, record.View(), 0, false, {}, result.waited);
  result.sent = true;
  if (result.waited && IsReplyOk(reply)) {
    result.replied = true;
    TakeReply(reply);
  }
  state_.AdvanceHeartbeatCounter();
  return result;
}

void THeartbeat::TakeReply(const Bytes& reply) {
  const TSocketTransmitParams r({}, reply);
  const Bytes files_value = r.Text(122);
  const OnlineCounters counters{BytesToInt4(r.Text(121)), BytesToInt4(files_value)};
  // Users 0 marks a reply whose 122 carries queued commands, not a count.
  if (counters.users != 0) {
    state_.SetCounters(counters);
    if (events_.online_counters) events_.online_counters(counters);
  }
  if (!files_value.empty()) dm_.DispatchQueued(files_value);
  if (r.Has(80)) {
    // The server's total holds what this beat carried; points earned while it
    // was on its way wait for the next beat and stay in the shown total.
    state_.SetPointsTotal(r.Int(80, state_.PointsTotal()) + state_.PointsToReport());
    if (events_.points_changed) events_.points_changed(state_.PointsTotal());
  }
}

}  // namespace corvane::net
