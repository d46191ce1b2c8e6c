/*
 * Builds the profile record once and sends the same bytes to each online friend in list order,
 * without waiting for any answer.
 */
#include "net/profile_broadcast.h"

#include "net/wire_text.h"

namespace corvane::net {

Bytes BuildProfileCommand(const OwnUser& me) {
  return RecordBuilder(kProfileCode)
      .Add(51, me.account)
      .Add(99, ToWireText(me.nickname))
      .AddNumber(55, me.status)
      .Add(126, me.public_ip)
      .AddNumber(127, me.public_port)
      .Add(128, me.local_ip)
      .Take();
}

void BroadcastProfile(TClientCommandDM& dm, const OwnUser& me,
                      const std::vector<PeerAddress>& online_friends, std::stop_token stop) {
  const Bytes record = BuildProfileCommand(me);
  for (const PeerAddress& peer : online_friends) {
    // Checked before every send, so a stop request or a terminating session skips all remaining
    // friends. An empty list sends nothing.
    if (stop.stop_requested() || dm.Session().Terminating()) return;
    dm.SendCommand(peer.ip, peer.port, record, false);
  }
}

}  // namespace corvane::net
