#pragma once
// The profile broadcast (TEditMyInfoThd): after the own nickname changed,
// command 25 goes straight to every online friend's public address without
// waiting: 51 own account, 99 nickname, 55 status, 126 public IP, 127 public
// port, 128 local IP.

#include <cstdint>
#include <stop_token>
#include <vector>

#include "net/client_command_dm.h"
#include "net/login_state.h"
#include "net/peer_address.h"

namespace corvane::net {

inline constexpr std::int32_t kProfileCode = 25;

Bytes BuildProfileCommand(const OwnUser& me);
// Sends to each friend in order until stop is requested.
void BroadcastProfile(TClientCommandDM& dm, const OwnUser& me,
                      const std::vector<PeerAddress>& online_friends, std::stop_token stop);

}  // namespace corvane::net
