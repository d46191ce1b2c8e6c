// Friends against the real corvane-server: two or three clients' contact
// engines on loopback. A finds B, asks, B approves, and both see each other
// online; B's new nick name reaches A's list; B falls silent and A sees it go
// offline under the server's offline rule; a push naming B from another
// address (another IP, or another port on B's IP) changes nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "contacts/all_groups.h"
#include "contacts/contact_list.h"
#include "contacts/friend_requests.h"
#include "contacts/profile_client.h"
#include "net/cipher_keys.h"
#include "net/client_command_dm.h"
#include "net/login_state.h"
#include "net/string_ciphers.h"
#include "raw_socket.h"
#include "server_process.h"

namespace corvane::testing {
namespace {

using net::Bytes;
using net::RecordBuilder;

// Drives two or three real contact clients against a live corvane-server on loopback and checks
// what each one's friend list shows. FriendClient bundles one client: it logs in with the same
// record the client sends, fetches its friend list, then heartbeats on its own thread so that
// queued server commands get dispatched. Engine callbacks are collected under lock_ for the test
// thread to read. ContactsServerTest starts the server with a 200 ms heartbeat, creates accounts
// through the admin tool, and sets add policies before pairing clients, because the add outcome
// depends on the target's policy.
constexpr const char* kPassword = "pw";
// The server's heartbeat period: a client of type 0 is offline after 3 x 2 x
// this much silence.
constexpr int kHeartbeatMs = 200;

// Polls `done` until it holds or `within` passes.
bool Eventually(const std::function<bool()>& done,
                std::chrono::milliseconds within = std::chrono::seconds(10)) {
  // Polls every 20 ms, so the default 10 s allows about 500 polls; the steady clock keeps
  // wall-clock changes from moving the deadline.
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last check after the deadline, so a condition that came true during the final sleep is not
  // reported as a timeout.
  return done();
}

// A logged-in client without windows: the data module, the login state, the
// groups and the three contact engines, with a heartbeat every 100 ms on a
// thread of its own.
class FriendClient {
 public:
  // Members are built in declaration order (dm_, state_, groups_ before the engines), so every
  // engine below gets references to objects that already exist.
  FriendClient(const ServerProcess& server, const std::string& account) {
    net::ClientCommandConfig config;
    config.local_port = 0;
    config.server_option = std::string(kLoopback) + ":" + std::to_string(server.MainPort());
    config.workers = 4;
    config.wait_reply_ms = 2000;
    dm_ = std::make_unique<net::TClientCommandDM>(config);
    // The module is opened before LogIn, because Port() and DirectRequest both use the open
    // socket.
    dm_->Open();
    groups_.Load(temp_ / "none.GRP");
    contacts::ContactEvents events;
    events.nick_changed = [this](const std::string& user, const std::string& nick) {
      Note("nick " + user + " " + nick);
    };
    contacts_ = std::make_unique<contacts::TContactList>(groups_, *dm_, state_, events);
    contacts::RequestEvents request_events;
    request_events.approval_asked = [this](std::shared_ptr<contacts::TAUser> user,
                                           const std::string& text) {
      // asked_ and lines_ are guarded by lock_, because the test thread reads them through
      // TakeRequest and Lines while events may still be arriving.
      std::lock_guard lock(lock_);
      asked_.push_back(user);
      lines_.push_back("asked by " + user->UserName + ": " + text);
    };
    request_events.notice = [this](const std::string& notice) { Note("notice " + notice); };
    requests_ = std::make_unique<contacts::TFriendRequests>(groups_, *contacts_, *dm_, state_,
                                                            request_events);
    profiles_ = std::make_unique<contacts::TProfileClient>(groups_, *dm_, state_);
    // The && short-circuits, so a failed login skips the friend-list fetch; the heartbeat thread
    // starts only for a client that is fully logged in.
    logged_in_ = LogIn(account) && contacts_->FetchFriendList();
    if (logged_in_) beat_ = std::jthread([this](std::stop_token stop) { Beat(stop); });
  }
  // Stops the heartbeat thread before the members it uses are destroyed.
  ~FriendClient() { GoSilent(); }

