// How the command data module routes incoming dialog messages and answers
// them: before and after login, unknown codes, handlers that fail or add
// fields, replies to our own requests, the transfer component's codes and
// datagrams, and commands delivered inside a heartbeat reply.
#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <vector>

#include "dispatcher_rig.h"
#include "net/client_command_dm.h"

namespace corvane::net {
namespace {

using testing::CommandEvent;
using testing::DispatcherRig;
using testing::FakeParty;
using testing::kLoopback;
using testing::LoopbackSocket;
using testing::PlainDatagram;
using testing::Serial;

const Bytes kOk = IntToBytes4(kReplyOk);
const Bytes kFail = IntToBytes4(kReplyFail);

TEST(DispatcherDispatchTest, BeforeLoginEveryCommandIsAnswered145AndNoHandlerRuns) {
  DispatcherRig rig;
  bool ran = false;
  rig.Dm().RegisterHandler(22, [&ran](TSocketTransmitParams&) { return ran = true; });
  FakeParty peer;
  for (const std::int32_t code : {22, 26, 99, 24}) {
    EXPECT_EQ(rig.Exchange(peer, RecordBuilder(code).Add(51, "1").Take()), kFail) << code;
  }
  EXPECT_FALSE(ran);
  EXPECT_TRUE(rig.Reported().Entries().empty());
}

TEST(DispatcherDispatchTest, AfterLoginAnUnknownCodeGetsNoAnswer) {
  DispatcherRig rig;
  rig.LogIn();
  FakeParty peer;
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(99).Take()), std::nullopt);
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(26).Add(139, "hello").Take()), kOk);
}

TEST(DispatcherDispatchTest, HandlerResultFieldsAndFailuresMakeTheReply) {
  DispatcherRig rig;
  rig.LogIn();
  rig.Dm().RegisterHandler(60, [](TSocketTransmitParams& command) {
    command.reply = MakeField(133, command.Text(91)) + MakeField(132, "2");
    return true;
  });
  rig.Dm().RegisterHandler(
      61, [](TSocketTransmitParams&) -> bool { throw std::runtime_error("broken handler"); });
  rig.Dm().RegisterHandler(62, [](TSocketTransmitParams&) { return false; });
  rig.Dm().RegisterHandler(63, [](TSocketTransmitParams& command) {
    command.auto_reply = false;
    return true;
  });
  FakeParty peer;
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(60).Add(91, "songs").Take()),
            kOk + MakeField(133, "songs") + MakeField(132, "2"));
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(61).Take()), kFail);
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(62).Take()), kFail);
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(63).Take()), std::nullopt);

  rig.Dm().UnregisterHandler(60);
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(60).Take()), std::nullopt);
}

TEST(DispatcherDispatchTest, ASplitCommandIsDispatchedOnceComplete) {
  DispatcherRig rig;
  rig.LogIn();
  rig.Dm().RegisterHandler(60, [](TSocketTransmitParams& command) {
    command.reply = MakeField(1, std::to_string(command.Text(85).size()));
    return true;
  });
  FakeParty peer;
  EXPECT_EQ(rig.Exchange(peer, RecordBuilder(60).Add(85, Bytes(3000, 'x')).Take()),
            kOk + MakeField(1, "3000"));
}

// The reply to our own request reaches the dispatcher too (same serial, our
// prefix). Before login it is answered 145 under that serial; the server
// ignores status codes.
TEST(DispatcherDispatchTest, ReplyToOwnRequestIsAnswered145BeforeLoginAndNotAfter) {
  for (const bool logged_in : {false, true}) {
    DispatcherRig rig;
    rig.Dm().SetOwnAccount(testing::kOwnAccount);
    rig.Dm().Session().SetLoggedIn(logged_in);
    rig.MainServer().SetResponder([](const CommandEvent& event) -> std::optional<Bytes> {
      if (BytesToInt4(event.msg) != 1) return std::nullopt;
      return IntToBytes4(kReplyOk) + MakeField(123, kLoopback);
    });
    const Bytes alsh = rig.Dm().Transport().NewSerial().alsh;
    const Bytes reply = rig.Dm().DirectRequest(kLoopback, rig.MainServer().Port(),
                                               RecordBuilder(1).Take(), 0, true, alsh, true);
    EXPECT_TRUE(IsReplyOk(reply));
    rig.Barrier(rig.MainServer());
    std::vector<CommandEvent> answers;
    for (const CommandEvent& event : rig.MainServer().WithCode(kReplyFail))
      if (event.alsh == alsh) answers.push_back(event);
    EXPECT_EQ(answers.size(), logged_in ? 0u : 1u) << "logged in: " << logged_in;
  }
}

// A status code under someone else's serial answers one of our answers; it
// is never answered, or two logged-out clients would bounce 145s forever.
TEST(DispatcherDispatchTest, AnswerToOurAnswerIsNeverAnswered) {
  DispatcherRig rig;
  FakeParty peer;
  EXPECT_EQ(rig.Exchange(peer, kFail), std::nullopt);
  EXPECT_EQ(rig.Exchange(peer, kOk), std::nullopt);
  rig.LogIn();
  EXPECT_EQ(rig.Exchange(peer, kFail), std::nullopt);
}

