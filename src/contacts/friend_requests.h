#pragma once
// TFriendRequests: how users find each other and become friends, without
// windows: the search (code 7), adding a found user (code 8), answering a
// request (code 10) and the friend-request push from the server (code 23).
//
// Who is believed: a push naming a user (tag 51) counts only when it came
// through the server or from an address the list holds for that account, so a
// stranger cannot add itself to "我的好友" by claiming an approval.
//
// Threads: Search, Add and Approve wait for the server (up to about 4.75 s per
// request) and are never called on the UI thread; the push handler runs on a
// transport worker. Events are raised on those threads, outside the group
// lock. Lifetime: registers the code 23 handler in the constructor and
// unregisters it in the destructor.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "contacts/retr_record.h"
#include "net/client_command_dm.h"

namespace corvane::contacts {

inline constexpr std::int32_t kAddFoundCode = 8;
inline constexpr std::int32_t kAnswerRequestCode = 10;
inline constexpr std::int32_t kRequestPushCode = 23;

// The outcome of adding one found user, with its line on the wizard's last page.
enum class AddOutcome { kAlreadyFriend, kWaitingApproval, kAdded, kRefused };
std::string AddOutcomeText(AddOutcome outcome);

struct RequestEvents {
  // Kind "0": someone asks to become a friend; the approval window owns the
  // record until it approves (Approve) or refuses (Refuse).
  std::function<void(std::shared_ptr<TAUser> requester, const std::string& text)> approval_asked;
  // Kind "1": someone added me; the record is already in "我的好友". `notice`
  // is the pop-up's text.
  std::function<void(const std::string& user_name, const std::string& notice)> added_me;
  // Kind "3" and approvals: a text for the notice pop-up.
  std::function<void(const std::string& notice)> notice;
  std::function<void()> tree_changed;
};

class TFriendRequests {
 public:
  // Every referenced object must outlive this one.
  TFriendRequests(TAllGroups& groups, TContactList& contacts, net::TClientCommandDM& dm,
                  net::LoginState& state, RequestEvents events);
  ~TFriendRequests();
  TFriendRequests(const TFriendRequests&) = delete;
  TFriendRequests& operator=(const TFriendRequests&) = delete;

  // Code 7 for one account (checked by CheckSearchAccount first) or, with an
  // empty account, 20 online users. A parsed page, or none without an OK reply.
  std::optional<TRetrRecordClass> Search(const std::string& account);
  // Adds one found user (code 8, field 147 decides). An added user lands in
  // "我的好友" with the reply's addresses and is connected to.
  AddOutcome Add(const TRetrARecord& row, const std::string& text);
  // Approves a request (code 10, kind "0", waiting). On success the requester
  // joins "我的好友", is connected to, and is refreshed from the server when
  // its request came through it. A requester already in a group: true, nothing sent.
  bool Approve(std::shared_ptr<TAUser> requester, const std::string& reply_text);
  // Refuses (code 10, kind "1", without waiting).
  void Refuse(const TAUser& requester, const std::string& reply_text);

 private:
  bool OnRequestPush(net::TSocketTransmitParams& command);  // 23
  net::Bytes AnswerCommand(const std::string& requester, const std::string& reply_text,
                           const char* kind) const;
  // Puts the record into "我的好友" (unless its name is in a group already).
  void AddToMyFriends(std::unique_ptr<TAUser> user);

  TAllGroups& groups_;
  TContactList& contacts_;
  net::TClientCommandDM& dm_;
  net::LoginState& state_;
  const RequestEvents events_;
};

}  // namespace corvane::contacts
