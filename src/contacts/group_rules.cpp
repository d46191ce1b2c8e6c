/*
 * Turns the friend tree's group and node decisions into plain functions. These cover rename and
 * delete refusals with their notices, whether a group's shown order needs re-sorting, and the hint
 * texts of user and group nodes.
 */
#include "contacts/group_rules.h"

#include <algorithm>

#include "contacts/all_groups.h"
#include "net/wire_text.h"

namespace corvane::contacts {

std::optional<std::string> RenameGroupRefusal(const TAGroup& group) {
  // The blacklist is recognised by its type or by its name.
  if (group.GroupType == kBlacklist || group.GroupName == kBlacklistName)
    return std::string("黑名单组不可以重命名!\r\r列为黑名单组的好友的将收不到他的信息");
  return std::nullopt;
}

// The special names are checked first, then shown children, then held users. For example, 0 shown
// and 2 held gives kHasHiddenUsers.
DeleteGroupCheck CheckDeleteGroup(std::string_view group_name, int shown_children, int held_users) {
  if (group_name == kMyFriendsName || group_name == kStrangersName || group_name == kBlacklistName)
    return DeleteGroupCheck::kSpecial;
  if (shown_children > 0) return DeleteGroupCheck::kHasChildren;
  if (held_users > 0) return DeleteGroupCheck::kHasHiddenUsers;
  return DeleteGroupCheck::kAllowed;
}

std::string DeleteGroupNotice(DeleteGroupCheck check) {
  switch (check) {
    case DeleteGroupCheck::kHasChildren: return "请先删除组内的成员!";
    case DeleteGroupCheck::kHasHiddenUsers: return "组中还存在成员,可能为下线成员,请先删除组内的成员!";
    case DeleteGroupCheck::kAllowed:
    case DeleteGroupCheck::kSpecial: break;
  }
  return {};
}

// For example, {3,1} is stale, but {1,3,0} is not unless only_online is set.
bool IsOrderStale(const std::vector<int>& shown_statuses, bool only_online) {
  for (std::size_t i = 0; i < shown_statuses.size(); ++i) {
    const int status = shown_statuses[i];
    if (status == 0 && only_online) return true;
    if (i + 1 == shown_statuses.size()) break;
    const int next = shown_statuses[i + 1];
    if (status == 0 && next != 0) return true;
    if (status != 0 && next != 0 && next < status) return true;
  }
  return false;
}

std::string UserHint(const std::string& nick_name, const std::string& user_name) {
  const std::size_t longer =
      std::max(net::ToWireText(nick_name).size(), net::ToWireText(user_name).size()) + 1;
  // Half of an odd number ends in .5: rounded to the even neighbour.
  std::size_t spaces = longer / 2;
  if (longer % 2 == 1 && spaces % 2 == 1) ++spaces;
  return std::string(spaces, ' ') + "好友信息\r\r昵称：" + nick_name + "\r帐号：" + user_name;
}

std::string GroupHint(const std::string& group_name, int children) {
  return "  " + group_name + "\r\r组成员: " + std::to_string(children) + " 位";
}

}  // namespace corvane::contacts
