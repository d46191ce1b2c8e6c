// Incoming chat messages: who is believed, what is dropped, strangers, and
// the text shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "contacts/chat_message.h"
#include "contacts/chat_receiver.h"
#include "contacts_rig.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"

namespace corvane::contacts::testing {
namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

// Builds a TChatReceiver over a ContactsRig and collects every message it reports, so tests can
// feed records with a chosen sender and inspect what would be shown.
class ChatReceiverTest : public ::testing::Test {
 protected:
  ChatReceiverTest() {
    ChatReceiverOptions options;
    // Read through a lambda, so a test can switch refusal on after the receiver has been built.
    options.refuse_strangers = [this] { return refuse_strangers; };
    // The year-month-day rules let the default time in Chat read back unchanged in the header.
    options.date_rules = DateRulesFromFormat("yyyy-MM-dd");
    // The rate clock is the test's own counter, so a test advances pacing by adding to now_ms
    // instead of sleeping.
    options.clock = [this] { return now_ms.load(); };
    ChatReceiverEvents events;
    // Appends under the mutex; Received copies the list under the same mutex.
    events.incoming = [this](const IncomingChat& message) {
      std::lock_guard lock(mutex);
      received.push_back(message);
    };
    // Group changes go into the rig's trail, where the stranger test looks for the strangers
    // group's name.
    events.group_changed = [this](const std::string& group) { rig.trail.Add("group " + group); };
    // Emplaced last because the receiver takes references to the rig's groups, contact list and
    // module.
    receiver.emplace(rig.groups, *rig.contacts, *rig.dm, options, events);
  }
  // The module is closed before the members, so dispatching stops before the receiver and its
  // references are torn down.
  ~ChatReceiverTest() override { rig.dm->Close(); }

  // Builds a chat record sent to kOwnAccount. The font spec holds name, size, colour and style,
  // separated by \x01.
  static net::Bytes Chat(const std::string& from, const std::string& text,
                         const std::string& time = "2026-01-02 03:04:05") {
    TQQMsg message = MakeChatMessage(from, kOwnAccount, text, std::chrono::system_clock::now());
    // A fixed time makes the expected header predictable, while the creation time would vary from
    // run to run.
    message.Time = time;
    return BuildChatCommand(message, "Serif\x01" "10\x01" "clRed\x01" "1000");
  }

  std::vector<IncomingChat> Received() {
    std::lock_guard lock(mutex);
    return received;
  }

