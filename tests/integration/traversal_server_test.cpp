// Address-translation traversal through the real corvane-server: a downloader
// asks a translated holder, through the server's relay of code 18, to send
// first; the holder's traversal notice reaches the downloader from the
// holder's own address, and that address (not the one the server listed)
// becomes the source; a notice from elsewhere naming that holder makes no
// source. The server fills in the requester's address as it saw
// it and refuses requests from anyone not logged in at their address.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/client_command_dm.h"
#include "net/client_command_handlers.h"
#include "net/login_client.h"
#include "platform/settings_store.h"
#include "raw_socket.h"
#include "server_process.h"
#include "share/source_traversal.h"
#include "share/traversal_records.h"
#include "support_dispatcher_trail.h"
#include "support_temp_dir.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// Not ASCII: the request carries it in GBK through the server and back.
constexpr const char* kFileId = "晴天.mp3\x03" "4000";

std::string CreateAccount(const ServerProcess& server) {
  const ProcessRun run = server.Admin({"create-account", "--password", "pw", "--nick", "peer"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string account = run.out;
  while (!account.empty() && (account.back() == '\n' || account.back() == '\r')) account.pop_back();
  return account;
}

std::int64_t AccountNumber(const std::string& text) {
  try {
    return std::stoll(text);
  } catch (const std::exception&) {
    return 0;
  }
}

// One client: its data module and handlers, with the traversal wired in as
// the transfer component wires it.
class Peer {
 public:
  Peer(const ServerProcess& server, int own_type, bool shares_the_file)
      : own_type_(own_type),
        shares_(shares_the_file),
        dm_(net::ClientCommandConfig{0, "127.0.0.1:" + std::to_string(server.MainPort()), 4,
                                     net::TXTcpUDP::kDefaultWaitReplyMs}),
        registry_(dir_ / "machine" / "registry.ini") {
    share::SourceTraversal::Timing timing;
    timing.probe_timeout_ms = 500;
    timing.look_every_ms = 100;
    traversal_ = std::make_unique<share::SourceTraversal>(share::SteadyMs, TraversalHooks(), timing);
    // The dispatcher's calls into the traversal, as the transfer component
    // routes them.
    net::DispatcherHooks hooks = RecordingHooks(trail_, {});
    hooks.note_traversal_address = [this](const std::string& account, const std::string& ip, int port) {
      traversal_->NoteTraversalAddress(AccountNumber(account), ip, port);
    };
    hooks.serve_connect_request = [this](const net::ConnectRequest& request) {
      {
        std::lock_guard lock(lock_);
        requests_.push_back(request);
      }
      traversal_->ServeConnectRequest(AccountNumber(request.requester_account), request.file_id,
                                      request.holder_path, request.requester_port, request.requester_ip,
                                      request.requester_type);
    };
    hooks.expects_traversal_notice = [this](const std::string& account,
                                            const net::TMySocketHandle& from) {
      return traversal_->ExpectsNoticeFrom(AccountNumber(account), from.peer_ip);
    };
    handlers_ = std::make_unique<net::ClientCommandHandlers>(
        dm_, RecordingEvents(trail_), std::move(hooks),
        net::CommandHandlerFolders{dir_ / "system", dir_ / "machine"});
    dm_.Open();
  }

  ~Peer() {
    dm_.Close();
    handlers_.reset();
    traversal_.reset();
  }

  bool LogIn(const std::string& account) {
    net::LoginSetup setup;
    setup.program_folder = dir_ / "program";
    setup.machine_folder = dir_ / "machine";
    setup.program_file = (dir_ / "program" / "corvane").string();
    setup.local_ip = "127.0.0.1";
    setup.random_0_19 = [] { return 0; };
    net::TLoginClient login(dm_, state_, registry_, setup);
    return login.Login(account, "pw") == net::LoginOutcome::kOk;
  }

  share::SourceTraversal& Traversal() { return *traversal_; }
  net::TClientCommandDM& Dm() { return dm_; }
  int Port() const { return dm_.Port(); }

  // The sources added, once `count` are there or after `wait`.
  std::vector<share::SourceOffer> Added(std::size_t count, std::chrono::milliseconds wait) {
    std::unique_lock lock(lock_);
    changed_.wait_for(lock, wait, [this, count] { return added_.size() >= count; });
    return added_;
  }
  std::vector<net::ConnectRequest> Requests() {
    std::lock_guard lock(lock_);
    return requests_;
  }

 private:
  share::SourceTraversal::Hooks TraversalHooks() {
    share::SourceTraversal::Hooks hooks;
    hooks.own_account = [this] { return AccountNumber(dm_.Session().OwnAccount()); };
    hooks.own_nat_type = [this] { return own_type_; };
    hooks.may_offer = [](const std::string&, std::int64_t) { return true; };
    hooks.request_dialog = [this](const std::string& host, int port, const std::string& record, bool wait,
                                  int timeout_ms) {
      return dm_.DirectRequest(host, port, record, timeout_ms, false, {}, wait);
    };
    // OnTellConMe as the data module sends it; the address in 95/96 is what
    // this side believes, which the server replaces.
    hooks.tell_con_me = [this](const std::string& file_id, const std::string& send_dir, std::int64_t holder) {
      const net::Endpoint main = dm_.Servers().Main();
      dm_.SendCommand(main.host, main.port,
                      share::BuildConnectRequest(AccountNumber(dm_.Session().OwnAccount()), "10.9.9.9", 1, holder,
                                                 file_id, send_dir, own_type_),
                      false);
    };
    hooks.add_source = [this](const share::SourceOffer& reached) {
      std::lock_guard lock(lock_);
      added_.push_back(reached);
      changed_.notify_all();
    };
    hooks.may_serve = [this](std::int64_t, const std::string& file_id, const std::string&) {
      return shares_ && file_id == kFileId;
    };
    return hooks;
  }

  const int own_type_;
  const bool shares_;
  TempDir dir_;
  Trail trail_;
  net::TClientCommandDM dm_;
  platform::SettingsStore registry_;
  net::LoginState state_;
  std::unique_ptr<share::SourceTraversal> traversal_;
  std::unique_ptr<net::ClientCommandHandlers> handlers_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<share::SourceOffer> added_;
  std::vector<net::ConnectRequest> requests_;
};

class TraversalServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start()) << "corvane-server did not start";
    downloader_account_ = CreateAccount(server_);
    holder_account_ = CreateAccount(server_);
  }
  share::SourceOffer Listed() const {
    // The address the server's source list gave: the holder's IP, at a port
    // nothing answers, as a translator's outside port is before the holder
    // sends first.
    return share::SourceOffer{kFileId, AccountNumber(holder_account_), "", false, 9, "127.0.0.1", 3};
  }
  ServerProcess server_;
  std::string downloader_account_;
  std::string holder_account_;
};

