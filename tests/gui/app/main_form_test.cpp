/*
 * Drives the main window through its life with gtest and QtTest: the frameless sizing edges, the
 * tab pages, the status strip, the tray icon and menus, status changes, closing to the tray,
 * quitting, duplicate login, the maintenance restart and the queue of message windows, plus the
 * single About window. The MainFormTest fixture wires each MainFormHooks callback it uses to a
 * counter or vector it owns. Each test builds a TMainForm with those hooks, acts on it, then reads
 * the recorded calls to see what the window asked of the rest of the program. RecordingDialogs
 * collects requested message boxes so they can be read after the call returns. LoggedInForm gives
 * the usual start: a logged-in window past its first show.
 */
#include "app/ui/main_form.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <atomic>

#include "app/ui/form_about.h"
#include "app/ui/frame_edge.h"
#include "app/ui/message_window_queue.h"
#include "app/ui/status_strip.h"
#include "app/ui/tray_icon.h"
#include "recording_dialogs.h"
#include "support_reversing_cipher.h"
#include "support_temp_dir.h"

namespace corvane::app::ui {
namespace {
using testing::ReversingCipher;
using testing::TempDir;

// Flattens a menu into its action texts, writing each separator as "-", so a whole menu layout is
// compared in one QStringList equality.
QStringList Captions(const QMenu* menu) {
  QStringList captions;
  for (const QAction* action : menu->actions()) captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
  return captions;
}

// A missing label records a failure through EXPECT_NE but still returns an empty string, so the
// caller's comparison runs instead of dereferencing null.
QString LabelText(QWidget* form, const char* name) {
  auto* label = form->findChild<QLabel*>(QLatin1String(name));
  EXPECT_NE(label, nullptr) << name;
  return label ? label->text() : QString();
}

class MainFormTest : public ::testing::Test {
 protected:
  // Tests that need another behaviour overwrite a single hook after SetUp and before they build a
  // form, as the status, quit and maintenance tests do.
  void SetUp() override {
    hooks.terminate = [this] { ++terminations; };
    hooks.send_offline = [this](bool quitting) { offline_sent.push_back(quitting); };
    hooks.start_heartbeat = [this] { ++heartbeats; };
    // Period chosen by NAT type: types 1 through 3 give 60000 ms and every other type 120000 ms;
    // for example, type 2 gives 60000 and type 0 gives 120000.
    hooks.heartbeat_period_ms = [](int nat_type) { return nat_type >= 1 && nat_type <= 3 ? 60000 : 120000; };
    // Adds instead of storing, so several point ticks sum up in reported_points.
    hooks.add_points_to_report = [this](long long points) { reported_points += points; };
  }

  // A logged-in window that went through its first show.
  std::unique_ptr<TMainForm> LoggedInForm() {
    // options, hooks and dialogs are fixture members, so they outlive the form handed back to the
    // test body.
    auto form = std::make_unique<TMainForm>(options, hooks, dialogs);
    // Login state, identity and status are set before show(), so the first show already runs
    // logged in, which the strip, timer and tray checks rely on.
    form->SetLoggedIn(true);
    form->SetOwnIdentity(QStringLiteral("10000"), QStringLiteral("demo"));
    form->SetOwnStatus(1);
    form->show();
    // Startup completes after show() returns, so the event loop spins for up to 5 s until
    // StartupComplete is true; a timeout only records a failure and the form is still returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form->StartupComplete(); }, 5000));
    return form;
  }

