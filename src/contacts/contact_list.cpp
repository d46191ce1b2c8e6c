/*
 * Connects the friend list in TAllGroups to the server and to peers through the data module. The
 * constructor registers the status-push and nick-push handlers, and the destructor removes them.
 * FetchFriendList, Refresh and DeleteFriend send server requests and apply OK replies to the
 * groups. Connect and PunchAll choose how each friend is reached and send hole punches. Every
 * method reads or changes users only while holding the groups' recursive lock. It copies what it
 * needs, releases the lock, and only then sends packets or raises events.
 */
#include "contacts/contact_list.h"

#include <optional>
#include <thread>
#include <utility>

#include "contacts/user_record.h"
#include "net/command_source_rule.h"
#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

// Any ContactEvents member may be left empty, so each event goes through here and an unset
// callback is skipped.
template <typename Callback, typename... Args>
void Raise(const Callback& callback, Args&&... args) {
  if (callback) callback(std::forward<Args>(args)...);
}

}  // namespace

// The handlers capture this, so they must be unregistered before the object dies; the destructor
// does that.
TContactList::TContactList(TAllGroups& groups, net::TClientCommandDM& dm, net::LoginState& state,
                           ContactEvents events)
    : groups_(groups), dm_(dm), state_(state), events_(std::move(events)) {
  dm_.RegisterHandler(kStatusPushCode, [this](net::TSocketTransmitParams& command) {
    return OnStatusPush(command);
  });
  dm_.RegisterHandler(kNickPushCode, [this](net::TSocketTransmitParams& command) {
    return OnNickPush(command);
  });
}

TContactList::~TContactList() {
  dm_.UnregisterHandler(kStatusPushCode);
  dm_.UnregisterHandler(kNickPushCode);
}

// Both hooks capture this. mark_reachable raises status 1 and a group refresh only when
// MarkReachable reports that something changed.
void TContactList::FillHooks(net::DispatcherHooks& hooks) {
  hooks.is_known_peer_address = [this](const std::string& account,
                                       const net::TMySocketHandle& from) {
    return groups_.IsKnownPeerAddress(account, from);
  };
  hooks.mark_reachable = [this](const std::string& account, const std::string& ip, int port) {
    if (groups_.MarkReachable(account, ip, port)) {
      Raise(events_.status_changed, account, 1);
      RaiseGroupChanged(account);
    }
  };
}

// A command is believed if it came through one of the data module's servers, or if its sender is
// an address the groups hold for that account.
bool TContactList::Believe(const net::TSocketTransmitParams& command,
                           const std::string& user_name) const {
  return net::CameThroughServer(command, dm_.Servers()) ||
         groups_.IsKnownPeerAddress(user_name, command.sender);
}

// The group name is copied under the lock and the event is raised after the lock is released. A
// user found in no group leaves the name empty, and then no event is raised.
void TContactList::RaiseGroupChanged(const std::string& user_name) {
  std::string group_name;
  {
    Guard guard(groups_.Lock());
    if (const TAGroup* group = groups_.FindGroupOfUser(user_name)) group_name = group->GroupName;
  }
  if (!group_name.empty()) Raise(events_.group_changed, group_name);
}

// The loop stops at the first non-empty reply or when the session is ending. With attempts of 0
// the reply stays empty and ok is false. Login is still marked complete and the tree is still
// rebuilt.
bool TContactList::FetchFriendList(int attempts) {
  const net::OwnUser me = state_.Me();
  const net::Bytes record =
      net::RecordBuilder(kFriendListCode).Add(51, me.account).Add(52, me.password).Take();
  const net::Endpoint main = dm_.Servers().Main();
  net::Bytes reply;
  for (int i = 0; i < attempts && !dm_.Session().Terminating(); ++i) {
    reply = dm_.DirectRequest(main.host, main.port, record, 0, true, {}, true);
    if (!reply.empty()) break;
  }
  const bool ok = net::IsReplyOk(reply);
  if (ok) {
    // One field, whatever its tag: its value is the run of friend elements.
    net::FieldList fields;
    // The reply's fields are read from its fifth byte on.
    net::SplitFields(std::string_view(reply).substr(4), fields);
    const std::string_view payload =
        fields.empty() ? std::string_view() : net::FieldValue(fields.front());
    // The friends are read with the data module's own port and merged under the current
    // address-translation type.
    groups_.MergeServerList(ReadFriendList(payload, dm_.Port()), dm_.Session().NatType());
  }
  groups_.SetLoginCompleted(true);
  Raise(events_.tree_changed);
  return ok;
}

void TContactList::SendHolePunch(const net::PeerAddress& user) {
  // Without an IP or with port 0 there is nowhere to send, so nothing goes out.
  if (user.ip.empty() || user.port == 0) return;
  const net::Bytes punch = net::RecordBuilder(kHolePunchCode)
                               .Add(76, dm_.Session().OwnAccount())
                               .AddNumber(125, dm_.Session().NatType())
                               .Add(79, "9")
                               .Take();
  dm_.DirectRequest(user.ip, user.port, punch, 0, false, {}, false);
}

