// The windowed client against the real server: login (automatic, refused, no
// reply), the status menu, the duplicate-login notice, and the hand-over from
// a second copy of the program.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>

#include "app/ui/form_corvane_msg.h"
#include "app/ui/status_strip.h"
#include "app/ui/tray_icon.h"
#include "app/ui/main_form.h"
#include "integration/server_process.h"
#include "net/ui/corvane_client.h"
#include "net/ui/login_form.h"
#include "net/ui/login_run.h"
#include "platform/instance_lock.h"
#include "app/recording_dialogs.h"
#include "support_temp_dir.h"
#include "client_folders.h"

namespace corvane::net::ui {
namespace {
using app::ui::RecordingDialogs;
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

constexpr int kQuickReplyMs = 600;

// One client's folders and settings, in a temporary folder; every root the
// program reads from the environment points inside it.
class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo", "--nick", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  std::string ServerOption() const { return "127.0.0.1:" + std::to_string(server.MainPort()); }

  ClientSetup Setup(int port = 0) {
    ClientSetup setup = corvane::testing::TestClientSetup(dir.path());
    setup.local_port = port;
    setup.wait_reply_ms = kQuickReplyMs;
    setup.terminate = [this] { ++terminations; };
    return setup;
  }

  // A client whose saved login logs in automatically (or not).
  std::unique_ptr<TCorvaneClient> NewClient(const std::string& password, bool auto_login, int port = 0) {
    auto client = std::make_unique<TCorvaneClient>(Setup(port), dialogs);
    client->Options().login.server = ServerOption();
    client->Options().login.account = "10000";
    client->Options().login.password = password;
    client->Options().login.auto_login = auto_login;
    client->Open();
    QObject::connect(client.get(), &TCorvaneClient::LoginFinished, [this](bool ok) { outcomes.push_back(ok); });
    return client;
  }

  static QString NoticeText() {
    app::ui::TFormCorvaneMsg* notice = app::ui::TFormCorvaneMsg::Instance();
    return notice ? notice->findChild<QLabel*>(QStringLiteral("noticeText"))->text() : QString();
  }

  static void CloseNotice() {
    if (app::ui::TFormCorvaneMsg* notice = app::ui::TFormCorvaneMsg::Instance()) notice->close();
    QTest::qWait(0);
  }

  bool LoggedIn(TCorvaneClient& client) {
    return QTest::qWaitFor([&] { return !outcomes.empty() && client.MainForm().StartupComplete(); }, 20000);
  }

  ServerProcess server;
  TempDir dir;
  RecordingDialogs dialogs;
  std::atomic<int> terminations = 0;
  std::vector<bool> outcomes;
};

TEST_F(ClientTest, AutoLoginSkipsTheWindowAndShowsTheMainWindow) {
  auto client = NewClient("demo", true);
  client->StartLogin();
  EXPECT_EQ(client->LoginRun().Form(), nullptr);
  EXPECT_TRUE(client->LoginRun().Waiting());
  EXPECT_TRUE(client->MainForm().Tray().ImageList() == app::ui::TrayImages::kLogin);
  EXPECT_TRUE(client->MainForm().Tray().Cycling());
  EXPECT_EQ(client->MainForm().Tray().Menu(), client->MainForm().LoginTrayMenu());
  ASSERT_TRUE(LoggedIn(*client));
  EXPECT_EQ(outcomes, std::vector<bool>{true});
  app::ui::TMainForm& main = client->MainForm();
  EXPECT_TRUE(main.isVisible());
  EXPECT_EQ(main.OwnStatus(), 1);
  EXPECT_EQ(main.Tray().Menu(), main.TrayMenu());
  EXPECT_TRUE(main.Tray().ImageList() == app::ui::TrayImages::kNormal);
  EXPECT_EQ(main.Tray().Index(), 1);
  EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("stripAccount"))->text(), QStringLiteral("10000"));
  EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("stripNatType"))->text(), QStringLiteral("外网A"));
  EXPECT_TRUE(main.HeartbeatTimer()->isActive());
  EXPECT_EQ(main.HeartbeatTimer()->interval(), 120000);
  // The user folder with its friends folder, and the first-login note.
  EXPECT_TRUE(fs::is_directory(dir / "home" / "10000" / "Friends"));
  EXPECT_TRUE(fs::exists(dir / "home" / "10000" / "Info.ini"));
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("岚川共享"));
}

