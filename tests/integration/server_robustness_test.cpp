// corvane-server under bad input and hard stops: garbage, truncated, tampered
// and unknown datagrams, a flood from one address, and SIGKILL in the middle
// of a registration load. It must keep answering and keep every committed
// account.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>

#include "net/cipher_keys.h"
#include "net/dialog_datagram.h"
#include "net/string_ciphers.h"
#include "server_process.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// A plain UDP socket: sends bytes as they are and tells whether anything came back.
class RawSocket {
 public:
  // Binding to port 0 on loopback lets the system pick a free port, so each RawSocket is a
  // separate sender address to the server.
  RawSocket() : socket_(io_, asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0)) {}
  void Send(int port, const Bytes& bytes) {
    // Send errors are ignored; the tests only check whether anything comes back.
    asio::error_code ignored;
    socket_.send_to(asio::buffer(bytes),
                    asio::ip::udp::endpoint(asio::ip::make_address_v4("127.0.0.1"),
                                            static_cast<unsigned short>(port)),
                    0, ignored);
  }
  bool AnythingWithin(std::chrono::milliseconds wait) {
    // poll only reports readability and reads nothing. A timeout and an error both return false.
    pollfd fd{socket_.native_handle(), POLLIN, 0};
    return poll(&fd, 1, static_cast<int>(wait.count())) == 1;
  }

 private:
  asio::io_context io_;
  asio::ip::udp::socket socket_;
};

// The same 8-byte serial frames every datagram built in these tests.
Bytes Serial() { return Bytes("\x05\x00\x00\x00\x01\x00\x00\x00", 8); }

TEST(ServerRobustness, BadDatagramsGetNoAnswerAndChangeNothing) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  TestClient client(server);
  // create-account prints the new number, and on a fresh server the first is 10000.
  ASSERT_EQ(server.Admin({"create-account", "--password", "pw"}).out, "10000\n");
  ASSERT_EQ(Status(client.Login(10000, "pw")), net::kReplyOk);

  const std::string key = net::DatagramKey();
  const Bytes login = TestClient::LoginRecord(10000, "pw", 1);
  // true enciphers the login with DatagramKey. Flipping one bit in the middle byte must make the
  // server drop it rather than answer.
  Bytes tampered = net::DialogDatagrams(login, Serial(), true, key).front();
  tampered[tampered.size() / 2] ^= 0x20;
  const Bytes plain = net::DialogDatagrams(RecordBuilder(21).Take(), Serial(), false, key).front();
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty-ish", Bytes("0", 1)},
      {"truncated header", plain.substr(0, 12)},
      {"declared longer than sent", plain.substr(0, plain.size() - 2)},
      {"tampered enciphered login", tampered},
      {"unknown code 99", net::DialogDatagrams(RecordBuilder(99).Take(), Serial(), false, key)[0]},
      {"a reply record", net::DialogDatagrams(RecordBuilder(144).Take(), Serial(), false, key)[0]},
      {"a failure record", net::DialogDatagrams(RecordBuilder(145).Take(), Serial(), false, key)[0]},
      {"record of 2 bytes", net::DialogDatagrams(Bytes("\x01\x00", 2), Serial(), false, key)[0]},
      {"unknown code, negative field length",
       net::DialogDatagrams(net::IntToBytes4(99) + net::IntToBytes4(-5), Serial(), false, key)[0]},
      {"raw kind 1", Bytes("1abc")},
      {"kind 5", Bytes("5abc")},
      {"piece 3 of 2", "0" + Serial() + "33/2" + net::IntToBytes4(1) + "x"},
  };
  for (const auto& [what, bytes] : cases) {
    // A fresh socket per case keeps a late answer to one case from being counted against the next.
    RawSocket socket;
    for (int port : {server.MainPort(), server.MessagePort()}) socket.Send(port, bytes);
    EXPECT_FALSE(socket.AnythingWithin(300ms)) << what;
  }
  // Seed 7 makes the noise the same on every run: 300 datagrams of 0 to 1499 random bytes.
  std::mt19937 random(7);
  RawSocket noise;
  for (int i = 0; i < 300; ++i) {
    Bytes bytes(random() % 1500, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    // On even rounds with a nonempty buffer, the first byte becomes '0' or '9'. i % 4 / 2 is 0 for
    // i = 0 and 1 for i = 2, so the two alternate.
    if (!bytes.empty() && i % 2 == 0) bytes[0] = "09"[i % 4 / 2];
    // Odd rounds go to the main port and even rounds to the message port.
    noise.Send(i % 2 ? server.MainPort() : server.MessagePort(), bytes);
  }
  // A well-framed login whose fields are cut short is refused, not crashed on.
  EXPECT_EQ(Status(client.ToMain(net::IntToBytes4(1) + net::IntToBytes4(-5), true)),
            net::kReplyFail);
  // Here the field declares 40 bytes, but only a few follow.
  EXPECT_EQ(Status(client.ToMain(net::IntToBytes4(1) + net::IntToBytes4(40) + "3\0\0\0AB", true)),
            net::kReplyFail);
  EXPECT_TRUE(server.Running());
  // The heartbeat and a fresh login show the noise neither stopped the server nor changed the
  // account.
  EXPECT_EQ(Status(client.Heartbeat(10000, "pw")), net::kReplyOk) << "still answering";
  TestClient fresh(server);
  EXPECT_EQ(Status(fresh.Login(10000, "pw")), net::kReplyOk) << "the account is intact";
}

