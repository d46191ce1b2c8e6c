#pragma once
// The IPv4 address of this machine on the route toward `peer_ip`: the address
// a client on that network reaches the server at. No datagram is sent (a UDP
// socket is connected and asked for its own address). Empty on failure.

#include <string>
#include <string_view>

namespace corvane::server {

std::string LocalAddressToward(std::string_view peer_ip);

}  // namespace corvane::server
