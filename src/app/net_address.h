#pragma once
// Address tests used by the login and address-translation logic.

#include <string>
#include <string_view>

namespace corvane::app {

// True for dotted IPv4 texts in 10.0.0.0/8, 172.16.0.0/12 and 192.168.0.0/16.
// Anything that is not a plain dotted IPv4 address gives false.
bool IsPrivateAddress(std::string_view dotted);

// This host's own IPv4 address as dotted text: the last one of the interfaces
// that are up, other than loopback; the last loopback address when the host has
// no other; "" when it has none. $CORVANE_LOCAL_ADDRESS, when set, is returned
// instead (several clients on one machine, tests).
std::string LocalAddress();

}  // namespace corvane::app
