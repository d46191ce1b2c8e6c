// The composed client against the real server, through its own wiring: the
// network re-check (command 41 answered by a classification), "AutoCheckNAT"
// at an automatic login, the status menus with "自定义" and Ctrl+I, the
// server's user-interface commands, the update notice after an automatic
// login, and a shutdown while the server is silent.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdlib>
#include <fstream>

#include "app/recording_dialogs.h"
#include "app/shared_options.h"
#include "app/status_names.h"
#include "app/ui/main_form.h"
#include "app/ui/options_form.h"
#include "app/ui/tray_icon.h"
#include "app/window_geometry.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "contacts/all_groups.h"
#include "contacts/ui/add_user_form.h"
#include "contacts/ui/contacts_attachment.h"
#include "integration/server_process.h"
#include "net/account_texts.h"
#include "net/keep_alive.h"
#include "net/login_client.h"
#include "net/ui/login_form.h"
#include "net/ui/login_run.h"
#include "support_temp_dir.h"

namespace corvane::client::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

class ClientWiringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo", "--nick", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }

  void TearDown() override {
    server.Resume();
    for (QWidget* window : QApplication::topLevelWidgets())
      if (qobject_cast<contacts::ui::TAddUserForm*>(window)) window->close();
  }

  // The client as the program composes it, with the saved login of 10000.
  void Compose(int wait_reply_ms = 600) {
    net::ui::ClientSetup setup = corvane::testing::TestClientSetup(dir.path());
    setup.wait_reply_ms = wait_reply_ms;
    setup.terminate = [this] { OnTerminate(); };
    client = std::make_unique<net::ui::TCorvaneClient>(setup, dialogs);
    parts = ComposeClient(*client);
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
  }

  void LogIn(int wait_reply_ms = 600) {
    Compose(wait_reply_ms);
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return parts.contacts->FriendListLoaded() && client->MainForm().StartupComplete(); }, 30000));
  }

  // The process would end here; the test notes what was on disk by then.
  void OnTerminate() {
    if (terminations++ > 0) return;
    geometry_written_at_end = fs::exists(GeometryFile());
    groups_written_at_end = fs::exists(GroupFile());
    tray_visible_at_end = client->MainForm().Tray().Visible();
  }

  fs::path GeometryFile() const { return app::TWindowGeometry::FileFor(dir / "home", "corvane"); }
  fs::path GroupFile() const {
    return contacts::GroupFilePath(dir / "home" / "10000", "127.0.0.1:" + std::to_string(server.MainPort()));
  }

  QString NatLabel() { return client->MainForm().findChild<QLabel*>(QStringLiteral("stripNatType"))->text(); }

  bool Shown(const QString& title, const QString& text = {}) const {
    for (const auto& message : dialogs.messages)
      if (message.title == title && (text.isEmpty() || message.text == text)) return true;
    return false;
  }

  ServerProcess server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  ComposedParts parts;
  std::atomic<int> terminations = 0;
  std::atomic<bool> geometry_written_at_end = false;
  std::atomic<bool> tray_visible_at_end = true;
  std::atomic<bool> groups_written_at_end = false;
};

// With a public address the button asks the server with command 41; the
// server classifies the address again and always tells the result (39),
// which puts the label back to what the loopback address really is.
TEST_F(ClientWiringTest, RecheckAsksTheServerWhichAnswersWithTheType) {
  LogIn();
  app::ui::TMainForm& main = client->MainForm();
  main.OnNatTypeChanged(3);
  ASSERT_EQ(NatLabel(), QStringLiteral("内网C"));

  bool clicked = false;
  QTimer::singleShot(0, [&] {
    app::ui::TOptionsForm* form = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* found = qobject_cast<app::ui::TOptionsForm*>(window)) form = found;
    ASSERT_NE(form, nullptr);
    auto* recheck = form->findChild<QPushButton*>(QStringLiteral("recheckNetwork"));
    ASSERT_NE(recheck, nullptr);
    recheck->click();
    clicked = true;
    EXPECT_FALSE(recheck->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Shown(QStringLiteral("成功"), QStringLiteral("重新验证成功!")); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return NatLabel() == QStringLiteral("外网A"); }, 20000));
    form->reject();
  });
  client->Hooks().open_options();
  EXPECT_TRUE(clicked);
  EXPECT_EQ(NatLabel(), QStringLiteral("外网A"));
}

// The account's own "AutoCheckNAT" counts for the login itself, also when the
// login window is skipped.
TEST_F(ClientWiringTest, AutoCheckNatOfTheAccountAsksForTheCheckAtAutomaticLogin) {
  fs::create_directories(dir / "home" / "10000");
  std::ofstream(dir / "home" / "10000" / "CVOption3.ini") << "[Options]\nAutoCheckNAT=1\n";
  Compose();
  // A stored type that fits the address: only the option can ask for the check.
  app::TSharedOptions(dir / "sys").SetNatType(0);
  client->StartLogin();
  ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
  EXPECT_TRUE(client->Options().user.auto_check_nat);
  EXPECT_TRUE(client->LoginClient().LastNatCheck());
}