  TempDir dir;
  ReversingCipher cipher;
  // The machine-wide options live under the temp directory and use ReversingCipher, so a second
  // TGlobalOption on the same path can reread what was saved.
  TGlobalOption options{dir / "machine", cipher};
  RecordingDialogs dialogs;
  MainFormHooks hooks;
  std::atomic<int> terminations = 0;
  std::vector<bool> offline_sent;
  int heartbeats = 0;
  long long reported_points = 0;
};

TEST_F(MainFormTest, FramelessWithEightSizingEdgesAndAMinimumSize) {
  TMainForm form(options, hooks, dialogs);
  EXPECT_TRUE(form.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_EQ(form.minimumSize(), QSize(500, 400));
  const auto edges = form.findChildren<TFrameEdge*>();
  ASSERT_EQ(edges.size(), 8);
  QList<int> seen;
  for (const TFrameEdge* edge : edges) seen << static_cast<int>(edge->Edges());
  // Four sides plus four corners, each corner made of two edge flags, account for the eight
  // TFrameEdge children.
  for (Qt::Edges e : {Qt::Edges(Qt::LeftEdge), Qt::Edges(Qt::RightEdge), Qt::Edges(Qt::TopEdge),
                      Qt::Edges(Qt::BottomEdge), Qt::TopEdge | Qt::LeftEdge, Qt::TopEdge | Qt::RightEdge,
                      Qt::BottomEdge | Qt::LeftEdge, Qt::BottomEdge | Qt::RightEdge}) {
    EXPECT_TRUE(seen.contains(static_cast<int>(e))) << static_cast<int>(e);
  }
  // Pressing an edge asks for the desktop's sizing; the right button does not.
  form.show();
  TFrameEdge* left = nullptr;
  for (TFrameEdge* edge : edges) {
    if (edge->Edges() == Qt::LeftEdge) left = edge;
  }
  std::vector<Qt::Edges> requested;
  // Only the edge is recorded; the bool argument of SizingRequested is ignored here.
  QObject::connect(left, &TFrameEdge::SizingRequested, [&](Qt::Edges e, bool) { requested.push_back(e); });
  // A right press must emit nothing; the left press then emits exactly one request, for the left
  // edge.
  QTest::mousePress(left, Qt::RightButton);
  EXPECT_TRUE(requested.empty());
  QTest::mousePress(left, Qt::LeftButton);
  ASSERT_EQ(requested.size(), 1u);
  EXPECT_EQ(requested[0], Qt::Edges(Qt::LeftEdge));
}

TEST_F(MainFormTest, PlaceholderPagesFirstSelected) {
  auto form = LoggedInForm();
  // Seven tabs exist, but only the first five captions are checked; index 0 is current after
  // startup.
  ASSERT_EQ(form->Pages().count(), 7);
  const QString captions[] = {QStringLiteral("导航页面"), QStringLiteral("文件搜索"), QStringLiteral("好友共享"),
                              QStringLiteral("传输管理"), QStringLiteral("共享管理")};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(form->Pages().tabText(i), captions[i]);
  EXPECT_EQ(form->Pages().currentIndex(), 0);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Corvane"));
}

TEST_F(MainFormTest, StripShowsAccountNickTypeDomainPointsAndCounters) {
  auto form = LoggedInForm();
  EXPECT_EQ(LabelText(form.get(), "stripAccount"), QStringLiteral("10000"));
  EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("stripNick"))->text(), QStringLiteral("demo"));
  // Types 0 to 4 each map to their own strip text; 7 is the only higher value tried.
  const std::pair<int, const char*> types[] = {{0, "外网A"}, {1, "内网A"}, {2, "内网B"},
                                               {3, "内网C"}, {4, "外网C"}, {7, "其它"}};
  for (const auto& [type, label] : types) {
    form->OnNatTypeChanged(type);
    EXPECT_EQ(LabelText(form.get(), "stripNatType"), QString::fromUtf8(label));
  }
  EXPECT_EQ(LabelText(form.get(), "stripDomain"), QStringLiteral("未注册岚川域名"));
  form->SetDomainAddress(QStringLiteral("tune.corvane.example"));
  EXPECT_EQ(LabelText(form.get(), "stripDomain"), QStringLiteral("tune.corvane.example"));
  form->OnPointsChanged(120);
  EXPECT_EQ(LabelText(form.get(), "stripPoints"), QStringLiteral("积分：120"));
  // Argument order is users online, then shared files: 7 goes to the users label and 4321 into the
  // shared-file text.
  form->OnOnlineCounters(7, 4321);
  EXPECT_EQ(LabelText(form.get(), "stripSharedFiles"), QStringLiteral("共享音乐文件总数：4321 个"));
  EXPECT_EQ(LabelText(form.get(), "stripUsersOnline"), QStringLiteral("7"));
  // The users-online label holds the count but is not visible.
  EXPECT_FALSE(form->findChild<QLabel*>(QStringLiteral("stripUsersOnline"))->isVisible());
}

TEST_F(MainFormTest, FirstShowStartsTimersAndOneHeartbeat) {
  auto form = LoggedInForm();
  // One heartbeat goes out on first show, without waiting for the timer's first tick.
  EXPECT_EQ(heartbeats, 1);
  EXPECT_TRUE(form->HeartbeatTimer()->isActive());
  // 120000 ms is what heartbeat_period_ms returns for any type outside 1 to 3.
  EXPECT_EQ(form->HeartbeatTimer()->interval(), 120000);
  // 3600000 ms is one hour between point ticks.
  EXPECT_EQ(form->PointsTimer()->interval(), 3600000);
  EXPECT_TRUE(form->Tray().ImageList() == TrayImages::kNormal);
  EXPECT_EQ(form->Tray().Index(), 1);
  // The hourly points go to the strip and to the next heartbeat.
  form->SetPoints(10);
  // Emitting timeout with a direct connection runs one tick at once instead of waiting an hour.
  QMetaObject::invokeMethod(form->PointsTimer(), "timeout", Qt::DirectConnection);
  // One tick adds 5: 10 becomes 15, and the same 5 is passed to add_points_to_report.
  EXPECT_EQ(form->Points(), 15);
  EXPECT_EQ(reported_points, 5);
  EXPECT_EQ(LabelText(form.get(), "stripPoints"), QStringLiteral("积分：15"));
}

TEST_F(MainFormTest, TrayHintAndMenusInOrder) {
  TMainForm form(options, hooks, dialogs);
  EXPECT_EQ(form.Tray().ToolTip(), QStringLiteral("岚川(Corvane)"));
  // Before login the tray carries the one-item login menu; SetLoggedIn(true) swaps in the full
  // tray menu.
  EXPECT_EQ(form.Tray().Menu(), form.LoginTrayMenu());
  EXPECT_EQ(Captions(form.LoginTrayMenu()), QStringList{QStringLiteral("放弃登陆(&C)")});
  form.SetLoggedIn(true);
  EXPECT_EQ(form.Tray().Menu(), form.TrayMenu());
  EXPECT_EQ(Captions(form.TrayMenu()),
            (QStringList{QStringLiteral("岚川(Corvane)主页"), "-", QStringLiteral("常用工具"), QStringLiteral("我的状态"),
                         "-", QStringLiteral("打开 Corvane"), QStringLiteral("隐藏 Corvane"), "-",
                         QStringLiteral("退出(&X)")}));
  // Indexes 2 and 3 are the two submenu entries, counting the separator at index 1.
  const QList<QAction*> top = form.TrayMenu()->actions();
  EXPECT_EQ(Captions(top[2]->menu()),
            (QStringList{QStringLiteral("选项(&O).."), QStringLiteral("个人设置(&S)"), "-",
                         QStringLiteral("查看聊天记录(&V)"), QStringLiteral("查找联系人(&A)")}));
  EXPECT_EQ(top[2]->menu()->actions()[0]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
  EXPECT_EQ(Captions(top[3]->menu()),
            (QStringList{QStringLiteral("上线(&O)"), "-", QStringLiteral("忙碌(&B)"), QStringLiteral("离开(&T)")}));
  // StatusMenu lists the three statuses without a separator and adds a fourth, custom entry.
  EXPECT_EQ(Captions(form.StatusMenu()),
            (QStringList{QStringLiteral("上线(&O)"), QStringLiteral("忙碌(&B)"), QStringLiteral("离开(&T)"),
                         QStringLiteral("自定义(&C)")}));
  // StatusAction is indexed by status number, the same numbers ChangeStatus and OwnStatus use;
  // status 1 carries Ctrl+I.
  EXPECT_EQ(form.StatusAction(1)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_I));
}

TEST_F(MainFormTest, TrayCyclesEvery400Ms) {
  TTrayIcon tray;
  tray.SetImageList(TrayImages::kLogin);
  tray.SetIndex(0);
  tray.SetCycling(true);
  // Cycling advances Index on a timer; any change within 2 s shows it runs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return tray.Index() != 0; }, 2000));
  tray.SetCycling(false);
  const int stopped_at = tray.Index();
  // 900 ms spans two 400 ms steps, so an index still equal to stopped_at shows the cycling really
  // stopped.
  QTest::qWait(900);
  EXPECT_EQ(tray.Index(), stopped_at);
}

TEST_F(MainFormTest, AbandonLoginTurnsAutoLoginOffAndEnds) {
  options.login.account = "10000";
  options.login.password = "demo";
  options.login.auto_login = true;
  TMainForm form(options, hooks, dialogs);
  // ShowLoginTray raises the tray with the login menu, whose only action abandons the login.
  form.ShowLoginTray();
  EXPECT_TRUE(form.Tray().Visible());
  form.LoginTrayMenu()->actions()[0]->trigger();
  EXPECT_EQ(terminations, 1);
  EXPECT_FALSE(form.Tray().Visible());
  // A fresh TGlobalOption on the same folder reads what was written to disk: auto_login is off
  // while the saved password is kept.
  TGlobalOption reread(dir / "machine", cipher);
  EXPECT_FALSE(reread.login.auto_login);
  EXPECT_EQ(reread.login.password, "demo");
}

TEST_F(MainFormTest, OfflineAppliesAtOnceOtherStatusesOnlyWhenConfirmed) {
  std::atomic<bool> confirm = false;
  std::vector<int> asked;
  // The hook sleeps 200 ms, long enough for the test to see the request still pending right after
  // ChangeStatus returns; it records each status asked for.
  hooks.request_status = [&](int status) {
    asked.push_back(status);
    QThread::msleep(200);
    return confirm.load();
  };
  auto form = LoggedInForm();
  form->ChangeStatus(1);  // unchanged: nothing is sent
  EXPECT_TRUE(asked.empty());
  form->ChangeStatus(2);
  EXPECT_TRUE(form->StatusRequestPending());
  EXPECT_EQ(form->OwnStatus(), 1);  // the window did not wait
  // With confirm false the request ends rejected: the status stays 1 and the status-1 action stays
  // checked.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->StatusRequestPending(); }, 5000));
  EXPECT_EQ(form->OwnStatus(), 1);
  EXPECT_TRUE(form->StatusAction(1)->isChecked());
  confirm = true;
  // Triggering a status action goes through the same request path as ChangeStatus.
  form->StatusAction(3)->trigger();
  EXPECT_TRUE(QTest::qWaitFor([&] { return form->OwnStatus() == 3; }, 5000));
  // The tray index follows the status: 1 at start, 3 here.
  EXPECT_EQ(form->Tray().Index(), 3);
  // Status 0 is applied at once without asking: request_status only ever saw 2 and 3, and
  // send_offline got one call with quitting false.
  form->ChangeStatus(0);
  EXPECT_EQ(form->OwnStatus(), 0);
  EXPECT_EQ(offline_sent, std::vector<bool>{false});
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));
}

