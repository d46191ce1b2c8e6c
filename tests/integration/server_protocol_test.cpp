// corvane-server as a process, spoken to with real transports on loopback:
// registration, login, heartbeat counters, relay, duplicate login, admin
// actions reaching online clients, and requests refused from the wrong address.
#include <gtest/gtest.h>

#include <thread>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "server_process.h"
#include "sqlite_server_store.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Every test gets its own freshly started server process and data, so account numbers start over
// at 10000 in each test. The relay tests sleep 700 or 900 ms, which is past the 400 ms relay wait
// passed here.
class ServerProtocol : public ::testing::Test {
 protected:
  // ASSERT_TRUE in SetUp ends the test before its body when the process fails to start, so no test
  // body runs against a server that is not there.
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  ServerProcess server_{{"--relay-wait-ms", "400"}};
};

TEST_F(ServerProtocol, RegisterWithTheCodeThenLogIn) {
  TestClient client(server_);
  const Bytes refused = Register(client, "pw", "", "1000000");
  EXPECT_EQ(Status(refused), net::kReplyFail);
  EXPECT_EQ(ReplyField(refused, 188), "Err");

  // The first successful registration on a fresh server gets account 10000 and, asking for
  // "MySite", tag 197 "1".
  const Bytes done = Register(client, "pw", "MySite");
  ASSERT_EQ(Status(done), net::kReplyOk);
  // The account number comes back as decimal text under tag 130, unlike the raw 4-byte counters of
  // a heartbeat reply.
  const std::int64_t account = net::ParseNumber(ReplyField(done, 130), 0);
  EXPECT_EQ(account, 10000);
  EXPECT_EQ(ReplyField(done, 197), "1");
  TestClient other(server_);
  // A second client asks for the same name in other case and gets "0", so the first registration
  // keeps the name.
  const Bytes taken = Register(other, "pw", "mysite");
  EXPECT_EQ(ReplyField(taken, 197), "0") << "domains compare lower-cased";
  const Bytes no_domain = Register(other, "pw");
  // With no domain requested, the reply leaves tag 197 out rather than sending "0".
  EXPECT_FALSE(HasField(no_domain, 197));

  const Bytes login = client.Login(account, "pw");
  ASSERT_EQ(Status(login), net::kReplyOk);
  EXPECT_EQ(ReplyField(login, 99), "nick");
  EXPECT_EQ(ReplyField(login, 98), "0");
  EXPECT_EQ(ReplyField(login, 112), "1");
  // Tags 118 and 119 give the address and port the server saw this client send from. Tag 197
  // returns the domain lower-cased, although it was registered as "MySite".
  EXPECT_EQ(ReplyField(login, 118), "127.0.0.1");
  EXPECT_EQ(ReplyField(login, 119), std::to_string(client.Port()));
  EXPECT_EQ(ReplyField(login, 123), "127.0.0.1");
  EXPECT_EQ(ReplyField(login, 197), "mysite");
  EXPECT_EQ(ReplyField(login, 80), "0");
  EXPECT_EQ(ReplyField(login, 121), "1");
  // With no version published, this server announces 1.002. The site test publishes 1.003 and sees
  // the login reply follow it.
  EXPECT_EQ(ReplyField(login, 186), "1.002");
  // Only the presence of these tags is checked, not their values.
  for (std::int32_t tag : {120, 122, 124, 196, 204, 208, 209})
    EXPECT_TRUE(HasField(login, tag)) << tag;

  // A client with no session. The password compares case-sensitively, so "PW" fails. Account 99999
  // was never created. A code-1 login record carrying only a non-numeric tag 51 is refused.
  TestClient stranger(server_);
  EXPECT_EQ(Status(stranger.Login(account, "PW")), net::kReplyFail);
  EXPECT_EQ(Status(stranger.Login(99999, "pw")), net::kReplyFail);
  EXPECT_EQ(Status(stranger.ToMain(RecordBuilder(1).Add(51, "zz").Take(), true)), net::kReplyFail);
}