  bool LoggedIn() const { return logged_in_; }
  const std::string& Account() const { return account_; }
  contacts::TAllGroups& Groups() { return groups_; }
  contacts::TContactList& Contacts() { return *contacts_; }
  contacts::TFriendRequests& Requests() { return *requests_; }
  contacts::TProfileClient& Profiles() { return *profiles_; }
  net::TClientCommandDM& Dm() { return *dm_; }
  int Port() const { return dm_->Port(); }

  // Hands out requests oldest first, one per call, and returns nullptr when none are waiting, so
  // callers poll it inside Eventually.
  std::shared_ptr<contacts::TAUser> TakeRequest() {
    std::lock_guard lock(lock_);
    if (asked_.empty()) return nullptr;
    std::shared_ptr<contacts::TAUser> first = asked_.front();
    asked_.erase(asked_.begin());
    return first;
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(lock_);
    return lines_;
  }
  // The friend's status in this client's list, -1 when absent.
  int StatusOf(const std::string& account) {
    std::lock_guard lock(groups_.Lock());
    const contacts::TAUser* user = groups_.FindUser(account);
    return user ? user->Status : -1;
  }
  std::string NickOf(const std::string& account) {
    std::lock_guard lock(groups_.Lock());
    const contacts::TAUser* user = groups_.FindUser(account);
    return user ? user->NickName : "<none>";
  }

  // Stops beating and answering: the server hears nothing more from us.
  void GoSilent() {
    // A jthread that was never started is not joinable, so a client whose login failed only closes
    // its module.
    beat_.request_stop();
    if (beat_.joinable()) beat_.join();
    dm_->Close();
  }

 private:
  void Note(std::string line) {
    std::lock_guard lock(lock_);
    lines_.push_back(std::move(line));
  }

  // Sends the login on the server's main endpoint and, only when the reply is OK, fills the login
  // state from the reply's nick name and public address fields. Without that, the contact engines
  // would have no identity of their own.
  bool LogIn(const std::string& account) {
    dm_->SetOwnAccount(account);
    const std::string key = net::CommandKey();
    const Bytes login = RecordBuilder(1)
                            .Add(51, net::HexEncipher(account, key))
                            .Add(52, net::HexEncipher(kPassword, key))
                            .Add(53, kLoopback)
                            .Add(125, "0")
                            .AddNumber(54, Port())
                            .Add(55, "1")
                            .Add(194, "0")
                            .Add(90, "1002")
                            .Take();
    const net::Endpoint main = dm_->Servers().Main();
    Bytes reply;
    // Retries only while the reply is empty (nothing came back), at most 4 times; a non-empty
    // refusal ends the loop at once.
    for (int attempt = 0; attempt < 4 && reply.empty(); ++attempt)
      reply = dm_->DirectRequest(main.host, main.port, login, 0, true, {}, true);
    if (!net::IsReplyOk(reply)) return false;
    const net::TSocketTransmitParams values({}, reply);
    account_ = account;
    net::OwnUser me;
    me.account = account;
    me.password = kPassword;
    me.nickname = values.Text(99);
    me.status = 1;
    me.public_ip = values.Text(118);
    // A missing public port field reads as 0, not as an error.
    me.public_port = static_cast<int>(values.Int(119, 0));
    me.local_ip = kLoopback;
    me.local_port = Port();
    state_.SetMe(me);
    dm_->Session().SetNatType(0);
    // The session is marked logged in only after the reply is accepted, so a refused login leaves
    // it logged out.
    dm_->Session().SetLoggedIn(true);
    return true;
  }

