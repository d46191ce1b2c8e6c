// The group file: reading rules (duplicate group names, missing nick names,
// duplicate users, damaged counts), the special groups' places, and writing
// it anew.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/all_groups.h"
#include "support_temp_dir.h"

namespace corvane::contacts {
namespace {

using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// Tests load group files written through the temp-dir helper into a TAllGroups and compare the
// resulting group list, which Names collects as each group's GroupName in the order Groups()
// returns them. Load always runs first, and a missing file still gives the three special groups.
// Later cases check skipped sections, where the special groups land, nick and count handling, a
// Save-then-Load round trip, and FindUser's dependence on SetLoginCompleted.
std::vector<std::string> Names(TAllGroups& groups) {
  std::vector<std::string> names;
  for (const auto& group : groups.Groups()) names.push_back(group->GroupName);
  return names;
}

TEST(GroupFile, MissingFileGivesTheThreeSpecialGroups) {
  TempDir temp;
  TAllGroups groups;
  groups.Load(temp / "none.GRP");
  EXPECT_EQ(Names(groups), (std::vector<std::string>{"我的好友", "陌生人", "黑名单"}));
  EXPECT_EQ(groups.Groups()[0]->GroupType, kMyFriends);
  EXPECT_EQ(groups.Groups()[1]->GroupType, kStrangers);
  EXPECT_EQ(groups.Groups()[2]->GroupType, kBlacklist);
  // A generated key starts with a brace, the same shape as the section keys such as {A} in the
  // files below.
  EXPECT_EQ(groups.Groups()[0]->Key.front(), '{');
}

TEST(GroupFile, SecondSectionWithTheSameNameIsSkipped) {
  TempDir temp;
  WriteFileBytes(temp / "g.GRP",
                 "[{A}]\nGroupType=0\nGroupName=band\nCount=1\nUserName0=10002\nNickName0=x\n"
                 "[{B}]\nGroupType=0\nGroupName=band\nCount=1\nUserName0=10003\nNickName0=y\n");
  // Both sections name the group band, so only the first one, keyed {A}, is kept. Its user 10002
  // is found, and the second section's user 10003 is dropped along with that section.
  TAllGroups groups;
  groups.Load(temp / "g.GRP");
  ASSERT_NE(groups.FindGroupByName("band"), nullptr);
  EXPECT_EQ(groups.FindGroupByName("band")->Key, "{A}");
  EXPECT_EQ(groups.FindGroupOfUser("10003"), nullptr);
  EXPECT_NE(groups.FindGroupOfUser("10002"), nullptr);
}

// One parameter row holds the section text that follows the UTF-8 mark and the group names that
// Load must produce, in order.
struct OrderCase {
  const char* file;
  std::vector<std::string> expected;
};

class SpecialOrder : public ::testing::TestWithParam<OrderCase> {};

// The files below are written in UTF-8, marked by a byte-order mark.
constexpr const char* kUtf8Mark = "\xEF\xBB\xBF";

TEST_P(SpecialOrder, SpecialGroupsTakeTheirPlaces) {
  TempDir temp;
  // The mark is prepended here, so each row's text holds only the sections.
  WriteFileBytes(temp / "g.GRP", std::string(kUtf8Mark) + GetParam().file);
  TAllGroups groups;
  groups.Load(temp / "g.GRP");
  EXPECT_EQ(Names(groups), GetParam().expected);
}

// Across these rows, my friends always comes first and the blacklist last. A missing strangers
// group is added just before the blacklist. A strangers group that is present keeps its place
// relative to the other non-special groups, as row two shows with mine after it.
INSTANTIATE_TEST_SUITE_P(
    Files, SpecialOrder,
    ::testing::Values(
        OrderCase{"[{1}]\nGroupType=0\nGroupName=mine\n[{2}]\nGroupType=0\nGroupName=other\n",
                  {"我的好友", "mine", "other", "陌生人", "黑名单"}},
        OrderCase{"[{1}]\nGroupType=1\nGroupName=我的好友\n[{2}]\nGroupType=3\nGroupName=黑名单\n"
                  "[{3}]\nGroupType=2\nGroupName=陌生人\n[{4}]\nGroupType=0\nGroupName=mine\n",
                  {"我的好友", "陌生人", "mine", "黑名单"}},
        OrderCase{"[{1}]\nGroupType=3\nGroupName=黑名单\n[{2}]\nGroupType=0\nGroupName=mine\n"
                  "[{3}]\nGroupType=1\nGroupName=我的好友\n",
                  {"我的好友", "mine", "陌生人", "黑名单"}}));

TEST(GroupFile, MissingNickDefaultsToUserNameAndDuplicateUsersCountOnce) {
  TempDir temp;
  WriteFileBytes(temp / "g.GRP",
                 std::string(kUtf8Mark) +
                     "[{1}]\nGroupType=1\nGroupName=我的好友\nCount=3\nUserName0=10002\n"
                     "UserName1=10003\nNickName1=Bee\nUserName2=10002\nNickName2=again\n");
  // With Count=3, entry 0 has no nick, so it takes its user name 10002. Entry 2 repeats 10002 and
  // is dropped, so the group holds two users and the first entry's nick stays.
  TAllGroups groups;
  groups.Load(temp / "g.GRP");
  const TAGroup& friends = groups.MyFriends();
  ASSERT_EQ(friends.Users.size(), 2u);
  EXPECT_EQ(friends.Users[0]->NickName, "10002");
  EXPECT_EQ(friends.Users[1]->NickName, "Bee");
}

TEST(GroupFile, AHugeOrBrokenCountReadsOnlyWhatIsThere) {
  TempDir temp;
  WriteFileBytes(temp / "g.GRP",
                 "[{1}]\nGroupType=7\nGroupName=odd\nCount=999999999999\nUserName0=10002\n"
                 "[{2}]\nGroupType=0\nGroupName=neg\nCount=-5\nUserName0=10003\n");
  TAllGroups groups;
  // Count is far beyond int range and GroupType 7 is no known type. The group still loads as an
  // own group with the one UserName0 present. Count=-5 reads no users even though UserName0
  // exists.
  groups.Load(temp / "g.GRP");
  ASSERT_NE(groups.FindGroupByName("odd"), nullptr);
  EXPECT_EQ(groups.FindGroupByName("odd")->GroupType, kOwnGroup);
  EXPECT_EQ(groups.FindGroupByName("odd")->Users.size(), 1u);
  EXPECT_TRUE(groups.FindGroupByName("neg")->Users.empty());
}

TEST(GroupFile, SaveWritesEveryGroupAnewAndLoadsBackTheSame) {
  TempDir temp;
  // GroupFilePath puts the file in a Friends folder under the given path and names it after the
  // server address plus .GRP, as the last two checks confirm.
  const auto file = GroupFilePath(temp.path(), "127.0.0.1:6600");
  WriteFileBytes(file, "[{OLD}]\nGroupType=0\nGroupName=gone\nCount=0\n");
  TAllGroups groups;
  groups.Load(file);
  // The pointer renames the loaded group in place, so Save writes the new name and the old one
  // must not come back.
  groups.FindGroupByName("gone")->GroupName = "renamed";
  groups.MyFriends().AddUser("10002", "张三");
  groups.AddGroup("乐队").AddUser("10004", "");
  groups.Blacklist().AddUser("10005", "spam");
  ASSERT_TRUE(groups.Save(file));

  TAllGroups again;
  again.Load(file);
  // The reloaded order shows Save's placement: the renamed file group and the new group sit
  // between my friends and strangers, and the blacklist is last.
  EXPECT_EQ(Names(again), (std::vector<std::string>{"我的好友", "renamed", "乐队", "陌生人", "黑名单"}));
  EXPECT_EQ(again.MyFriends().FindUser("10002")->NickName, "张三");
  // An empty nick name is written as such and stays empty.
  EXPECT_EQ(again.FindGroupByName("乐队")->FindUser("10004")->NickName, "");
  // This is true for a blacklisted user and also for an account that is in no group at all.
  EXPECT_TRUE(again.IsStrangerOrBlocked("10005"));
  EXPECT_TRUE(again.IsStrangerOrBlocked("99999"));
  EXPECT_FALSE(again.IsStrangerOrBlocked("10002"));
  EXPECT_EQ(file.filename(), "127.0.0.1:6600.GRP");
  EXPECT_EQ(file.parent_path().filename(), "Friends");
}

TEST(GroupFile, FindUserSearchesFromTheLastGroupAndOnlyAfterLogin) {
  TAllGroups groups;
  groups.Load("/nonexistent/g.GRP");
  groups.MyFriends().AddUser("10002", "first");
  groups.Blacklist().AddUser("10002", "last");
  // Before SetLoginCompleted(true), FindUser returns nothing even though the user exists. After
  // it, the search runs from the last group, so the blacklist copy of 10002 wins over the one in
  // my friends.
  EXPECT_EQ(groups.FindUser("10002"), nullptr);
  groups.SetLoginCompleted(true);
  ASSERT_NE(groups.FindUser("10002"), nullptr);
  EXPECT_EQ(groups.FindUser("10002")->NickName, "last");
}

}  // namespace
}  // namespace corvane::contacts
