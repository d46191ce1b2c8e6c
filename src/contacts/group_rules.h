#pragma once
// The friend tree's group management rules and hints, as plain functions:
// which group may be renamed or deleted (with the notice a refusal shows),
// when a group's shown order is stale, and the hint texts of its nodes.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/a_group.h"

namespace corvane::contacts {

// A rename of the blacklist is refused with this notice; any other group,
// "陌生人" and "我的好友" included, may take a new name.
std::optional<std::string> RenameGroupRefusal(const TAGroup& group);

enum class DeleteGroupCheck {
  kAllowed,
  kSpecial,         // one of the three special groups (by name): nothing happens
  kHasChildren,     // "请先删除组内的成员!"
  kHasHiddenUsers,  // "组中还存在成员,可能为下线成员,请先删除组内的成员!"
};
// shown_children: the group node's children; held_users: the group's users
// (more than shown when offline users are hidden).
DeleteGroupCheck CheckDeleteGroup(std::string_view group_name, int shown_children, int held_users);
// The notice of a refusal; empty for kAllowed and kSpecial.
std::string DeleteGroupNotice(DeleteGroupCheck check);

// True when a group's children, given their statuses in the order shown,
// need re-sorting before the group opens: a user not offline followed by one
// with a lower non-zero status, an offline user followed by one not offline,
// or an offline user shown while only online users should be.
bool IsOrderStale(const std::vector<int>& shown_statuses, bool only_online);

// A user node's hint: spaces, "好友信息", two carriage returns, "昵称：" nick,
// a carriage return, "帐号：" account. The spaces number half (rounded half to
// even) of one more than the longer value's length in interface-code-page bytes.
std::string UserHint(const std::string& nick_name, const std::string& user_name);
// A group node's hint: two spaces, the name, two carriage returns,
// "组成员: " + children + " 位".
std::string GroupHint(const std::string& group_name, int children);

}  // namespace corvane::contacts
