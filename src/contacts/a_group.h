#pragma once
// TAGroup: one group of the friend tree and the users it owns, in list order.
// Freeing a group frees its users. Threads: see TAllGroups.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/a_user.h"

namespace corvane::contacts {

enum GroupType { kOwnGroup = 0, kMyFriends = 1, kStrangers = 2, kBlacklist = 3 };

class TAGroup {
 public:
  TAGroup(std::string name, int type, std::string key)
      : GroupName(std::move(name)), GroupType(type), Key(std::move(key)) {}

  std::string GroupName;  // the root node's caption
  int GroupType = kOwnGroup;
  std::string Key;  // section name in the group file
  std::vector<std::unique_ptr<TAUser>> Users;

  TAUser* FindUser(std::string_view user_name) const;
  // The user of that name, or a new one appended with the nick name.
  TAUser& AddUser(const std::string& user_name, const std::string& nick_name);
  // Appends the record unless a user of that name is present (then the record
  // is dropped and the present one returned).
  TAUser& AddUserObject(std::unique_ptr<TAUser> user);
  // Unlinks the user and hands it back (empty when absent); the caller frees
  // it by letting it go.
  std::unique_ptr<TAUser> RemoveUser(std::string_view user_name);
};

}  // namespace corvane::contacts