TEST_F(MainFormTest, DesktopCloseHidesToTrayWhileLoggedInAndIsIgnoredBefore) {
  TMainForm before(options, hooks, dialogs);
  before.show();
  // close() returns false because the close is refused; before login the window just stays up.
  EXPECT_FALSE(before.close());
  EXPECT_TRUE(before.isVisible());
  auto form = LoggedInForm();
  EXPECT_FALSE(form->close());
  // The outcome depends on whether the desktop offers a system tray.
  if (TTrayIcon::Available()) {
    EXPECT_FALSE(form->isVisible());
  } else {
    // A desktop without a tray: the window goes to the task bar instead.
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->isMinimized());
  }
  EXPECT_EQ(terminations, 0);
  // A tray double click brings the hidden or minimized window back.
  form->OnTrayDoubleClick();
  EXPECT_TRUE(form->isVisible());
}

TEST_F(MainFormTest, QuitRefusedWhileTheShareListIsSubmitted) {
  bool submitting = true;
  // The lambda reads submitting on each Quit, so clearing it lets the second Quit go through.
  hooks.share_list_submitting = [&] { return submitting; };
  auto form = LoggedInForm();
  // While submitting, Quit shows one information box and returns without closing or terminating.
  form->Quit();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("正在提交增加的文件列表到服务器,请稍后再关闭退出!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("不能退出"));
  EXPECT_EQ(dialogs.messages[0].icon, MessageIcon::kInformation);
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->Closing());
  EXPECT_EQ(terminations, 0);
  submitting = false;
  form->Quit();
  EXPECT_TRUE(form->Closing());
  EXPECT_EQ(terminations, 1);
}

