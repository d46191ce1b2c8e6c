/*
 * Holds the ordered friend tree under one recursive mutex and keeps it in step with the server and
 * a group file. Load builds the groups from INI sections and then places the special groups.
 * MergeServerList drops users the server no longer lists, refreshes the rest and adds newcomers to
 * my friends. Save writes everything back. User lookups by name answer only after
 * SetLoginCompleted(true). The mutex is recursive because locked methods call one another.
 */
#include "contacts/all_groups.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "app/unique_id.h"
#include "contacts/reachability.h"
#include "platform/ini_file.h"

namespace corvane::contacts {
namespace {

using Guard = std::lock_guard<std::recursive_mutex>;

constexpr const char* kTypeKey = "GroupType";
constexpr const char* kNameKey = "GroupName";
constexpr const char* kCountKey = "Count";
constexpr const char* kUserKey = "UserName";
constexpr const char* kNickKey = "NickName";

// A file written by an older or foreign program may claim any count; no group
// holds more users than the file has keys.
constexpr std::int64_t kMaxUsersPerGroup = 100000;

}  // namespace

void TAllGroups::SetLoginCompleted(bool done) {
  Guard guard(lock_);
  login_completed_ = done;
}

TAUser* TAllGroups::FindUser(std::string_view user_name) const {
  Guard guard(lock_);
  // Before login completes, no user is found, so GetPeerAddress and MarkReachable fail too.
  if (!login_completed_) return nullptr;
  // Groups are searched from the last one, so a name held in two groups resolves to the later
  // group.
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
    if (TAUser* user = (*it)->FindUser(user_name)) return user;
  return nullptr;
}

TAGroup* TAllGroups::FindGroupOfUser(std::string_view user_name) const {
  Guard guard(lock_);
  for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
    if ((*it)->FindUser(user_name)) return it->get();
  return nullptr;
}

TAGroup* TAllGroups::FindGroupByName(std::string_view name) const {
  Guard guard(lock_);
  for (const auto& group : groups_)
    if (group->GroupName == name) return group.get();
  return nullptr;
}

// Takes no lock; SpecialGroup calls it while holding the lock.
TAGroup* TAllGroups::FindGroupOfType(int type) const {
  for (const auto& group : groups_)
    if (group->GroupType == type) return group.get();
  return nullptr;
}

TAGroup& TAllGroups::SpecialGroup(int type, const char* name) {
  Guard guard(lock_);
  if (TAGroup* group = FindGroupOfType(type)) return *group;
  // A missing special group is created on demand, with a fresh unique section key.
  groups_.push_back(std::make_unique<TAGroup>(name, type, app::NewUniqueId()));
  return *groups_.back();
}

TAGroup& TAllGroups::MyFriends() { return SpecialGroup(kMyFriends, kMyFriendsName); }
TAGroup& TAllGroups::Strangers() { return SpecialGroup(kStrangers, kStrangersName); }
TAGroup& TAllGroups::Blacklist() { return SpecialGroup(kBlacklist, kBlacklistName); }

TAGroup& TAllGroups::AddGroup(const std::string& name) {
  Guard guard(lock_);
  groups_.push_back(std::make_unique<TAGroup>(name, kOwnGroup, app::NewUniqueId()));
  return *groups_.back();
}

std::unique_ptr<TAGroup> TAllGroups::RemoveGroup(const TAGroup* group) {
  Guard guard(lock_);
  const auto it = std::find_if(groups_.begin(), groups_.end(),
                               [&](const auto& held) { return held.get() == group; });
  if (it == groups_.end()) return nullptr;
  std::unique_ptr<TAGroup> removed = std::move(*it);
  groups_.erase(it);
  return removed;
}

bool TAllGroups::MoveUser(std::string_view user_name, std::string_view target) {
  Guard guard(lock_);
  TAGroup* from = FindGroupOfUser(user_name);
  TAGroup* to = FindGroupByName(target);
  // Fails when the user or the target is absent, when both are the same group, or when the target
  // already holds that name, so a move never duplicates a user.
  if (!from || !to || from == to || to->FindUser(user_name)) return false;
  to->AddUserObject(from->RemoveUser(user_name));
  return true;
}

bool TAllGroups::IsStrangerOrBlocked(std::string_view user_name) const {
  Guard guard(lock_);
  const TAGroup* group = FindGroupOfUser(user_name);
  // True only for a name that is in no group or is in a blacklist-type group.
  return group == nullptr || group->GroupType == kBlacklist;
}

std::optional<PeerInfo> TAllGroups::GetPeerAddress(std::string_view user_name) const {
  Guard guard(lock_);
  const TAUser* user = FindUser(user_name);
  // An offline user, like an unknown one, has no address to give.
  if (!user || user->Status == 0) return std::nullopt;
  return PeerInfo{user->Ip, user->Port, user->NatType, user->SameLan};
}

bool TAllGroups::IsKnownPeerAddress(std::string_view user_name,
                                    const net::TMySocketHandle& from) const {
  if (from.peer_ip.empty()) return false;
  constexpr int kLastPortKeepingType = 3;
  Guard guard(lock_);
  for (const auto& group : groups_) {
    const TAUser* user = group->FindUser(user_name);
    if (!user) continue;
    const bool keeps_port = user->NatType >= 0 && user->NatType <= kLastPortKeepingType;
    const auto port_fits = [&](int listed) {
      return listed == 0 || !keeps_port || listed == from.peer_port;
    };
    if (user->Ip == from.peer_ip && port_fits(user->Port)) return true;
    // The local address is checked whatever the NAT type; a listed local port of 0 accepts any
    // port.
    if (user->LocalIp == from.peer_ip && (user->LocalPort == 0 || user->LocalPort == from.peer_port))
      return true;
  }
  return false;
}

bool TAllGroups::MarkReachable(std::string_view user_name, const std::string& ip, int port) {
  Guard guard(lock_);
  TAUser* user = FindUser(user_name);
  if (!user) return false;
  // The address and the direct flag are stored even for an online user; the result reports only an
  // offline-to-online change.
  user->Direct = 1;
  user->Ip = ip;
  user->Port = port;
  return user->Status == 0 && user->SetStatus(1);
}

std::vector<net::PeerAddress> TAllGroups::OnlineUsers() const {
  Guard guard(lock_);
  std::vector<net::PeerAddress> online;
  for (const auto& group : groups_)
    for (const auto& user : group->Users)
      if (user->Status != 0) online.push_back(user->Address());
  return online;
}

namespace {

void UpdateFromElement(TAUser& user, const UserRecord& element) {
  user.NickName = element.nick_name;
  user.SetStatus(element.status);
  user.ProfileNo = element.profile_no;
  // An offline record keeps its old addresses and NAT type.
  if (element.status == 0) return;
  // The server's public address only fills an empty one, so an address set by MarkReachable or
  // Connect survives.
  if (user.Ip.empty()) {
    user.Ip = element.ip;
    user.Port = element.port;
  }
  user.LocalIp = element.local_ip;
  user.LocalPort = element.local_port;
  user.NatType = element.nat_type;
}

}  // namespace

void TAllGroups::MergeServerList(std::vector<UserRecord> friends, int own_nat_type) {
  Guard guard(lock_);
  // Name -> index of its (first) element still unclaimed.
  std::unordered_map<std::string, std::size_t> unclaimed;
  std::unordered_set<std::string> listed;
  for (std::size_t i = 0; i < friends.size(); ++i) {
    listed.insert(friends[i].user_name);
    unclaimed.emplace(friends[i].user_name, i);
  }
  std::vector<bool> claimed(friends.size(), false);
  // Walking backwards means erasing index i leaves the indices still to visit valid.
  for (auto group = groups_.rbegin(); group != groups_.rend(); ++group) {
    auto& users = (*group)->Users;
    for (std::size_t i = users.size(); i-- > 0;) {
      const std::string name = users[i]->UserName;
      // A user the server no longer lists is removed from whichever group holds it, the blacklist
      // included.
      if (!listed.count(name)) {
        users.erase(users.begin() + static_cast<std::ptrdiff_t>(i));
        continue;
      }
      // A name held twice is updated once; the other copy keeps its values.
      const auto it = unclaimed.find(name);
      if (it == unclaimed.end()) continue;
      UpdateFromElement(*users[i], friends[it->second]);
      claimed[it->second] = true;
      unclaimed.erase(it);
    }
  }
  TAGroup& my_friends = MyFriends();
  for (std::size_t i = 0; i < friends.size(); ++i) {
    // Adds only elements not yet used. With friends [A, B, A] and A already in a group: index 0 is
    // claimed, B is added to my friends, and index 2 is skipped because A has left unclaimed.
    if (claimed[i] || !unclaimed.count(friends[i].user_name)) continue;
    unclaimed.erase(friends[i].user_name);
    TAUser& user = my_friends.AddUser(friends[i].user_name, friends[i].nick_name);
    UpdateFromElement(user, friends[i]);
  }
  // Reachability is recomputed after the merge because NAT types may have changed.
  RefreshReachability(own_nat_type);
}

void TAllGroups::RefreshReachability(int own_nat_type) {
  Guard guard(lock_);
  for (const auto& group : groups_)
    for (const auto& user : group->Users)
      if (!user->SameLan) user->Direct = RefreshedDirect(own_nat_type, user->NatType, user->Direct);
}

void TAllGroups::Load(const std::filesystem::path& file) {
  const platform::IniFile ini(file);
  std::vector<std::unique_ptr<TAGroup>> loaded;
  for (const std::string& section : ini.Sections()) {
    const std::string name = ini.ReadString(section, kNameKey);
    // A section that repeats an earlier group name is skipped; the first one wins.
    if (std::any_of(loaded.begin(), loaded.end(),
                    [&](const auto& group) { return group->GroupName == name; }))
      continue;
    const std::int64_t type = ini.ReadInteger(section, kTypeKey, kOwnGroup);
    auto group = std::make_unique<TAGroup>(
        name, type >= kOwnGroup && type <= kBlacklist ? static_cast<int>(type) : kOwnGroup,
        section);
    const std::int64_t count =
        std::clamp<std::int64_t>(ini.ReadInteger(section, kCountKey, 0), 0, kMaxUsersPerGroup);
    for (std::int64_t i = 0; i < count; ++i) {
      const std::string index = std::to_string(i);
      const std::string user = ini.ReadString(section, kUserKey + index);
      if (user.empty()) continue;
      group->AddUser(user, ini.ReadString(section, kNickKey + index, user));
    }
    loaded.push_back(std::move(group));
  }
  // The file is read without the lock; only the swap into groups_ is guarded, so readers see
  // either the old tree or the new one.
  Guard guard(lock_);
  groups_ = std::move(loaded);
  PlaceSpecialGroups();
}

bool TAllGroups::Save(const std::filesystem::path& file) const {
  platform::IniFile ini(file);
  // Every existing section is deleted first, so groups removed since the last save vanish from the
  // file.
  for (const std::string& section : ini.Sections()) ini.DeleteSection(section);
  Guard guard(lock_);
  for (const auto& group : groups_) {
    ini.WriteInteger(group->Key, kTypeKey, group->GroupType);
    ini.WriteString(group->Key, kNameKey, group->GroupName);
    ini.WriteInteger(group->Key, kCountKey, static_cast<std::int64_t>(group->Users.size()));
    for (std::size_t i = 0; i < group->Users.size(); ++i) {
      const std::string index = std::to_string(i);
      ini.WriteString(group->Key, kUserKey + index, group->Users[i]->UserName);
      ini.WriteString(group->Key, kNickKey + index, group->Users[i]->NickName);
    }
  }
  return ini.Save();
}

void TAllGroups::PlaceSpecialGroups() {
  Guard guard(lock_);
  auto index_of = [this](const TAGroup& group) {
    return static_cast<std::size_t>(
        std::find_if(groups_.begin(), groups_.end(),
                     [&](const auto& held) { return held.get() == &group; }) -
        groups_.begin());
  };
  // Erasing first shortens the vector, so a `to` equal to the last index of the original size
  // appends at the end.
  auto move_to = [this](std::size_t from, std::size_t to) {
    std::unique_ptr<TAGroup> group = std::move(groups_[from]);
    groups_.erase(groups_.begin() + static_cast<std::ptrdiff_t>(from));
    groups_.insert(groups_.begin() + static_cast<std::ptrdiff_t>(to), std::move(group));
  };
  // My friends goes first. Strangers moves to the end unless it already sits second to last.
  // Blacklist then moves to the end unless it is already there. Any special group that is absent
  // is created at the end first.
  const std::size_t friends = index_of(MyFriends());
  if (friends != 0) move_to(friends, 0);
  const std::size_t strangers = index_of(Strangers());
  if (strangers + 2 != groups_.size()) move_to(strangers, groups_.size() - 1);
  const std::size_t blacklist = index_of(Blacklist());
  if (blacklist + 1 != groups_.size()) move_to(blacklist, groups_.size() - 1);
}

std::filesystem::path GroupFilePath(const std::filesystem::path& user_folder,
                                    std::string_view server_option) {
  std::string name(server_option);
  // The option names a host; a slash in it must not lead out of the folder.
  std::replace(name.begin(), name.end(), '/', '_');
  return user_folder / "Friends" / (name + ".GRP");
}

}  // namespace corvane::contacts
