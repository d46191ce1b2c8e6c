// The command data module's request operations against fake servers and peers
// on loopback: where each request goes, whether it waits, retries under one
// serial, the list layout and the relay through the message server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "dispatcher_rig.h"
#include "net/client_command_dm.h"

namespace corvane::net {
namespace {

using testing::CommandEvent;
using testing::DispatcherRig;
using testing::FakeParty;
using testing::kLoopback;
using testing::kOwnAccount;
using testing::LoopbackSocket;
using testing::ReadPlain;

const Bytes kOk = IntToBytes4(kReplyOk);
const Bytes kFail = IntToBytes4(kReplyFail);

// A request under `code` with a single tag 51, so responders can filter by code.
Bytes Ask(std::int32_t code) { return RecordBuilder(code).Add(51, "x").Take(); }

// Answers every request of `code` with `answer`.
FakeParty::Responder AnswerCode(std::int32_t code, Bytes answer) {
  // Returning nullopt leaves the request unanswered.
  return [code, answer](const CommandEvent& event) -> std::optional<Bytes> {
    if (BytesToInt4(event.msg) != code) return std::nullopt;
    return answer;
  };
}

class DispatcherRequestsTest : public ::testing::Test {
 protected:
  void SetUp() override { rig.LogIn(); }
  DispatcherRig rig;
};

// The rig's server option names the main fake server's port, so the message endpoint is that port
// plus one on the same host.
TEST_F(DispatcherRequestsTest, EndpointsFollowTheServerOptionWithItsPort) {
  const Endpoint main = rig.Dm().Servers().Main();
  const Endpoint message = rig.Dm().Servers().Message();
  EXPECT_EQ(main.host, kLoopback);
  EXPECT_EQ(main.port, rig.MainServer().Port());
  EXPECT_EQ(message.host, kLoopback);
  EXPECT_EQ(message.port, rig.MainServer().Port() + 1);
}

// With false as the last argument, SendCommand returns well within 200 ms, and the peer then logs
// exactly the sent record.
TEST_F(DispatcherRequestsTest, SendCommandDeliversWithoutWaiting) {
  FakeParty peer;
  peer.SetResponder(AnswerCode(22, kOk));
  const auto started = std::chrono::steady_clock::now();
  rig.Dm().SendCommand(kLoopback, peer.Port(), Ask(22), false);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200));
  ASSERT_TRUE(peer.Log().WaitFor(1));
  EXPECT_EQ(peer.Log().Events()[0].msg, Ask(22));
}

// The request goes out under the serial taken from NewSerial. The peer's whole reply comes back:
// status bytes plus fields.
TEST_F(DispatcherRequestsTest, DirectRequestWaitsForTheAnswerUnderTheGivenSerial) {
  FakeParty peer;
  peer.SetResponder(AnswerCode(22, kOk + MakeField(140, "hi")));
  const Bytes alsh = rig.Dm().Transport().NewSerial().alsh;
  const Bytes reply = rig.Dm().DirectRequest(kLoopback, peer.Port(), Ask(22), 0, true, alsh, true);
  EXPECT_EQ(reply, kOk + MakeField(140, "hi"));
  ASSERT_EQ(peer.WithCode(22).size(), 1u);
  EXPECT_EQ(peer.WithCode(22)[0].alsh, alsh);
}

// An unanswered direct request comes back as an empty string after one send.
TEST_F(DispatcherRequestsTest, DirectRequestWithoutAnAnswerTimesOutEmpty) {
  FakeParty silent;
  EXPECT_EQ(rig.Dm().DirectRequest(kLoopback, silent.Port(), Ask(22), 500, false, {}, true), "");
  EXPECT_EQ(silent.WithCode(22).size(), 1u);
}

TEST_F(DispatcherRequestsTest, ServerRequestGoesToTheMainServer) {
  rig.MainServer().SetResponder(AnswerCode(3, kOk + MakeField(99, "nick")));
  EXPECT_EQ(rig.Dm().ServerRequest(Ask(3), false), kOk + MakeField(99, "nick"));
  EXPECT_EQ(rig.MainServer().WithCode(3).size(), 1u);
  EXPECT_TRUE(rig.MessageServer().WithCode(3).empty());
}

