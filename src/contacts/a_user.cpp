/*
 * Implements a user's status change, its conversion to a peer address, and the choice of how the
 * user is reached.
 */
#include "contacts/a_user.h"

#include <limits>

#include "contacts/reachability.h"

namespace corvane::contacts {

bool TAUser::SetStatus(int status) {
  if (status == Status) return false;
  Status = status;
  return true;
}

net::PeerAddress TAUser::Address() const {
  net::PeerAddress address;
  address.account = UserName;
  address.ip = Ip;
  // A port outside 1..65535, such as 70000 or -1, becomes 0, and a zero port is never direct.
  address.port = Port > 0 && Port <= std::numeric_limits<std::uint16_t>::max()
                     ? static_cast<std::uint16_t>(Port)
                     : 0;
  address.direct = Direct == 1 && address.port != 0 && !Ip.empty();
  return address;
}

bool TAUser::Connect(const std::string& own_ip, int own_nat_type) {
  // A peer sharing our public address is on our LAN: it is reached at its local address and needs
  // no hole punch.
  if (!Ip.empty() && Ip == own_ip) {
    Ip = LocalIp;
    Port = LocalPort;
    Direct = 1;
    SameLan = true;
    return false;
  }
  if (SameLan) return false;
  Direct = RefreshedDirect(own_nat_type, NatType, Direct);
  return NeedsHolePunch(own_nat_type, NatType);
}

}  // namespace corvane::contacts