TEST_F(ClientTest, AutoLoginWithoutSavedPasswordShowsTheWindow) {
  auto client = NewClient("", true);
  client->StartLogin();
  ASSERT_NE(client->LoginRun().Form(), nullptr);
  EXPECT_EQ(client->LoginRun().Form()->windowTitle(), QStringLiteral("登陆 Corvane"));
  EXPECT_TRUE(client->MainForm().Tray().Visible());
  EXPECT_EQ(client->MainForm().Tray().Index(), 0);
  EXPECT_FALSE(client->MainForm().Tray().Cycling());
}

TEST_F(ClientTest, WrongPasswordShowsTheNoticeAndTheWindowAgain) {
  auto client = NewClient("", false);
  client->StartLogin();
  TLoginForm* form = client->LoginRun().Form();
  ASSERT_NE(form, nullptr);
  form->SetLogin(QStringLiteral("10000"), QStringLiteral("wrong"), false);
  form->TryLogin();
  EXPECT_EQ(client->LoginRun().Form(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return client->LoginRun().Form() != nullptr; }, 20000));
  EXPECT_EQ(NoticeText(), QStringLiteral("登录失败,请您检查用户名与密码是否正确!"));
  EXPECT_TRUE(outcomes.empty());
  CloseNotice();
  // The next try with the right password goes through.
  client->LoginRun().Form()->SetLogin(QStringLiteral("10000"), QStringLiteral("demo"), false);
  client->LoginRun().Form()->TryLogin();
  ASSERT_TRUE(LoggedIn(*client));
  EXPECT_EQ(outcomes, std::vector<bool>{true});
}

TEST_F(ClientTest, NoAnswerKeepsTheWindowResponsiveAndSaysTheServerIsBusy) {
  server.Stop();
  auto client = NewClient("demo", true);
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  client->StartLogin();
  ASSERT_TRUE(client->LoginRun().Waiting());
  // The event loop runs while the login waits: the timer keeps firing and the
  // tray keeps cycling.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ticks >= 5; }, 3000));
  EXPECT_TRUE(client->LoginRun().Waiting());
  const int index_then = client->MainForm().Tray().Index();
  EXPECT_TRUE(QTest::qWaitFor([&] { return client->MainForm().Tray().Index() != index_then; }, 2000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return client->LoginRun().Form() != nullptr; }, 60000));
  EXPECT_EQ(NoticeText(), QStringLiteral("登录失败,可能服务器正繁忙,请稍后再试!"));
  EXPECT_TRUE(outcomes.empty());
  CloseNotice();
  // Closing the window ends the run.
  client->LoginRun().Form()->reject();
  EXPECT_EQ(outcomes, std::vector<bool>{false});
}

TEST_F(ClientTest, EmptyAccountIsRefusedBeforeAnyRequest) {
  auto client = NewClient("", false);
  client->StartLogin();
  TLoginForm* form = client->LoginRun().Form();
  ASSERT_NE(form, nullptr);
  form->SetLogin(QString(), QStringLiteral("demo"), false);
  form->TryLogin();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("寻呼号不能为空,请重新输入!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("寻呼号错误"));
  EXPECT_EQ(client->LoginRun().Form(), form);
  EXPECT_FALSE(client->LoginRun().Waiting());
}

TEST_F(ClientTest, BusyWithoutAnAnswerLeavesTheStatusOfflineAppliesAtOnce) {
  auto client = NewClient("demo", true);
  client->StartLogin();
  ASSERT_TRUE(LoggedIn(*client));
  app::ui::TMainForm& main = client->MainForm();
  server.Pause();  // the server keeps its port but answers nothing
  main.StatusAction(2)->trigger();
  EXPECT_TRUE(main.StatusRequestPending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !main.StatusRequestPending(); }, 30000));
  EXPECT_EQ(main.OwnStatus(), 1);
  EXPECT_EQ(main.Tray().Index(), 1);
  main.StatusAction(0)->trigger();
  EXPECT_EQ(main.OwnStatus(), 0);
  EXPECT_EQ(main.Tray().Index(), 0);
  EXPECT_EQ(client->State().Status(), 0);
  server.Resume();
}

