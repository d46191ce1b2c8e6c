// corvane-server against hostile clients on loopback: each test plays one
// attack and shows that it fails while the honest users keep their service.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "server_process.h"
#include "sqlite_server_store.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

Bytes RelayRecord(std::int64_t from, std::int64_t to, const Bytes& inner) {
  return RecordBuilder(20).AddNumber(82, from).AddNumber(83, to).Add(84, inner).Take();
}

Bytes Chat(std::int64_t from, const std::string& text) {
  return RecordBuilder(22).AddNumber(60, from).Add(89, text).Take();
}

// The records a heartbeat reply carries in tag 122.
std::vector<net::TSocketTransmitParams> Queued(const Bytes& beat) {
  net::FieldList bodies;
  if (ReplyField(beat, 121) == net::IntToBytes4(0)) net::SplitFields(ReplyField(beat, 122), bodies);
  std::vector<net::TSocketTransmitParams> records;
  for (const Bytes& body : bodies) records.emplace_back(Bytes{}, body);
  return records;
}

// One value of a SQL query on the server's store, read beside the running server.
std::int64_t StoreValue(const ServerProcess& server, const char* sql) {
  sqlite3* db = nullptr;
  std::int64_t value = -1;
  const std::string file = (server.DataDir() / "corvane-server.db").string();
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return value;
}

std::uintmax_t StoreFileBytes(const ServerProcess& server) {
  std::uintmax_t total = 0;
  for (const char* name : {"corvane-server.db", "corvane-server.db-wal"}) {
    std::error_code ignored;
    const std::uintmax_t size = std::filesystem::file_size(server.DataDir() / name, ignored);
    if (!ignored) total += size;
  }
  return total;
}

class ServerAttacks : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.Start()); }
  ServerProcess server_{{"--relay-wait-ms", "400"}};
};

// Pieces planted ahead under the server's next serials only work when those
// serials can be foreseen: every push carries a fresh random serial.
TEST_F(ServerAttacks, PushSerialsCannotBeForeseen) {
  TestClient alice(server_), bob(server_);
  const std::int64_t a = NewAccount(alice, "pa");
  const std::int64_t b = NewAccount(bob, "pb");
  ASSERT_EQ(Status(alice.Login(a, "pa")), net::kReplyOk);
  ASSERT_EQ(Status(bob.Login(b, "pb")), net::kReplyOk);
  std::vector<Bytes> serials;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(Status(alice.ToMain(RelayRecord(a, b, Chat(a, "n" + std::to_string(i))))),
              net::kReplyOk);
    const std::optional<Push> push = bob.WaitPush(22);
    ASSERT_TRUE(push);
    serials.push_back(push->alsh);
  }
  std::set<std::int32_t> prefixes;
  int consecutive = 0;
  for (std::size_t i = 0; i < serials.size(); ++i) {
    ASSERT_EQ(serials[i].size(), 8u);
    const std::int32_t prefix = net::BytesToInt4(serials[i]);
    const std::int32_t counter = net::BytesToInt4(serials[i].substr(4));
    EXPECT_LT(prefix, 0) << "outside every prefix a client uses";
    EXPECT_GE(counter, 0);
    EXPECT_LE(counter, 9998);
    prefixes.insert(prefix);
    if (i > 0 && net::BytesToInt4(serials[i - 1].substr(4)) + 1 == counter) ++consecutive;
  }
  EXPECT_GE(prefixes.size(), 19u) << "no serial tells the next";
  EXPECT_LE(consecutive, 1);
}

