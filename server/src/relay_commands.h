#pragma once
// Relay (code 20, tags 82 sender, 83 addressee, 84 inner record), at either
// endpoint. The sender must be logged in at the datagram's address. The inner
// record is pushed from the main endpoint to the addressee's session address;
// when the addressee is offline or does not confirm in time it is queued for
// its heartbeats, within the queue's bounds per addressee and per sender. The
// wait never holds a transport worker (PushSender).
//
// Clients believe what comes from the server's address and obey server notices
// found there or in a heartbeat reply, so a relayed record may not be a server
// notice (codes 2, 23, 24, 30, 31, 32, 33, 39, 43, a ban notice 38 with tag 79,
// a reply status), may not name anyone but its sender in tags 51, 60 or 76,
// may not repeat any of those tags or 79, and may not exceed kMaxRecordBytes.

#include <cstddef>
#include <string_view>

#include "net/command_record.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

// True when `inner` may be relayed for `sender`.
bool RelayAllowed(std::string_view inner, AccountId sender);

class RelayCommands {
 public:
  // A chat of 2000 characters with its font and face codes fits many times.
  static constexpr std::size_t kMaxRecordBytes = 16 * 1024;

  explicit RelayCommands(ServerContext& ctx) : ctx_(ctx) {}

  net::Bytes Relay(const ServerRequest& request);
  // Connect request (code 18, main endpoint): tag 76 the requester, logged in
  // at the datagram's address; 77 the holder, online. The holder gets the
  // record with 95/96 replaced by the address this datagram came from, which
  // is where the requester's translator lets the holder's first datagram in.
  net::Bytes ConnectRequest(const ServerRequest& request);
  // Pushes a record sent by `sender` (0: the server) to an online account,
  // queueing it when unconfirmed, or queues it at once for an offline one.
  // False when it had to be queued and the queue refused it.
  bool Deliver(AccountId addressee, const net::Bytes& record, AccountId sender);

 private:
  ServerContext& ctx_;
};

}  // namespace corvane::server