  // The record is built once and re-sent every 100 ms, half of kHeartbeatMs. After a stop request,
  // the loop still finishes the request in flight and its sleep.
  void Beat(std::stop_token stop) {
    const Bytes beat = RecordBuilder(11)
                           .Add(51, account_)
                           .Add(52, kPassword)
                           .Add(55, "1")
                           .Add(66, "0")
                           .Add(67, "0")
                           .Add(90, "1002")
                           .Take();
    net::PeerAddress server;
    server.is_server_record = true;
    while (!stop.stop_requested()) {
      const Bytes reply = dm_->UserRequest(server, beat, {}, false);
      // Field 122 of an OK reply goes to DispatchQueued, so server-queued notices such as friend
      // requests reach the engines only through this thread.
      if (net::IsReplyOk(reply))
        dm_->DispatchQueued(net::TSocketTransmitParams({}, reply).Text(122));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Declared first and destroyed last, so the directory holding the unused group file outlives
  // everything that refers to it.
  TempDir temp_;
  std::unique_ptr<net::TClientCommandDM> dm_;
  net::LoginState state_;
  contacts::TAllGroups groups_;
  std::unique_ptr<contacts::TContactList> contacts_;
  std::unique_ptr<contacts::TFriendRequests> requests_;
  std::unique_ptr<contacts::TProfileClient> profiles_;
  std::mutex lock_;
  std::vector<std::shared_ptr<contacts::TAUser>> asked_;
  std::vector<std::string> lines_;
  std::string account_;
  bool logged_in_ = false;
  // Declared last so it is destroyed first; by then GoSilent in the destructor has already joined
  // it.
  std::jthread beat_;
};

class ContactsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 200 ms heartbeat makes the offline rule fire after 3 x 2 x 200 = 1200 ms of silence, well
    // inside Eventually's 10 s.
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{
        "--heartbeat-ms", std::to_string(kHeartbeatMs), "--relay-wait-ms", "400"});
    ASSERT_TRUE(server_->Start()) << "corvane-server did not start";
  }

  std::string NewAccount(const std::string& nick) {
    const ProcessRun run =
        server_->Admin({"create-account", "--password", kPassword, "--nick", nick});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The new account is the first line of the admin tool's output; with no newline, find yields
    // npos and the whole output is used.
    return run.out.substr(0, run.out.find('\n'));
  }

  std::unique_ptr<FriendClient> Online(const std::string& nick) {
    // EXPECT rather than ASSERT: a client whose login failed is still returned, and the caller's
    // later checks fail instead.
    auto client = std::make_unique<FriendClient>(*server_, NewAccount(nick));
    EXPECT_TRUE(client->LoggedIn());
    return client;
  }

  // `client` sets its add policy (0 approval, 1 anyone, 2 nobody) and nick name.
  static bool SetProfile(FriendClient& client, int policy, const std::string& nick,
                         const std::string& nick_at_opening) {
    // The profile is loaded first so that city and picture are sent back unchanged; only the nick
    // name and the add policy change.
    const auto loaded = client.Profiles().Load(client.Account(), kPassword);
    if (!loaded) return false;
    contacts::ProfileEdit edit;
    edit.nick_name = nick;
    edit.city = loaded->profile.city;
    edit.add_policy = policy;
    edit.picture = loaded->picture;
    return client.Profiles().Update(edit, nick_at_opening).accepted;
  }

  // a asks b, b approves: friends on both sides.
  static void MakeFriends(FriendClient& a, FriendClient& b) {
    // The search must find exactly the one account asked for before a request is sent from its
    // row.
    auto page = a.Requests().Search(b.Account());
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Rows().size(), 1u);
    EXPECT_EQ(a.Requests().Add(page->Rows()[0], "hello"),
              contacts::AddOutcome::kWaitingApproval);
    std::shared_ptr<contacts::TAUser> asker;
    // B's request arrives asynchronously through its heartbeat thread, so TakeRequest is polled
    // until it yields the asker.
    ASSERT_TRUE(Eventually([&] { return (asker = b.TakeRequest()) != nullptr; }));
    EXPECT_EQ(asker->UserName, a.Account());
    EXPECT_TRUE(asker->ViaServer);
    ASSERT_TRUE(b.Requests().Approve(asker, "welcome"));
    // A sees B online only after B's approval has travelled back, hence the polling here as well.
    ASSERT_TRUE(Eventually([&] { return a.StatusOf(b.Account()) == 1; }));
  }