TEST_F(ClientWiringTest, StatusMenusOfferCustomAndCtrlIGoesOnline) {
  LogIn();
  app::ui::TMainForm& main = client->MainForm();
  QAction* custom = main.StatusAction(app::kStatusCustom);
  QAction* online = main.StatusAction(app::kStatusOnline);
  EXPECT_TRUE(main.StatusMenu()->actions().contains(custom));
  auto* main_menu = main.findChild<QMenu*>(QStringLiteral("mainMenu"));
  bool in_main_menu = false;
  for (QAction* item : main_menu->actions())
    if (item->menu() && item->menu()->actions().contains(custom)) in_main_menu = true;
  EXPECT_TRUE(in_main_menu);

  custom->trigger();
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.OwnStatus() == app::kStatusCustom; }, 10000));
  EXPECT_TRUE(custom->isChecked());
  EXPECT_EQ(main.Tray().Index(), app::kStatusCustom);

  EXPECT_EQ(online->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
  main.activateWindow();
  QApplication::setActiveWindow(&main);
  QTest::keyClick(&main, Qt::Key_I, Qt::ControlModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return main.OwnStatus() == app::kStatusOnline; }, 10000));
}

// Kinds 31 and 70 of the server's user-interface command open the add-contact
// wizard, 70 with the account filled in; 70 for account 0 opens nothing.
TEST_F(ClientWiringTest, UserInterfaceCommandsOpenTheContactWindows) {
  LogIn();
  app::ui::TMainForm& main = client->MainForm();
  main.hide();
  main.OnUiCommand(70, QStringLiteral("0"));
  EXPECT_EQ(contacts::ui::TAddUserForm::Instance(), nullptr);
  EXPECT_TRUE(main.isVisible()) << "the window comes back from the tray";

  main.OnUiCommand(70, QStringLiteral("10001"));
  contacts::ui::TAddUserForm* wizard = contacts::ui::TAddUserForm::Instance();
  ASSERT_NE(wizard, nullptr);
  EXPECT_TRUE(wizard->isVisible());
  EXPECT_EQ(wizard->findChild<QLineEdit*>(QStringLiteral("edtAccount"))->text(), QStringLiteral("10001"));
  wizard->close();
  ASSERT_TRUE(QTest::qWaitFor([] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return contacts::ui::TAddUserForm::Instance() == nullptr;
  }));

  main.OnUiCommand(31, {});
  ASSERT_NE(contacts::ui::TAddUserForm::Instance(), nullptr);
  EXPECT_TRUE(contacts::ui::TAddUserForm::Instance()->isVisible());
}

// An update found during an automatic login (no login window) is told on the
// main window, and the client ends.
TEST_F(ClientWiringTest, UpdateNoticeAfterAutomaticLoginShowsOnTheMainWindow) {
  TempDir input;
  std::ofstream(input / "NewVer.ini") << "[Ver]\nUpType=2\nVer=1.003\n";
  const auto published = server.Admin({"publish", "version", (input / "NewVer.ini").string()});
  ASSERT_EQ(published.exit_code, 0) << published.err;
  setenv("CORVANE_SITE_URL", ("http://127.0.0.1:" + std::to_string(server.HttpPort())).c_str(), 1);
  Compose();
  client->StartLogin();
  EXPECT_EQ(client->LoginRun().Form(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminations > 0; }, 30000));
  EXPECT_TRUE(Shown(QString::fromUtf8(net::texts::kNewVersionTitle.data(), net::texts::kNewVersionTitle.size()),
                    QString::fromUtf8(net::texts::kNewVersionMain.data(), net::texts::kNewVersionMain.size())));
  // The steps of a login still running here would never run in the ended
  // process: what counts is the tray when it ended.
  EXPECT_FALSE(tray_visible_at_end);
}

// A login-mode keep-alive waits on the paused server for far longer than the
// watchdog's five seconds; the window placement and the groups are on disk
// by the time the process would end.
TEST_F(ClientWiringTest, ShutdownWritesWhatIsKeptWithoutWaitingOnASilentServer) {
  LogIn(3000);
  // Whatever an earlier step wrote goes: only the shutdown writes them now.
  fs::remove(GroupFile());
  fs::remove(GeometryFile());
  server.Pause();
  client->Services().StartKeepAlive(net::KeepAliveMode::kLogin);
  QTest::qWait(200);
  client->MainForm().Quit();
  ASSERT_TRUE(QTest::qWaitFor([&] { return terminations > 0; }, 20000));
  EXPECT_TRUE(geometry_written_at_end);
  EXPECT_TRUE(groups_written_at_end);
  EXPECT_TRUE(client->MainForm().Closing());
}

}  // namespace
}  // namespace corvane::client::ui