// A relayed record reaches its addressee as if from the server, so the filter
// must judge the copy of a tag that readers take: a repeated tag is refused.
TEST_F(ServerAttacks, RelayedRecordsCannotSmuggleNoticesOrSenders) {
  TestClient alice(server_), bob(server_);
  const std::int64_t a = NewAccount(alice, "pa");
  const std::int64_t b = NewAccount(bob, "pb");
  ASSERT_EQ(Status(alice.Login(a, "pa")), net::kReplyOk);
  ASSERT_EQ(Status(bob.Login(b, "pb")), net::kReplyOk);
  const std::string ban_target = net::HexEncipher(std::to_string(b), net::CommandKey());
  struct Attack {
    const char* what;
    Bytes inner;
  };
  const Attack attacks[] = {
      {"ban notice", RecordBuilder(38).Add(51, ban_target).Add(79, "0").Take()},
      {"ban tag behind an empty one",
       RecordBuilder(38).Add(51, ban_target).Add(79, "").Add(79, "0").Take()},
      {"ban tag repeated with the same value",
       RecordBuilder(38).Add(79, "1").Add(79, "1").Take()},
      {"sender named twice", RecordBuilder(22).AddNumber(60, a).AddNumber(60, b).Take()},
      {"sender named twice, forged first",
       RecordBuilder(22).AddNumber(60, b).AddNumber(60, a).Take()},
      {"account tag repeated", RecordBuilder(22).AddNumber(60, a).AddNumber(51, a).AddNumber(51, a).Take()},
      {"someone else's name", Chat(b, "from bob?")},
      {"record past the size bound", Chat(a, std::string(20'000, 'x'))},
  };
  for (const Attack& attack : attacks)
    EXPECT_EQ(Status(alice.ToMain(RelayRecord(a, b, attack.inner))), net::kReplyFail)
        << attack.what;
  EXPECT_FALSE(bob.WaitPush(38, 300ms));
  EXPECT_FALSE(bob.WaitPush(22, 10ms));
  EXPECT_EQ(Status(alice.ToMain(RelayRecord(a, b, Chat(a, "hello")))), net::kReplyOk);
  const std::optional<Push> chat = bob.WaitPush(22);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->record.Text(89), "hello");
}

// A second socket on the account's IP sends the keep-alive to take over the
// message-endpoint mapping, then tries to act as the account.
TEST_F(ServerAttacks, AKeepAliveWithoutProofCannotTakeTheSession) {
  TestClient owner(server_), intruder(server_), carol(server_);
  const std::int64_t a = NewAccount(owner, "pa");
  const std::int64_t c = NewAccount(carol, "pc");
  ASSERT_EQ(Status(owner.Login(a, "pa")), net::kReplyOk);
  ASSERT_EQ(Status(carol.Login(c, "pc")), net::kReplyOk);
  const auto keep_alive = [&](const char* password) {
    RecordBuilder record(15);
    record.AddNumber(76, a).Add(79, "1");
    if (password) record.Add(52, password);
    return record.Take();
  };
  const Bytes add_carol = RecordBuilder(8).AddNumber(61, a).AddNumber(62, c).Add(63, "hi").Take();
  const Bytes relay = RelayRecord(a, c, Chat(a, "forged"));

  EXPECT_EQ(Status(owner.ToMessage(keep_alive(nullptr))), net::kReplyOk) << "its own socket";
  EXPECT_EQ(Status(intruder.ToMessage(keep_alive(nullptr))), net::kReplyFail);
  EXPECT_EQ(Status(intruder.ToMessage(keep_alive("wrong"))), net::kReplyFail);
  EXPECT_EQ(Status(intruder.ToMessage(relay)), net::kReplyFail) << "relay as the account";
  EXPECT_EQ(Status(intruder.ToMain(relay)), net::kReplyFail);
  EXPECT_EQ(Status(intruder.ToMain(add_carol)), net::kReplyFail) << "friend add in its name";
  EXPECT_FALSE(carol.WaitPush(22, 300ms));
  EXPECT_FALSE(carol.WaitPush(23, 10ms));

  // With the password (a client behind a translator that maps each
  // destination apart) the mapping moves, but only for the message endpoint.
  TestClient second_socket(server_);
  EXPECT_EQ(Status(second_socket.ToMessage(keep_alive("pa"))), net::kReplyOk);
  EXPECT_EQ(Status(second_socket.ToMain(add_carol)), net::kReplyFail);
  EXPECT_EQ(Status(second_socket.ToMessage(RelayRecord(a, c, Chat(a, "mine")))), net::kReplyOk);
  const std::optional<Push> chat = carol.WaitPush(22);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->record.Text(89), "mine");
  EXPECT_EQ(Status(owner.ToMain(add_carol)), net::kReplyOk) << "the owner still can";
}

// One guessing socket: sends without waiting and counts the answers.
class Guesser {
 public:
  explicit Guesser(const std::string& ip) {
    transport_.SetBindAddress(ip);
    transport_.SetPort(0);
    transport_.SetWorkEventThd(1);
    transport_.SetOnExecAStrCMD([this](const Bytes&, const Bytes& msg, const net::TMySocketHandle&,
                                       bool&, Bytes&) {
      if (net::BytesToInt4(msg) == net::kReplyFail || net::BytesToInt4(msg) == net::kReplyOk)
        ++answered_;
    });
    transport_.Open();
    transport_.StartWorkers();
  }
  void Send(int port, const Bytes& record, bool encipher) {
    transport_.SendDialog("127.0.0.1", port, record, transport_.NewSerial().alsh, encipher);
  }
  int Answered() const { return answered_; }

 private:
  net::TXTcpUDP transport_;
  std::atomic<int> answered_ = 0;
};

// Password and recovery-answer guessing from one IP over 30 ports, ten guesses
// a second each, while the owner, from its usual IP, logs in again: the
// guesser is slowed to a trickle, other commands keep being answered and the
// owner gets in.
TEST(ServerGuessing, AGuessingFloodNeitherStallsTheServerNorKeepsTheOwnerOut) {
  // Real-sized Argon2 (32 MiB), so every check the server runs costs.
  ServerProcess server({"--pwhash-ops", "2", "--pwhash-mem", "33554432"});
  ASSERT_TRUE(server.Start());
  TestClient setup(server, true, "127.0.0.2");
  const std::int64_t victim = NewAccount(setup, "secret");
  const auto quiet = std::chrono::steady_clock::now();
  ASSERT_EQ(Status(setup.Login(victim, "secret")), net::kReplyOk) << "the owner's usual place";
  const auto quiet_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - quiet);

  struct Guess {
    const char* what;
    const char* from;
    Bytes record;
  };
  const Guess guesses[] = {
      {"wrong password", "127.0.0.3", TestClient::LoginRecord(victim, "guess", 9000)},
      {"wrong recovery answer", "127.0.0.4",
       RecordBuilder(27).AddNumber(51, victim).Add(100, "2").Add(113, "guess").Add(52, "new").Take()},
  };
  for (const Guess& guess : guesses) {
    SCOPED_TRACE(guess.what);
    std::vector<std::unique_ptr<Guesser>> guessers;
    for (int i = 0; i < 30; ++i) guessers.push_back(std::make_unique<Guesser>(guess.from));
    std::atomic<bool> flooding = true;
    std::atomic<int> sent = 0;
    std::thread flood([&] {
      while (flooding) {
        for (auto& guesser : guessers) guesser->Send(server.MainPort(), guess.record, true);
        sent += static_cast<int>(guessers.size());
        std::this_thread::sleep_for(100ms);
      }
    });
    std::this_thread::sleep_for(1500ms);

    TestClient reader(server);
    const auto asked = std::chrono::steady_clock::now();
    const Bytes profile = reader.ToMain(RecordBuilder(3).AddNumber(51, victim).Take());
    const auto profile_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - asked);
    TestClient owner(server, true, "127.0.0.2");
    const auto started = std::chrono::steady_clock::now();
    // Longer than the usual 2 s: on a loaded machine one real-sized check can
    // take a second, and a guess already let through may be ahead of it.
    const Bytes login = owner.Login(victim, "secret", 6000);
    const auto login_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    std::this_thread::sleep_for(1500ms);
    flooding = false;
    flood.join();
    int answered = 0;
    for (const auto& guesser : guessers) answered += guesser->Answered();

    EXPECT_EQ(Status(profile), net::kReplyOk) << "other commands keep being answered";
    EXPECT_EQ(Status(login), net::kReplyOk) << "the owner gets in during the flood";
    std::printf("[ guessing ] %s: %d sent, %d checked; owner's login %lld ms (%lld ms without "
                "a flood), profile %lld ms\n",
                guess.what, sent.load(), answered, static_cast<long long>(login_ms.count()),
                static_cast<long long>(quiet_ms.count()),
                static_cast<long long>(profile_ms.count()));
    EXPECT_GT(sent.load(), 600);
    EXPECT_LT(answered, 30) << "each answer is one Argon2 check; the rest were held back";
  }
}