TEST_F(MainFormTest, QuitSendsOfflineSavesPlacementAndArmsTheWatchdog) {
  const auto placement = dir / "corvane.ini";
  std::vector<std::string> steps;
  hooks.stop_transfers = [&] { steps.push_back("transfers"); };
  hooks.close_chat_windows = [&] { steps.push_back("chats"); };
  // What is kept is on disk before the transport closes (closing may wait).
  hooks.close_transport = [&] {
    steps.push_back(std::filesystem::exists(placement) ? "transport, placement saved" : "transport");
  };
  hooks.save_state = [&] { steps.push_back("state"); };
  auto form = LoggedInForm();
  // Placement is saved to this temp file, so its existence can be checked inside close_transport.
  form->SetGeometryFile(placement);
  form->Quit();
  // Shutdown order: transfers, chat windows, state, then transport with the placement already
  // written.
  EXPECT_EQ(steps, (std::vector<std::string>{"transfers", "chats", "state", "transport, placement saved"}));
  // A quit sends offline with quitting true, unlike the false sent by a plain status change to 0.
  EXPECT_EQ(offline_sent, std::vector<bool>{true});
  EXPECT_EQ(form->OwnStatus(), 0);
  EXPECT_FALSE(form->HeartbeatTimer()->isActive());
  EXPECT_FALSE(form->Tray().Visible());
  EXPECT_TRUE(std::filesystem::exists(placement));
  EXPECT_EQ(terminations, 1);
  // The watchdog ends the process too if the last step hangs.
  EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 2; }, 8000));
}

