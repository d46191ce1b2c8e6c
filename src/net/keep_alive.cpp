#include "net/keep_alive.h"

namespace corvane::net {

Bytes BuildKeepAliveCommand(const std::string& own_account, KeepAliveMode mode,
                            LoginState& state) {
  RecordBuilder record(kKeepAliveCode);
  record.Add(76, own_account).Add(79, mode == KeepAliveMode::kLogin ? "1" : "0");
  if (state.TakeNatCheckMark()) record.Add(194, "1");
  return record.Take();
}

Bytes SendKeepAlive(TClientCommandDM& dm, LoginState& state, KeepAliveMode mode) {
  const Bytes record = BuildKeepAliveCommand(dm.Session().OwnAccount(), mode, state);
  const Endpoint message = dm.Servers().Message();
  if (mode == KeepAliveMode::kLogin)
    return dm.Transport().RequestWithRetry(message.host, message.port, false, {}, record);
  dm.SendCommand(message.host, message.port, record, false);
  return {};
}

}  // namespace corvane::net
