/*
 * Finds the local IPv4 address the kernel would use to reach a peer: a UDP socket is connected,
 * never sent on, and asked for its bound name.
 */
#include "local_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::server {

std::string LocalAddressToward(std::string_view peer_ip) {
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(9);  // any port: connect on UDP only picks the route
  const std::string text(peer_ip);
  // Text that is not a dotted IPv4 address, including IPv6 and host names, gives empty.
  if (inet_pton(AF_INET, text.c_str(), &peer.sin_addr) != 1) return {};
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return {};
  std::string result;
  sockaddr_in local{};
  socklen_t size = sizeof(local);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof(peer)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
    char buffer[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &local.sin_addr, buffer, sizeof(buffer))) result = buffer;
  }
  // Once opened, the socket is closed on every path.
  close(fd);
  return result;
}

}  // namespace corvane::server