TEST_F(MainFormTest, DuplicateLoginShowsTheBalloonStopsTheHeartbeatAndSkipsOffline) {
  auto form = LoggedInForm();
  // Duplicate login stops the heartbeat and sets a flag that Quit reads later: no offline message
  // is sent, yet the process still terminates.
  form->OnDuplicateLogin();
  EXPECT_TRUE(form->DuplicateLogin());
  EXPECT_FALSE(form->HeartbeatTimer()->isActive());
  EXPECT_EQ(form->Tray().LastBalloonTitle(), QStringLiteral("帐号登录重复!"));
  // The balloon text carries the account 10000 set by LoggedInForm.
  EXPECT_EQ(form->Tray().LastBalloonText(),
            QStringLiteral("帐名： 10000 在另一台计算机上登录!\n注：系统将关掉您的一些与服务器的操作,但您另可与您的好友进行通讯"));
  form->Quit();
  EXPECT_TRUE(offline_sent.empty());
  EXPECT_EQ(terminations, 1);
}

TEST_F(MainFormTest, MaintenanceNoticeThenRestartAfterTwoMinutes) {
  int restarts = 0;
  hooks.restart_program = [&] { ++restarts; };
  hooks.share_list_submitting = [] { return true; };  // not asked on this path
  auto form = LoggedInForm();
  // OnMaintenance shows one notice and starts a 120000 ms timer, two minutes.
  form->OnMaintenance();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0].text, QStringLiteral("岚川服务器进行维护,2分钟后将关闭岚川并重新登录,请处理好您的下载!"));
  EXPECT_EQ(dialogs.messages[0].title, QStringLiteral("岚川维护"));
  EXPECT_TRUE(form->MaintenanceTimer()->isActive());
  EXPECT_EQ(form->MaintenanceTimer()->interval(), 120000);
  // Firing the timer by hand restarts and terminates once; messages stays at 1, so the refusal box
  // a true share_list_submitting gives on Quit never appears.
  QMetaObject::invokeMethod(form->MaintenanceTimer(), "timeout", Qt::DirectConnection);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(terminations, 1);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(MainFormTest, QueuedWindowsWaitWithCyclingTrayUntilShown) {
  // With msg_auto_show off, message windows are held in the queue instead of shown.
  options.user.msg_auto_show = false;
  auto form = LoggedInForm();
  auto* first = new QDialog;
  first->setAttribute(Qt::WA_DeleteOnClose);
  auto* second = new QDialog;
  second->setAttribute(Qt::WA_DeleteOnClose);
  // Two queued windows: the tray turns to cycling message icons and a waiter runs while
  // PendingCount is 2.
  form->ShowMessageWindowQueued(first);
  form->ShowMessageWindowQueued(second);
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(form->Tray().ImageList() == TrayImages::kMessage);
  EXPECT_TRUE(form->Tray().Cycling());
  EXPECT_TRUE(form->MessageQueue().WaiterRunning());
  EXPECT_EQ(form->MessageQueue().PendingCount(), 2);
  // Each tray double click shows the oldest pending window, one per click.
  form->OnTrayDoubleClick();
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(form->Tray().ImageList() == TrayImages::kMessage);
  form->OnTrayDoubleClick();
  EXPECT_TRUE(second->isVisible());
  // The queue is empty: the normal icons come back at once.
  EXPECT_TRUE(form->Tray().ImageList() == TrayImages::kNormal);
  EXPECT_FALSE(form->Tray().Cycling());
  EXPECT_EQ(form->Tray().Index(), 1);
  // The waiter ends on its own shortly after the queue empties.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->MessageQueue().WaiterRunning(); }, 2000));
  // WA_DeleteOnClose makes close() free the dialogs allocated with new.
  first->close();
  second->close();
}

