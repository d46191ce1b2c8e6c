#pragma once
// One request as a handler sees it: which endpoint it reached, the indexed
// record, the sender, and the sender's address as one "ip:port" key.

#include <string>

#include "net/command_record.h"
#include "push_sender.h"

namespace corvane::server {

struct ServerRequest {
  Endpoint endpoint;
  const net::TSocketTransmitParams& command;
  const net::TMySocketHandle& sender;
  std::string address;
  std::int64_t now_ms;
};

// A request kept past its handler's return, for work finished on another
// thread.
struct KeptRequest {
  explicit KeptRequest(const ServerRequest& request)
      : endpoint(request.endpoint),
        command(request.command),
        sender(request.sender),
        address(request.address),
        now_ms(request.now_ms) {}
  ServerRequest View() const { return {endpoint, command, sender, address, now_ms}; }

  Endpoint endpoint;
  net::TSocketTransmitParams command;
  net::TMySocketHandle sender;
  std::string address;
  std::int64_t now_ms;
};

}  // namespace corvane::server
