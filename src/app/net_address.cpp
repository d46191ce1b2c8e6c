/*
 * Classifies and finds IPv4 addresses with the POSIX socket calls: IsPrivateAddress parses dotted
 * text and tests its prefix bits, and LocalAddress walks the interface list that getifaddrs
 * returns.
 */
#include "app/net_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdlib>

namespace corvane::app {

bool IsPrivateAddress(std::string_view dotted) {
  in_addr address{};
  if (inet_pton(AF_INET, std::string(dotted).c_str(), &address) != 1) return false;
  const std::uint32_t host = ntohl(address.s_addr);
  return (host >> 24) == 10 || (host >> 20) == ((172u << 4) | 1u) || (host >> 16) == ((192u << 8) | 168u);
}

std::string LocalAddress() {
  if (const char* forced = std::getenv("CORVANE_LOCAL_ADDRESS"); forced != nullptr && *forced != '\0') {
    return forced;
  }
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return {};
  std::string last;
  std::string last_loopback;
  // Each hit overwrites the one before, so for each kind the last interface in getifaddrs order
  // wins.
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    ((entry->ifa_flags & IFF_LOOPBACK) != 0 ? last_loopback : last) = text;
  }
  freeifaddrs(list);
  return last.empty() ? last_loopback : last;
}

}  // namespace corvane::app