  std::unique_ptr<ServerProcess> server_;
};

TEST_F(ContactsServerTest, FindAskApproveThenBothListsShowTheOtherOnline) {
  auto a = Online("alpha");
  auto b = Online("beta");
  // B's policy is set to 0 so that A's request waits for approval rather than adding B at once.
  ASSERT_TRUE(SetProfile(*b, 0, "beta", "beta"));
  MakeFriends(*a, *b);
  // Checked without waiting: approving is expected to put A into B's own list at once.
  EXPECT_EQ(b->StatusOf(a->Account()), 1);

  // A fresh fetch of the friend list agrees on both sides.
  ASSERT_TRUE(a->Contacts().FetchFriendList());
  ASSERT_TRUE(b->Contacts().FetchFriendList());
  EXPECT_EQ(a->StatusOf(b->Account()), 1);
  EXPECT_EQ(b->StatusOf(a->Account()), 1);
  EXPECT_EQ(a->NickOf(b->Account()), "beta");
  {
    std::lock_guard lock(a->Groups().Lock());
    const contacts::TAUser* user = a->Groups().FindUser(b->Account());
    ASSERT_NE(user, nullptr);
    // After the approval, A's entry for B carries B's loopback address and the port of B's own
    // socket.
    EXPECT_EQ(user->Ip, kLoopback);
    EXPECT_EQ(user->Port, b->Port());
    EXPECT_EQ(user->Direct, 1);
  }
  const auto lines = a->Lines();
  // The notice text is matched exactly, including the approval message "welcome" that B attached.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "notice " + b->Account() +
                          " 同意了您的邀请,好友已加载到您的好友列表中.\r\n附带信息: welcome"),
            lines.end());
}

TEST_F(ContactsServerTest, PoliciesAnyoneAndNobody) {
  auto a = Online("alpha");
  // This account's policy is never set, so a request to it is expected to be added without
  // approval.
  auto open = Online("open");
  auto closed = Online("closed");
  ASSERT_TRUE(SetProfile(*closed, 2, "closed", "closed"));

  auto page = a->Requests().Search(open->Account());
  ASSERT_TRUE(page && page->Rows().size() == 1);
  EXPECT_EQ(a->Requests().Add(page->Rows()[0], ""), contacts::AddOutcome::kAdded);
  EXPECT_EQ(a->StatusOf(open->Account()), 1);
  EXPECT_TRUE(Eventually([&] { return open->StatusOf(a->Account()) == 1; }));
  // Adding the same row again is recognised as a duplicate, not re-sent as a new request.
  EXPECT_EQ(a->Requests().Add(page->Rows()[0], ""), contacts::AddOutcome::kAlreadyFriend);

  page = a->Requests().Search(closed->Account());
  ASSERT_TRUE(page && page->Rows().size() == 1);
  // Policy 2 refuses outright, and nothing is added to A's list.
  EXPECT_EQ(a->Requests().Add(page->Rows()[0], ""), contacts::AddOutcome::kRefused);
  EXPECT_EQ(a->StatusOf(closed->Account()), -1);

  // Twenty random online users: the other two, never oneself.
  page = a->Requests().Search("");
  ASSERT_TRUE(page);
  // All three accounts are online, so an empty search returns exactly the two other accounts.
  EXPECT_EQ(page->Rows().size(), 2u);
  for (const auto& row : page->Rows()) EXPECT_NE(row.user_name, a->Account());
}

