// Login, account and service threads against the real corvane-server on
// loopback: the client's own engine (command data module, login client,
// heartbeat, downloads) talking to the server process.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "app/account_history.h"
#include "net/client_command_dm.h"
#include "net/keyword_lists.h"
#include "net/login_client.h"
#include "net/machine_registration_file.h"
#include "net/net_services.h"
#include "net/password_recovery.h"
#include "net/personal_domain.h"
#include "net/registration.h"
#include "platform/settings_store.h"
#include "server_process.h"
#include "support_temp_dir.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

// One client: its data module on a free port, its folders in a temporary
// folder, its registry file there too.
class LoginRig {
 public:
  // Config slot 0 gives the data module a free local port, and the main server address points at
  // the given port. An attempt timeout of 0 is passed through as is, and only NoServerGivesNoReply
  // sets a short one. random_0_19 always returns 0, so the login's random pick is the same on
  // every run.
  explicit LoginRig(int main_port, int attempt_timeout_ms = 0)
      : dm_(net::ClientCommandConfig{0, "127.0.0.1:" + std::to_string(main_port), 4,
                                     net::TXTcpUDP::kDefaultWaitReplyMs}),
        registry_(dir_ / "machine" / "registry.ini") {
    // The data module is opened before the login client is built on top of it.
    dm_.Open();
    net::LoginSetup setup;
    setup.program_folder = dir_ / "program";
    setup.machine_folder = dir_ / "machine";
    setup.program_file = (dir_ / "program" / "corvane").string();
    setup.local_ip = "127.0.0.1";
    setup.attempt_timeout_ms = attempt_timeout_ms;
    setup.random_0_19 = [] { return 0; };
    // The login client keeps references to dm_, state_ and registry_. Those members are declared
    // before login_, so they outlive it.
    login_ = std::make_unique<net::TLoginClient>(dm_, state_, registry_, setup);
  }
  // dm_ is closed in the destructor body, which runs before any member, including login_, is
  // destroyed.
  ~LoginRig() { dm_.Close(); }

  net::TClientCommandDM& Dm() { return dm_; }
  net::LoginState& State() { return state_; }
  net::TLoginClient& Login() { return *login_; }
  platform::SettingsStore& Registry() { return registry_; }
  const TempDir& Dir() const { return dir_; }

 private:
  // dir_ is declared first so it is constructed before dm_ and registry_. The constructor's
  // initializers for those two build paths from dir_.
  TempDir dir_;
  net::TClientCommandDM dm_;
  platform::SettingsStore registry_;
  net::LoginState state_;
  std::unique_ptr<net::TLoginClient> login_;
};

// Runs the server's admin create-account command and returns what it printed, minus trailing CR
// and LF, which is the new account number as text. A failed exit code is only reported with
// EXPECT, so the caller still gets the output.
std::string CreateAccount(const ServerProcess& server, const std::string& password,
                          const std::string& nick) {
  const ProcessRun run = server.Admin({"create-account", "--password", password, "--nick", nick});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::string account = run.out;
  while (!account.empty() && (account.back() == '\n' || account.back() == '\r')) account.pop_back();
  return account;
}