  ContactsRig rig;
  bool refuse_strangers = false;
  std::atomic<std::int64_t> now_ms = 0;  // the strangers' rate clock
  std::mutex mutex;
  std::vector<IncomingChat> received;
  // Optional, so that it can be built in the constructor body after the options and events are
  // filled in.
  std::optional<TChatReceiver> receiver;
};

// The header is the nick AddFriend gave ("nick" plus the account), then " : (", the time and ")".
TEST_F(ChatReceiverTest, FriendFromItsAddressIsShownWithHeaderFontAndText) {
  rig.AddFriend("10002", "203.0.113.2", 1);
  const net::DispatchOutcome outcome = rig.Dispatch(Chat("10002", "你好 :)"), ContactsRig::Peer("203.0.113.2"));
  EXPECT_TRUE(net::IsReplyOk(outcome.reply));
  ASSERT_THAT(Received(), SizeIs(1));
  const IncomingChat message = Received()[0];
  EXPECT_EQ(message.sender, "10002");
  EXPECT_EQ(message.header, "nick10002 : (2026-01-02 03:04:05)");
  EXPECT_EQ(message.text, "你好 :)");
  EXPECT_EQ(message.font_spec, "Serif\x01" "10\x01" "clRed\x01" "1000");
  EXPECT_FALSE(message.via_server);
  EXPECT_FALSE(message.new_stranger);
}

// A sender of nullopt means the record arrives with no socket sender at all (the heartbeat case).
struct SourceCase {
  const char* name;
  std::optional<net::TMySocketHandle> sender;
  bool shown;
  bool via_server;
};

class ChatSources : public ChatReceiverTest, public ::testing::WithParamInterface<SourceCase> {};

// Peer uses port 5000, the same port AddFriend gives, so only the address differs between the
// cases.
TEST_P(ChatSources, AFriendsMessageCountsFromItsAddressesOrThroughTheServer) {
  rig.AddFriend("10002", "203.0.113.2", 1);
  const net::DispatchOutcome outcome = rig.Dispatch(Chat("10002", "hi"), GetParam().sender);
  if (GetParam().shown) {
    ASSERT_THAT(Received(), SizeIs(1));
    EXPECT_EQ(Received()[0].via_server, GetParam().via_server);
  } else {
    EXPECT_THAT(Received(), IsEmpty());
    EXPECT_FALSE(outcome.auto_reply);  // a spoofed message gets no answer
  }
}

INSTANTIATE_TEST_SUITE_P(
    Senders, ChatSources,
    ::testing::Values(SourceCase{"public_address", ContactsRig::Peer("203.0.113.2"), true, false},
                      SourceCase{"local_address", ContactsRig::Peer("192.168.1.9"), true, false},
                      SourceCase{"server", ContactsRig::Server(), true, true},
                      SourceCase{"heartbeat", std::nullopt, true, true},
                      SourceCase{"spoofed", ContactsRig::Peer("203.0.113.66"), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A blacklisted account is dropped both from its own address and from the server.
TEST_F(ChatReceiverTest, BlacklistedSenderIsDroppedFromAnywhere) {
  TAUser& user = rig.groups.Blacklist().AddUser("10003", "bad");
  user.Ip = "203.0.113.3";
  rig.Dispatch(Chat("10003", "hi"), ContactsRig::Peer("203.0.113.3"));
  rig.Dispatch(Chat("10003", "hi"), ContactsRig::Server());
  EXPECT_THAT(Received(), IsEmpty());
}

// With refusal on, the stranger is neither shown nor entered in any group.
TEST_F(ChatReceiverTest, StrangerIsRefusedWithoutTraceWhileTheOptionIsOn) {
  refuse_strangers = true;
  rig.Dispatch(Chat("10004", "hi"), ContactsRig::Peer("203.0.113.4"));
  EXPECT_THAT(Received(), IsEmpty());
  EXPECT_EQ(rig.groups.FindUser("10004"), nullptr);
  EXPECT_THAT(rig.groups.Strangers().Users, IsEmpty());
}

// Field 99 carries the display name of a stranger reaching us directly.
TEST_F(ChatReceiverTest, StrangerIsListedUnderStrangers) {
  net::Bytes direct = Chat("10004", "hi");
  direct += net::MakeField(99, "Zed");
  rig.Dispatch(direct, ContactsRig::Peer("203.0.113.4"));
  rig.Dispatch(Chat("10005", "hi"), ContactsRig::Server());
  ASSERT_THAT(Received(), SizeIs(2));
  EXPECT_TRUE(Received()[0].new_stranger);
  EXPECT_EQ(Received()[0].display_name, "Zed");
  // The groups lock is held while the strangers are read.
  std::lock_guard lock(rig.groups.Lock());
  const TAUser* direct_stranger = rig.groups.Strangers().FindUser("10004");
  ASSERT_NE(direct_stranger, nullptr);
  EXPECT_EQ(direct_stranger->Status, 1);
  EXPECT_EQ(direct_stranger->Ip, "203.0.113.4");
  const TAUser* relayed_stranger = rig.groups.Strangers().FindUser("10005");
  ASSERT_NE(relayed_stranger, nullptr);
  // A stranger relayed by the server gets status 0, its account as nick and the placeholder
  // address, since no address of its own is known.
  EXPECT_EQ(relayed_stranger->Status, 0);
  EXPECT_EQ(relayed_stranger->NickName, "10005");
  EXPECT_EQ(relayed_stranger->Ip, kStrangerPlaceholderIp);
  EXPECT_THAT(rig.trail.Lines(), ::testing::Contains(std::string("group ") + kStrangersName));
  // The stranger's next message from the same address is believed.
  rig.groups.Lock().unlock();
  // The groups lock is released for the dispatch and taken again afterwards, so the lock_guard
  // still holds it when the scope ends.
  rig.Dispatch(Chat("10004", "again"), ContactsRig::Peer("203.0.113.4"));
  rig.groups.Lock().lock();
  EXPECT_THAT(Received(), SizeIs(3));
}

TEST_F(ChatReceiverTest, BodyFailingTheCipherCheckShowsEmptyAndAnUnreadableTimeTheReceiptTime) {
  rig.AddFriend("10002", "203.0.113.2", 1);
  // Tag 60 is the sender, 85 the recipient, 86 the time and 89 the body, the same tags
  // BuildChatCommand writes.
  net::Bytes record = net::RecordBuilder(kChatCode)
                          .Add(60, "10002")
                          .Add(85, kOwnAccount)
                          .Add(86, "12:00:00")
                          .Add(89, "definitely not a cipher text of any message")
                          .Take();
  // "12:00:00" does not read under the year-month-day rules, so the header takes the time of
  // receipt. That text is as long as a full date and time, which is why the check compares
  // lengths.
  rig.Dispatch(record, ContactsRig::Server());
  ASSERT_THAT(Received(), SizeIs(1));
  EXPECT_EQ(Received()[0].text, "");
  EXPECT_EQ(Received()[0].header.size(), std::string("nick10002 : (2026-01-02 03:04:05)").size());
  EXPECT_EQ(Received()[0].header.find("12:00:00"), std::string::npos);
}

// Without field 60 there is no sender, and nothing is shown.
TEST_F(ChatReceiverTest, MessageWithoutSenderIsIgnored) {
  rig.Dispatch(net::RecordBuilder(kChatCode).Add(85, kOwnAccount).Take(), ContactsRig::Server());
  EXPECT_THAT(Received(), IsEmpty());
}

// Only a plain account number names a sender. Rejected here are empty text, paths, "0", leading
// zeros, 19 digits, letters, an escape sequence and a trailing newline. Each is dropped from a
// peer and from the server alike, with no auto reply and no stranger entry.
TEST_F(ChatReceiverTest, OnlyAnAccountNumberNamesASender) {
  const std::string names[] = {"", "../../../tmp/x", "10002/..", "/etc", "0", "0123",
                               "1234567890123456789", "12a", "\x1b[31m10002", "10002\n"};
  for (const std::string& name : names) {
    for (const auto& sender : {ContactsRig::Peer("203.0.113.4"), ContactsRig::Server()}) {
      const net::DispatchOutcome outcome = rig.Dispatch(Chat(name, "hi"), sender);
      EXPECT_FALSE(outcome.auto_reply) << name;
    }
  }
  EXPECT_THAT(Received(), IsEmpty());
  std::lock_guard lock(rig.groups.Lock());
  EXPECT_THAT(rig.groups.Strangers().Users, IsEmpty());
}

// Strangers share one bucket of kBurst messages, refilled by one for each kRefillMs on the test
// clock.
TEST_F(ChatReceiverTest, StrangersArePacedAndTheirGroupKeepsTheNewest) {
  int next = 20000;
  const auto stranger_says = [&](const std::string& name) {
    return rig.Dispatch(Chat(name, "hi"), ContactsRig::Server()).auto_reply;
  };
  for (int i = 0; i < StrangerGate::kBurst; ++i) EXPECT_TRUE(stranger_says(std::to_string(next++)));
  EXPECT_FALSE(stranger_says(std::to_string(next++))) << "a burst beyond the bucket";
  // Account 20000 is already listed as a stranger, yet it still draws on the emptied bucket and is
  // refused.
  EXPECT_FALSE(stranger_says("20000")) << "a known stranger draws on the same bucket";
  EXPECT_EQ(Received().size(), static_cast<std::size_t>(StrangerGate::kBurst));
  // One refill period gives exactly one more message, so the second call right after is refused.
  now_ms += StrangerGate::kRefillMs;
  EXPECT_TRUE(stranger_says("20000"));
  EXPECT_FALSE(stranger_says("20000"));

  // Paced, strangers keep coming; the group holds the newest.
  const int first = next;
  // Each stranger waits one refill period, so all kMaxStrangers plus 20 new accounts pass the
  // gate.
  for (std::size_t i = 0; i < StrangerGate::kMaxStrangers + 20; ++i) {
    now_ms += StrangerGate::kRefillMs;
    EXPECT_TRUE(stranger_says(std::to_string(next++)));
  }
  std::lock_guard lock(rig.groups.Lock());
  EXPECT_EQ(rig.groups.Strangers().Users.size(), StrangerGate::kMaxStrangers);
  EXPECT_EQ(rig.groups.FindUser(std::to_string(first)), nullptr);
  EXPECT_NE(rig.groups.FindUser(std::to_string(next - 1)), nullptr);
  // The group keeps the last kMaxStrangers accounts, from next minus kMaxStrangers to next minus
  // 1. The front is the oldest kept, and first fell out long before.
  EXPECT_EQ(rig.groups.Strangers().Users.front()->UserName,
            std::to_string(next - static_cast<int>(StrangerGate::kMaxStrangers)));
}

}  // namespace
}  // namespace corvane::contacts::testing
