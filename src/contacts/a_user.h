#pragma once
// TAUser: one known user (a friend, a stranger, a blocked user, or the own
// record). Identity is UserName, the account number in decimal. Status and
// addresses are always fresh from the server; only names are kept on disk.
//
// Threads: a record that lives in a group is read and changed only under the
// group owner's lock (TAllGroups::Lock).

#include <cstdint>
#include <utility>
#include <string>

#include "net/peer_address.h"

namespace corvane::contacts {

inline constexpr int kDefaultNatType = 3;

class TAUser {
 public:
  TAUser() = default;
  TAUser(std::string user_name, std::string nick_name)
      : UserName(std::move(user_name)), NickName(std::move(nick_name)) {}

  // 0 offline, 1 online, 2 busy, 3 away, 4 other (custom).
  int Status = 0;
  int NatType = kDefaultNatType;  // address-translation type as the server reports it, 0..4
  std::int32_t ProfileNo = 0;     // field 98, echoed back by the profile update
  std::string UserName;
  std::string NickName;
  std::string IdNumber;   // own record only
  std::string Password;   // own record only; never logged
  std::string AddPolicy;  // own record only: "0", "1" or "2"
  std::string Ip;         // where the user is reached directly
  int Port = 0;
  std::string LocalIp;
  int LocalPort = 0;
  int Direct = 0;  // 1: commands may go straight to Ip:Port; 0: relayed
  bool SameLan = false;
  bool ViaServer = false;  // built from a request that came through the server

  // NickName, or UserName when the nick name is empty.
  const std::string& DisplayName() const { return NickName.empty() ? UserName : NickName; }
  // Stores the status; false (and nothing changes) when it is the same.
  bool SetStatus(int status);
  // The request operations' view of this user.
  net::PeerAddress Address() const;
  // Establishes how to reach the user: behind the same public address it is
  // reached at its local address; otherwise Direct follows the reachability
  // rule for own_nat_type. True when the user should be sent a hole punch.
  bool Connect(const std::string& own_ip, int own_nat_type);
};

}  // namespace corvane::contacts