TEST_F(TraversalServerTest, AnOpenDownloaderReachesATranslatedHolderAtTheAddressItsNoticeCameFrom) {
  Peer downloader(server_, 0, false);
  Peer holder(server_, 3, true);
  ASSERT_TRUE(downloader.LogIn(downloader_account_));
  ASSERT_TRUE(holder.LogIn(holder_account_));

  ASSERT_TRUE(downloader.Traversal().OfferSource(Listed()));
  const auto added = downloader.Added(1, 10s);
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].account, AccountNumber(holder_account_));
  EXPECT_EQ(added[0].host, "127.0.0.1");
  EXPECT_EQ(added[0].port, holder.Port());
  EXPECT_EQ(added[0].nat_type, 3);

  // The holder heard the request with the requester's address as the server saw it.
  const auto requests = holder.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].requester_account, downloader_account_);
  EXPECT_EQ(requests[0].requester_ip, "127.0.0.1");
  EXPECT_EQ(requests[0].requester_port, downloader.Port());
  EXPECT_EQ(requests[0].file_id, kFileId);
  EXPECT_EQ(requests[0].requester_type, 0);
}

TEST_F(TraversalServerTest, AHolderThatCannotServeStaysSilentAndTheAttemptGivesUp) {
  Peer downloader(server_, 1, false);
  Peer holder(server_, 4, false);
  ASSERT_TRUE(downloader.LogIn(downloader_account_));
  ASSERT_TRUE(holder.LogIn(holder_account_));

  ASSERT_TRUE(downloader.Traversal().OfferSource(Listed()));
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (downloader.Traversal().RunningAttempts() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(downloader.Traversal().RunningAttempts(), 0u);
  EXPECT_TRUE(downloader.Added(1, 0ms).empty());
  EXPECT_EQ(holder.Requests().size(), 2u);  // two rounds, both relayed
}

TEST_F(TraversalServerTest, ANoticeNamingTheAwaitedHolderFromAnotherAddressMakesNoSource) {
  Peer downloader(server_, 0, false);
  Peer holder(server_, 3, false);  // cannot serve: sends no notice of its own
  ASSERT_TRUE(downloader.LogIn(downloader_account_));
  ASSERT_TRUE(holder.LogIn(holder_account_));

  ASSERT_TRUE(downloader.Traversal().OfferSource(Listed()));
  // While the downloader waits for the holder, someone elsewhere sends the
  // holder's notice, over and over.
  const RawSocket stranger("127.0.0.2");
  const std::string notice = share::BuildTraversalNotice(AccountNumber(holder_account_), 3);
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  for (std::int32_t serial = 1;
       downloader.Traversal().RunningAttempts() > 0 && std::chrono::steady_clock::now() < deadline; ++serial) {
    stranger.SendPlain(downloader.Port(), serial, notice);
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(downloader.Traversal().RunningAttempts(), 0u);
  EXPECT_TRUE(downloader.Added(1, 0ms).empty()) << "the stranger became a source";
}

TEST_F(TraversalServerTest, TheServerRefusesConnectRequestsNotFromTheRequestersSession) {
  Peer holder(server_, 3, true);
  ASSERT_TRUE(holder.LogIn(holder_account_));
  Peer stranger(server_, 0, false);  // not logged in
  const net::Endpoint main = stranger.Dm().Servers().Main();
  const auto ask = [&](const std::string& requester, const std::string& target) {
    const std::string record = share::BuildConnectRequest(AccountNumber(requester), "1.2.3.4", 5,
                                                          AccountNumber(target), kFileId, "", 0);
    return stranger.Dm().DirectRequest(main.host, main.port, record, 2000, false, {}, true);
  };
  // Naming a real account from elsewhere, or itself as the holder.
  EXPECT_EQ(net::BytesToInt4(ask(downloader_account_, holder_account_)), net::kReplyFail);

  Peer downloader(server_, 0, false);
  ASSERT_TRUE(downloader.LogIn(downloader_account_));
  const auto own = [&](const std::string& target) {
    const std::string record = share::BuildConnectRequest(AccountNumber(downloader_account_), "1.2.3.4", 5,
                                                          AccountNumber(target), kFileId, "", 0);
    return downloader.Dm().DirectRequest(main.host, main.port, record, 2000, false, {}, true);
  };
  EXPECT_EQ(net::BytesToInt4(own(downloader_account_)), net::kReplyFail);
  EXPECT_EQ(net::BytesToInt4(own("999999")), net::kReplyFail);  // not online
  EXPECT_TRUE(holder.Requests().empty());
  EXPECT_EQ(net::BytesToInt4(own(holder_account_)), net::kReplyOk);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (holder.Requests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  ASSERT_EQ(holder.Requests().size(), 1u);
  EXPECT_EQ(holder.Requests()[0].requester_port, downloader.Port());
}

}  // namespace
}  // namespace corvane::testing