TEST(ServerRobustness, AFloodFromOneAddressDoesNotStarveOthers) {
  // With a per-address rate of 50 and burst of 100, the flooder soon exhausts its own budget,
  // while the client's address keeps a separate one.
  ServerProcess server({"--rate", "50", "--burst", "100"});
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(server.Admin({"create-account", "--password", "pw"}).exit_code, 0);
  std::atomic<bool> flooding = true;
  std::thread flood([&] {
    RawSocket socket;
    const Bytes datagram =
        net::DialogDatagrams(RecordBuilder(21).Take(), Serial(), false, net::DatagramKey())[0];
    for (int i = 0; i < 200'000 && flooding; ++i) socket.Send(server.MainPort(), datagram);
  });
  TestClient client(server);
  int answered = 0;
  for (int i = 0; i < 20; ++i)
    if (Status(client.ToMain(RecordBuilder(21).Take())) == net::kReplyOk) ++answered;
  const Bytes login = client.Login(10000, "pw");
  // The flood stops only after the client's requests and login are done, so all of them competed
  // with it.
  flooding = false;
  flood.join();
  EXPECT_GE(answered, 15) << "the flooder spends only its own budget (UDP may drop a few)";
  EXPECT_EQ(Status(login), net::kReplyOk);
  EXPECT_TRUE(server.Running());
}

TEST(ServerRobustness, SigkillDuringRegistrationsLosesNoConfirmedAccount) {
  // The checking logins all come from one address: lift its request budget.
  ServerProcess server({"--rate", "1000000", "--burst", "1000000"});
  // The restart below must find every account whose registration got an OK reply.
  ASSERT_TRUE(server.Start());
  std::mutex lock;
  std::vector<std::pair<std::int64_t, std::string>> confirmed;
  std::atomic<bool> running = true;
  std::vector<std::thread> registrars;
  // Four threads register in a loop. Code 21 fetches a code under 188, and code 4 registers with
  // it. A pair is recorded only after the OK reply.
  for (int t = 0; t < 4; ++t) {
    registrars.emplace_back([&, t] {
      TestClient client(server);
      for (int i = 0; running; ++i) {
        const Bytes code = client.ToMain(RecordBuilder(21).Take());
        // Any failed request, including one lost to the kill, ends that thread's loop.
        if (Status(code) != net::kReplyOk) break;
        const std::string password = "pw-" + std::to_string(t) + "-" + std::to_string(i);
        const Bytes reply = client.ToMain(
            RecordBuilder(4).Add(99, "n").Add(52, password)
                .AddNumber(188, net::BytesToInt4(ReplyField(code, 188))).Take());
        if (Status(reply) != net::kReplyOk) break;
        std::lock_guard guard(lock);
        confirmed.emplace_back(net::ParseNumber(ReplyField(reply, 130), 0), password);
      }
    });
  }
  std::this_thread::sleep_for(1500ms);
  // A process ended by SIGKILL reports 128 plus the signal number.
  EXPECT_EQ(server.Stop(SIGKILL), 128 + SIGKILL);
  // This flag is cleared only after the kill, so the threads were still registering when it hit.
  running = false;
  for (std::thread& t : registrars) t.join();
  // More than 10 confirmations shows real registration load was under way before the kill.
  ASSERT_GT(confirmed.size(), 10u);

  ASSERT_TRUE(server.Start());
  TestClient client(server);
  for (const auto& [account, password] : confirmed)
    EXPECT_EQ(Status(client.Login(account, password)), net::kReplyOk) << account;
}

TEST(ServerRobustness, SigtermEndsCleanlyAndSessionsSurviveARestart) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  ASSERT_EQ(server.Admin({"create-account", "--password", "pw"}).exit_code, 0);
  TestClient client(server);
  ASSERT_EQ(Status(client.Login(10000, "pw")), net::kReplyOk);
  // SIGTERM here and SIGINT below both end the process with exit code 0.
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  // The restarted server listens on new ports; the session is matched by the
  // client's address, which did not change.
  ASSERT_TRUE(server.Start());
  // The session from before the restart is still listed online.
  EXPECT_EQ(server.Admin({"online"}).out, "10000\n");
  EXPECT_EQ(Status(client.Heartbeat(10000, "pw")), net::kReplyOk);
  EXPECT_EQ(Status(client.Heartbeat(10000, "wrong")), net::kReplyFail);
  EXPECT_EQ(server.Stop(SIGINT), 0);
}

// Keeps every core busy while it lives.
class CpuLoad {
 public:
  CpuLoad() {
    // At least two threads start, even when hardware_concurrency reports 0 or 1.
    for (unsigned i = 0; i < std::max(2u, std::thread::hardware_concurrency()); ++i)
      threads_.emplace_back([this] {
        // volatile keeps the spin from being optimized away. A relaxed load is enough for a stop
        // flag.
        volatile std::uint64_t spin = 0;
        while (running_.load(std::memory_order_relaxed)) spin = spin + 1;
      });
  }
  ~CpuLoad() {
    // The flag is cleared before joining, or the joins would wait forever.
    running_ = false;
    for (std::thread& thread : threads_) thread.join();
  }

 private:
  std::atomic<bool> running_{true};
  std::vector<std::thread> threads_;
};

// A stop that arrives while the server is still starting its listeners must
// not be lost: every stop, right after the listening line and with every core
// busy, ends the process within two seconds.
TEST(ServerRobustness, StopsPromptlyRightAfterStartingUnderLoad) {
  // The load lasts for all 200 rounds.
  const CpuLoad load;
  ServerProcess server;
  for (int round = 0; round < 200; ++round) {
    ASSERT_TRUE(server.Start()) << "round " << round;
    // StopWithin gives no value when the process is still running after 2 s.
    const std::optional<int> exit_code = server.StopWithin(2s);
    ASSERT_TRUE(exit_code.has_value()) << "round " << round << ": still running 2 s after SIGTERM";
    ASSERT_EQ(*exit_code, 0) << "round " << round;
  }
}

}  // namespace
}  // namespace corvane::testing