// Profile texts are capped on the way in, and whatever an older store holds,
// an anonymous profile query draws at most a few kilobytes.
TEST_F(ServerAttacks, AProfileQueryDrawsAFewKilobytesWhateverWasStored) {
  TestClient client(server_);
  const std::int64_t a = NewAccount(client, "pa");
  struct Oversize {
    std::int32_t tag;
    std::size_t bytes;
  };
  const Oversize oversize[] = {{99, 41}, {103, 41}, {104, 9}, {105, 9}, {101, 17},
                               {106, 17}, {107, 29}, {108, 41}, {102, 181}, {110, 201},
                               {111, 401}, {109, 101}};
  for (const Oversize& field : oversize) {
    EXPECT_EQ(Status(Register(client, "pw", "", nullptr, {{field.tag, Bytes(field.bytes, 'x')}})),
              net::kReplyFail)
        << "registration with tag " << field.tag;
    EXPECT_EQ(Status(Register(client, "pw", "", nullptr,
                              {{field.tag, Bytes(field.bytes - 1, 'x')}})),
              net::kReplyOk)
        << "at the cap, tag " << field.tag;
  }
  ASSERT_EQ(Status(client.Login(a, "pa")), net::kReplyOk);
  const Bytes huge_update = RecordBuilder(5).AddNumber(51, a).Add(52, "pa").Add(97, "pa")
                                .Add(98, "0").Add(99, "n").Add(111, Bytes(401, 'd')).Take();
  EXPECT_EQ(Status(client.ToMain(huge_update)), net::kReplyFail);

  {
    server::SqliteServerStore store(server_.DataDir() / "corvane-server.db");
    server::AccountProfile profile = store.FindAccount(a)->profile;
    profile.description = Bytes(900'000, 'd');
    profile.nick = Bytes(100'000, '\xb0');  // double-byte characters all the way
    profile.address = Bytes(100'000, 'a');
    ASSERT_TRUE(store.UpdateProfile(a, profile));
  }
  TestClient stranger(server_);
  const Bytes reply = stranger.ToMain(RecordBuilder(3).AddNumber(51, a).Take());
  ASSERT_EQ(Status(reply), net::kReplyOk);
  EXPECT_LT(reply.size(), 2048u);
  EXPECT_EQ(ReplyField(reply, 111), Bytes(400, 'd'));
  EXPECT_EQ(ReplyField(reply, 99), Bytes(40, '\xb0'));
}

// An attacker relays big records to an offline account to fill the disk and
// push the account's real messages out of its queue.
TEST_F(ServerAttacks, TheRelayQueueStaysWithinItsBoundsAndKeepsRealMessages) {
  TestClient attacker(server_), friend_client(server_), victim(server_);
  const std::int64_t x = NewAccount(attacker, "px");
  const std::int64_t f = NewAccount(friend_client, "pf");
  const std::int64_t v = NewAccount(victim, "pv");
  ASSERT_EQ(Status(attacker.Login(x, "px")), net::kReplyOk);
  ASSERT_EQ(Status(friend_client.Login(f, "pf")), net::kReplyOk);
  ASSERT_EQ(Status(friend_client.ToMain(RelayRecord(f, v, Chat(f, "real message")))),
            net::kReplyOk);
  const std::uintmax_t before = StoreFileBytes(server_);

  int refused_big = 0, accepted = 0, refused_over = 0;
  for (int i = 0; i < 30; ++i)
    refused_big += Status(attacker.ToMain(RelayRecord(x, v, Chat(x, Bytes(100'000, 'b'))))) !=
                   net::kReplyOk;
  for (int i = 0; i < 40; ++i) {
    const int status = Status(attacker.ToMain(RelayRecord(x, v, Chat(x, Bytes(15'000, 'q')))));
    (status == net::kReplyOk ? accepted : refused_over) += 1;
  }
  const server::QueueLimits limits;
  EXPECT_EQ(refused_big, 30) << "a record past the size bound is never queued";
  EXPECT_GT(accepted, 0);
  EXPECT_GT(refused_over, 0) << "the sender reached its bound";
  const std::int64_t held = StoreValue(
      server_, ("SELECT total(length(record)) FROM queued WHERE sender = " + std::to_string(x))
                   .c_str());
  EXPECT_LE(held, static_cast<std::int64_t>(limits.sender_bytes));
  const std::uintmax_t after = StoreFileBytes(server_);
  std::printf("[ queue ] attacker holds %lld bytes; store grew by %lld bytes\n",
              static_cast<long long>(held), static_cast<long long>(after - before));
  EXPECT_LE(after - before, 2 * limits.sender_bytes + (256u << 10))
      << "the bound plus the store's own overhead (pages, log)";

  ASSERT_EQ(Status(victim.Login(v, "pv")), net::kReplyOk);
  const std::vector<net::TSocketTransmitParams> delivered = Queued(victim.Heartbeat(v, "pv"));
  ASSERT_FALSE(delivered.empty());
  EXPECT_EQ(delivered.front().Text(89), "real message");
}

// A third party confirms the push meant for bob under its exact serial; the
// relay must still count as unconfirmed, be queued and reach bob.
TEST_F(ServerAttacks, ConfirmationsFromAThirdPartyDoNotDropARelay) {
  TestClient alice(server_), eve(server_);
  TestClient bob(server_, /*confirm_pushes=*/false);
  const std::int64_t a = NewAccount(alice, "pa");
  const std::int64_t b = NewAccount(bob, "pb");
  ASSERT_EQ(Status(alice.Login(a, "pa")), net::kReplyOk);
  ASSERT_EQ(Status(bob.Login(b, "pb")), net::kReplyOk);
  ASSERT_EQ(Status(alice.ToMain(RelayRecord(a, b, Chat(a, "keep me")))), net::kReplyOk);
  const std::optional<Push> push = bob.WaitPush(22);
  ASSERT_TRUE(push);
  for (int i = 0; i < 3; ++i)
    eve.Transport().SendDialog("127.0.0.1", server_.MainPort(), RecordBuilder(144).Take(),
                               push->alsh, false);
  std::this_thread::sleep_for(900ms);  // past the confirmation wait
  const std::vector<net::TSocketTransmitParams> delivered = Queued(bob.Heartbeat(b, "pb"));
  ASSERT_EQ(delivered.size(), 1u) << "queued, not dropped";
  EXPECT_EQ(delivered.front().Text(89), "keep me");
}

// A heartbeat claims a billion points: it gets what the time online earned.
TEST(ServerPoints, AHeartbeatsClaimIsCappedToTheTimeOnline) {
  ServerProcess server({"--points-period-ms", "300"});
  ASSERT_TRUE(server.Start());
  TestClient client(server);
  const std::int64_t a = NewAccount(client, "pa");
  const auto logged_in = std::chrono::steady_clock::now();
  ASSERT_EQ(Status(client.Login(a, "pa")), net::kReplyOk);
  EXPECT_EQ(ReplyField(client.Heartbeat(a, "pa", "0", 1'000'000'000), 80), "0")
      << "nothing earned yet";
  std::this_thread::sleep_for(700ms);
  const std::int64_t total =
      net::ParseNumber(ReplyField(client.Heartbeat(a, "pa", "0", 1'000'000'000), 80), -1);
  const auto online_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - logged_in).count();
  EXPECT_GE(total, 10) << "two periods have passed";
  EXPECT_LE(total, 5 * (online_ms / 300 + 1));
  EXPECT_EQ(total % 5, 0);
  const std::int64_t again =
      net::ParseNumber(ReplyField(client.Heartbeat(a, "pa", "1", 1'000'000'000), 80), -1);
  EXPECT_LE(again - total, 5) << "what was claimed is not earned twice";
}

}  // namespace
}  // namespace corvane::testing
