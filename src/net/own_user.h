#pragma once
// The "me" record: the user's own entry as login fills it in.

#include <string>

namespace corvane::net {

struct OwnUser {
  std::string account;     // decimal text
  std::string password;    // kept in memory only; never logged
  std::string nickname;
  std::string profile_no;
  int status = 0;          // 0 offline, 1 online, 2 busy, 3 away, 4 custom
  std::string public_ip;   // as the server sees us
  int public_port = 0;
  std::string local_ip;
  int local_port = 0;
};

}  // namespace corvane::net