TEST_F(ServerProtocol, PasswordRecoveryAndDomainsAfterLogin) {
  TestClient client(server_);
  // The account NewAccount makes accepts only question "2" with answer "answer". A wrong answer
  // fails, and so does the right answer to another question.
  const std::int64_t account = NewAccount(client, "old");
  auto recover = [&](const char* question, const char* answer) {
    return client.ToMain(RecordBuilder(27).AddNumber(51, account).Add(100, question)
                             .Add(113, answer).Add(52, "new").Take(), true);
  };
  EXPECT_EQ(Status(recover("2", "wrong")), net::kReplyFail);
  EXPECT_EQ(Status(recover("3", "answer")), net::kReplyFail);
  EXPECT_EQ(Status(recover("2", "answer")), net::kReplyOk);
  // A successful recovery replaces the password, so the old one stops working at once.
  EXPECT_EQ(Status(client.Login(account, "old")), net::kReplyFail);
  ASSERT_EQ(Status(client.Login(account, "new")), net::kReplyOk);

  // Code 34 with mode "1" asks whether a name is taken: Fail means free and Ok means taken. Mode
  // "0" claims the name, which needs a session at the sender's address and a valid name.
  auto domain = [&](TestClient& from, const char* mode, const std::string& name) {
    return Status(from.ToMain(RecordBuilder(34).Add(59, mode).Add(197, name)
                                  .AddNumber(51, account).Take(), true));
  };
  EXPECT_EQ(domain(client, "1", "song"), net::kReplyFail) << "free";
  TestClient elsewhere(server_);
  // elsewhere names the right account but has no session at its own address, so its claim is
  // refused.
  EXPECT_EQ(domain(elsewhere, "0", "song"), net::kReplyFail) << "not logged in there";
  EXPECT_EQ(domain(client, "0", "a.b"), net::kReplyFail) << "invalid";
  // After "Song" is claimed, asking about "SONG" reports it taken, since names compare
  // lower-cased.
  EXPECT_EQ(domain(client, "0", "Song"), net::kReplyOk);
  EXPECT_EQ(domain(client, "1", "SONG"), net::kReplyOk) << "taken";
}

TEST_F(ServerProtocol, HeartbeatCountersAreRaw4BytesAndCostsSubtract) {
  TestClient client(server_);
  const std::int64_t account = NewAccount(client, "pw");
  ASSERT_EQ(Status(client.Login(account, "pw")), net::kReplyOk);
  // The fourth argument, -5, comes back in tag 80 as a running total: the next beat adds -3 and
  // yields -8.
  const Bytes beat = client.Heartbeat(account, "pw", "0", -5);
  ASSERT_EQ(Status(beat), net::kReplyOk);
  // Tags 121 and 122 are raw 4-byte integers built like IntToBytes4, not decimal text like tag 80,
  // so they are compared as bytes.
  EXPECT_EQ(ReplyField(beat, 121), net::IntToBytes4(1));
  EXPECT_EQ(ReplyField(beat, 122), net::IntToBytes4(0));
  EXPECT_EQ(ReplyField(beat, 80), "-5");
  EXPECT_EQ(ReplyField(client.Heartbeat(account, "pw", "1", -3), 80), "-8");
  // A wrong password fails even from the session's own address.
  EXPECT_EQ(Status(client.Heartbeat(account, "bad")), net::kReplyFail);

  // A new TestClient sends from another local port, so the server sees a different address for the
  // same account.
  TestClient elsewhere(server_);
  EXPECT_EQ(Status(elsewhere.Heartbeat(account, "pw")), net::kReplyFail)
      << "a heartbeat counts only from the session's address";
}

TEST_F(ServerProtocol, RelayIsPushedToAnOnlineAddresseeThatConfirms) {
  TestClient alice(server_), bob(server_);
  const std::int64_t a = NewAccount(alice, "pa");
  const std::int64_t b = NewAccount(bob, "pb");
  ASSERT_EQ(Status(alice.Login(a, "pa")), net::kReplyOk);
  ASSERT_EQ(Status(bob.Login(b, "pb")), net::kReplyOk);
  // The chat record rides inside the relay: 82 is the sender, 83 the addressee and 84 the record
  // to deliver.
  const Bytes chat = RecordBuilder(22).AddNumber(60, a).AddNumber(85, b).Add(89, "hello").Take();
  const Bytes relay = RecordBuilder(20).AddNumber(82, a).AddNumber(83, b).Add(84, chat).Take();
  // This relay goes to the message port. The next test sends one to the main port, and both are
  // accepted.
  EXPECT_EQ(Status(alice.ToMessage(relay)), net::kReplyOk);
  const std::optional<Push> got = bob.WaitPush(22);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->record.Text(89), "hello");
  EXPECT_EQ(got->from_port, server_.MainPort()) << "pushed from the main endpoint";
  // 700 ms is past the 400 ms relay wait, so a push that went unconfirmed would have been queued
  // by now.
  std::this_thread::sleep_for(700ms);  // past the confirmation wait
  const Bytes beat = bob.Heartbeat(b, "pb");
  EXPECT_EQ(ReplyField(beat, 121), net::IntToBytes4(2)) << "nothing was queued: it was confirmed";
}

