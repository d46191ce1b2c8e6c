/*
 * Finds users and turns requests into friendships. Search, Add, Approve and Refuse send server
 * requests through the data module. The registered code 23 handler reacts to request pushes by
 * kind. New friends go into the "我的好友" group through AddToMyFriends, are connected through
 * TContactList, and are announced through RequestEvents. Events are raised only after
 * AddToMyFriends has released the groups' lock.
 */
#include "contacts/friend_requests.h"

#include <utility>

#include "contacts/user_record.h"
#include "net/command_source_rule.h"
#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// An unset RequestEvents callback is skipped.
template <typename Callback, typename... Args>
void Raise(const Callback& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

// The attachment line is added only when there is attached text.
std::string WithAttachment(std::string notice, const std::string& attached) {
  if (!attached.empty()) notice += "\r\n附带信息: " + attached;
  return notice;
}

}  // namespace

// kWaitingApproval, like any value outside the enum, falls through to the last return.
std::string AddOutcomeText(AddOutcome outcome) {
  switch (outcome) {
    case AddOutcome::kAlreadyFriend: return " - 增加好友错误! 网络错误!";
    case AddOutcome::kAdded: return " - 成功! 已将好友添加到联系列表中.";
    case AddOutcome::kRefused: return " - 对方拒绝加您为好友!";
    case AddOutcome::kWaitingApproval: break;
  }
  return " - 对方要求身份验证,请等待对方同意!";
}

TFriendRequests::TFriendRequests(TAllGroups& groups, TContactList& contacts,
                                 net::TClientCommandDM& dm, net::LoginState& state,
                                 RequestEvents events)
    : groups_(groups), contacts_(contacts), dm_(dm), state_(state), events_(std::move(events)) {
  dm_.RegisterHandler(kRequestPushCode, [this](net::TSocketTransmitParams& command) {
    return OnRequestPush(command);
  });
}

TFriendRequests::~TFriendRequests() { dm_.UnregisterHandler(kRequestPushCode); }

// The page's text comes from field 134 of an OK reply and is parsed before it is returned.
std::optional<TRetrRecordClass> TFriendRequests::Search(const std::string& account) {
  const net::FieldList reply =
      dm_.ServerRequestList(BuildSearchCommand(state_.Me().account, account), true, true);
  if (reply.empty() || !net::IsReplyOk(reply.front())) return std::nullopt;
  TRetrRecordClass page(net::FindFieldText(reply, 134));
  page.Parse();
  return page;
}

// The check and the insert share one lock hold, so two threads cannot both add the same name. If
// the name is already in a group, the record is discarded.
void TFriendRequests::AddToMyFriends(std::unique_ptr<TAUser> user) {
  Guard guard(groups_.Lock());
  if (groups_.FindGroupOfUser(user->UserName)) return;
  groups_.MyFriends().AddUserObject(std::move(user));
}

AddOutcome TFriendRequests::Add(const TRetrARecord& row, const std::string& text) {
  // A user already in any group is answered locally, without a request.
  if (groups_.FindGroupOfUser(row.user_name)) return AddOutcome::kAlreadyFriend;
  const net::Bytes command = net::RecordBuilder(kAddFoundCode)
                                 .Add(61, state_.Me().account)
                                 .Add(62, row.user_name)
                                 .Add(63, net::ToWireText(text))
                                 .Take();
  const net::FieldList reply = dm_.ServerRequestList(command, true, true);
  const std::string answer = reply.empty() ? std::string() : net::FindFieldText(reply, 147);
  // Only "Ok" adds the user. An empty answer, including one from no reply at all, counts as
  // waiting for approval.
  if (answer == "Error") return AddOutcome::kRefused;
  if (answer != "Ok") return AddOutcome::kWaitingApproval;

  // The addresses come from the reply, while the names come from the search row.
  UserRecord record = ReadUserRecord(reply, 1);
  record.user_name = row.user_name;
  record.nick_name = row.nick_name;
  AddToMyFriends(MakeUser(record));
  contacts_.Connect(row.user_name);
  Raise(events_.tree_changed);
  return AddOutcome::kAdded;
}