// Uses localtime_r, the POSIX variant that writes into the caller's struct instead of shared
// static storage.
std::tm Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// A successful login should fill the session, the own user, the program values and the server
// list. It should also record the account in the machine's history and registry, with the values
// checked below.
TEST(LoginWithServer, SuccessTakesTheReplyIntoTheProgram) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string account = CreateAccount(server, "pw", "Tester");
  LoginRig rig(server.MainPort());
  ASSERT_EQ(rig.Login().Login(account, "pw"), net::LoginOutcome::kOk);

  EXPECT_TRUE(rig.Dm().Session().LoggedIn());
  EXPECT_EQ(rig.Dm().Session().OwnAccount(), account);
  const net::OwnUser me = rig.State().Me();
  EXPECT_EQ(me.nickname, "Tester");
  EXPECT_EQ(me.status, 1);
  EXPECT_EQ(me.public_ip, "127.0.0.1");
  EXPECT_EQ(me.public_port, rig.Dm().Port());
  // "1.002" is the latest version the server reports. The version check test below treats it as
  // found version 1002.
  EXPECT_EQ(rig.State().Values().latest_version, "1.002");
  EXPECT_EQ(rig.Dm().Servers().Message().host, "127.0.0.1") << "tag 123";
  // First login on this machine: no stored type, public address: type 0, checked.
  EXPECT_EQ(rig.Login().LastNatType(), 0);
  EXPECT_TRUE(rig.Login().LastNatCheck());
  EXPECT_FALSE(rig.State().NatCheckMarked()) << "the keep-alive mark needs a private address";

  EXPECT_EQ(app::TAccountHistory(rig.Dir() / "machine").Load(),
            std::vector<std::string>{account});
  EXPECT_EQ(rig.Registry().ReadString(net::TLoginClient::kRegistryKey, "LastUserID"), account);
  EXPECT_EQ(rig.Registry().ReadString(net::TLoginClient::kRegistryKey, "LastUserNickName"),
            "Tester");
  EXPECT_EQ(rig.Registry().ReadInteger(net::TLoginClient::kRegistryKey, "LastUserPort", 0),
            rig.Dm().Port());
  EXPECT_EQ(rig.Registry().ReadString(net::TLoginClient::kRegistryKey, "Path"),
            (rig.Dir() / "program" / "corvane").string());

  // The server now shows the session; status 2 is confirmed, status 0 quitting ends it.
  EXPECT_TRUE(server.WaitOnline(account));
  // A status change sent with false waits for the server's confirmation, so it returns true.
  // Status 0 sent with true is not waited on and returns false, yet the local status still becomes
  // 0.
  EXPECT_TRUE(rig.Login().SendStatus(2, false));
  EXPECT_EQ(rig.State().Status(), 2);
  EXPECT_FALSE(rig.Login().SendStatus(0, true)) << "status 0 is sent without waiting";
  EXPECT_EQ(rig.State().Status(), 0);
  // The server drops the session on its own schedule, so the admin "online" listing is polled
  // every 50 ms for up to 5 seconds before the final check.
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server.Admin({"online"}).out.find(account) != std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server.Admin({"online"}).out.find(account), std::string::npos);
}

TEST(LoginWithServer, WrongPasswordIsRefused) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string account = CreateAccount(server, "pw", "Tester");
  LoginRig rig(server.MainPort());
  // A refused login leaves the session logged out and writes nothing to the account history. The
  // history is written only on success.
  EXPECT_EQ(rig.Login().Login(account, "wrong"), net::LoginOutcome::kRefused);
  EXPECT_FALSE(rig.Dm().Session().LoggedIn());
  EXPECT_TRUE(app::TAccountHistory(rig.Dir() / "machine").Load().empty());
}

TEST(LoginWithServer, NoServerGivesNoReply) {
  // A port nobody listens on, and short waits.
  LoginRig rig(1, 300);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(rig.Login().Login("10000", "pw"), net::LoginOutcome::kNoReply);
  EXPECT_FALSE(rig.Dm().Session().LoggedIn());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << "four short attempts";
}

TEST(HeartbeatWithServer, OnlyTheFirstOfSixWaitsAndQueuedRelaysArrive) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  const std::string me = CreateAccount(server, "pw", "Me");
  const std::string other = CreateAccount(server, "pw2", "Other");

  // While we are offline, the other account relays a record to us: it is queued.
  TestClient sender(server);
  ASSERT_TRUE(net::IsReplyOk(sender.Login(std::stoll(other), "pw2")));
  // The inner record 77 carries the sender in field 51 and the text in field 99. It is wrapped in
  // record 20, with the sender in field 82, the recipient in 83 and the inner record in 84.
  const net::Bytes inner = net::RecordBuilder(77).Add(51, other).Add(99, "hello").Take();
  ASSERT_TRUE(net::IsReplyOk(sender.ToMain(
      net::RecordBuilder(20).Add(82, other).Add(83, me).Add(84, inner).Take())));

  LoginRig rig(server.MainPort());
  std::mutex lock;
  std::vector<std::string> delivered;
  // The handler is registered before login so the queued relay is caught when it arrives. It can
  // run on another thread than the test, so delivered is guarded by the mutex.
  rig.Dm().RegisterHandler(77, [&](net::TSocketTransmitParams& command) {
    std::lock_guard guard(lock);
    delivered.push_back(command.Text(99));
    return true;
  });
  ASSERT_EQ(rig.Login().Login(me, "pw"), net::LoginOutcome::kOk);

  std::vector<net::OnlineCounters> counters;
  net::THeartbeat heartbeat(rig.Dm(), rig.State(),
                            {[&](const net::OnlineCounters& c) { counters.push_back(c); }, {}});
  std::vector<int> seen;
  std::vector<bool> waited, replied;
  // Seven beats cover one full cycle of the counter, which runs 0 to 5 and wraps to 0, plus the
  // first beat of the next cycle.
  for (int i = 0; i < 7; ++i) {
    const net::HeartbeatResult r = heartbeat.Beat();
    seen.push_back(r.counter);
    waited.push_back(r.waited);
    replied.push_back(r.replied);
  }
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 0}));
  EXPECT_EQ(waited, (std::vector<bool>{true, false, false, false, false, false, true}));
  EXPECT_EQ(replied, waited) << "the server answers every beat; only counter 0 reads it";
  {
    std::lock_guard guard(lock);
    EXPECT_EQ(delivered, std::vector<std::string>{"hello"}) << "delivered once, in the first beat";
  }
  // The first beat carried the queue (users 0, counters untouched); the seventh the counts.
  ASSERT_EQ(counters.size(), 1u);
  // Both the sender's test session and this rig are logged in, so the reported user count is 2.
  EXPECT_EQ(counters[0].users, 2);
}