TEST_F(ServerProtocol, UnconfirmedAndOfflineRelaysWaitForAHeartbeat) {
  TestClient alice(server_);
  // bob never answers pushes, so a pushed relay stays unconfirmed. The first relay is sent before
  // bob has logged in at all.
  TestClient bob(server_, /*confirm_pushes=*/false);
  const std::int64_t a = NewAccount(alice, "pa");
  const std::int64_t b = NewAccount(bob, "pb");
  ASSERT_EQ(Status(alice.Login(a, "pa")), net::kReplyOk);
  const auto relay = [&](const char* text) {
    const Bytes chat = RecordBuilder(22).AddNumber(60, a).Add(89, text).Take();
    return alice.ToMain(RecordBuilder(20).AddNumber(82, a).AddNumber(83, b).Add(84, chat).Take());
  };
  EXPECT_EQ(Status(relay("while offline")), net::kReplyOk);
  ASSERT_EQ(Status(bob.Login(b, "pb")), net::kReplyOk);
  EXPECT_EQ(Status(relay("unconfirmed")), net::kReplyOk);
  ASSERT_TRUE(bob.WaitPush(22)) << "it was pushed, but bob did not answer";
  // 900 ms clears the 400 ms confirmation wait with margin, so the unconfirmed push is back in the
  // queue before bob beats.
  std::this_thread::sleep_for(900ms);

  EXPECT_EQ(ReplyField(bob.Heartbeat(b, "pb", "1"), 122), net::IntToBytes4(0))
      << "only a beat with counter 0 carries queued records";
  const Bytes beat = bob.Heartbeat(b, "pb", "0");
  ASSERT_EQ(Status(beat), net::kReplyOk);
  EXPECT_EQ(ReplyField(beat, 121), net::IntToBytes4(0));
  net::FieldList bodies;
  // Tag 122 holds the queued records as a field list in the order they were queued: the offline
  // record first, then the unconfirmed one.
  net::SplitFields(ReplyField(beat, 122), bodies);
  ASSERT_EQ(bodies.size(), 2u);
  // Each body is a record: its tag is the command code, its value the fields.
  EXPECT_EQ(net::FieldTag(bodies[0]), 22);
  EXPECT_EQ(net::TSocketTransmitParams({}, bodies[0]).Text(89), "while offline");
  EXPECT_EQ(net::TSocketTransmitParams({}, bodies[1]).Text(89), "unconfirmed");
  // The beat above took both records, so a further counter-0 beat finds the queue empty.
  EXPECT_EQ(ReplyField(bob.Heartbeat(b, "pb", "0"), 121), net::IntToBytes4(2))
      << "delivered records leave the queue";
}

