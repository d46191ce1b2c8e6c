/*
 * Builds the contact tree's captions: FillTree holds the groups' lock while OrderGroupUsers sorts
 * each group in place and FillNode turns it into one item per user, skipping offline users when
 * asked.
 */
#include "contacts/tree_items.h"

#include <algorithm>

#include "app/status_names.h"

namespace corvane::contacts {
namespace {

std::string AsciiLower(const std::string& text) {
  std::string lower = text;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Online first, then busy, away, other, offline. Anything else keeps its
// place ahead of them.
int StatusRank(int status) {
  switch (status) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 3;
    case 4: return 4;
    case 0: return 5;
    default: return 0;
  }
}

}  // namespace

void OrderGroupUsers(TAGroup& group) {
  auto& users = group.Users;
  if (users.size() < 2) return;
  // Two stable sorts, name first then status rank, so users of equal rank stay in case-insensitive
  // name order.
  std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
    return AsciiLower(a->NickName) < AsciiLower(b->NickName);
  });
  std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
    return StatusRank(a->Status) < StatusRank(b->Status);
  });
}

std::vector<TreeUserItem> FillNode(TAGroup& group, bool only_online) {
  OrderGroupUsers(group);
  std::vector<TreeUserItem> items;
  for (const auto& user : group.Users) {
    // Status 0 ranks last as offline and is the one status left out in online-only mode.
    if (only_online && user->Status == 0) continue;
    items.push_back({user->DisplayName() + "(" + app::StatusDisplayText(user->Status) + ")",
                     user->UserName, user->Status});
  }
  return items;
}

std::vector<TreeGroupItem> FillTree(TAllGroups& groups, bool only_online) {
  std::lock_guard guard(groups.Lock());
  std::vector<TreeGroupItem> tree;
  for (const auto& group : groups.Groups()) {
    // A group whose name already has an item is skipped, so only the first of same-named groups
    // appears and the others' users are not shown.
    if (std::any_of(tree.begin(), tree.end(),
                    [&](const TreeGroupItem& item) { return item.caption == group->GroupName; }))
      continue;
    tree.push_back({group->GroupName, FillNode(*group, only_online)});
  }
  return tree;
}

std::string NetworkText(const TAUser& user) {
  return user.SameLan ? std::string("局域网") : app::NatTypeLabel(user.NatType);
}

}  // namespace corvane::contacts
