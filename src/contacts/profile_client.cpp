/*
 * Sends the load and update requests through the shared command object and copies the reply into
 * the login state or into the friend's record in the groups. own_id_number_ sits under id_lock_
 * because Load fills it while Update reads and changes it, possibly on other threads. update_lock_
 * is only try-locked, so an Update that finds another running returns at once with an empty
 * Outcome. Until Load has read the own profile, the id number is empty, and Update checks and
 * sends the edit as for an account without one.
 */
#include "contacts/profile_client.h"

#include "net/profile_broadcast.h"
#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

constexpr std::int32_t kLoadCode = 3;

}  // namespace

TProfileClient::TProfileClient(TAllGroups& groups, net::TClientCommandDM& dm,
                               net::LoginState& state)
    : groups_(groups), dm_(dm), state_(state) {}

std::string TProfileClient::OwnIdNumber() const {
  std::lock_guard lock(id_lock_);
  return own_id_number_;
}

std::optional<LoadedProfile> TProfileClient::Load(const std::string& account,
                                                  const std::string& password) {
  // Fields 51 and 52 carry the account and the password.
  const net::FieldList reply = dm_.ServerRequestList(
      net::RecordBuilder(kLoadCode).Add(51, account).Add(52, password).Take(), true, true);
  // An empty reply or a first record that is not OK leaves every record unchanged.
  if (reply.empty() || !net::IsReplyOk(reply.front())) return std::nullopt;
  LoadedProfile loaded;
  loaded.profile = ReadUserProfile(reply, dm_.Port());
  const UserProfile& p = loaded.profile;
  net::OwnUser me = state_.Me();
  // Own only when a password is given and the account matches the logged-in one. Any other account
  // is treated as a friend.
  loaded.own = !password.empty() && account == me.account;
  if (loaded.own) {
    me.nickname = p.nick_name;
    me.public_ip = p.ip;
    me.public_port = p.port;
    me.local_ip = p.local_ip;
    me.local_port = p.local_port;
    me.profile_no = std::to_string(p.profile_no);
    // The fields are changed on a copy and stored back with one SetMe.
    state_.SetMe(me);
    std::lock_guard lock(id_lock_);
    own_id_number_ = p.id_number;
  } else {
    // The groups stay locked while the friend's record changes. A friend not found in the groups
    // changes nothing, and status_changed stays false.
    std::lock_guard guard(groups_.Lock());
    if (TAUser* user = groups_.FindUser(account)) {
      user->NickName = p.nick_name;
      user->Ip = p.ip;
      user->Port = p.port;
      user->LocalIp = p.local_ip;
      user->LocalPort = p.local_port;
      user->ProfileNo = p.profile_no;
      loaded.status_changed = user->SetStatus(p.status);
    }
  }
  loaded.picture = PictureValue(p.profile_no, loaded.own, p.status != 0);
  return loaded;
}

TProfileClient::Outcome TProfileClient::Update(const ProfileEdit& edit,
                                               const std::string& nick_at_opening) {
  Outcome outcome;
  // A second update while one runs gets no refusal and accepted false.
  std::unique_lock busy(update_lock_, std::try_to_lock);
  if (!busy.owns_lock()) return outcome;
  net::OwnUser me = state_.Me();
  const std::string id_number = OwnIdNumber();
  // A refusal returns before anything is sent to the server.
  outcome.refusal = CheckProfileEdit(edit, me.password, id_number);
  if (outcome.refusal) return outcome;
  const net::FieldList reply = dm_.ServerRequestList(
      BuildProfileUpdate(edit, me.account, me.password, id_number), true, true);
  // With no OK reply, accepted stays false and refusal stays empty, which tells the caller it was
  // not a refusal.
  if (reply.empty() || !net::IsReplyOk(reply.front())) return outcome;
  outcome.accepted = true;
  // The password changes only after acceptance, and only when the edit changed it.
  if (edit.change_password) me.password = edit.new_password;
  me.nickname = edit.nick_name;
  state_.SetMe(me);
  if (edit.change_protection) {
    std::lock_guard lock(id_lock_);
    // Mirrors field 109 in BuildProfileUpdate: an empty stored number takes the entered one;
    // otherwise the new number is taken only with change_id.
    if (id_number.empty())
      own_id_number_ = edit.id_number;
    else if (edit.change_id)
      own_id_number_ = edit.new_id_number;
  }
  outcome.nick_changed = edit.nick_name != nick_at_opening;
  return outcome;
}

void TProfileClient::PushNickName(std::stop_token stop) {
  // The online users are taken at this moment; the stop token passes through to the broadcast.
  net::BroadcastProfile(dm_, state_.Me(), groups_.OnlineUsers(), stop);
}

}  // namespace corvane::contacts
