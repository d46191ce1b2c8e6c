// Group management rules of the friend tree: rename and delete refusals, the
// stale-order check before a group opens, moving a user, node hints.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/all_groups.h"
#include "contacts/group_rules.h"

namespace corvane::contacts {
namespace {

TEST(GroupRules, OnlyTheBlacklistRefusesARename) {
  TAllGroups groups;
  groups.Load("/nonexistent/none.GRP");
  EXPECT_EQ(RenameGroupRefusal(groups.Blacklist()),
            "黑名单组不可以重命名!\r\r列为黑名单组的好友的将收不到他的信息");
  EXPECT_FALSE(RenameGroupRefusal(groups.Strangers()));
  EXPECT_FALSE(RenameGroupRefusal(groups.MyFriends()));
  EXPECT_FALSE(RenameGroupRefusal(groups.AddGroup("band")));
}

TEST(GroupRules, DeleteChecksInOrder) {
  struct Case {
    const char* name;
    int shown;
    int held;
    DeleteGroupCheck check;
    const char* notice;
  };
  const Case cases[] = {
      {"我的好友", 0, 0, DeleteGroupCheck::kSpecial, ""},
      {"陌生人", 2, 2, DeleteGroupCheck::kSpecial, ""},
      {"黑名单", 0, 0, DeleteGroupCheck::kSpecial, ""},
      {"band", 1, 3, DeleteGroupCheck::kHasChildren, "请先删除组内的成员!"},
      {"band", 0, 2, DeleteGroupCheck::kHasHiddenUsers,
       "组中还存在成员,可能为下线成员,请先删除组内的成员!"},
      {"band", 0, 0, DeleteGroupCheck::kAllowed, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.shown));
    EXPECT_EQ(CheckDeleteGroup(c.name, c.shown, c.held), c.check);
    EXPECT_EQ(DeleteGroupNotice(c.check), c.notice);
  }
}

TEST(GroupRules, StaleOrder) {
  struct Case {
    std::vector<int> statuses;
    bool only_online;
    bool stale;
  };
  const Case cases[] = {
      {{}, false, false},
      {{1, 1, 2, 3, 4, 0, 0}, false, false},
      {{0, 1}, false, true},  // an offline user first, an online one second
      {{2, 1}, false, true},
      {{4, 3}, false, true},
      {{1, 0}, true, true},  // offline shown while only online users should be
      {{1, 2}, true, false},
      {{0}, true, true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsOrderStale(c.statuses, c.only_online), c.stale);
}

TEST(GroupRules, MoveUserKeepsTheRecord) {
  TAllGroups groups;
  groups.Load("/nonexistent/none.GRP");
  groups.SetLoginCompleted(true);
  TAUser& user = groups.MyFriends().AddUser("10002", "amy");
  user.Status = 1;
  groups.AddGroup("band");
  EXPECT_TRUE(groups.MoveUser("10002", "band"));
  EXPECT_EQ(groups.FindGroupOfUser("10002")->GroupName, "band");
  EXPECT_EQ(groups.FindUser("10002"), &user);  // the same record, not a copy
  EXPECT_TRUE(groups.MyFriends().Users.empty());

  EXPECT_FALSE(groups.MoveUser("10002", "band"));     // already there
  EXPECT_FALSE(groups.MoveUser("10002", "nowhere"));  // no such group
  EXPECT_FALSE(groups.MoveUser("99999", "黑名单"));    // no such user
  EXPECT_EQ(groups.FindGroupOfUser("10002")->GroupName, "band");
}

TEST(GroupRules, Hints) {
  // "amy" and "10002": 5 bytes + 1 = 6, half is 3 spaces.
  EXPECT_EQ(UserHint("amy", "10002"), "   好友信息\r\r昵称：amy\r帐号：10002");
  // "张三丰" is 6 bytes in the interface code page: 7 / 2 = 3.5, rounds to 4.
  EXPECT_EQ(UserHint("张三丰", "12"), "    好友信息\r\r昵称：张三丰\r帐号：12");
  // 4 + 1 = 5: 2.5 rounds to 2.
  EXPECT_EQ(UserHint("", "1234"), "  好友信息\r\r昵称：\r帐号：1234");
  EXPECT_EQ(GroupHint("我的好友", 3), "  我的好友\r\r组成员: 3 位");
}

}  // namespace
}  // namespace corvane::contacts