// An unknown user does nothing. The address is copied only when TAUser::Connect asks for a punch,
// and the punch is sent after the lock is released.
void TContactList::Connect(const std::string& user_name) {
  std::optional<net::PeerAddress> punch;
  {
    Guard guard(groups_.Lock());
    TAUser* user = groups_.FindUser(user_name);
    if (!user) return;
    if (user->Connect(state_.Me().public_ip, dm_.Session().NatType())) punch = user->Address();
  }
  if (punch) SendHolePunch(*punch);
}

// The names are gathered under the lock once, so the lock is not held during the pauses. Connect
// looks each user up again, so a user removed in the meantime is skipped. Status 0 counts as
// offline.
void TContactList::PunchAll(std::stop_token stop, std::chrono::milliseconds pause) {
  std::vector<std::string> names;
  {
    Guard guard(groups_.Lock());
    for (const auto& group : groups_.Groups())
      for (const auto& user : group->Users)
        if (user->Status != 0 && !user->SameLan) names.push_back(user->UserName);
  }
  for (const std::string& name : names) {
    if (stop.stop_requested() || dm_.Session().Terminating()) return;
    Connect(name);
    std::this_thread::sleep_for(pause);
  }
}

void TContactList::RefreshReachability() { groups_.RefreshReachability(dm_.Session().NatType()); }

// Returns true on an OK reply even when the user is no longer in the list. A missing or unreadable
// status reads as 0. Events are raised only when SetStatus reports a change.
bool TContactList::Refresh(const std::string& user_name) {
  const net::FieldList reply = dm_.ServerRequestList(
      net::RecordBuilder(kRecordCode).Add(51, user_name).Add(52, "").Take(), true, true);
  if (reply.empty() || !net::IsReplyOk(reply.front())) return false;
  bool changed = false;
  int status = 0;
  {
    Guard guard(groups_.Lock());
    TAUser* user = groups_.FindUser(user_name);
    if (!user) return true;
    user->LocalIp = net::FindFieldText(reply, 53);
    user->Ip = net::FindFieldText(reply, 118);
    user->Port = PortNumber(net::FindFieldText(reply, 119), 0);
    status = NormalStatus(net::FindFieldText(reply, 55), 0);
    changed = user->SetStatus(status);
  }
  if (changed) {
    Raise(events_.status_changed, user_name, status);
    RaiseGroupChanged(user_name);
  }
  return true;
}

bool TContactList::DeleteFriend(const std::string& user_name) {
  const net::OwnUser me = state_.Me();
  const net::FieldList reply = dm_.ServerRequestList(net::RecordBuilder(kDeleteFriendCode)
                                                         .Add(61, me.account)
                                                         .Add(62, user_name)
                                                         .Add(52, me.password)
                                                         .Add(64, "1")
                                                         .Take(),
                                                     true, true);
  // The local record is removed only after the server confirms. The tree event fires even if the
  // user was in no group.
  if (reply.empty() || !net::IsReplyOk(reply.front())) return false;
  {
    Guard guard(groups_.Lock());
    if (TAGroup* group = groups_.FindGroupOfUser(user_name)) group->RemoveUser(user_name);
  }
  Raise(events_.tree_changed);
  return true;
}

// A friend's status changed. Nobody in the list: false. Only a change of
// status takes the pushed values; a friend coming online is connected to.
bool TContactList::OnStatusPush(net::TSocketTransmitParams& command) {
  // A push that is not believed is dropped without the automatic reply.
  const std::string user_name = command.Text(51);
  if (!Believe(command, user_name)) {
    command.auto_reply = false;
    return false;
  }
  const UserRecord pushed = ReadUserRecord(command, 0);
  std::optional<FriendOnline> came_online;
  bool connect = false;
  {
    Guard guard(groups_.Lock());
    TAUser* user = groups_.FindUser(user_name);
    // The user must be both known and inside a group.
    if (!user || !groups_.FindGroupOfUser(user_name)) return false;
    // An unchanged status returns early, so its addresses are not copied either.
    if (pushed.status == user->Status) return true;
    const bool was_offline = user->Status == 0;
    CopyAddresses(*user, pushed);
    // Only offline to 1 triggers a connect. The online notice also needs startup_complete_, so
    // friends seen during start-up stay quiet.
    if (was_offline && pushed.status == 1) {
      connect = true;
      if (startup_complete_)
        came_online = FriendOnline{user->UserName, user->NickName, user->Ip, user->Port};
    }
    user->SetStatus(pushed.status);
    if (pushed.status == 0) user->Direct = 0;
  }
  // Connect takes the lock and may send a packet, so it runs after the lock scope ends.
  if (connect) Connect(user_name);
  if (came_online) Raise(events_.friend_online, *came_online);
  Raise(events_.status_changed, user_name, pushed.status);
  RaiseGroupChanged(user_name);
  return true;
}

// Unlike the status push, a known user needs no group here. The events fire even when the nick is
// unchanged.
bool TContactList::OnNickPush(net::TSocketTransmitParams& command) {
  const std::string user_name = command.Text(51);
  if (!Believe(command, user_name)) {
    command.auto_reply = false;
    return false;
  }
  const std::string nick = net::FromWireText(command.Text(99));
  {
    Guard guard(groups_.Lock());
    TAUser* user = groups_.FindUser(user_name);
    if (!user) return false;
    user->NickName = nick;
  }
  Raise(events_.nick_changed, user_name, nick);
  RaiseGroupChanged(user_name);
  return true;
}

}  // namespace corvane::contacts