TEST(HeartbeatWithServer, PointsReportedOnceReachTheTotal) {
  // Points come with time online: a short period lets the test earn them.
  ServerProcess server({"--points-period-ms", "100"});
  ASSERT_TRUE(server.Start());
  const std::string me = CreateAccount(server, "pw", "Me");
  LoginRig rig(server.MainPort());
  ASSERT_EQ(rig.Login().Login(me, "pw"), net::LoginOutcome::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  std::vector<std::int64_t> totals;
  net::THeartbeat heartbeat(rig.Dm(), rig.State(),
                            {{}, [&](std::int64_t total) { totals.push_back(total); }});
  // Five points are queued to report and sent with the next beat. The total the server returns
  // reaches the callback and is stored in the state, and both equal 5.
  rig.State().AddPointsToReport(5);
  heartbeat.Beat();
  EXPECT_EQ(totals, std::vector<std::int64_t>{5});
  EXPECT_EQ(rig.State().PointsTotal(), 5);
}

// Publishes a file through the admin command line.
void Publish(const ServerProcess& server, const std::string& kind, const std::filesystem::path& file) {
  const ProcessRun run = server.Admin({"publish", kind, file.string()});
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

// Counts the "newer version" event (third slot) and the "keywords" event (fifth slot). Tests can
// then wait up to 10 seconds for either count to reach a value. services is declared last, so the
// mutex, condition variable and counters exist before it is built and can be used by its
// callbacks.
struct ServiceRig {
  explicit ServiceRig(const ServerProcess& server, LoginRig& login)
      : services(login.Dm(), login.State(),
                 net::NetServiceSettings{login.Dir() / "program",
                                         "http://127.0.0.1:" + std::to_string(server.HttpPort()),
                                         5000},
                 net::NetServiceEvents{{}, {}, [this] { Note(newer); }, {},
                                       [this] { Note(keywords); }},
                 {}) {}
  // Bumps the counter under the lock and wakes every waiter, so WaitFor's predicate sees the new
  // value.
  void Note(int& counter) {
    std::lock_guard guard(lock);
    ++counter;
    changed.notify_all();
  }
  bool WaitFor(int& counter, int value) {
    std::unique_lock guard(lock);
    // Returns false if the counter is still below value after 10 seconds.
    return changed.wait_for(guard, 10s, [&] { return counter >= value; });
  }
  std::mutex lock;
  std::condition_variable changed;
  int newer = 0;
  int keywords = 0;
  net::TNetServices services;
};

// UpType=1 with version 9.000 leaves the found version at the current 1002 and raises no event.
// UpType=2 with 1.003 raises the newer event from the asynchronous check, and the downloaded
// NewVer.ini is copied byte for byte into the program folder.
TEST(VersionCheckWithServer, UpTypeOneNeverAnnouncesUpTypeTwoDoes) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  LoginRig login(server.MainPort());
  ServiceRig rig(server, login);
  TempDir input;

  // Nothing published yet: the download fails, no update.
  EXPECT_EQ(rig.services.RunVersionCheck().found_version, 1002);

  WriteFileBytes(input / "NewVer.ini", "[Ver]\nUpType=1\nVer=9.000\n");
  Publish(server, "version", input / "NewVer.ini");
  EXPECT_EQ(rig.services.RunVersionCheck().found_version, 1002);
  EXPECT_EQ(rig.newer, 0);

  WriteFileBytes(input / "NewVer.ini", "[Ver]\nUpType=2\nVer=1.003\n");
  Publish(server, "version", input / "NewVer.ini");
  rig.services.StartVersionCheck();
  EXPECT_TRUE(rig.WaitFor(rig.newer, 1));
  EXPECT_EQ(rig.services.UpdateType(), "2");
  EXPECT_EQ(ReadFileBytes(login.Dir() / "program" / "NewVer.ini"), "[Ver]\nUpType=2\nVer=1.003\n");
}

// RunRadioListDownload works synchronously and returns whether it succeeded.
// StartRadioListDownload works in the background. One of each is started, one for each list flag,
// and the test waits until the ready event has fired twice before checking that both files landed
// and nothing is busy.
TEST(RadioListWithServer, DownloadsEitherListAndReportsIt) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  LoginRig login(server.MainPort());
  std::mutex lock;
  std::condition_variable changed;
  std::vector<bool> ready;
  net::TNetServices services(
      login.Dm(), login.State(),
      net::NetServiceSettings{login.Dir() / "program",
                              "http://127.0.0.1:" + std::to_string(server.HttpPort()), 5000},
      net::NetServiceEvents{{}, {}, {}, [&](bool old_list) {
                              std::lock_guard guard(lock);
                              ready.push_back(old_list);
                              changed.notify_all();
                            }, {}},
      {});
  // With nothing published on the server, the synchronous download fails and leaves the radio
  // service idle.
  EXPECT_FALSE(services.RunRadioListDownload(false)) << "nothing published yet";
  EXPECT_FALSE(services.RadioBusy());
  TempDir input;
  WriteFileBytes(input / "Radiohot.ini", "[ver]\nver=3\n");
  WriteFileBytes(input / "RadioOld.dll", "old list");
  Publish(server, "radio", input / "Radiohot.ini");
  Publish(server, "radio-old", input / "RadioOld.dll");
  services.StartRadioListDownload(true);
  EXPECT_TRUE(services.RunRadioListDownload(false));
  {
    std::unique_lock guard(lock);
    EXPECT_TRUE(changed.wait_for(guard, 10s, [&] { return ready.size() == 2; }));
  }
  EXPECT_FALSE(services.RadioBusy());
  EXPECT_EQ(ReadFileBytes(login.Dir() / "program" / "Radiohot.ini"), "[ver]\nver=3\n");
  EXPECT_EQ(ReadFileBytes(login.Dir() / "program" / "RadioOld.dll"), "old list");
}

