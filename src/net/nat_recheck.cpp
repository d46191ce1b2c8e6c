/*
 * Asks for a NAT re-check, either through a marked keep-alive or as command 41 carrying only the
 * own account.
 */
#include "net/nat_recheck.h"

#include "app/net_address.h"
#include "net/keep_alive.h"

namespace corvane::net {

Bytes BuildNatRecheckCommand(std::string_view own_account) {
  return RecordBuilder(kNatRecheckCode).Add(51, own_account).Take();
}

bool RecheckNatType(TClientCommandDM& dm, LoginState& state, std::string_view local_ip) {
  if (app::IsPrivateAddress(local_ip)) {
    // The mark is set before sending so that this keep-alive carries tag 194.
    state.MarkNatCheck();
    SendKeepAlive(dm, state, KeepAliveMode::kPeriodic);
    return true;
  }
  return dm.ServerRequestOk(BuildNatRecheckCommand(dm.Session().OwnAccount()), false);
}

}  // namespace corvane::net