TEST_F(MainFormTest, WaiterRestoresTheTrayWhenQueuedWindowsCloseOnTheirOwn) {
  options.user.msg_auto_show = false;
  auto form = LoggedInForm();
  auto* window = new QDialog;
  window->setAttribute(Qt::WA_DeleteOnClose);
  form->ShowMessageWindowQueued(window);
  // Deleting the window unshown empties the queue from outside; the waiter must notice and bring
  // back the normal icons at index 1.
  delete window;
  EXPECT_TRUE(QTest::qWaitFor([&] { return !form->MessageQueue().WaiterRunning(); }, 2000));
  EXPECT_TRUE(form->Tray().ImageList() == TrayImages::kNormal);
  EXPECT_EQ(form->Tray().Index(), 1);
}

TEST_F(MainFormTest, AutoShownWindowsComeUpAtOnce) {
  options.user.msg_auto_show = true;
  auto form = LoggedInForm();
  QDialog window;
  // With msg_auto_show on, the window is shown at once and never enters the queue.
  form->ShowMessageWindowQueued(&window);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(form->MessageQueue().PendingCount(), 0);
  EXPECT_TRUE(form->Tray().ImageList() == TrayImages::kNormal);
}

TEST_F(MainFormTest, TrayDoubleClickWaitsForStartupComplete) {
  TMainForm form(options, hooks, dialogs);
  form.SetLoggedIn(true);
  // Before startup completes, a tray double click is ignored and the window stays hidden.
  form.OnTrayDoubleClick();
  EXPECT_FALSE(form.isVisible());
}

TEST(FormAbout, OneWindowWithVersionAndItsButtons) {
  int opened = 0;
  // ShowAbout creates the About window once; a second call returns the same pointer even with
  // other arguments.
  TFormAbout* about = TFormAbout::ShowAbout(QStringLiteral("http://www.corvane.example"), [&] { ++opened; });
  ASSERT_NE(about, nullptr);
  EXPECT_EQ(TFormAbout::ShowAbout(QString(), {}), about);
  EXPECT_EQ(about->windowTitle(), QStringLiteral("关于..."));
  EXPECT_TRUE(about->findChild<QLabel*>(QStringLiteral("aboutVersion"))->text().contains(
      QStringLiteral("1.002(Build 2005.1.28)")));
  auto* home = about->findChild<QWidget*>(QStringLiteral("aboutHomePage"));
  // A click near the home-page widget's top-left corner calls the open callback once.
  QTest::mouseClick(home, Qt::LeftButton, {}, QPoint(2, 2));
  EXPECT_EQ(opened, 1);
  // A right click on the button panel closes (and frees) it.
  QTest::mousePress(about->findChild<QWidget*>(QStringLiteral("aboutButtons")), Qt::RightButton);
  EXPECT_TRUE(QTest::qWaitFor([] { return TFormAbout::Instance() == nullptr; }, 2000));
}

}  // namespace
}  // namespace corvane::app::ui
