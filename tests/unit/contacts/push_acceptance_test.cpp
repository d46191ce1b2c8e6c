// Pushes that name a friend (status 2, nick name 25, friend request 23): who
// is believed, and what each changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "contacts_rig.h"
#include "net/command_record.h"

namespace corvane::contacts::testing {
namespace {

using net::RecordBuilder;
using ::testing::Contains;
using ::testing::IsEmpty;

// Tests how the contacts dispatcher treats pushes 2, 25 and 23 sent through ContactsRig. The rig
// holds the groups, records user-visible notices as trail lines, and takes an optional sender
// handle, with nullopt used for the heartbeat case. StatusPush, RequestPush and RecordBuilder
// produce the tagged records. Each test then checks the reply or auto_reply flag, the affected
// user's fields, and the trail. The last test takes the hooks that the contacts object fills for
// the dispatcher and checks the address-match rule and mark_reachable.
net::Bytes StatusPush(const std::string& account, int status) {
  return RecordBuilder(2)
      .Add(51, account)
      .AddNumber(55, status)
      .Add(126, "203.0.113.50")
      .AddNumber(127, 5050)
      .Add(98, "3")
      .Add(128, "192.168.7.7")
      .AddNumber(129, 7070)
      .Add(99, "pushed nick")
      .Add(125, "1")
      .Take();
}

// sender is the handle the push appears to come from, and believed is whether the push's changes
// are applied.
struct SenderCase {
  const char* name;
  std::optional<net::TMySocketHandle> sender;
  bool believed;
};

class StatusPushSenders : public ::testing::TestWithParam<SenderCase> {};

TEST_P(StatusPushSenders, BelievedOnlyFromServerHeartbeatOrTheFriendsAddress) {
  ContactsRig rig;
  rig.AddFriend("10002", "203.0.113.2", 0);
  const net::DispatchOutcome outcome = rig.Dispatch(StatusPush("10002", 1), GetParam().sender);
  // The user's fields are read while holding the groups' lock.
  std::lock_guard lock(rig.groups.Lock());
  const TAUser* user = rig.groups.FindUser("10002");
  if (GetParam().believed) {
    // When believed, the push's fields are stored, with 98 becoming ProfileNo 3. The change from
    // status 0 to 1 adds both an online line and a status line to the trail.
    EXPECT_TRUE(net::IsReplyOk(outcome.reply));
    EXPECT_EQ(user->Status, 1);
    EXPECT_EQ(user->NickName, "pushed nick");
    EXPECT_EQ(user->Ip, "203.0.113.50");
    EXPECT_EQ(user->Port, 5050);
    EXPECT_EQ(user->LocalPort, 7070);
    EXPECT_EQ(user->NatType, 1);
    EXPECT_EQ(user->ProfileNo, 3);
    EXPECT_EQ(user->Direct, 1);
    EXPECT_THAT(rig.trail.Lines(), Contains("online 10002 pushed nick"));
    EXPECT_THAT(rig.trail.Lines(), Contains("status 10002 1"));
  } else {
    // When not believed, no automatic reply is sent, the user keeps status 0 and the address it
    // was added with, and the trail stays empty.
    EXPECT_FALSE(outcome.auto_reply);
    EXPECT_EQ(user->Status, 0);
    EXPECT_EQ(user->Ip, "203.0.113.2");
    EXPECT_THAT(rig.trail.Lines(), IsEmpty());
  }
}

// The believed senders are the server handle, no handle, the friend's public IP and 192.168.1.9.
// The refused senders are an unrelated public IP and the server's IP on another port.
INSTANTIATE_TEST_SUITE_P(
    Senders, StatusPushSenders,
    ::testing::Values(SenderCase{"server", ContactsRig::Server(), true},
                      SenderCase{"heartbeat", std::nullopt, true},
                      SenderCase{"public", ContactsRig::Peer("203.0.113.2"), true},
                      SenderCase{"local", ContactsRig::Peer("192.168.1.9"), true},
                      SenderCase{"stranger", ContactsRig::Peer("203.0.113.66"), false},
                      SenderCase{"server_ip_other_port", net::TMySocketHandle{"127.0.0.1", 1},
                                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StatusPush, UnknownUserIsRefusedAndSameStatusChangesNothing) {
  ContactsRig rig;
  // 10009 is in no group, so the push is refused even from the server.
  EXPECT_FALSE(net::IsReplyOk(rig.Dispatch(StatusPush("10009", 1), ContactsRig::Server()).reply));
  TAUser& user = rig.AddFriend("10002", "203.0.113.2", 1);
  EXPECT_TRUE(net::IsReplyOk(rig.Dispatch(StatusPush("10002", 1), ContactsRig::Server()).reply));
  // The friend already has status 1, so the push is acknowledged but its address is not stored and
  // no trail line is added.
  EXPECT_EQ(user.Ip, "203.0.113.2");
  EXPECT_THAT(rig.trail.Lines(), IsEmpty());
}

TEST(StatusPush, GoingOfflineDropsDirectAndOtherBecomesFour) {
  ContactsRig rig;
  TAUser& user = rig.AddFriend("10002", "203.0.113.2", 1);
  user.Direct = 1;
  rig.Dispatch(StatusPush("10002", 0), ContactsRig::Server());
  EXPECT_EQ(user.Status, 0);
  EXPECT_EQ(user.Direct, 0);
  // Going to 0 clears Direct. Status 7 is out of range and is stored as 4.
  rig.Dispatch(StatusPush("10002", 7), ContactsRig::Server());
  EXPECT_EQ(user.Status, 4);
  // Not 0 -> 1: no online notice.
  for (const std::string& line : rig.trail.Lines())
    EXPECT_EQ(line.rfind("online", 0), std::string::npos);
}

TEST(NickPush, FromTheFriendsAddressOnly) {
  ContactsRig rig;
  TAUser& user = rig.AddFriend("10002", "203.0.113.2", 1);
  const net::Bytes push = RecordBuilder(25).Add(51, "10002").Add(99, "Bee").Take();
  EXPECT_FALSE(rig.Dispatch(push, ContactsRig::Peer("203.0.113.3")).auto_reply);
  EXPECT_EQ(user.NickName, "nick10002");
  EXPECT_TRUE(net::IsReplyOk(rig.Dispatch(push, ContactsRig::Peer("203.0.113.2")).reply));
  EXPECT_EQ(user.NickName, "Bee");
  EXPECT_THAT(rig.trail.Lines(), Contains("nick 10002 Bee"));
}

// This builds a 23 push in which 79 carries the kind, 140 the attached text, 51 the asking
// account, 99 its nick, and 126/127 its address.
net::Bytes RequestPush(const std::string& account, const char* kind, const char* text) {
  return RecordBuilder(23)
      .Add(79, kind)
      .Add(140, text)
      .Add(51, account)
      .Add(99, "asker")
      .Add(126, "203.0.113.8")
      .AddNumber(127, 5008)
      .Take();
}

TEST(RequestPush, KindsFromTheServer) {
  ContactsRig rig;
  // Kind 0 asks for approval and adds nobody. Kind 1 adds the asker to my friends, online with
  // NatType 3. Kind 3 gives only a refusal notice. Kind 2 adds the friend with the pushed address
  // and gives the accepted notice. The exact trail text for each is compared below.
  rig.Dispatch(RequestPush("10003", "0", "hello"), ContactsRig::Server());
  EXPECT_EQ(rig.groups.FindGroupOfUser("10003"), nullptr);
  rig.Dispatch(RequestPush("10004", "1", "hi"), std::nullopt);
  EXPECT_EQ(rig.groups.FindGroupOfUser("10004")->GroupType, kMyFriends);
  EXPECT_EQ(rig.groups.FindUser("10004")->Status, 1);
  EXPECT_EQ(rig.groups.FindUser("10004")->NatType, 3);
  rig.Dispatch(RequestPush("10005", "3", ""), ContactsRig::Server());
  EXPECT_EQ(rig.groups.FindGroupOfUser("10005"), nullptr);
  rig.Dispatch(RequestPush("10006", "2", "ok"), ContactsRig::Server());
  EXPECT_EQ(rig.groups.FindGroupOfUser("10006")->GroupType, kMyFriends);
  EXPECT_EQ(rig.groups.FindUser("10006")->Ip, "203.0.113.8");

  const std::vector<std::string> expected = {
      "approve? 10003 hello via server",
      "added me 10004: 好友: asker 加您为好友!\r\r附带信息: hi",
      "notice 10005 拒绝了您的邀请.",
      "notice 10006 同意了您的邀请,好友已加载到您的好友列表中.\r\n附带信息: ok"};
  EXPECT_EQ(rig.trail.Lines(), expected);
}

TEST(RequestPush, IgnoredForOwnNameForKnownUsersAndFromPeers) {
  ContactsRig rig;
  rig.groups.Blacklist().AddUser("10007", "blocked").Ip = "203.0.113.8";
  // A push naming the own account, or one for a user already in a group, changes nothing, so 10007
  // stays in the blacklist.
  rig.Dispatch(RequestPush(kOwnAccount, "1", ""), ContactsRig::Server());
  rig.Dispatch(RequestPush("10007", "0", ""), ContactsRig::Server());
  rig.Dispatch(RequestPush("10007", "1", ""), ContactsRig::Server());
  EXPECT_EQ(rig.groups.FindGroupOfUser("10007")->GroupType, kBlacklist);
  EXPECT_EQ(rig.groups.FindGroupOfUser(kOwnAccount), nullptr);
  // A stranger claiming an approval from its own address is not believed.
  const net::DispatchOutcome outcome =
      rig.Dispatch(RequestPush("10008", "2", ""), ContactsRig::Peer("203.0.113.8"));
  // This request comes from a peer instead of the server or heartbeat path, so it gets no
  // automatic reply and adds nobody.
  EXPECT_FALSE(outcome.auto_reply);
  EXPECT_EQ(rig.groups.FindGroupOfUser("10008"), nullptr);
  EXPECT_THAT(rig.trail.Lines(), IsEmpty());
}

TEST(DispatcherHooks, KnownAddressAndHolePunch) {
  ContactsRig rig;
  TAUser& listed = rig.AddFriend("10002", "203.0.113.2", 0);  // port 5000, type 3
  net::DispatcherHooks hooks;
  rig.contacts->FillHooks(hooks);
  struct Case {
    const char* account;
    net::TMySocketHandle from;
    int nat_type;
    bool known;
  };
  const Case cases[] = {
      {"10002", {"203.0.113.2", 5000}, 3, true},
      {"10002", {"203.0.113.2", 5001}, 3, false},  // same IP, another socket
      {"10002", {"203.0.113.2", 5001}, 0, false},
      {"10002", {"203.0.113.2", 5001}, 4, true},   // symmetric: its port to us is new
      {"10002", {"203.0.113.2", 5001}, 9, true},   // unknown type: IP only
      {"10002", {"192.168.1.9", 1234}, 3, true},   // no local port listed
      {"10002", {"203.0.113.3", 5000}, 3, false},
      {"10003", {"203.0.113.2", 5000}, 3, false},
      {"10002", {"", 5000}, 3, false},
  };
  for (const Case& c : cases) {
    {
      std::lock_guard lock(rig.groups.Lock());
      // NatType is changed under the groups' lock before the hook reads it.
      listed.NatType = c.nat_type;
    }
    EXPECT_EQ(hooks.is_known_peer_address(c.account, c.from), c.known)
        << c.account << " " << c.from.peer_ip << ":" << c.from.peer_port << " type " << c.nat_type;
  }
  {
    std::lock_guard lock(rig.groups.Lock());
    // Once a local port is listed, a local address must match that port exactly.
    listed.LocalPort = 7070;
  }
  EXPECT_TRUE(hooks.is_known_peer_address("10002", {"192.168.1.9", 7070}));
  EXPECT_FALSE(hooks.is_known_peer_address("10002", {"192.168.1.9", 7071}));
  // mark_reachable sets the friend's status to 1 and adds a status line to the trail.
  hooks.mark_reachable("10002", "203.0.113.9", 9999);
  EXPECT_EQ(rig.groups.FindUser("10002")->Status, 1);
  EXPECT_THAT(rig.trail.Lines(), Contains("status 10002 1"));
}

}  // namespace
}  // namespace corvane::contacts::testing