// The server publishes keyword version 3 while the local file is version 2 and blocks "old". The
// login reply carries version 3, and the services then replace the local list with the downloaded
// one.
TEST(KeywordListWithServer, ANewerListIsDownloadedAfterLogin) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  TempDir input;
  WriteFileBytes(input / "ClientNoKey.dll", net::MakeKeywordFileText("3", {"abc"}, {"abcd"}));
  Publish(server, "keywords", input / "ClientNoKey.dll");
  const std::string me = CreateAccount(server, "pw", "Me");
  LoginRig login(server.MainPort());
  // An older local list: version 2, blocking "old".
  WriteFileBytes(login.Dir() / "program" / "ClientNoKey.dll",
                 net::MakeKeywordFileText("2", {"old"}, {}));
  ASSERT_EQ(login.Login().Login(me, "pw"), net::LoginOutcome::kOk);
  EXPECT_EQ(login.State().Values().keyword_version, 3);

  ServiceRig rig(server, login);
  rig.services.LoadKeywordLists();
  // The download may already have finished when this runs, so the check also passes once the
  // keywords event has fired.
  EXPECT_TRUE(rig.services.IsBlockedName("old song.mp3") || rig.keywords > 0)
      << "the local list is in use until the download lands";
  ASSERT_TRUE(rig.WaitFor(rig.keywords, 1));
  EXPECT_FALSE(rig.services.IsBlockedName("old song.mp3"));
  // "xabcx" contains "abc" from the first list and is blocked. "xabcdx" also contains "abcd" from
  // the second list and is not blocked.
  EXPECT_TRUE(rig.services.IsBlockedName("xabcx.mp3"));
  EXPECT_FALSE(rig.services.IsBlockedName("xabcdx.mp3"));
  EXPECT_EQ(net::ReadKeywordFile(login.Dir() / "program" / "ClientNoKey.dll")->version_line, "3");
}

