// Merging the server's friend list: who is removed, updated and added, how a
// status is read, and the defaults of the positional values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/all_groups.h"
#include "contacts/user_record.h"
#include "net/command_record.h"

namespace corvane::contacts {
namespace {

// Tests TAllGroups::MergeServerList on lists that Element and List build by length-prefixing each
// value and then each element. ReadFriendList parses these lists, and kOwnPort is the port a user
// gets when its element sends none. The fixture loads a missing file, leaving only the special
// groups, and marks login complete so FindUser answers. The cases cover removal of unlisted users,
// in-place updates, new friends, status parsing, positional defaults and malformed input.
constexpr int kOwnPort = 7777;

net::Bytes Element(const std::vector<std::string>& values) {
  net::Bytes element;
  for (const std::string& value : values) element += net::LengthPrefix(value);
  return element;
}

net::Bytes List(const std::vector<net::Bytes>& elements) {
  net::Bytes list;
  for (const net::Bytes& element : elements) list += net::LengthPrefix(element);
  return list;
}

class MergeServerList : public ::testing::Test {
 protected:
  void SetUp() override {
    groups.Load("/nonexistent/g.GRP");
    groups.SetLoginCompleted(true);
  }
  TAllGroups groups;
};

TEST_F(MergeServerList, RemovesUnlistedUpdatesListedAddsNew) {
  groups.MyFriends().AddUser("10002", "old nick");
  groups.AddGroup("band").AddUser("10003", "gone");
  TAUser& kept = groups.FindGroupByName("band")->AddUser("10004", "kept");
  kept.Ip = "203.0.113.4";
  kept.Port = 4000;

  // An element's values are, in order: account, nick, status, profile number, public IP and port,
  // local IP and port, and NAT type. The element for 10005 sends only the first three.
  const net::Bytes payload = List({
      Element({"10002", "新名字", "1", "12", "203.0.113.2", "5002", "192.168.0.2", "6002", "0"}),
      Element({"10004", "kept", "2", "0", "203.0.113.99", "9999", "10.0.0.4", "6004", "1"}),
      Element({"10005", "fresh", "0"}),
  });
  groups.MergeServerList(ReadFriendList(payload, kOwnPort), 0);

  // 10003 is missing from the list, so it is removed from band.
  EXPECT_EQ(groups.FindUser("10003"), nullptr);
  const TAUser* updated = groups.FindUser("10002");
  ASSERT_NE(updated, nullptr);
  EXPECT_EQ(updated->NickName, "新名字");
  EXPECT_EQ(updated->Status, 1);
  EXPECT_EQ(updated->ProfileNo, 12);
  EXPECT_EQ(updated->Ip, "203.0.113.2");
  EXPECT_EQ(updated->Port, 5002);
  EXPECT_EQ(updated->LocalIp, "192.168.0.2");
  EXPECT_EQ(updated->LocalPort, 6002);
  EXPECT_EQ(updated->NatType, 0);
  EXPECT_EQ(updated->Direct, 1);

  // An address already known is kept; the local one and the type follow the list.
  const TAUser* moved = groups.FindUser("10004");
  EXPECT_EQ(groups.FindGroupOfUser("10004")->GroupName, "band");
  EXPECT_EQ(moved->Ip, "203.0.113.4");
  EXPECT_EQ(moved->Port, 4000);
  EXPECT_EQ(moved->LocalIp, "10.0.0.4");
  EXPECT_EQ(moved->NatType, 1);

  // A new friend lands in my friends; offline, it takes no address.
  const TAUser* fresh = groups.FindUser("10005");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(groups.FindGroupOfUser("10005")->GroupType, kMyFriends);
  // Status 0 is offline, so no public address is stored. With no NAT type sent, NatType defaults
  // to 3.
  EXPECT_EQ(fresh->Status, 0);
  EXPECT_TRUE(fresh->Ip.empty());
  EXPECT_EQ(fresh->NatType, 3);
}

struct StatusCase {
  const char* sent;
  int stored;
};
class StatusValues : public ::testing::TestWithParam<StatusCase> {};

TEST_P(StatusValues, ServerStatusIsReadAsNumberWithOtherForUnknownValues) {
  TAllGroups groups;
  groups.Load("/nonexistent/g.GRP");
  groups.SetLoginCompleted(true);
  groups.MergeServerList(ReadFriendList(List({Element({"10002", "n", GetParam().sent})}), kOwnPort),
                         0);
  EXPECT_EQ(groups.FindUser("10002")->Status, GetParam().stored);
}

// Statuses 0 to 4 are kept as sent. Out-of-range numbers such as 7 or -1 become 4, and text that
// is not a number, including an empty value, reads as 0.
INSTANTIATE_TEST_SUITE_P(Values, StatusValues,
                         ::testing::Values(StatusCase{"0", 0}, StatusCase{"1", 1},
                                           StatusCase{"3", 3}, StatusCase{"4", 4},
                                           StatusCase{"7", 4}, StatusCase{"-1", 4},
                                           StatusCase{"abc", 0}, StatusCase{"", 0}));

TEST_F(MergeServerList, MissingPositionsTakeTheirDefaults) {
  // Only three values are sent, so the port takes kOwnPort, NatType 3, the local port 0 and Direct
  // 0.
  groups.MergeServerList(ReadFriendList(List({Element({"10002", "n", "1"})}), kOwnPort), 2);
  const TAUser* user = groups.FindUser("10002");
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->Port, kOwnPort);
  EXPECT_EQ(user->NatType, 3);
  EXPECT_EQ(user->LocalPort, 0);
  EXPECT_EQ(user->Direct, 0);
}

TEST_F(MergeServerList, AnEmptyListEmptiesEveryGroupButKeepsThem) {
  groups.MyFriends().AddUser("10002", "a");
  groups.Strangers().AddUser("10003", "b");
  // An empty list removes every user, including strangers, while the three special groups remain.
  groups.MergeServerList({}, 0);
  EXPECT_TRUE(groups.MyFriends().Users.empty());
  EXPECT_TRUE(groups.Strangers().Users.empty());
  EXPECT_EQ(groups.Groups().size(), 3u);
}

TEST_F(MergeServerList, GarbageListNeverCrashesAndAddsNoNameless) {
  // These are malformed inputs of several shapes, ending with an element whose only value is an
  // empty account. None may crash the merge or add a user.
  const std::vector<net::Bytes> inputs = {"\xff\xff\xff\x7f", "abc", List({"\x01"}),
                                          List({Element({""})})};
  for (const net::Bytes& input : inputs) {
    groups.MergeServerList(ReadFriendList(input, kOwnPort), 0);
    EXPECT_TRUE(groups.MyFriends().Users.empty());
  }
}

}  // namespace
}  // namespace corvane::contacts
