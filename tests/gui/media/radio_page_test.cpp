// The radio page inside the running client, composed as the entry point
// composes it and logged in to the real server: the hot and world lists the
// server publishes reach a fresh client and fill the tree; the tree's
// commands, the station window, search, drag and drop and the maintainer's
// commands; a real Icecast station chosen on a web page plays with its name
// on the strip, whose previous and next walk today's stations; a station
// that cannot be reached shows the failure while the window keeps running;
// and the live-broadcast program starts from the main menu.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "media/radio_list_file.h"
#include "media/radio_old_file.h"
#include "media/ui/form_edit_radio.h"
#include "media/ui/media_attachment.h"
#include "media/ui/player_form.h"
#include "media/ui/radio_page.h"
#include "net/ui/corvane_client.h"
#include "platform/ini_file.h"
#include "support_private_bus.h"
#include "support_icecast.h"

namespace corvane::media::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

QString S(const char* text) { return QString::fromUtf8(text); }

class RadioPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::UsePrivateBus();
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    setenv("CORVANE_SITE_URL", ("http://127.0.0.1:" + std::to_string(server.HttpPort())).c_str(), 1);
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  void TearDown() override { client.reset(); }

  void Publish(const std::string& kind, const fs::path& file) {
    const auto run = server.Admin({"publish", kind, file.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }

  // The composition of the entry point.
  void LogIn() {
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    media = client::ui::ComposeClient(*client).media;
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
  }

  TRadioPage& Page() { return media->RadioPage(); }
  // The radio page in front, in the active window (its keys work there).
  void ShowRadioPage() {
    client->MainForm().Pages().setCurrentWidget(Page().parentWidget());
    client->MainForm().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&client->MainForm()));
    Page().View().setFocus();
  }
  RadioTree& Tree() { return Page().Tree(); }
  RadioNode& Group(RadioRole role) { return *Tree().Find(role); }
  QString Shown(const RadioNode& node) { return Page().ItemOf(&node)->text(0); }
  void Run(const char* caption) {
    QAction* action = Page().Command(S(caption));
    ASSERT_NE(action, nullptr) << caption;
    action->trigger();
  }
  // A key pressed in the window, where the tree has the focus.
  void Key(Qt::Key key) {
    client->MainForm().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&client->MainForm()));
    Page().View().setFocus();
    QTest::keyClick(client->MainForm().windowHandle(), key);
  }
  QString StripText(const char* label) {
    return media->PlayerForm().findChild<QLabel*>(QLatin1String(label))->text();
  }
  bool Told(const QString& text_start) {
    for (const auto& message : dialogs.messages)
      if (message.text.startsWith(text_start)) return true;
    return false;
  }
  // Fills the station window once it runs, and presses "确 定" (or "取 消").
  void AnswerStationWindow(const TARadio& station, bool ok = true, QString* caption = nullptr) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [=] {
      auto* window = qobject_cast<TFormEditRadio*>(QApplication::activeModalWidget());
      if (window == nullptr) return;
      poll->deleteLater();
      if (caption != nullptr) *caption = window->windowTitle();
      window->findChild<QLineEdit*>(QStringLiteral("EdtTitle"))->setText(QString::fromStdString(station.title));
      window->findChild<QLineEdit*>(QStringLiteral("EdtUrl"))->setText(QString::fromStdString(station.url));
      window->findChild<QLineEdit*>(QStringLiteral("edtMenu"))->setText(QString::fromStdString(station.menu));
      window->findChild<QPushButton*>(ok ? QStringLiteral("btnOk") : QStringLiteral("btnCancel"))->click();
    });
    poll->start(20);
  }

  ServerProcess server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TMediaAttachment* media = nullptr;
};