TEST_F(ServerProtocol, RequestsNamingAnAccountNotLoggedInThereAreRefused) {
  TestClient owner(server_), intruder(server_);
  const std::int64_t a = NewAccount(owner, "pa");
  const std::int64_t b = NewAccount(intruder, "pb");
  ASSERT_EQ(Status(owner.Login(a, "pa")), net::kReplyOk);
  const std::string key = net::CommandKey();
  const auto status = [&](int status, const char* quitting) {
    // Code 2 carries the account and the password hex-enciphered with CommandKey, the new status
    // under 55, an address under 53 and a quitting flag under 57.
    return RecordBuilder(2).Add(51, net::HexEncipher(std::to_string(a), key))
        .Add(52, net::HexEncipher("pa", key)).AddNumber(55, status).Add(53, "127.0.0.1")
        .Add(57, quitting).Take();
  };
  // The intruder sends the owner's correct password and is still refused, because the owner's
  // session is at another address.
  EXPECT_EQ(Status(intruder.ToMain(status(2, "1"), true)), net::kReplyFail);
  const Bytes chat = RecordBuilder(22).AddNumber(60, a).Add(89, "forged").Take();
  const Bytes relay = RecordBuilder(20).AddNumber(82, a).AddNumber(83, b).Add(84, chat).Take();
  EXPECT_EQ(Status(intruder.ToMessage(relay)), net::kReplyFail);
  // Code 41 naming the owner's account is refused from the intruder's address too.
  EXPECT_EQ(Status(intruder.ToMain(RecordBuilder(41).AddNumber(51, a).Take())), net::kReplyFail);
  // Code 31 is the record the server itself pushes on maintenance (see the notice test), so
  // relaying it is refused even from the owner.
  const Bytes notice = RecordBuilder(31).Take();
  EXPECT_EQ(Status(owner.ToMain(RecordBuilder(20).AddNumber(82, a).AddNumber(83, b)
                                    .Add(84, notice).Take())), net::kReplyFail)
      << "a server notice cannot be relayed";

  // From the owner's address the same status record is accepted. The 600 ms sleep gives the server
  // time before the admin tool lists who is online, one account per line.
  EXPECT_EQ(Status(owner.ToMain(status(2, "1"), true)), net::kReplyOk);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(server_.Admin({"online"}).out, std::to_string(a) + "\n");
  // Status 0 ends the session: the online list empties and later heartbeats fail.
  EXPECT_EQ(Status(owner.ToMain(status(0, "0"), true)), net::kReplyOk);
  std::this_thread::sleep_for(600ms);
  EXPECT_EQ(server_.Admin({"online"}).out, "");
  EXPECT_EQ(Status(owner.Heartbeat(a, "pa")), net::kReplyFail) << "the session ended";
}

TEST_F(ServerProtocol, ASecondLoginElsewhereTellsTheOlderSession) {
  TestClient first(server_), second(server_);
  const std::int64_t a = NewAccount(first, "pa");
  ASSERT_EQ(Status(first.Login(a, "pa")), net::kReplyOk);
  // A second login from the same address renews the session and sends it no code-24 notice.
  ASSERT_EQ(Status(first.Login(a, "pa")), net::kReplyOk);  // same address: no notice
  ASSERT_EQ(Status(second.Login(a, "pa")), net::kReplyOk);
  const std::optional<Push> notice = first.WaitPush(24);
  ASSERT_TRUE(notice);
  // This notice names the account in plain decimal. The ban notice instead hex-enciphers its tag
  // 51.
  EXPECT_EQ(notice->record.Text(51), std::to_string(a));
  EXPECT_FALSE(second.WaitPush(24, 300ms));
  // Only the newest session remains: the older address is refused and the newer one is answered.
  EXPECT_EQ(Status(first.Heartbeat(a, "pa")), net::kReplyFail);
  EXPECT_EQ(Status(second.Heartbeat(a, "pa")), net::kReplyOk);
}

TEST_F(ServerProtocol, AdminBanReachesTheOnlineClientAndBlocksLogins) {
  TestClient client(server_);
  const std::int64_t a = NewAccount(client, "pa");
  ASSERT_EQ(Status(client.Login(a, "pa")), net::kReplyOk);
  // The ban runs while the account is online, so besides blocking logins it pushes a code-38
  // notice to the client.
  const ProcessRun ban = server_.Admin({"ban", std::to_string(a)});
  EXPECT_EQ(ban.exit_code, 0) << ban.err;
  const std::optional<Push> notice = client.WaitPush(38);
  ASSERT_TRUE(notice);
  // Tag 51 is hex-enciphered with CommandKey, so it is deciphered before being compared with the
  // account number.
  EXPECT_EQ(net::HexDecipher(notice->record.Text(51), net::CommandKey()), std::to_string(a));
  EXPECT_EQ(notice->record.Text(79), "0");
  EXPECT_EQ(Status(client.Login(a, "pa")), net::kReplyFail);
  EXPECT_EQ(server_.Admin({"unban", std::to_string(a)}).exit_code, 0);
  EXPECT_EQ(Status(client.Login(a, "pa")), net::kReplyOk);
  // Exit 1 for an account never created on this fresh server, exit 2 for an argument that is not a
  // number.
  EXPECT_EQ(server_.Admin({"ban", "424242"}).exit_code, 1);
  EXPECT_EQ(server_.Admin({"ban", "x"}).exit_code, 2);
}

