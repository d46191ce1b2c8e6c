// The client's command data module against the real corvane-server process:
// registration and login through the client's own request operations, the
// heartbeat's counters and queued commands, relay between two clients, and
// server notices reaching the client's handlers (and the same notice from a
// peer being ignored).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "net/ban_marker.h"
#include "net/cipher_keys.h"
#include "net/client_command_dm.h"
#include "net/client_command_handlers.h"
#include "net/string_ciphers.h"
#include "server_process.h"
#include "support_dispatcher_trail.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using net::Bytes;
using net::FieldList;
using net::PeerAddress;
using net::RecordBuilder;
using net::TClientCommandDM;

// Runs the client's command data module against a real corvane-server process and checks what
// reaches the client's handlers. Each Client registers and logs in with the same records the
// client sends, and heartbeats by hand so that queued server commands are dispatched on the test
// thread. Its handlers and an extra chat handler write into a Trail that the tests wait on.
// Server-issued notices, such as a duplicate login or a ban, must take effect, while the same
// notice sent straight from a peer must not.
constexpr const char* kLoopback = "127.0.0.1";

std::unique_ptr<ServerProcess> StartServer() {
  auto server = std::make_unique<ServerProcess>(std::vector<std::string>{"--relay-wait-ms", "400"});
  // Returns nullptr when the process fails to start, and SetUp asserts on that.
  return server->Start() ? std::move(server) : nullptr;
}

// A client without windows: the command data module, its handlers reporting
// into a trail, and a chat handler (code 22) that records "chat TEXT via
// SENDER" (SENDER "heartbeat" when delivered in a heartbeat reply).
class Client {
 public:
  explicit Client(const ServerProcess& server) {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = std::string(kLoopback) + ":" + std::to_string(server.MainPort());
    config.workers = 4;
    config.wait_reply_ms = 2000;
    dm_ = std::make_unique<TClientCommandDM>(config);
    handlers_ = std::make_unique<net::ClientCommandHandlers>(
        *dm_, RecordingEvents(trail_), RecordingHooks(trail_, {}),
        net::CommandHandlerFolders{SystemFolder(), temp_ / "machine"});
    dm_->RegisterHandler(22, [this](net::TSocketTransmitParams& chat) {
      // An empty peer IP marks a record handed over by DispatchQueued from a heartbeat reply
      // rather than received from the network.
      const std::string via =
          chat.sender.peer_ip.empty()
              ? std::string("heartbeat")
              : chat.sender.peer_ip + ":" + std::to_string(chat.sender.peer_port);
      trail_.Add("chat " + chat.Text(89) + " via " + via);
      return true;
    });
    // The chat handler is registered before Open.
    dm_->Open();
  }
  ~Client() {
    // The module is closed before its handlers are released, so nothing is dispatched to handlers
    // that are gone.
    dm_->Close();
    handlers_.reset();
  }

  TClientCommandDM& Dm() { return *dm_; }
  Trail& Reported() { return trail_; }
  std::filesystem::path SystemFolder() const { return temp_ / "system"; }
  int Port() const { return dm_->Port(); }
  const std::string& Account() const { return account_; }
  PeerAddress Relayed() const { return PeerAddress{account_, "", 0, false, false}; }
  PeerAddress Direct() const {
    return PeerAddress{account_, kLoopback, static_cast<std::uint16_t>(Port()), true, false};
  }

  // Fetches a verification code (21) and registers (4); the new account.
  std::string Register(const std::string& password) {
    // The reply's field 188 holds the verification code; it is read as a 4-byte integer and sent
    // back the same way in the registration.
    const FieldList code_list = dm_->ServerRequestList(RecordBuilder(21).Take(), true, true);
    EXPECT_FALSE(code_list.empty());
    Bytes code;
    net::FindField(code_list, 188, code);
    const FieldList done = dm_->ServerRequestList(RecordBuilder(4)
                                                      .Add(79, "1")
                                                      .Add(98, "0")
                                                      .Add(99, "nick")
                                                      .Add(52, password)
                                                      .Add(112, "1")
                                                      .Add(100, "0")
                                                      .Add(113, "answer")
                                                      .Add(109, "id")
                                                      .AddNumber(188, net::BytesToInt4(code))
                                                      .Take(),
                                                  true, true);
    EXPECT_FALSE(done.empty());
    // An empty string means registration failed; otherwise field 130 of the reply holds the new
    // account.
    if (done.empty() || !net::IsReplyOk(done[0])) return {};
    return net::FindFieldText(done, 130);
  }