TEST_F(ClientTest, BusyConfirmedByTheServerIsApplied) {
  auto client = NewClient("demo", true);
  client->StartLogin();
  ASSERT_TRUE(LoggedIn(*client));
  app::ui::TMainForm& main = client->MainForm();
  main.ChangeStatus(2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.OwnStatus() == 2; }, 20000));
  EXPECT_EQ(main.Tray().Index(), 2);
}

TEST_F(ClientTest, SecondLoginElsewhereShowsTheDuplicateLoginBalloon) {
  auto first = NewClient("demo", true);
  first->StartLogin();
  ASSERT_TRUE(LoggedIn(*first));
  auto second = NewClient("demo", true);
  second->StartLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return outcomes.size() == 2; }, 20000));
  app::ui::TMainForm& main = first->MainForm();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.DuplicateLogin(); }, 20000));
  EXPECT_EQ(main.Tray().LastBalloonTitle(), QStringLiteral("帐号登录重复!"));
  EXPECT_TRUE(main.Tray().LastBalloonText().startsWith(QStringLiteral("帐名： 10000 在另一台计算机上登录!")));
  EXPECT_FALSE(main.HeartbeatTimer()->isActive());
}

TEST_F(ClientTest, SecondCopyWithAnArgumentHandsItToTheFirst) {
  // The second copy hands its text to port 9000: wait (a minute at most) for
  // a test running beside this one to let go of it.
  std::unique_ptr<TCorvaneClient> first;
  for (int attempt = 0; attempt < 60; ++attempt) {
    first = std::make_unique<TCorvaneClient>(Setup(9000), dialogs);
    first->Options().login = {ServerOption(), "10000", "demo", true};
    try {
      first->Open();
    } catch (const std::runtime_error&) {
      GTEST_SKIP() << "cannot bind UDP ports from 9000 up";
    }
    if (first->Dm().Port() == 9000) break;
    first.reset();
    QTest::qWait(1000);
  }
  if (!first) GTEST_SKIP() << "UDP port 9000 stayed taken for a minute";
  QObject::connect(first.get(), &TCorvaneClient::LoginFinished, [this](bool ok) { outcomes.push_back(ok); });
  auto hand_over = platform::NamedLock::TryAcquire("{1AC4E5CC-4D26-4B82-BC8A-1E57DC5D5C40}");
  ASSERT_TRUE(hand_over.has_value());
  first->StartLogin();
  ASSERT_TRUE(LoggedIn(*first));
  first->MainForm().hide();

  const auto run = corvane::testing::RunProcess(CORVANE_CLIENT_BINARY, {"http://tune.example/list.m3u"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The text reaches the main window, which comes back from the tray (the
  // browser page that would open it is not built yet).
  EXPECT_TRUE(QTest::qWaitFor([&] { return first->MainForm().isVisible(); }, 10000));
}

TEST_F(ClientTest, BanMarkerStopsTheProgramBeforeAnythingStarts) {
  fs::create_directories(dir / "sys" / "system");
  std::ofstream(dir / "sys" / "system" / "CFXB012883.LIC").close();
  // The message box would wait for a click: the offscreen platform has no
  // user, so a short time-out ends the process instead.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const auto run = corvane::testing::RunProcess("/usr/bin/timeout", {"3", CORVANE_CLIENT_BINARY});
  EXPECT_EQ(run.exit_code, 124);  // still showing the ban message
  // Nothing after the check ran: no instance lock was ever taken.
  EXPECT_FALSE(fs::exists(dir / "run" / "{DDB322A3-3413-443A-9105-2FC4E1483779}.lock"));
}

}  // namespace
}  // namespace corvane::net::ui
