#pragma once
// TContactList: the friend list's link to the server and to the peers. It
// fetches the friend list after login (code 6) and merges it, follows status
// pushes (code 2) and nick-name pushes (code 25), decides how each friend is
// reached (Connect, PunchAll, RefreshReachability) and gives the dispatcher
// its two contact-list hooks.
//
// Who is believed: a push that names a friend (tag 51) counts only when it
// came through the server (the main or message endpoint, or a heartbeat
// reply) or from an address the list holds for that account; anything else is
// dropped unanswered.
//
// Threads: handlers run on transport workers, PunchAll on the keep-alive
// thread, FetchFriendList and Refresh block (up to about 5 x 4.75 s) and are
// never called on the UI thread. Events are raised on those threads, outside
// the group lock. Lifetime: registers its handlers in the constructor and
// unregisters them in the destructor; the data module must be closed (or no
// command in flight) before this object goes.

#include <chrono>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "contacts/all_groups.h"
#include "net/client_command_dm.h"
#include "net/dispatcher_events.h"
#include "net/login_state.h"

namespace corvane::contacts {

inline constexpr std::int32_t kStatusPushCode = 2;
inline constexpr std::int32_t kRecordCode = 3;
inline constexpr std::int32_t kFriendListCode = 6;
inline constexpr std::int32_t kDeleteFriendCode = 9;
inline constexpr std::int32_t kHolePunchCode = 15;
inline constexpr std::int32_t kNickPushCode = 25;

// A friend came online (offline -> 1) after start-up: play the sound and,
// with "ShowFriLoad", show the friend-online pop-up.
struct FriendOnline {
  std::string user_name;
  std::string nick_name;
  std::string ip;
  int port = 0;
};

struct ContactEvents {
  // A user's status changed (the chat window's status label).
  std::function<void(const std::string& user_name, int status)> status_changed;
  std::function<void(const FriendOnline& user)> friend_online;
  // A group's node needs refilling (FillNode).
  std::function<void(const std::string& group_name)> group_changed;
  // The whole tree needs rebuilding (FillTree).
  std::function<void()> tree_changed;
  // A friend's nick name changed: its node's caption.
  std::function<void(const std::string& user_name, const std::string& nick_name)> nick_changed;
};

class TContactList {
 public:
  // groups, dm and state must outlive this object.
  TContactList(TAllGroups& groups, net::TClientCommandDM& dm, net::LoginState& state,
               ContactEvents events);
  ~TContactList();
  TContactList(const TContactList&) = delete;
  TContactList& operator=(const TContactList&) = delete;

  // Fills in the dispatcher's is_known_peer_address and mark_reachable.
  void FillHooks(net::DispatcherHooks& hooks);
  // Online notices are raised only once start-up has completed.
  void SetStartupComplete(bool done) { startup_complete_ = done; }

  // Code 6 to the main server, up to `attempts` times while the program is
  // not ending; an OK reply is merged. Either way login counts as completed
  // and the tree is rebuilt. True when the list came.
  bool FetchFriendList(int attempts = 5);
  // How to reach one user (see TAUser::Connect); sends the hole punch it
  // asks for.
  void Connect(const std::string& user_name);
  // Connect for every online user not on the own network, `pause` apart;
  // returns soon after stop is requested.
  void PunchAll(std::stop_token stop,
                std::chrono::milliseconds pause = std::chrono::milliseconds(10));
  // After the own address-translation type changed.
  void RefreshReachability();
  // Code 3: the user's current addresses and status. True on an OK reply.
  bool Refresh(const std::string& user_name);
  // Code 9 (waiting): the server drops the friend from the own list; on an
  // OK reply the record leaves its group too. True on an OK reply.
  bool DeleteFriend(const std::string& user_name);
  // The online users as the request operations see them.
  std::vector<net::PeerAddress> OnlineFriends() const { return groups_.OnlineUsers(); }

  // Who pushes about `user_name` may be believed (see above).
  bool Believe(const net::TSocketTransmitParams& command, const std::string& user_name) const;

 private:
  bool OnStatusPush(net::TSocketTransmitParams& command);  // 2
  bool OnNickPush(net::TSocketTransmitParams& command);    // 25
  void SendHolePunch(const net::PeerAddress& user);
  void RaiseGroupChanged(const std::string& user_name);

  TAllGroups& groups_;
  net::TClientCommandDM& dm_;
  net::LoginState& state_;
  const ContactEvents events_;
  std::atomic<bool> startup_complete_ = false;
};

}  // namespace corvane::contacts
