#pragma once
// Who may issue which command. Server notices (duplicate login, user-interface
// command, maintenance, share-list check, system message or share file, ban,
// address-translation type: codes 24, 30, 31, 32, 33, 38 with tag 79, 39) are
// obeyed only when they come from the main or the message endpoint, or inside
// a heartbeat reply (no sender binding); anyone else could otherwise ban the
// user or end their session with one datagram. Code 43 opens a web address and
// is obeyed only from 127.0.0.1, where a second copy of the program hands over
// its command line. Every other code may come from anyone; its handler judges
// the sender itself.

#include "net/command_record.h"
#include "net/server_endpoints.h"

namespace corvane::net {

inline constexpr const char* kLocalInstanceIp = "127.0.0.1";

// True for a command delivered inside a heartbeat reply: it has no sender.
bool DeliveredByHeartbeat(const TSocketTransmitParams& command);

// True when the command came from the main or the message endpoint or inside
// a heartbeat reply.
bool CameThroughServer(const TSocketTransmitParams& command, ServerEndpoints& servers);

// True when the command's sender may issue it (see above).
bool SenderMayIssue(const TSocketTransmitParams& command, ServerEndpoints& servers);

}  // namespace corvane::net
