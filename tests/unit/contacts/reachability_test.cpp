// Direct or relayed, for every pair of address-translation types, and how
// Connect treats a friend on the own local network.
#include <gtest/gtest.h>

#include "contacts/a_user.h"
#include "contacts/all_groups.h"
#include "contacts/reachability.h"

namespace corvane::contacts {
namespace {

// [own type 0..5][friend type 0..4]: the new Direct flag when it was 0, and
// when it was 1 (5 stands for an unknown own type).
constexpr int kFromZero[6][5] = {{1, 1, 1, 0, 0}, {1, 1, 1, 0, 0}, {1, 1, 0, 0, 0},
                                 {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0}};
constexpr int kFromOne[6][5] = {{1, 1, 1, 1, 1}, {1, 1, 1, 1, 1}, {1, 1, 0, 0, 0},
                                {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}, {1, 1, 1, 1, 1}};
constexpr bool kPunch[6][5] = {{false, false, false, false, false},
                               {false, false, false, false, false},
                               {true, true, false, false, false},
                               {true, true, false, false, false},
                               {true, true, false, false, false},
                               {false, false, false, false, false}};

TEST(Reachability, EveryPairOfTypes) {
  for (int own = 0; own <= 5; ++own) {
    for (int other = 0; other <= 4; ++other) {
      SCOPED_TRACE(::testing::Message() << "own " << own << " friend " << other);
      EXPECT_EQ(RefreshedDirect(own, other, 0), kFromZero[own][other]);
      EXPECT_EQ(RefreshedDirect(own, other, 1), kFromOne[own][other]);
      EXPECT_EQ(NeedsHolePunch(own, other), kPunch[own][other]);

      TAUser user("10002", "n");
      user.Ip = "203.0.113.2";
      user.NatType = other;
      EXPECT_EQ(user.Connect("198.51.100.1", own), kPunch[own][other]);
      EXPECT_EQ(user.Direct, kFromZero[own][other]);
      EXPECT_FALSE(user.SameLan);
    }
  }
}

TEST(Reachability, SamePublicAddressMeansTheLocalAddressDirectly) {
  TAUser user("10002", "n");
  user.Ip = "198.51.100.1";
  user.Port = 5000;
  user.LocalIp = "192.168.1.9";
  user.LocalPort = 6000;
  user.NatType = 4;
  EXPECT_FALSE(user.Connect("198.51.100.1", 4));
  EXPECT_TRUE(user.SameLan);
  EXPECT_EQ(user.Direct, 1);
  EXPECT_EQ(user.Ip, "192.168.1.9");
  EXPECT_EQ(user.Port, 6000);
  const net::PeerAddress address = user.Address();
  EXPECT_TRUE(address.direct);
  EXPECT_EQ(address.port, 6000);

  // A later change of the own type leaves a friend on the own network direct.
  TAllGroups groups;
  groups.Load("/nonexistent/g.GRP");
  TAUser& held = groups.MyFriends().AddUser("10002", "n");
  held = user;
  groups.RefreshReachability(3);
  EXPECT_EQ(held.Direct, 1);
}

TEST(Reachability, MarkReachableTakesTheSenderAddressAndBringsOnline) {
  TAllGroups groups;
  groups.Load("/nonexistent/g.GRP");
  groups.SetLoginCompleted(true);
  groups.MyFriends().AddUser("10002", "n");
  EXPECT_TRUE(groups.MarkReachable("10002", "203.0.113.7", 4321));
  const TAUser* user = groups.FindUser("10002");
  EXPECT_EQ(user->Status, 1);
  EXPECT_EQ(user->Direct, 1);
  EXPECT_EQ(user->Ip, "203.0.113.7");
  EXPECT_EQ(user->Port, 4321);
  const auto peer = groups.GetPeerAddress("10002");
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->port, 4321);
  EXPECT_FALSE(groups.MarkReachable("99999", "203.0.113.7", 1));
  EXPECT_FALSE(groups.GetPeerAddress("99999"));
}

}  // namespace
}  // namespace corvane::contacts