TEST_F(RadioPageTest, ListsThePublishesReachAFreshClientAndFillTheTree) {
  TempDir input;
  {
    platform::IniFile hot(input / "Radiohot.ini");
    hot.WriteInteger("ver", "ver", 3);
    ASSERT_TRUE(hot.Save());
  }
  ASSERT_TRUE(WriteHotList(input / "Radiohot.ini", {{"热门音乐台", "http://hot.example/1", "", ""},
                                                    {"Hot Jazz", "http://hot.example/2", "", ""}}));
  ASSERT_TRUE(WriteRadioOldFile(input / "RadioOld.dll", {{true, 1, "亚洲", "", ""},
                                                         {true, 2, "中国", "", ""},
                                                         {false, 3, "北京音乐台", "http://bj.example/fm974", ""},
                                                         {false, 1, "BBC World", "http://bbc.example/ws", ""}}));
  Publish("radio", input / "Radiohot.ini");
  Publish("radio-old", input / "RadioOld.dll");
  LogIn();

  // The tree as the client starts: the history selected, the groups closed.
  QTreeWidget& view = Page().View();
  EXPECT_EQ(client->MainForm().Pages().findChild<QWidget*>("radioPage"), Page().parentWidget());
  ASSERT_EQ(view.topLevelItemCount(), 3);
  EXPECT_EQ(view.topLevelItem(0)->text(0), S("历史记录"));
  EXPECT_EQ(view.currentItem(), view.topLevelItem(0));
  EXPECT_TRUE(view.topLevelItem(0)->isExpanded());
  EXPECT_FALSE(view.topLevelItem(0)->child(0)->isExpanded());
  EXPECT_EQ(view.topLevelItem(0)->child(0)->childCount(), 4);  // the default favourites

  // The login named hot list version 3, newer than none: it downloads.
  ASSERT_TRUE(QTest::qWaitFor([&] { return view.topLevelItem(1)->childCount() == 2; }, 15000));
  EXPECT_EQ(view.topLevelItem(1)->child(0)->text(0), S("热门音乐台"));
  EXPECT_TRUE(view.topLevelItem(1)->isExpanded());
  EXPECT_EQ(ReadHotListVersion(client->ProgramFolder() / "Radiohot.ini"), 3);

  // The world list comes when the user asks for it.
  EXPECT_EQ(view.topLevelItem(2)->childCount(), 0);
  Run("更新\"全球电台\"列表");
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].text, S("是否要更新\"全球电台列表\"?"));
  EXPECT_EQ(dialogs.questions[0].title, S("确认更新"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return Told(S("全球电台更新成功")); }, 15000));
  EXPECT_EQ(dialogs.messages.back().title, S("更新成功"));
  QTreeWidgetItem* world = view.topLevelItem(2);
  ASSERT_EQ(world->childCount(), 2);
  EXPECT_EQ(world->child(0)->text(0), S("亚洲"));
  EXPECT_EQ(world->child(0)->child(0)->child(0)->text(0), S("北京音乐台"));
  EXPECT_EQ(world->child(1)->text(0), S("BBC World"));
}

