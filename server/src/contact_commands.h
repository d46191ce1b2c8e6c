#pragma once
// Contacts at the main endpoint: a user's record or profile (3), the profile
// change (5), the friend list (6), user search (7), adding a found user (8),
// deleting a friend (9) and answering a friend request (10). Friend requests
// and their answers reach the other side as code 23, pushed to its session
// address or queued for its heartbeats when it is offline or silent.
//
// Each command that acts as an account (5, 6, 7, 8, 9, 10, and 3 for the own
// profile) is believed only from the address where that account is logged
// in; 5, 6, 9 and the own profile also need the account's password. An
// approval (10, kind "0") makes friends only of a pair with a request waiting
// from the asker, so nobody lands in another's list unasked.
//
// Runs on transport workers; every member is thread-safe.

#include "net/command_record.h"
#include "relay_commands.h"
#include "server_context.h"
#include "server_request.h"

namespace corvane::server {

class ContactCommands {
 public:
  // The tag of the friend list reply's one field (the client reads the first
  // field whatever its tag).
  static constexpr std::int32_t kFriendListTag = 131;
  static constexpr std::size_t kRandomUsers = 20;

  explicit ContactCommands(ServerContext& ctx) : ctx_(ctx), delivery_(ctx) {}

  net::Bytes Profile(const ServerRequest& request);        // 3
  net::Bytes UpdateProfile(const ServerRequest& request);  // 5
  net::Bytes FriendList(const ServerRequest& request);     // 6
  net::Bytes Search(const ServerRequest& request);         // 7
  net::Bytes AddFound(const ServerRequest& request);       // 8
  net::Bytes DeleteFriend(const ServerRequest& request);   // 9
  net::Bytes Answer(const ServerRequest& request);         // 10

 private:
  // The user values a friend request, the add reply and a status push carry:
  // 51, 99, 55, 98, 126, 127, 128, 129, 125 (status 0 and no addresses when
  // offline).
  void AddUserFields(net::RecordBuilder& record, const AccountRecord& account);
  // Code 23 of `kind` about `about` to `to`, with the attached text.
  void PushRequest(AccountId to, const AccountRecord& about, const char* kind,
                   const std::string& text);

  ServerContext& ctx_;
  RelayCommands delivery_;
};

}  // namespace corvane::server