// The responder ignores the first two attempts. ServerRequest resends under the first attempt's
// serial and stops once the third is answered.
TEST_F(DispatcherRequestsTest, ServerRequestRetriesFourTimesUnderOneSerialUntilTheThirdIsAnswered) {
  std::atomic<int> seen = 0;
  rig.MainServer().SetResponder([&seen](const CommandEvent& event) -> std::optional<Bytes> {
    if (BytesToInt4(event.msg) != 3) return std::nullopt;
    if (++seen < 3) return std::nullopt;
    return kOk;
  });
  EXPECT_EQ(rig.Dm().ServerRequest(Ask(3), true), kOk);
  const auto attempts = rig.MainServer().WithCode(3);
  ASSERT_EQ(attempts.size(), 3u);
  EXPECT_EQ(attempts[1].alsh, attempts[0].alsh);
  EXPECT_EQ(attempts[2].alsh, attempts[0].alsh);
}

// Four unanswered attempts are the limit, and the result is an empty string.
TEST_F(DispatcherRequestsTest, ServerRequestGivesUpEmptyAfterFourSilentAttempts) {
  EXPECT_EQ(rig.Dm().ServerRequest(Ask(3), false), "");
  EXPECT_EQ(rig.MainServer().WithCode(3).size(), 4u);
}

// Only kReplyOk counts as success; kReplyFail and any other status, such as 7, give false.
TEST_F(DispatcherRequestsTest, ServerRequestOkTellsOkFromFailure) {
  struct Case {
    Bytes answer;
    bool ok;
  };
  const Case cases[] = {{kOk, true}, {kFail, false}, {IntToBytes4(7), false}};
  for (const Case& c : cases) {
    rig.MainServer().SetResponder(AnswerCode(5, c.answer));
    EXPECT_EQ(rig.Dm().ServerRequestOk(Ask(5), false), c.ok) << BytesToInt4(c.answer);
  }
}

// The list holds the four status bytes, then each field as its four tag bytes plus its value, in
// reply order. A field with an empty value becomes its tag alone.
TEST_F(DispatcherRequestsTest, ServerRequestListHoldsTheStatusBytesThenTheFieldBodies) {
  rig.MainServer().SetResponder(
      AnswerCode(7, kOk + MakeField(134, "first") + MakeField(134, "") + MakeField(60, "10001")));
  const FieldList list = rig.Dm().ServerRequestList(Ask(7), true, true);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0], kOk);
  EXPECT_EQ(list[1], IntToBytes4(134) + "first");
  EXPECT_EQ(list[2], IntToBytes4(134)) << "an empty value still has its tag";
  EXPECT_EQ(list[3], IntToBytes4(60) + "10001");
  EXPECT_EQ(rig.MainServer().WithCode(7).size(), 1u) << "one attempt only";
}

// Without a reply the list is empty after one attempt. With false as the second argument the list
// is empty even though the server answers, and WaitFor(2) confirms that the second request
// arrived.
TEST_F(DispatcherRequestsTest, ServerRequestListIsEmptyWithoutAReplyOrWithoutWaiting) {
  EXPECT_TRUE(rig.Dm().ServerRequestList(Ask(7), true, false).empty());
  EXPECT_EQ(rig.MainServer().WithCode(7).size(), 1u) << "one attempt only";

  rig.MainServer().SetResponder(AnswerCode(7, kOk));
  EXPECT_TRUE(rig.Dm().ServerRequestList(Ask(7), false, false).empty());
  ASSERT_TRUE(rig.MainServer().Log().WaitFor(2));
}

// A PeerAddress marked as the server record is sent to the main server whatever its ip holds.
TEST_F(DispatcherRequestsTest, UserRequestToTheServerRecordWaitsForTheMainServer) {
  rig.MainServer().SetResponder(AnswerCode(2, kOk));
  PeerAddress server;
  server.is_server_record = true;
  server.ip = "192.0.2.1";  // unused for the server record
  EXPECT_EQ(rig.Dm().UserRequest(server, Ask(2), {}, true), kOk);
  EXPECT_TRUE(rig.Dm().UserRequestOk(server, Ask(2), true));
}

// This user is asked at its own ip and port. Neither the main server nor a code-20 relay to the
// message server sees the request.
TEST_F(DispatcherRequestsTest, UserRequestToADirectUserWaitsForItsPublicAddress) {
  FakeParty peer;
  peer.SetResponder(AnswerCode(12, kOk + MakeField(132, "3")));
  PeerAddress user{"20003", kLoopback, static_cast<std::uint16_t>(peer.Port()), true, false};
  EXPECT_EQ(rig.Dm().UserRequest(user, Ask(12), {}, false), kOk + MakeField(132, "3"));
  EXPECT_EQ(peer.WithCode(12).size(), 1u);
  EXPECT_TRUE(rig.MainServer().WithCode(12).empty());
  EXPECT_TRUE(rig.MessageServer().WithCode(20).empty());
}

