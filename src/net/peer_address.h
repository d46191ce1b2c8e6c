#pragma once
// Where a request to one user goes: the minimal user record the request
// operations need. The contact list's user record provides these values for
// its users; the server record stands for the main server.

#include <cstdint>
#include <string>

namespace corvane::net {

struct PeerAddress {
  std::string account;            // the user's account number, decimal text
  std::string ip;                 // public address as the server saw it, dotted text
  std::uint16_t port = 0;         // public UDP port
  bool direct = false;            // reachable straight at ip:port
  bool is_server_record = false;  // stands for the main server; ip and port unused
};

}  // namespace corvane::net