TEST(DispatcherDispatchTest, TransferCodesGoToTheTransferHookAndNeverToTheHandlerTable) {
  DispatcherRig rig;  // not logged in: the transfer component answers for itself
  bool table_ran = false;
  rig.Dm().RegisterHandler(28, [&table_ran](TSocketTransmitParams&) { return table_ran = true; });
  FakeParty peer;
  for (const std::int32_t code : {28, 35, 36, 37})
    EXPECT_EQ(rig.Exchange(peer, RecordBuilder(code).Take()), std::nullopt) << "no hook: " << code;

  std::mutex lock;
  std::vector<std::pair<std::int32_t, int>> seen;
  rig.Dm().SetTransferMessageHook([&](const Bytes& alsh, const Bytes& msg, Bytes& return_text,
                                      bool& auto_reply, const TMySocketHandle& sender) {
    std::lock_guard guard(lock);
    seen.emplace_back(BytesToInt4(msg), sender.peer_port);
    EXPECT_EQ(alsh.size(), 8u);
    auto_reply = true;
    return_text = RecordBuilder(kReplyOk).Add(1, std::to_string(BytesToInt4(msg))).Take();
  });
  for (const std::int32_t code : {28, 35, 36, 37}) {
    EXPECT_EQ(rig.Exchange(peer, RecordBuilder(code).Take()),
              RecordBuilder(kReplyOk).Add(1, std::to_string(code)).Take());
  }
  EXPECT_FALSE(table_ran);
  std::lock_guard guard(lock);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0], std::make_pair(28, peer.Port()));
}

TEST(DispatcherDispatchTest, DataDatagramsGoToTheTransferDataHookWholeAndKind2IsIgnored) {
  DispatcherRig rig;
  rig.LogIn();
  std::mutex lock;
  std::vector<Bytes> data;
  rig.Dm().SetTransferDataHook([&](const Bytes& datagram, const TMySocketHandle& sender) {
    std::lock_guard guard(lock);
    data.push_back(datagram + "@" + std::to_string(sender.peer_port));
  });
  FakeParty peer;
  peer.Transport().SendRaw(kLoopback, rig.Dm().Port(), "2transfer");
  peer.Transport().SendRaw(kLoopback, rig.Dm().Port(), Bytes("1block\0data", 11));
  rig.Barrier(peer);
  std::lock_guard guard(lock);
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0], Bytes("1block\0data", 11) + "@" + std::to_string(peer.Port()));
}

TEST(DispatcherDispatchTest, QueuedCommandsAreDispatchedInOrderWithoutSenderAndWithoutAnswer) {
  DispatcherRig rig;
  rig.LogIn();
  std::vector<std::string> chats;  // DispatchQueued runs on this thread
  rig.Dm().RegisterHandler(22, [&chats](TSocketTransmitParams& command) {
    EXPECT_TRUE(command.Alsh().empty());
    EXPECT_TRUE(command.sender.peer_ip.empty());
    EXPECT_EQ(command.sender.peer_port, 0);
    chats.push_back(command.Text(85));
    command.reply = MakeField(1, "discarded");
    return true;
  });
  Bytes queued;
  for (const char* text : {"first", "second", "third"})
    queued += MakeField(22, std::string_view(MakeField(85, text)));
  rig.Dm().DispatchQueued(queued);
  EXPECT_EQ(chats, (std::vector<std::string>{"first", "second", "third"}));

  // Nothing went out: the servers saw nothing but the answers to the greetings.
  EXPECT_TRUE(rig.SentNothingBut144(rig.MainServer()));
  EXPECT_TRUE(rig.SentNothingBut144(rig.MessageServer()));
}

// Without queued commands tag 122 is a raw 4-byte counter: it yields no record.
TEST(DispatcherDispatchTest, AQueueOfJustACounterDispatchesNothing) {
  DispatcherRig rig;
  rig.LogIn();
  int calls = 0;
  rig.Dm().RegisterHandler(0, [&calls](TSocketTransmitParams&) { return ++calls > 0; });
  for (const std::int32_t counter : {0, 7, 1234, -1}) rig.Dm().DispatchQueued(IntToBytes4(counter));
  rig.Dm().DispatchQueued("");
  rig.Dm().DispatchQueued("\x01\x00");
  EXPECT_EQ(calls, 0);
}

TEST(DispatcherDispatchTest, TruncatedRecordsYieldFewerFieldsAndNeverCrash) {
  DispatcherRig rig;
  rig.LogIn();
  LoopbackSocket raw;
  // A 1-byte record has code 0 (no handler); a field running past the end is
  // cut short; a negative length ends the fields, leaving a 38 without tag 79:
  // a file offer with empty values.
  EXPECT_EQ(rig.Exchange(raw, Bytes("\x16", 1)), std::nullopt);
  EXPECT_EQ(rig.Exchange(raw, IntToBytes4(22) + IntToBytes4(0x7fffffff) + "abc"), std::nullopt);
  EXPECT_EQ(rig.Exchange(raw, IntToBytes4(38) + IntToBytes4(-5) + MakeField(79, "0")), kOk);
  rig.Dm().DispatchQueued(MakeField(38, std::string_view(IntToBytes4(-5))));
  EXPECT_EQ(rig.Reported().Entries(),
            (std::vector<std::string>{"file_offer |||0|127.0.0.1", "file_offer |||0|"}));
}

}  // namespace
}  // namespace corvane::net