TEST_F(RadioPageTest, TheTreesCommandsKeepTheHistoryAndFavourites) {
  LogIn();
  ShowRadioPage();
  RadioNode& today = Group(RadioRole::kToday);
  RadioNode& favourites = Group(RadioRole::kFavourites);

  // "增加新电台" on today's group: the station window adds it first.
  Page().Select(&today);
  EXPECT_TRUE(Page().Command(S("增加新电台"))->isEnabled());
  EXPECT_FALSE(Page().Command(S("收听此电台"))->isEnabled());
  QString caption;
  AnswerStationWindow({"Closed FM", "http://127.0.0.1:1/closed.mp3", "http://closed.example/", ""}, true, &caption);
  Run("增加新电台");
  EXPECT_EQ(caption, S("增加新电台"));
  ASSERT_EQ(today.children.size(), 1u);
  RadioNode* closed = today.children[0].get();
  EXPECT_EQ(Page().Selected(), closed);
  EXPECT_EQ(closed->station->time, TodayText());
  // The same address again is refused and the old one selected.
  Page().Select(&today);
  AnswerStationWindow({"Dup", "HTTP://127.0.0.1:1/closed.mp3", "", ""});
  Run("增加新电台");
  EXPECT_EQ(today.children.size(), 1u);
  EXPECT_EQ(dialogs.messages.back().text, S("已存在此网址的电台,不能再增加.\r\n\r\n电台标题:Closed FM"));
  EXPECT_EQ(dialogs.messages.back().title, S("电台已存在"));
  EXPECT_EQ(Page().Selected(), closed);
  // The window insists on a title and an address.
  {
    TFormEditRadio window(dialogs, {});
    window.SetStation({"", "http://x", "", ""}, false);
    window.accept();
    EXPECT_NE(window.result(), QDialog::Accepted);
    EXPECT_EQ(dialogs.messages.back().text, S("\"电台标题\"和\"播放网址\"不能为空!"));
    EXPECT_EQ(dialogs.messages.back().title, S("错误"));
  }

  // Into the favourites, written at once; a second time is refused.
  Page().Select(closed);
  Run("增加此电台到精品收藏");
  ASSERT_EQ(favourites.children.size(), 5u);
  EXPECT_EQ(Shown(*favourites.children[0]), S("Closed FM"));
  EXPECT_EQ(ReadRadioList(client->ProgramFolder() / "RadioFav.ini", RadioListKind::kPlain).size(), 5u);
  EXPECT_FALSE(Page().Command(S("增加此电台到精品收藏"))->isEnabled());
  Page().Select(closed);
  Run("增加此电台到精品收藏");
  EXPECT_EQ(dialogs.messages.back().title, S("电台已存在"));
  EXPECT_EQ(Page().Selected(), favourites.children[0].get());

  // Editing renames the node.
  Page().Select(closed);
  AnswerStationWindow({"Closed Radio", "http://127.0.0.1:1/closed.mp3", "", ""}, true, &caption);
  Run("修改此电台");
  EXPECT_EQ(caption, S("修改电台"));
  EXPECT_EQ(Shown(*closed), S("Closed Radio"));

  // Listening to a station that cannot be reached: the call returns at once
  // and the failure arrives later as the warning and the strip's status.
  // (a double click on a station listens, like "收听此电台").
  Page().Select(closed);
  EXPECT_TRUE(Page().Command(S("收听此电台"))->isEnabled());
  Page().ItemOf(&today)->setExpanded(true);
  QTest::qWait(50);  // the view lays its rows out
  const QRect row = Page().View().visualItemRect(Page().ItemOf(closed));
  ASSERT_FALSE(row.isEmpty());
  const std::size_t told = dialogs.messages.size();
  QTest::mousePress(Page().View().viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseRelease(Page().View().viewport(), Qt::LeftButton, {}, row.center());
  QTest::mouseDClick(Page().View().viewport(), Qt::LeftButton, {}, row.center());
  EXPECT_EQ(dialogs.messages.size(), told);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Told(S("播放出现错误")); }, 15000));
  EXPECT_EQ(dialogs.messages.back().title, S("播放出错"));
  EXPECT_EQ(StripText("lbOnlineSta"), S("播放出错"));
  EXPECT_TRUE(media->PlayerForm().Logic().RadioMode());
  ASSERT_TRUE(QTest::qWaitFor([&] { return Page().Selected() == today.children[0].get(); }, 2000));

  // Search: from the history root onwards, then on with F3, no wrap.
  dialogs.input_answer = QStringLiteral("  closed ");
  Page().Select(Tree().Find(RadioRole::kHistory));
  Run("查找电台");
  EXPECT_EQ(dialogs.inputs.back().title, S("查找电台"));
  EXPECT_EQ(dialogs.inputs.back().text, S("请输入要查找的电台关键字"));
  EXPECT_EQ(Page().Selected(), favourites.children[0].get());
  Key(Qt::Key_F3);
  EXPECT_EQ(Page().Selected(), today.children[0].get());
  Key(Qt::Key_F3);
  EXPECT_EQ(Page().Selected(), today.children[0].get());

  // Dragging a favourite onto another puts it before that one (the events a
  // drag delivers to the tree).
  RadioNode* second = favourites.children[1].get();
  RadioNode* fourth = favourites.children[3].get();
  QTreeWidget& view = Page().View();
  Page().ItemOf(&favourites)->setExpanded(true);
  Page().Select(fourth);
  const QPoint at = view.visualItemRect(Page().ItemOf(second)).center();
  QMimeData* mime = view.model()->mimeData({view.currentIndex()});
  QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &enter);
  QDragMoveEvent move(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &move);
  QDropEvent drop(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view.viewport(), &drop);
  delete mime;
  EXPECT_EQ(favourites.children[1].get(), fourth);
  EXPECT_EQ(favourites.children[2].get(), second);

  // Delete asks first; "否" keeps the station.
  Page().Select(today.children[0].get());
  dialogs.answer_yes = false;
  Key(Qt::Key_Delete);
  ASSERT_FALSE(dialogs.questions.empty());
  EXPECT_EQ(dialogs.questions.back().text,
            S("是否删除电台:Closed Radio ?\r\n\r\n电台地址:http://127.0.0.1:1/closed.mp3"));
  EXPECT_EQ(dialogs.questions.back().title, S("确认删除"));
  EXPECT_EQ(today.children.size(), 1u);
  dialogs.answer_yes = true;
  Run("删除此电台");
  EXPECT_TRUE(today.children.empty());
  EXPECT_EQ(Page().Selected(), &today);

  // What is kept is written every ten minutes and at shutdown.
  EXPECT_EQ(Page().findChild<QTimer*>("TimerSaveRadioInfo")->interval(), 600000);
  client->Hooks().save_state();
  EXPECT_EQ(ReadRadioList(client->ProgramFolder() / "RadioHistory.ini", RadioListKind::kDated).size(), 0u);
  EXPECT_EQ(ReadRadioList(client->ProgramFolder() / "RadioFav.ini", RadioListKind::kPlain)[1].title, "21CN Radio 魅力1线");
}