// The message server here is a plain socket on the message port, so the
// datagram is seen exactly as sent.
TEST(DispatcherRelayTest, UserRequestToAnIndirectUserIsWrappedInCode20ForTheMessageServer) {
  // The message socket must sit on the main port plus one, so a new FakeParty is tried each time
  // binding that next port throws, up to 50 times.
  std::unique_ptr<FakeParty> main;
  std::unique_ptr<LoopbackSocket> message;
  for (int attempt = 0; attempt < 50 && !message; ++attempt) {
    main = std::make_unique<FakeParty>();
    try {
      message = std::make_unique<LoopbackSocket>(kLoopback, main->Port() + 1);
    } catch (const std::exception&) {
      main.reset();
    }
  }
  ASSERT_TRUE(message);
  // A dispatcher built without the rig, whose message endpoint is the raw socket bound above.
  ClientCommandConfig config;
  config.local_port = 0;
  config.server_option = std::string(kLoopback) + ":" + std::to_string(main->Port());
  config.workers = 1;
  TClientCommandDM dm(config);
  dm.Open();
  dm.SetOwnAccount(kOwnAccount);

  const Bytes inner = RecordBuilder(22).Add(60, kOwnAccount).Add(85, "hello").Take();
  PeerAddress user{"20003", "192.0.2.9", 4000, false, false};
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(dm.UserRequest(user, inner, {}, /*encipher=*/true), "");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(200))
      << "a relayed record is not waited for";

  const std::optional<Bytes> datagram = message->Receive();
  ASSERT_TRUE(datagram);
  const auto plain = ReadPlain(*datagram);
  ASSERT_TRUE(plain) << "sent unenciphered and unsplit";
  // The relay is code 20: sender account in tag 82, target in tag 83 and the whole inner record in
  // tag 84.
  TSocketTransmitParams relay(plain->alsh, plain->payload);
  EXPECT_EQ(relay.Code(), 20);
  EXPECT_EQ(relay.Text(82), kOwnAccount);
  EXPECT_EQ(relay.Text(83), "20003");
  EXPECT_EQ(relay.Text(84), inner);
  // The serial's first four bytes read as the own account number, 10001 here.
  EXPECT_EQ(BytesToInt4(plain->alsh), 10001) << "serial prefix is the own account";

  // With retries the relay still goes once: nothing answers it.
  EXPECT_EQ(dm.UserRequestWithRetry(user, inner, false), "");
  ASSERT_TRUE(message->Receive());
  EXPECT_FALSE(message->Receive(std::chrono::milliseconds(300)));
}

// The peer answers only the second attempt, and both attempts carry the same serial.
TEST_F(DispatcherRequestsTest, UserRequestWithRetryRetriesADirectUserUnderOneSerial) {
  FakeParty peer;
  std::atomic<int> seen = 0;
  peer.SetResponder([&seen](const CommandEvent& event) -> std::optional<Bytes> {
    if (BytesToInt4(event.msg) != 12 || ++seen < 2) return std::nullopt;
    return kOk;
  });
  PeerAddress user{"20003", kLoopback, static_cast<std::uint16_t>(peer.Port()), true, false};
  EXPECT_TRUE(rig.Dm().UserRequestOk(user, Ask(12), false));
  const auto attempts = peer.WithCode(12);
  ASSERT_EQ(attempts.size(), 2u);
  EXPECT_EQ(attempts[0].alsh, attempts[1].alsh);
}

// With the session terminating, nothing is sent and the result is empty. rig.Barrier(peer) runs
// before the peer's log is checked.
TEST_F(DispatcherRequestsTest, UserRequestWithRetryStopsWhenTheProgramIsEnding) {
  FakeParty peer;
  PeerAddress user{"20003", kLoopback, static_cast<std::uint16_t>(peer.Port()), true, false};
  rig.Dm().Session().SetTerminating(true);
  EXPECT_EQ(rig.Dm().UserRequestWithRetry(user, Ask(12), false), "");
  rig.Barrier(peer);
  EXPECT_TRUE(peer.WithCode(12).empty());
}

// An empty host leaves the message host at loopback. "localhost" replaces only the message host,
// and the message port and the main endpoint stay as they were.
TEST_F(DispatcherRequestsTest, LoginReplyTag123MovesOnlyTheMessageHost) {
  rig.Dm().Servers().SetMessageHost("");
  EXPECT_EQ(rig.Dm().Servers().Message().host, kLoopback);
  rig.Dm().Servers().SetMessageHost("localhost");
  EXPECT_EQ(rig.Dm().Servers().Message().host, "localhost");
  EXPECT_EQ(rig.Dm().Servers().Message().port, rig.MainServer().Port() + 1);
  EXPECT_EQ(rig.Dm().Servers().Main().host, kLoopback);
}

}  // namespace
}  // namespace corvane::net