  // The login command as the client sends it: 51 and 52 hex-ciphered, the
  // whole datagram enciphered, up to 4 attempts each under a new serial.
  Bytes LogIn(const std::string& account, const std::string& password) {
    dm_->SetOwnAccount(account);
    const std::string key = net::CommandKey();
    const Bytes login = RecordBuilder(1)
                            .Add(51, net::HexEncipher(account, key))
                            .Add(52, net::HexEncipher(password, key))
                            .Add(53, kLoopback)
                            .Add(125, "0")
                            .AddNumber(54, Port())
                            .Add(55, "1")
                            .Add(56,
                                 "123456"
                                 "0")
                            .Add(194, "0")
                            .Add(90, "1002")
                            .Take();
    const net::Endpoint main = dm_->Servers().Main();
    Bytes reply;
    // Retries only while nothing comes back, at most 4 times; a refusal ends the loop at once.
    for (int attempt = 0; attempt < 4 && reply.empty(); ++attempt)
      reply = dm_->DirectRequest(main.host, main.port, login, 0, true, {}, true);
    if (net::IsReplyOk(reply)) {
      account_ = account;
      dm_->Session().SetLoggedIn(true);
      // On success the message server's host comes from field 123 of the reply.
      dm_->Servers().SetMessageHost(net::TSocketTransmitParams({}, reply).Text(123));
    }
    // The raw reply is returned, so callers can tell a refusal (kReplyFail) from success.
    return reply;
  }

  // A heartbeat with counter 0 (the one that waits), and what the heartbeat
  // thread does with its reply: queued commands go to the dispatcher.
  Bytes Heartbeat(const std::string& password) {
    const Bytes beat = RecordBuilder(11)
                           .Add(51, account_)
                           .Add(52, password)
                           .Add(55, "1")
                           .Add(66, "0")
                           .Add(67, "0")
                           .Add(90, "1002")
                           .Take();
    PeerAddress server;
    server.is_server_record = true;
    const Bytes reply = dm_->UserRequest(server, beat, {}, false);
    // Only an OK reply's field 122 is dispatched; for a plain counter it carries nothing to
    // handle.
    if (net::IsReplyOk(reply)) dm_->DispatchQueued(net::TSocketTransmitParams({}, reply).Text(122));
    return reply;
  }

 private:
  TempDir temp_;
  Trail trail_;
  std::string account_;
  std::unique_ptr<TClientCommandDM> dm_;
  std::unique_ptr<net::ClientCommandHandlers> handlers_;
};

Bytes Chat(const std::string& from, const std::string& text) {
  return RecordBuilder(22).Add(60, from).Add(89, text).Take();
}

std::int32_t Raw4(const Bytes& reply, std::int32_t tag) {
  // Reads the tag's text and interprets it as a 4-byte integer, the form the server uses for its
  // counters.
  return net::BytesToInt4(net::TSocketTransmitParams({}, reply).Text(tag));
}

class DispatcherServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = StartServer();
    ASSERT_TRUE(server_) << "corvane-server did not start";
  }
  // A registered and logged-in client.
  std::unique_ptr<Client> Online(const std::string& password = "pw") {
    auto client = std::make_unique<Client>(*server_);
    const std::string account = client->Register(password);
    EXPECT_FALSE(account.empty());
    // EXPECT rather than ASSERT: the client is returned even if registration or login failed.
    EXPECT_TRUE(net::IsReplyOk(client->LogIn(account, password)));
    return client;
  }
  std::unique_ptr<ServerProcess> server_;
};

TEST_F(DispatcherServerTest, RegisterThenLogInAndAWrongPasswordIsRefused) {
  Client client(*server_);
  const std::string account = client.Register("secret");
  ASSERT_FALSE(account.empty());

  EXPECT_EQ(net::BytesToInt4(client.LogIn(account, "wrong")), net::kReplyFail);
  // A refused login leaves the session logged out.
  EXPECT_FALSE(client.Dm().Session().LoggedIn());

  const Bytes reply = client.LogIn(account, "secret");
  ASSERT_TRUE(net::IsReplyOk(reply));
  // Field 119 of the reply echoes the port the client's socket is bound to.
  EXPECT_EQ(net::TSocketTransmitParams({}, reply).Text(119), std::to_string(client.Port()));
  EXPECT_EQ(client.Dm().Servers().Message().host, kLoopback);
  EXPECT_EQ(client.Dm().Servers().Message().port, server_->MessagePort());
  // Transport serials are prefixed with the numeric account once logged in.
  EXPECT_EQ(client.Dm().Transport().SerialPrefix(), std::stoi(account));
}

TEST_F(DispatcherServerTest, HeartbeatCarriesTheRawCounters) {
  auto first = Online();
  auto second = Online();
  const Bytes beat = first->Heartbeat("pw");
  ASSERT_TRUE(net::IsReplyOk(beat));
  // Field 121 counts the users online, and both clients are logged in.
  EXPECT_EQ(Raw4(beat, 121), 2) << "two users online";
  EXPECT_EQ(Raw4(beat, 122), 0) << "no shared files";
  EXPECT_TRUE(first->Reported().Entries().empty()) << "a plain counter dispatches nothing";
}

