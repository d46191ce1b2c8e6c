#pragma once
// TAllGroups: the one owner of every group of the friend list, in list order,
// and the lock that guards them. The three special groups (my friends,
// strangers, blacklist) always exist once asked for; after Load they stand
// first, second-to-last and last.
//
// Threads: every method takes the lock itself. A TAUser* or TAGroup* handed
// out stays valid only while the caller holds Lock(): received-command
// handlers and background threads take it around every walk or change. The
// lock is recursive, so a caller holding it may call any method.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/a_group.h"
#include "contacts/user_record.h"
#include "net/command_record.h"
#include "net/peer_address.h"

namespace corvane::contacts {

inline constexpr const char* kMyFriendsName = "我的好友";
inline constexpr const char* kStrangersName = "陌生人";
inline constexpr const char* kBlacklistName = "黑名单";

// Where a peer transfer reaches a user.
struct PeerInfo {
  std::string ip;
  int port = 0;
  int nat_type = kDefaultNatType;
  bool same_lan = false;
};

class TAllGroups {
 public:
  std::recursive_mutex& Lock() const { return lock_; }
  // The groups in list order; hold Lock() while using them.
  std::vector<std::unique_ptr<TAGroup>>& Groups() { return groups_; }

  // FindUser finds nobody until login has completed.
  void SetLoginCompleted(bool done);

  // Searches the groups from the last to the first, each from its last user.
  TAUser* FindUser(std::string_view user_name) const;
  TAGroup* FindGroupOfUser(std::string_view user_name) const;
  TAGroup* FindGroupByName(std::string_view name) const;
  // The special groups, created (appended) when missing.
  TAGroup& MyFriends();
  TAGroup& Strangers();
  TAGroup& Blacklist();
  // A new group of the user's own, with a fresh key, added last.
  TAGroup& AddGroup(const std::string& name);
  // Unlinks the group and hands it back (empty when not in the list).
  std::unique_ptr<TAGroup> RemoveGroup(const TAGroup* group);
  // Moves the user's record (not freed) to the group named `target`. Nothing
  // moves when either is missing, the user is there already, or the target
  // holds a user of that name. True when it moved.
  bool MoveUser(std::string_view user_name, std::string_view target);

  // True when the user is in no group, or in the blacklist.
  bool IsStrangerOrBlocked(std::string_view user_name) const;
  // The user's address while the user exists and is not offline.
  std::optional<PeerInfo> GetPeerAddress(std::string_view user_name) const;
  // True when the list holds ip:port as the account's public or local
  // address. A port is compared only where the list holds one (non-zero) and
  // the account's translator keeps one port for every destination (types 0 to
  // 3): behind a symmetric or unknown one a peer reaches us from a port the
  // server never saw, so only its IP can be checked.
  bool IsKnownPeerAddress(std::string_view user_name, const net::TMySocketHandle& from) const;
  // A hole punch from the user arrived from ip:port: reachable there, and
  // online when it was offline. True when its status changed.
  bool MarkReachable(std::string_view user_name, const std::string& ip, int port);
  // The request operations' view of every user whose status is not 0.
  std::vector<net::PeerAddress> OnlineUsers() const;

  // Takes the server's friend list: users missing from it are removed,
  // present ones updated, new ones added to my friends; then reachability is
  // refreshed for own_nat_type.
  void MergeServerList(std::vector<UserRecord> friends, int own_nat_type);
  // Recomputes Direct for every user not on the own local network.
  void RefreshReachability(int own_nat_type);

  // Reads the group file (a missing or unreadable one gives only the special
  // groups) and puts the special groups in their places. Replaces the groups.
  void Load(const std::filesystem::path& file);
  // Writes the file anew (atomically), group by group in list order.
  bool Save(const std::filesystem::path& file) const;
  // "我的好友" first, "陌生人" second-to-last, "黑名单" last.
  void PlaceSpecialGroups();

 private:
  TAGroup* FindGroupOfType(int type) const;
  TAGroup& SpecialGroup(int type, const char* name);

  mutable std::recursive_mutex lock_;
  std::vector<std::unique_ptr<TAGroup>> groups_;
  bool login_completed_ = false;
};

// The group file's path: <user folder>/Friends/<server option>.GRP.
std::filesystem::path GroupFilePath(const std::filesystem::path& user_folder,
                                    std::string_view server_option);

}  // namespace corvane::contacts
