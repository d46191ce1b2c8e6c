#pragma once
// THeartbeat: one heartbeat (command 11) to the main server, as the heartbeat
// thread TGetMsgThd runs it. Fields: 51 own account, 52 password (both plain),
// 55 own status, 66 the counter, 67 the address-translation type, 90 "1002",
// [206 "1" with the edition flag], [80 the points to report when not 0, taken
// and zeroed here, so they are sent once even if this beat is lost].
//
// Only a beat with counter 0 waits for the reply. From an OK reply it reads
// 121 (online users) and 122 (shared files) as raw 4-byte integers, reports
// them when the users count is not 0, hands the records queued in 122 to
// TClientCommandDM::DispatchQueued, and takes 80 as the new points total. In
// every case the counter then advances, wrapping from 5 to 0.
//
// Blocking: a beat with counter 0 waits up to about 4.75 s.

#include <cstdint>
#include <functional>

#include "net/client_command_dm.h"
#include "net/login_state.h"

namespace corvane::net {

inline constexpr std::int32_t kHeartbeatCode = 11;

// The heartbeat timer's period: 60000 ms behind a translator of type 1..3,
// else 120000 ms.
int HeartbeatPeriodMs(int nat_type);

struct HeartbeatEvents {
  std::function<void(const OnlineCounters& counters)> online_counters;  // users not 0
  std::function<void(std::int64_t total)> points_changed;               // tag 80 present
};

struct HeartbeatResult {
  bool sent = false;     // false: not logged in, ending, or a duplicate login
  int counter = 0;       // the counter this beat carried
  bool waited = false;   // only counter 0 waits
  bool replied = false;  // an OK reply arrived
};

class THeartbeat {
 public:
  // dm, state and the events must outlive this object.
  THeartbeat(TClientCommandDM& dm, LoginState& state, HeartbeatEvents events);
  HeartbeatResult Beat();

 private:
  void TakeReply(const Bytes& reply);

  TClientCommandDM& dm_;
  LoginState& state_;
  HeartbeatEvents events_;
};

}  // namespace corvane::net