TEST(RegistrationWithServer, RegisterThenLogInDomainAndRecovery) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  LoginRig rig(server.MainPort());
  net::TMachineRegistrationFile machine_file(rig.Dir() / "system");

  // The server's verification code is expected in the range 1 to 999999.
  const int code = net::FetchVerificationCode(rig.Dm());
  ASSERT_GE(code, 1);
  ASSERT_LE(code, 999999);

  net::RegistrationForm form;
  form.nickname = "新人";
  form.password = "secret";
  form.question = 4;
  form.answer = "book";
  form.id_card = "X1";
  form.domain = "NewSite";

  // code % 999999 + 1 always differs from code inside that range. For example, 5 becomes 6 and
  // 999999 becomes 1.
  form.typed_code = std::to_string(code % 999999 + 1);  // a wrong code
  EXPECT_EQ(net::RegisterAccount(rig.Dm(), form, false, machine_file, Now()).status,
            net::RegisterStatus::kCodeError);
  form.typed_code = std::to_string(code);
  const net::RegisterOutcome done = net::RegisterAccount(rig.Dm(), form, false, machine_file, Now());
  ASSERT_EQ(done.status, net::RegisterStatus::kOk);
  EXPECT_EQ(done.domain, net::DomainResult::kRegistered);
  EXPECT_EQ(machine_file.DomainCount(), 1);
  EXPECT_EQ(machine_file.History().count, 1);

  ASSERT_EQ(rig.Login().Login(done.account, "secret"), net::LoginOutcome::kOk);
  EXPECT_EQ(rig.State().Me().nickname, "新人");
  // The domain was typed as "NewSite" and comes back in lower case, and "NEWSITE" is reported
  // taken below, so domain comparison ignores case.
  EXPECT_EQ(rig.State().Values().domain, "newsite");

  // The domain is taken now; another one is free and can be registered.
  EXPECT_EQ(net::CheckDomainFree(rig.Dm(), "NEWSITE", done.account, machine_file),
            net::DomainOutcome::kTaken);
  EXPECT_EQ(net::CheckDomainFree(rig.Dm(), "other", done.account, machine_file),
            net::DomainOutcome::kFree);
  // "a.b" is rejected as invalid rather than reported free or taken.
  EXPECT_EQ(net::CheckDomainFree(rig.Dm(), "a.b", done.account, machine_file),
            net::DomainOutcome::kInvalid);
  // "other" is free, but this account already holds a domain, so registering it is refused as
  // taken and the machine's count stays at 1.
  EXPECT_EQ(net::RegisterDomain(rig.Dm(), "other", done.account, machine_file),
            net::DomainOutcome::kTaken)
      << "this account holds a domain already";
  EXPECT_EQ(machine_file.DomainCount(), 1);
  {
    // An account without a domain registers one; the machine's count goes up.
    const std::string plain = CreateAccount(server, "pw", "Plain");
    // This rig shares the same machine file, so a domain registered by another account raises that
    // file's count to 2.
    LoginRig other(server.MainPort());
    ASSERT_EQ(other.Login().Login(plain, "pw"), net::LoginOutcome::kOk);
    EXPECT_EQ(net::RegisterDomain(other.Dm(), "other", plain, machine_file),
              net::DomainOutcome::kRegistered);
    EXPECT_EQ(machine_file.DomainCount(), 2);
    EXPECT_EQ(net::CheckDomainFree(other.Dm(), "other", plain, machine_file),
              net::DomainOutcome::kTaken);
  }

  // Recovery: a wrong answer is refused, the right one sets the password.
  EXPECT_EQ(net::RecoverPassword(rig.Dm(), done.account, 4, "film", "newpw"),
            net::RecoveryOutcome::kRefused);
  EXPECT_EQ(net::RecoverPassword(rig.Dm(), done.account, 4, "book", " newpw "),
            net::RecoveryOutcome::kOk);
  LoginRig again(server.MainPort());
  EXPECT_EQ(again.Login().Login(done.account, "newpw"), net::LoginOutcome::kOk)
      << "the new password was sent trimmed";
}

}  // namespace
}  // namespace corvane::testing