TEST_F(ContactsServerTest, AnApprovalWithoutARequestMakesNoFriends) {
  auto a = Online("alpha");
  auto b = Online("beta");
  // An approval built locally, for an account that never sent a request, must be refused by the
  // server.
  contacts::TAUser stranger(a->Account(), "alpha");
  EXPECT_FALSE(b->Requests().Approve(std::make_shared<contacts::TAUser>(stranger), ""));
  // A fresh fetch checks the server's own record, not only B's local state.
  ASSERT_TRUE(a->Contacts().FetchFriendList());
  EXPECT_EQ(a->StatusOf(b->Account()), -1);
}

TEST_F(ContactsServerTest, NewNickNameReachesTheFriendsList) {
  auto a = Online("alpha");
  auto b = Online("beta");
  ASSERT_TRUE(SetProfile(*b, 0, "beta", "beta"));
  MakeFriends(*a, *b);

  // The nick as it was when the profile was opened ("beta") is passed alongside the new one
  // ("Bee").
  ASSERT_TRUE(SetProfile(*b, 0, "Bee", "beta"));
  // A default-constructed stop_token can never be stopped, so the push runs to its end.
  b->Profiles().PushNickName(std::stop_token());
  EXPECT_TRUE(Eventually([&] { return a->NickOf(b->Account()) == "Bee"; }));
  // The server keeps it too.
  const auto loaded = a->Profiles().Load(b->Account(), "");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->profile.nick_name, "Bee");
  EXPECT_FALSE(loaded->own);
  EXPECT_TRUE(loaded->profile.id_number.empty());
}

TEST_F(ContactsServerTest, SilentFriendGoesOfflineInTheList) {
  auto a = Online("alpha");
  auto b = Online("beta");
  ASSERT_TRUE(SetProfile(*b, 0, "beta", "beta"));
  MakeFriends(*a, *b);
  // B stops heartbeating and closes its socket; the server alone must notice the silence.
  b->GoSilent();
  // Offline after 3 x 2 x kHeartbeatMs of silence, swept once a second.
  EXPECT_TRUE(Eventually([&] { return a->StatusOf(b->Account()) == 0; }));
  std::lock_guard lock(a->Groups().Lock());
  const contacts::TAUser* user = a->Groups().FindUser(b->Account());
  ASSERT_NE(user, nullptr);
  // Going offline also clears the Direct flag set while B was reachable.
  EXPECT_EQ(user->Direct, 0);
}

TEST_F(ContactsServerTest, APushNamingAFriendFromAnotherAddressIsDropped) {
  auto a = Online("alpha");
  auto b = Online("beta");
  ASSERT_TRUE(SetProfile(*b, 0, "beta", "beta"));
  MakeFriends(*a, *b);

  // Same record from B's own socket, from 127.0.0.2 and from another socket
  // on B's IP: only the first counts.
  for (const char* from : {"127.0.0.2", kLoopback}) {
    // Record 25 carries a nick name and record 2 a status of 0 for B; both come from sockets other
    // than B's own.
    SendPlain(from, a->Port(), 1,
              RecordBuilder(25).Add(51, b->Account()).Add(99, "impostor").Take());
    SendPlain(from, a->Port(), 2,
              RecordBuilder(2).Add(51, b->Account()).AddNumber(55, 0).Take());
  }
  // The genuine nick change goes through B's own transport from B's own socket.
  b->Dm().Transport().SendDialog(kLoopback, a->Port(),
                                 RecordBuilder(25).Add(51, b->Account()).Add(99, "real").Take(),
                                 b->Dm().Transport().NewSerial().alsh, false);
  // Waiting for the genuine nick to arrive gives the forged records time to be handled before the
  // checks below.
  EXPECT_TRUE(Eventually([&] { return a->NickOf(b->Account()) == "real"; }));
  // B is still online, which shows the forged status-0 record was dropped.
  EXPECT_EQ(a->StatusOf(b->Account()), 1);
  for (const std::string& line : a->Lines()) EXPECT_EQ(line.find("impostor"), std::string::npos);
}

}  // namespace
}  // namespace corvane::testing
