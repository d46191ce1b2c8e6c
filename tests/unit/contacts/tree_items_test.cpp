// The friend tree as data: the order of users in a group, captions, the
// only-online option and duplicate group captions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/tree_items.h"

namespace corvane::contacts {
namespace {

// Captions collects the captions of the tree items in their order.
std::vector<std::string> Captions(const std::vector<TreeUserItem>& items) {
  std::vector<std::string> captions;
  for (const TreeUserItem& item : items) captions.push_back(item.caption);
  return captions;
}

// Users are ranked by status as online 1, busy 2, away 3, other 4, then offline 0, and by nick
// within each rank; an empty nick sorts first and shows the account instead.
TEST(TreeItems, OnlineBusyAwayOtherOfflineEachInNickOrder) {
  TAGroup group("g", kOwnGroup, "{k}");
  const std::vector<std::pair<std::string, int>> users = {
      {"zed", 0}, {"Bob", 1}, {"amy", 1}, {"Cat", 2}, {"", 0},
      {"dan", 3}, {"eve", 4}, {"Al", 0}, {"bea", 2}};
  int account = 10000;
  for (const auto& [nick, status] : users) {
    TAUser& user = group.AddUser(std::to_string(++account), nick);
    user.Status = status;
  }
  const std::vector<TreeUserItem> items = FillNode(group, false);
  EXPECT_EQ(Captions(items),
            (std::vector<std::string>{"amy(在线)", "Bob(在线)", "bea(忙碌)", "Cat(忙碌)",
                                      "dan(离开)", "eve(其它)", "10005(离线)", "Al(离线)",
                                      "zed(离线)"}));
  // The group keeps the order, as the tree does.
  EXPECT_EQ(group.Users.front()->NickName, "amy");
  // With only-online set, the three offline users are left out, leaving six.
  EXPECT_EQ(Captions(FillNode(group, true)).size(), 6u);
}

TEST(TreeItems, UpperCaseSortsAsLowerButOtherBytesStay) {
  TAGroup group("g", kOwnGroup, "{k}");
  // Only A to Z fold to lower case, so A equals a and insertion order keeps A first; "_" (0x5F)
  // stays below the folded 0x61, and the multibyte 张 sorts last.
  for (const char* nick : {"b", "A", "张", "a", "_"}) group.AddUser(nick, nick).Status = 1;
  EXPECT_EQ(Captions(FillNode(group, false)),
            (std::vector<std::string>{"_(在线)", "A(在线)", "a(在线)", "b(在线)", "张(在线)"}));
}

TEST(TreeItems, TreeSkipsARootWhoseCaptionIsTakenAndFillsEachGroup) {
  TAllGroups groups;
  groups.Load("/nonexistent/g.GRP");
  // Only the first group captioned band reaches the tree, so 10003, added through the second
  // AddGroup call, does not appear.
  groups.AddGroup("band").AddUser("10002", "x").Status = 1;
  groups.AddGroup("band").AddUser("10003", "y");
  groups.MyFriends().AddUser("10004", "");
  const std::vector<TreeGroupItem> tree = FillTree(groups, false);
  ASSERT_EQ(tree.size(), 4u);
  EXPECT_EQ(tree[0].caption, "我的好友");
  // An empty nick shows as the account in the caption.
  EXPECT_EQ(tree[0].users.at(0).caption, "10004(离线)");
  EXPECT_EQ(tree[3].caption, "band");
  ASSERT_EQ(tree[3].users.size(), 1u);
  EXPECT_EQ(tree[3].users[0].user_name, "10002");
}

TEST(TreeItems, NetworkTextShowsTheLocalNetworkFirst) {
  TAUser user;
  user.NatType = 2;
  EXPECT_EQ(NetworkText(user), "内网B");
  // The same-network flag takes precedence over the address-type text.
  user.SameLan = true;
  EXPECT_EQ(NetworkText(user), "局域网");
}

}  // namespace
}  // namespace corvane::contacts