// Callers pass kind "0" to approve and "1" to refuse.
net::Bytes TFriendRequests::AnswerCommand(const std::string& requester,
                                          const std::string& reply_text, const char* kind) const {
  return net::RecordBuilder(kAnswerRequestCode)
      .Add(61, state_.Me().account)
      .Add(62, requester)
      .Add(52, "")
      .Add(63, net::ToWireText(reply_text))
      .Add(65, kind)
      .Take();
}

// The shared requester is copied into a new record, so the approval window keeps its own. A failed
// request leaves the groups unchanged.
bool TFriendRequests::Approve(std::shared_ptr<TAUser> requester, const std::string& reply_text) {
  if (groups_.FindGroupOfUser(requester->UserName)) return true;
  net::PeerAddress server;
  server.is_server_record = true;
  if (!dm_.UserRequestOk(server, AnswerCommand(requester->UserName, reply_text, "0"), true))
    return false;
  AddToMyFriends(std::make_unique<TAUser>(*requester));
  contacts_.Connect(requester->UserName);
  if (requester->ViaServer) contacts_.Refresh(requester->UserName);
  Raise(events_.tree_changed);
  return true;
}

// Fire and forget: the reply is not awaited and no outcome is reported.
void TFriendRequests::Refuse(const TAUser& requester, const std::string& reply_text) {
  const net::Endpoint main = dm_.Servers().Main();
  dm_.DirectRequest(main.host, main.port, AnswerCommand(requester.UserName, reply_text, "1"), 0,
                    true, {}, false);
}

// Kind "0" asks me, "1" says I was added, "3" refuses my request, anything
// else approves it. A push about myself, and a request from someone already
// in a group (the blacklist included), change nothing.
bool TFriendRequests::OnRequestPush(net::TSocketTransmitParams& command) {
  // The name is converted from wire text before it is checked against the list.
  const std::string user_name = net::FromWireText(command.Text(51));
  if (!contacts_.Believe(command, user_name)) {
    command.auto_reply = false;
    return false;
  }
  // Pushes naming nobody or the own account are accepted but change nothing.
  if (user_name.empty() || user_name == dm_.Session().OwnAccount()) return true;
  const std::string kind = command.Text(79);
  const std::string attached = net::FromWireText(command.Text(140));
  const UserRecord record = ReadUserRecord(command, 1);

  if (kind == "3") {
    Raise(events_.notice, WithAttachment(user_name + " 拒绝了您的邀请.", attached));
    return true;
  }
  // Every kind other than 0, 1 and 3 counts as an approval. The notice and tree event fire even if
  // AddToMyFriends skipped a name already in a group.
  if (kind != "0" && kind != "1") {
    AddToMyFriends(MakeUser(record));
    Raise(events_.tree_changed);
    Raise(events_.notice,
          WithAttachment(user_name + " 同意了您的邀请,好友已加载到您的好友列表中.", attached));
    contacts_.Connect(user_name);
    return true;
  }
  // For kinds "0" and "1", a user already in any group, the blacklist included, is ignored.
  if (groups_.FindGroupOfUser(user_name)) return true;
  if (kind == "1") {
    AddToMyFriends(MakeUser(record));
    Raise(events_.tree_changed);
    Raise(events_.added_me, user_name,
          "好友: " + record.nick_name + " 加您为好友!" + "\r\r附带信息: " + attached);
    contacts_.Connect(user_name);
    return true;
  }
  // The requester goes into no group yet. ViaServer lets a later Approve refresh its addresses
  // from the server.
  std::shared_ptr<TAUser> requester = MakeUser(record);
  requester->ViaServer = net::CameThroughServer(command, dm_.Servers());
  Raise(events_.approval_asked, requester, attached);
  Raise(events_.tree_changed);
  return true;
}

}  // namespace corvane::contacts
