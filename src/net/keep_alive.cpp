#include "net/keep_alive.h"

namespace corvane::net {

Bytes BuildKeepAliveCommand(const std::string& own_account, KeepAliveMode mode,
                            LoginState& state) {
  RecordBuilder record(kKeepAliveCode);
  record.Add(76, own_account).Add(79, mode == KeepAliveMode::kLogin ? "1" : "0");
  // The password, as the heartbeat carries it, lets the server move the
  // message mapping when a translator gives this destination another port
  // than the login's; without it only the login's socket can.
  const std::string password = state.Me().password;
  if (!password.empty()) record.Add(52, password);
  if (state.TakeNatCheckMark()) record.Add(194, "1");
  return record.Take();
}

Bytes SendKeepAlive(TClientCommandDM& dm, LoginState& state, KeepAliveMode mode,
                    std::stop_token stop) {
  const Bytes record = BuildKeepAliveCommand(dm.Session().OwnAccount(), mode, state);
  const Endpoint message = dm.Servers().Message();
  if (mode == KeepAliveMode::kPeriodic) {
    dm.SendCommand(message.host, message.port, record, false);
    return {};
  }
  const Bytes alsh = dm.Transport().NewSerial().alsh;
  Bytes reply;
  for (int attempt = 0; attempt < TXTcpUDP::kRetries && reply.empty(); ++attempt) {
    if (stop.stop_requested() || dm.Session().Terminating()) break;
    reply = dm.DirectRequest(message.host, message.port, record, 0, false, alsh, true);
  }
  return reply;
}

}  // namespace corvane::net
