// Where a chat message goes: straight to a directly reachable friend, to the
// message server otherwise, nowhere for an offline friend unless asked to
// leave it at the server; site messages to accounts outside the list.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "contacts/chat_message.h"
#include "contacts/chat_sender.h"
#include "contacts_rig.h"

namespace corvane::contacts::testing {
namespace {

using Route = TChatSender::Route;

// status 1 means online and 0 offline; direct is copied into the friend's Direct flag.
struct RouteCase {
  const char* name;
  int status;
  int direct;
  Route route;
  SendOutcome expected;
};

class ChatRoutes : public ::testing::TestWithParam<RouteCase> {};

TEST_P(ChatRoutes, FollowTheFriendsStateAndTheRoute) {
  ContactsRig rig;
  // A friend on loopback, so a direct send reaches a real socket address.
  TAUser& user = rig.AddFriend("10002", "127.0.0.1", GetParam().status);
  user.Direct = GetParam().direct;
  TChatSender sender(rig.groups, *rig.contacts, *rig.dm);
  const TQQMsg message = MakeChatMessage(kOwnAccount, "10002", "hi", std::chrono::system_clock::now());
  EXPECT_EQ(sender.Send(message, "", GetParam().route), GetParam().expected);
}

// An online and direct friend is sent to directly, and an online friend that is not direct goes
// through the server. An offline friend gets nothing unless kQueueOffline leaves the message at
// the server. kRelayAlways relays even to a direct friend.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatRoutes,
    ::testing::Values(RouteCase{"direct", 1, 1, Route::kNormal, SendOutcome::kDirect},
                      RouteCase{"relayed", 1, 0, Route::kNormal, SendOutcome::kRelayed},
                      RouteCase{"offline", 0, 1, Route::kNormal, SendOutcome::kOffline},
                      RouteCase{"offline_queued", 0, 1, Route::kQueueOffline, SendOutcome::kRelayed},
                      RouteCase{"forced_relay", 1, 1, Route::kRelayAlways, SendOutcome::kRelayed}),
    [](const auto& info) { return std::string(info.param.name); });

// An account not in the list counts as offline, so nothing is sent.
TEST(ChatSender, UnknownFriendIsOfflineAndSiteMessagesGoEvenToStrangers) {
  ContactsRig rig;
  TChatSender sender(rig.groups, *rig.contacts, *rig.dm);
  const TQQMsg message = MakeChatMessage(kOwnAccount, "99999", "hi", std::chrono::system_clock::now());
  EXPECT_EQ(sender.Send(message, ""), SendOutcome::kOffline);
  const auto now = std::chrono::system_clock::now();
  // A site message to account 0 goes to the server. The same call addressed to a friend online and
  // direct goes straight to it.
  EXPECT_EQ(sender.SendSiteMessage("text", 10001, "Me", "cvnj", 0, now), SendOutcome::kRelayed);
  TAUser& user = rig.AddFriend("10002", "127.0.0.1", 1);
  user.Direct = 1;
  EXPECT_EQ(sender.SendSiteMessage("text", 10001, "Me", "send", 10002, now), SendOutcome::kDirect);
}

TEST(ChatSender, WaitingForAnUnansweredSendReportsNoAnswer) {
  ContactsRig rig;
  TAUser& user = rig.AddFriend("10002", "127.0.0.1", 1);
  user.Direct = 1;
  user.Port = 9;  // the discard port: nobody answers
  TChatSender sender(rig.groups, *rig.contacts, *rig.dm);
  const TQQMsg message = MakeChatMessage(kOwnAccount, "10002", "hi", std::chrono::system_clock::now());
  // The last argument asks Send to wait for an answer, and a silent peer turns that into
  // kNoAnswer.
  EXPECT_EQ(sender.Send(message, "", Route::kNormal, true), SendOutcome::kNoAnswer);
}

}  // namespace
}  // namespace corvane::contacts::testing
