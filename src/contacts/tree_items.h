#pragma once
// What the friend tree shows, as plain data: a root per group and a child per
// user, in the order and with the captions the tree uses. The window layer
// turns these into nodes; the same lists serve the history viewer's tree.
//
// Threads: the caller holds the group owner's lock (FillNode reorders the
// group's own list, as the tree keeps it).

#include <string>
#include <vector>

#include "contacts/a_group.h"
#include "contacts/all_groups.h"

namespace corvane::contacts {

struct TreeUserItem {
  std::string caption;    // display name + "(" + status text + ")"
  std::string user_name;  // the node's user
  int status = 0;
};

struct TreeGroupItem {
  std::string caption;  // the group name
  std::vector<TreeUserItem> users;
};

// Orders the group's users: by nick name (ASCII letters lower-cased, byte-wise,
// stable), then by status: online, busy, away, other, offline.
void OrderGroupUsers(TAGroup& group);
// Orders the group and gives its children; offline users are left out when
// only_online is set.
std::vector<TreeUserItem> FillNode(TAGroup& group, bool only_online);
// One root per group in list order (a group whose name an earlier root has
// already is left out), each filled.
std::vector<TreeGroupItem> FillTree(TAllGroups& groups, bool only_online);

// The friend panel's network text: "局域网" on the own local network, else the
// address-translation type's label.
std::string NetworkText(const TAUser& user);

}  // namespace corvane::contacts
