/*
 * Checks that UseContactsForPeers answers the transfer component's friend lookups from the friends
 * group of a contact list. A friend's IP and port appear only once the friend is marked reachable,
 * and a peer counts as known only when account, IP and port all match.
 */
#include "share/trans_file_binding.h"

#include <gtest/gtest.h>

namespace corvane::share {
namespace {

TEST(TransFileBindingTest, FriendsComeFromTheContactList) {
  contacts::TAllGroups groups;
  groups.Load("/nonexistent/g.GRP");
  groups.SetLoginCompleted(true);
  groups.MyFriends().AddUser("10002", "n");
  TTCPTransFile::Events events;
  TTCPTransFile::Seams seams;
  UseContactsForPeers(events, seams, groups);

  EXPECT_TRUE(events.on_get_friend_info(10002).ip.empty());  // offline: unknown
  ASSERT_TRUE(groups.MarkReachable("10002", "203.0.113.7", 4321));
  const TTCPTransFile::FriendInfo info = events.on_get_friend_info(10002);
  EXPECT_EQ(info.ip, "203.0.113.7");
  EXPECT_EQ(info.port, 4321);
  // An account not in the friends group gets an empty IP and port 0.
  EXPECT_TRUE(events.on_get_friend_info(99999).ip.empty());
  EXPECT_EQ(events.on_get_friend_info(99999).port, 0);

  EXPECT_TRUE(seams.is_known_peer(10002, "203.0.113.7", 4321));
  EXPECT_FALSE(seams.is_known_peer(10002, "203.0.113.7", 4322));
  EXPECT_FALSE(seams.is_known_peer(10002, "198.51.100.1", 4321));
  EXPECT_FALSE(seams.is_known_peer(99999, "203.0.113.7", 4321));
}

}  // namespace
}  // namespace corvane::share
