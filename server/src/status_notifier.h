#pragma once
// Status pushes (code 2) to the online accounts that keep an account in their
// friend lists: fields 51 account, 55 status, 126/127 public address and port,
// 98 profile number, 128/129 local address and port, 99 nickname, 125 NAT type.
// Sent from the main endpoint without waiting; a lost push is corrected by the
// next one or by the friend list the client fetches.

#include "server_context.h"

namespace corvane::server {

// `session` is the account's live session, or its last one with status 0 when
// it went offline.
void NotifyWatchers(ServerContext& ctx, const Session& session);

}  // namespace corvane::server