TEST_F(ServerProtocol, NoticesAndMaintenanceReachOnlineClientsAndLaterLogins) {
  TestClient online(server_);
  const std::int64_t a = NewAccount(online, "pa");
  ASSERT_EQ(Status(online.Login(a, "pa")), net::kReplyOk);
  ASSERT_EQ(server_.Admin({"notice", "系统维护"}).exit_code, 0);
  const std::optional<Push> notice = online.WaitPush(33);
  ASSERT_TRUE(notice);
  EXPECT_EQ(notice->record.Text(79), "1");
  net::FieldList fields;
  // Tag 195 is itself a field list: 89 is the text, 86 a 19-character timestamp, and 88 a value
  // containing a 0x01 byte.
  net::SplitFields(notice->record.Text(195), fields);
  EXPECT_EQ(net::FindFieldText(fields, 89), "\xcf\xb5\xcd\xb3\xce\xac\xbb\xa4") << "GBK text";
  EXPECT_EQ(net::FindFieldText(fields, 86).size(), 19u) << "yyyy-mm-dd hh:nn:ss";
  EXPECT_NE(net::FindFieldText(fields, 88).find('\x01'), std::string::npos);

  ASSERT_EQ(server_.Admin({"maintenance"}).exit_code, 0);
  // maintenance pushes the code-31 record that clients are not allowed to relay.
  EXPECT_TRUE(online.WaitPush(31));

  TestClient later(server_);
  const std::int64_t b = NewAccount(later, "pb");
  const Bytes login = later.Login(b, "pb");
  // A client logging in after the notice gets the same tag 195 in its login reply, but only on its
  // first login.
  EXPECT_EQ(ReplyField(login, 195), notice->record.Text(195));
  EXPECT_FALSE(HasField(later.Login(b, "pb"), 195)) << "shown once";
  // The client that was online and confirmed the push is not shown the notice again when it logs
  // in.
  EXPECT_FALSE(HasField(online.Login(a, "pa"), 195)) << "already confirmed online";
}

TEST_F(ServerProtocol, WatchersHearStatusChangesAndTheOfflineRule) {
  // This test needs a short heartbeat, so it stops the fixture's server and runs its own.
  server_.Stop();
  ServerProcess quick({"--heartbeat-ms", "150"});
  ASSERT_TRUE(quick.Start());
  TestClient watcher(quick), friend_client(quick);
  const std::int64_t w = NewAccount(watcher, "pw");
  const std::int64_t f = NewAccount(friend_client, "pf");
  {
    // The friendship is written straight into the server's database file. The braces end the store
    // before anyone logs in.
    server::SqliteServerStore store(quick.DataDir() / "corvane-server.db");
    store.AddFriend(w, f);
  }
  ASSERT_EQ(Status(watcher.Login(w, "pw")), net::kReplyOk);
  ASSERT_EQ(Status(friend_client.Login(f, "pf")), net::kReplyOk);
  // When the friend logs in, the watcher gets code 2 with the friend's account under 51, status
  // "1" under 55 and its port under 127.
  const std::optional<Push> online = watcher.WaitPush(2);
  ASSERT_TRUE(online);
  EXPECT_EQ(online->record.Text(51), std::to_string(f));
  EXPECT_EQ(online->record.Text(55), "1");
  EXPECT_EQ(online->record.Text(127), std::to_string(friend_client.Port()));
  // The watcher keeps beating; the friend falls silent (type 0: 3 x 300 ms).
  std::optional<Push> offline;
  // The loop runs at most 40 rounds of one beat and a 100 ms wait, about 4 s in all. The watcher
  // beats with counter "1" to stay online while the friend times out.
  for (int i = 0; i < 40 && !offline; ++i) {
    watcher.Heartbeat(w, "pw", "1");
    offline = watcher.WaitPush(2, 100ms);
  }
  ASSERT_TRUE(offline);
  EXPECT_EQ(offline->record.Text(55), "0");
  // Once reported offline, the friend's session is gone and its heartbeat is refused.
  EXPECT_EQ(Status(friend_client.Heartbeat(f, "pf")), net::kReplyFail);
}

}  // namespace
}  // namespace corvane::testing