TEST_F(RadioPageTest, TheMaintainersCommandsEditAndSaveTheServerLists) {
  LogIn();
  for (const char* caption : {"增加类别(特殊版)", "保存全球电台(特殊版)"}) EXPECT_FALSE(Page().Command(S(caption))->isVisible());
  QLabel* caption_label = Page().findChild<QLabel*>("lbSelfCap");
  QTest::mouseDClick(caption_label, Qt::LeftButton);
  EXPECT_TRUE(Page().Maintainer());
  for (const char* caption : {"增加类别(特殊版)", "增加一个电台(特殊版)", "修改此电台(特殊版)", "删除此项(特殊版)",
                              "保存热门列表(特殊版)", "保存全球电台(特殊版)"})
    EXPECT_TRUE(Page().Command(S(caption))->isVisible()) << caption;
  EXPECT_TRUE(Page().ItemOf(&Group(RadioRole::kHot))->flags() & Qt::ItemIsEditable);

  RadioNode& world = Group(RadioRole::kWorld);
  Page().Select(&world);
  dialogs.input_answer = QStringLiteral("欧洲");
  Run("增加类别(特殊版)");
  EXPECT_EQ(dialogs.inputs.back().title, S("新增分类"));
  ASSERT_EQ(world.children.size(), 1u);
  RadioNode* europe = world.children[0].get();
  EXPECT_EQ(Page().Selected(), europe);
  AnswerStationWindow({"BBC", "http://bbc.example/ws", "", ""});
  Run("增加一个电台(特殊版)");
  ASSERT_EQ(europe->children.size(), 1u);
  // Node texts are edited in place.
  Page().ItemOf(europe->children[0].get())->setText(0, QStringLiteral("BBC World"));
  EXPECT_EQ(europe->children[0]->station->title, "BBC World");
  Page().Select(europe->children[0].get());
  Run("保存全球电台(特殊版)");
  EXPECT_EQ(dialogs.messages.back().text, S("全球电台列表保存成功!"));
  const std::vector<RadioOldRecord> saved = ReadRadioOldFile(client->ProgramFolder() / "RadioOld.dll");
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[1].level, 2);
  EXPECT_EQ(saved[1].title, "BBC World");

  // Any node moves onto any node, and the hot list saves.
  RadioNode& hot = Group(RadioRole::kHot);
  EXPECT_TRUE(Page().DropOn(europe, &hot));
  EXPECT_EQ(europe->parent, nullptr);
  Page().Select(&hot);
  AnswerStationWindow({"Hot One", "http://hot.example/1", "", ""});
  Run("增加一个电台(特殊版)");
  Run("保存热门列表(特殊版)");
  EXPECT_EQ(dialogs.messages.back().text, S("热门电台列表保存成功!"));
  EXPECT_EQ(ReadRadioList(client->ProgramFolder() / "Radiohot.ini", RadioListKind::kPlain)[0].title, "Hot One");
  Page().Select(europe);
  Run("删除此项(特殊版)");
  EXPECT_EQ(Tree().Find(RadioRole::kWorld), &world);
  EXPECT_EQ(Tree().Tops().size(), 3u);

  QTest::mouseDClick(caption_label, Qt::LeftButton);
  EXPECT_FALSE(Page().Command(S("增加类别(特殊版)"))->isVisible());
}

