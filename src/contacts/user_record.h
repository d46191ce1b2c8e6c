#pragma once
// The user values that travel with a status push (code 2), a friend request
// (code 23), the add reply (code 8) and one element of the friend list
// (code 6), read into one shape. Texts arrive as wire text (GBK) and are kept
// as UTF-8.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/a_user.h"
#include "net/command_record.h"

namespace corvane::contacts {

struct UserRecord {
  std::string user_name;   // 51
  std::string nick_name;   // 99
  int status = 0;          // 55, 0..4
  std::int32_t profile_no = 0;  // 98
  std::string ip;          // 126
  int port = 0;            // 127
  std::string local_ip;    // 128
  int local_port = 0;      // 129
  int nat_type = kDefaultNatType;  // 125
};

// A status as the server sends it: 0, 1, 2 and 3 kept, any other number 4, a
// non-number `fallback`.
int NormalStatus(std::string_view text, int fallback);
// A port number, 0 when not one.
int PortNumber(std::string_view text, int fallback);

// Reads tags 51, 99, 55, 98, 126, 127, 128, 129, 125 of a received command or
// a reply's field list; an absent status is `default_status`, an absent type 3.
UserRecord ReadUserRecord(const net::TSocketTransmitParams& command, int default_status);
UserRecord ReadUserRecord(const net::FieldList& fields, int default_status);

// One element of the friend list: positional values [0] account, [1] nick,
// [2] status, [3] profile number, [4] ip, [5] port (default own_port),
// [6] local ip, [7] local port, [8] type (default 3); missing ones empty.
UserRecord ReadFriendElement(std::string_view element, int own_port);
// The friend list's payload: one length-prefixed element per friend.
std::vector<UserRecord> ReadFriendList(std::string_view payload, int own_port);

// A user record built from pushed values (not yet in any group).
std::unique_ptr<TAUser> MakeUser(const UserRecord& record);
// Copies nick name, profile number, addresses and type (not the status).
void CopyAddresses(TAUser& user, const UserRecord& record);

}  // namespace corvane::contacts