TEST_F(DispatcherServerTest, RelayedChatIsPushedToTheOnlineAddresseesDispatcher) {
  auto alice = Online("pa");
  auto bob = Online("pb");
  // Sending to Relayed() goes through the server and returns an empty reply without waiting.
  EXPECT_EQ(alice->Dm().UserRequest(bob->Relayed(), Chat(alice->Account(), "hello"), {}, false), "")
      << "a relayed record is not waited for";
  EXPECT_TRUE(
      bob->Reported().WaitFor("chat hello via 127.0.0.1:" + std::to_string(server_->MainPort())));

  // Straight to a directly reachable user, answered by its dispatcher.
  EXPECT_TRUE(alice->Dm().UserRequestOk(bob->Direct(), Chat(alice->Account(), "direct"), false));
  // The direct chat comes from alice's own port, not through the server.
  EXPECT_TRUE(
      bob->Reported().WaitFor("chat direct via 127.0.0.1:" + std::to_string(alice->Port())));
}

TEST_F(DispatcherServerTest, RelayForAnOfflineUserArrivesInOrderWithItsHeartbeat) {
  auto alice = Online("pa");
  Client bob(*server_);
  const std::string b = bob.Register("pb");
  ASSERT_FALSE(b.empty());
  // The server's answers to the relays reach alice's dispatcher like any reply;
  // counting them tells when both records are queued.
  alice->Dm().RegisterHandler(net::kReplyOk, [&alice](net::TSocketTransmitParams& reply) {
    // auto_reply is set to false so the server's answer is not answered in turn; each call adds
    // one "relay taken" entry.
    reply.auto_reply = false;
    alice->Reported().Add("relay taken");
    return true;
  });
  const PeerAddress to_bob{b, "", 0, false, false};
  // The server takes requests on several workers: the second relay goes once
  // the first is queued, so the queue's order is the order sent.
  alice->Dm().UserRequestWithRetry(to_bob, Chat(alice->Account(), "one"), false);
  // Waiting for the first answer before the second send keeps the server's queue in send order.
  ASSERT_TRUE(alice->Reported().WaitFor("relay taken", 1));
  alice->Dm().UserRequestWithRetry(to_bob, Chat(alice->Account(), "two"), false);
  ASSERT_TRUE(alice->Reported().WaitFor("relay taken", 2));

  ASSERT_TRUE(net::IsReplyOk(bob.LogIn(b, "pb")));
  const Bytes beat = bob.Heartbeat("pb");
  ASSERT_TRUE(net::IsReplyOk(beat));
  // With records queued, the beat returns them in field 122 and counter 121 reads 0.
  EXPECT_EQ(Raw4(beat, 121), 0) << "a beat with queued records leaves the counters alone";
  EXPECT_EQ(bob.Reported().Entries(),
            (std::vector<std::string>{"chat one via heartbeat", "chat two via heartbeat"}))
      << "each relayed once, in order";
  EXPECT_TRUE(net::IsReplyOk(bob.Heartbeat("pb")));
  // The second beat delivers nothing new, so each queued record is handed out once.
  EXPECT_EQ(bob.Reported().Entries().size(), 2u) << "delivered records leave the queue";
}

TEST_F(DispatcherServerTest, ASecondLoginElsewhereReachesTheOlderClientsDispatcher) {
  auto first = Online("pa");
  Client second(*server_);
  // The same account logs in from a second client while the first is still logged in.
  ASSERT_TRUE(net::IsReplyOk(second.LogIn(first->Account(), "pa")));
  EXPECT_TRUE(first->Reported().WaitFor("duplicate_login"));
  EXPECT_TRUE(first->Dm().Session().DuplicateLogin());
  // Only the older client is told of the duplicate login.
  EXPECT_FALSE(second.Dm().Session().DuplicateLogin());
}

TEST_F(DispatcherServerTest, BanFromTheServerIsObeyedAndTheSameNoticeFromAPeerIsNot) {
  auto target = Online("pa");
  auto peer = Online("pb");
  const Bytes forged = RecordBuilder(38)
                           .Add(51, net::HexEncipher(target->Account(), net::CommandKey()))
                           .Add(79, "0")
                           .Take();
  // Sent straight from the peer to the target's port; an empty result shows the target sent no
  // answer.
  EXPECT_EQ(peer->Dm().DirectRequest(kLoopback, target->Port(), forged, 1000, false, {}, true), "")
      << "no answer to a peer's ban notice";
  EXPECT_FALSE(net::BanMarkerExists(target->SystemFolder()));
  // The forged notice left no ban marker and reached no handler.
  EXPECT_TRUE(target->Reported().Entries().empty());

  const ProcessRun ban = server_->Admin({"ban", target->Account()});
  ASSERT_EQ(ban.exit_code, 0) << ban.err;
  // The same notice sent by the server through the admin tool is obeyed: the handler reports it.
  EXPECT_TRUE(target->Reported().WaitFor("banned"));
  EXPECT_TRUE(net::BanMarkerExists(target->SystemFolder()));
  // The ban marker is written only in the banned client's system folder.
  EXPECT_FALSE(net::BanMarkerExists(peer->SystemFolder()));
}

}  // namespace
}  // namespace corvane::testing