TEST_F(RadioPageTest, AStationFromAWebPagePlaysFromARealIcecastServer) {
  if (const std::string missing = corvane::testing::IcecastStation::Missing(); !missing.empty())
    GTEST_SKIP() << missing;
  corvane::testing::IcecastStation station(dir / "icecast");
  ASSERT_TRUE(station.Start("Corvane Test FM")) << "see " << (dir / "icecast").string();
  LogIn();
  client->MainForm().Pages().setCurrentIndex(0);

  // As the browser hands it over: a query with the address and the name.
  media->OpenWebStation(0, QString::fromStdString("url=" + station.Url() + "&name=Test%20FM"));
  EXPECT_EQ(client->MainForm().Pages().currentWidget(), Page().parentWidget());
  RadioNode& today = Group(RadioRole::kToday);
  ASSERT_EQ(today.children.size(), 1u);
  EXPECT_EQ(today.children[0]->station->title, "Test FM");
  Player& player = media->PlayerForm().Logic();
  EXPECT_TRUE(player.RadioMode());
  EXPECT_EQ(StripText("lbOnlineSta"), S("在线电台"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return StripText("lbInputNameText") == S("未知标题 【Test FM】"); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Engine().Position() > 500; }, 15000));
  EXPECT_EQ(player.State(), PlayState::kPlaying);

  // An address alone is titled after itself, then the strip steps through
  // today's stations (next wraps to the first).
  media->OpenWebStation(1, QString::fromStdString(station.Url() + "?second"));
  ASSERT_EQ(today.children.size(), 2u);
  EXPECT_EQ(today.children[0]->station->title, "*live*");
  ASSERT_TRUE(QTest::qWaitFor([&] { return Page().Selected() == today.children[0].get(); }, 2000));
  media->PlayerForm().findChild<QToolButton*>("ImgNext")->click();
  EXPECT_EQ(Page().Selected(), today.children[1].get());
  EXPECT_EQ(player.Station(), "Test FM");
  media->PlayerForm().findChild<QToolButton*>("ImgNext")->click();
  EXPECT_EQ(Page().Selected(), today.children[0].get());
  media->PlayerForm().findChild<QToolButton*>("ImgPriv")->click();
  EXPECT_EQ(Page().Selected(), today.children[1].get());
  ASSERT_TRUE(QTest::qWaitFor([&] { return StripText("lbInputNameText") == S("未知标题 【Test FM】"); }, 15000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Engine().Position() > 500; }, 15000));
  EXPECT_FALSE(Told(S("播放出现错误")));
  media->PlayerForm().findChild<QToolButton*>("ImgStop")->click();
}

TEST_F(RadioPageTest, TheLiveBroadcastProgramStartsFromTheSettingsMenu) {
  LogIn();
  QMenu* settings = client->MainForm().MainMenu()->findChild<QMenu*>("settingsMenu");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->title(), S("设置"));
  QAction* live = settings->findChild<QAction*>("liveBroadcastAction");
  ASSERT_NE(live, nullptr);
  EXPECT_EQ(live->text(), S("岚川NJ在线直播"));

  const fs::path program = client->ProgramFolder() / "CvNJ";
  dialogs.answer_yes = false;
  live->trigger();
  ASSERT_EQ(dialogs.questions.size(), 1u);
  EXPECT_EQ(dialogs.questions[0].title, S("找不到插件"));
  EXPECT_TRUE(dialogs.questions[0].text.startsWith(S("找不到岚川NJ插件,无法自动运行! 文件名: ") +
                                                   QString::fromStdString(program.string()) + "\r\n"));
  EXPECT_TRUE(dialogs.questions[0].text.endsWith(S("\r\n\r\n是否现在下载岚川NJ插件安装包?")));

  // The plug-in is a program of its own; here one that only leaves a mark.
  const fs::path mark = dir / "live-started";
  corvane::testing::WriteFileBytes(program, "#!/bin/sh\ntouch '" + mark.string() + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  live->trigger();
  EXPECT_EQ(dialogs.questions.size(), 1u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(mark); }, 10000));
}

}  // namespace
}  // namespace corvane::media::ui
