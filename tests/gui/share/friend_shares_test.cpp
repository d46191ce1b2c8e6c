// The friend shares page, the server's page commands and named files, and the
// share index's login-time decisions, inside clients composed as the program
// composes them, against the real server: a friend's folder tree and listings
// load on choosing the friend and the folder; a file and a whole folder
// download from the page byte-identical; the server's UI commands reach the
// search, friend, transfer and share pages; a file the server names is shared
// and counted; the login syncs only when the kept date is old; the first
// login's question leads to the add-shared-folder action; a friend's song is
// listened to from the page while it downloads from the friend.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>

#include "app/ui/status_strip.h"
#include "contacts/ui/friend_page.h"
#include "media/player.h"
#include "media/ui/media_attachment.h"
#include "media/ui/player_form.h"
#include "share/file_id.h"
#include "share/sync_schedule.h"
#include "share/ui/download_folder_dialog.h"
#include "share/ui/friend_shares_page.h"
#include "share/ui/search_page.h"
#include "share/ui/shares_page.h"
#include "share_client_rig.h"
#include "support_media_clips.h"

namespace corvane::share::ui {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::WriteFileBytes;
using testing::RunningClient;

std::string SongBytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 7 + i / 1024);
  return bytes;
}

std::string Today() {
  return SyncDayText(std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()));
}

class FriendSharesTest : public testing::ShareClientRig {
 protected:
  QString CurrentPage(RunningClient& running) {
    return running.client->MainForm().Pages().currentWidget()->objectName();
  }

  // The search page's keyword search until the server lists `count` results.
  std::size_t KeywordResults(TSearchPage& page, const QString& keyword) {
    if (!QTest::qWaitFor([&] { return page.SearchAllowed(); }, 5000)) return 0;
    page.KeywordBox()->setEditText(keyword);
    page.KeywordSearch();
    if (!QTest::qWaitFor([&] { return page.Lists().Current() && page.Lists().Current()->done; }, 15000)) return 0;
    return page.Lists().Current()->results.size();
  }
};

TEST_F(FriendSharesTest, AFriendsFoldersBrowseAndDownloadFileByFileAndWhole) {
  const fs::path music = dir / "a-music";
  const std::string harbour = SongBytes(200 * 1024 + 3, 'h');
  const std::string old1 = SongBytes(90 * 1024 + 1, 'o');
  const std::string old2 = SongBytes(70 * 1024 + 9, 'p');
  WriteFileBytes(music / "Harbour Lights.mp3", harbour);
  WriteFileBytes(music / "old" / "Old Song.mp3", old1);
  WriteFileBytes(music / "old" / "Older Song.mp3", old2);
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  RunningClient b;
  LogIn(b, "10001");
  MakeFriend(a, "10001");
  MakeFriend(b, "10000");
  const fs::path b_downloads = dir / "b-downloads";
  b.client->Options().user.default_download_dir = false;
  b.client->Options().user.download_dir = b_downloads.string();

  // Choosing A in B's friend tree loads A's folder tree into the page beside it.
  contacts::ui::TFriendTree& tree = b.parts.contacts->Page()->Tree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree.UserItem("10000") != nullptr; }, 10000));
  TFriendSharesPage& page = *b.Transfers().FriendSharesPage();
  EXPECT_EQ(page.parentWidget()->objectName(), QStringLiteral("friendSharePanel"));
  tree.setCurrentItem(tree.UserItem("10000"));
  EXPECT_EQ(page.CurrentFriend(), "10000");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.FolderNode((music / "old").string()) != nullptr; }, 15000));
  QTreeWidgetItem* root = page.Folders()->topLevelItem(0);
  EXPECT_EQ(root->text(0), QStringLiteral("好友的共享目录"));
  EXPECT_TRUE(root->isExpanded());
  QTreeWidgetItem* top = page.FolderNode(music.string());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->text(0), QStringLiteral("a-music"));
  EXPECT_EQ(page.FolderNode((music / "old").string())->parent(), top);

  // The shared folder's listing: its own file, and the count of all its files.
  page.Folders()->setCurrentItem(top);
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Files()->topLevelItemCount() == 1; }, 15000));
  EXPECT_EQ(page.Files()->topLevelItem(0)->text(0), QStringLiteral("Harbour Lights.mp3"));
  EXPECT_EQ(page.CountLabel()->text(), QStringLiteral("总数:3/1"));
  EXPECT_EQ(page.PathLabel()->text(), QStringLiteral("\\\\10000\\") + QString::fromStdString(music.string()));

  // A double click downloads to the default folder.
  page.Files()->setCurrentItem(page.Files()->topLevelItem(0));
  page.DownloadSelected(false);
  EXPECT_EQ(CurrentPage(b), QStringLiteral("transfersPage"));
  const fs::path arrived = b_downloads / "音乐" / "Harbour Lights.mp3";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(arrived) && ReadFileBytes(arrived) == harbour; }, 60000));

  // The whole subfolder goes into the folder typed into "设置下载路径".
  page.Folders()->setCurrentItem(page.FolderNode((music / "old").string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Files()->topLevelItemCount() == 2; }, 15000));
  EXPECT_EQ(page.CountLabel()->text(), QStringLiteral("总数:2/2"));
  const fs::path whole = dir / "whole-old";
  QString preset;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TSetDownloadFolderDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    preset = dialog->PathBox()->text();
    dialog->PathBox()->setText(QString::fromStdString(whole.string()));
    dialog->findChild<QPushButton*>(QStringLiteral("okButton"))->click();
  });
  page.DownloadFolder();
  EXPECT_EQ(preset, QString::fromStdString((b_downloads / "old").string()));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return fs::exists(whole / "Old Song.mp3") && fs::exists(whole / "Older Song.mp3") &&
               ReadFileBytes(whole / "Old Song.mp3") == old1 && ReadFileBytes(whole / "Older Song.mp3") == old2;
      },
      60000));
}

TEST_F(FriendSharesTest, AFriendsSongIsListenedToFromThePageWhileItDownloads) {
  const fs::path music = dir / "a-music";
  fs::create_directories(music);
  ASSERT_TRUE(corvane::testing::MakeMp3Clip(music / "Evening Tide.mp3", 40.0)) << "run scripts/install-deps";
  WriteFileBytes(music / "Evening Tide.wma", SongBytes(5000, 'w'));
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  RunningClient b;
  LogIn(b, "10001");
  MakeFriend(a, "10001");
  MakeFriend(b, "10000");

  contacts::ui::TFriendTree& tree = b.parts.contacts->Page()->Tree();
  ASSERT_TRUE(QTest::qWaitFor([&] { return tree.UserItem("10000") != nullptr; }, 10000));
  TFriendSharesPage& page = *b.Transfers().FriendSharesPage();
  tree.setCurrentItem(tree.UserItem("10000"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.FolderNode(music.string()) != nullptr; }, 15000));
  page.Folders()->setCurrentItem(page.FolderNode(music.string()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Files()->topLevelItemCount() == 2; }, 15000));
  const auto row_named = [&](const QString& name) {
    const QList<QTreeWidgetItem*> found = page.Files()->findItems(name, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.front();
  };
  auto* listen = page.findChild<QAction*>(QStringLiteral("actFriendListen"));
  ASSERT_NE(listen, nullptr);
  EXPECT_EQ(listen->text(), QStringLiteral("在线试听此音乐"));

  // A format that cannot be listened to says so and starts nothing.
  page.Files()->setCurrentItem(row_named(QStringLiteral("Evening Tide.wma")));
  listen->trigger();
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().text, "此文件格式不支持在线试听或文件大于30M,不能进行试听!");
  media::Player& player = b.parts.media->PlayerForm().Logic();
  EXPECT_FALSE(player.Listening());

  // The song plays from the part the friend sent, and the whole of it is kept.
  page.Files()->setCurrentItem(row_named(QStringLiteral("Evening Tide.mp3")));
  listen->trigger();
  ASSERT_TRUE(player.Listening());
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Shown().status == "在线播放"; }, 30000)) << player.Shown().status;
  EXPECT_EQ(player.Shown().title, "Evening Tide");
  const fs::path kept = b.Transfers().DefaultDownloadFolder() / "Evening Tide.mp3";
  const std::string theirs = ReadFileBytes(music / "Evening Tide.mp3");
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(kept) && ReadFileBytes(kept) == theirs; }, 60000));
}

TEST_F(FriendSharesTest, TheServersPageCommandsReachThePages) {
  RunningClient a;
  LogIn(a, "10000");
  const net::DispatcherEvents& events = a.client->Wiring().dispatcher_events;
  TSearchPage& search = *a.Transfers().SearchPage();
  struct Case {
    int kind;
    const char* page;
  };
  for (const Case c : {Case{50, "transfersPage"}, Case{40, "sharesPage"}, Case{30, "friendsPage"},
                       Case{20, "searchPage"}}) {
    events.ui_command(c.kind, "");
    EXPECT_TRUE(QTest::qWaitFor([&] { return CurrentPage(a) == QLatin1String(c.page); }, 5000)) << c.kind;
  }
  events.ui_command(50, "");
  // A keyword search: the text goes into the keyword box, the account box is
  // cleared, the search page shows and the status line names the keyword.
  search.AccountBox()->setText(QStringLiteral("123"));
  events.ui_command(1, "harbour");
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.Lists().Count() == 1; }, 5000));
  EXPECT_EQ(CurrentPage(a), QStringLiteral("searchPage"));
  EXPECT_EQ(search.Lists().Current()->kind, SearchKind::kKeyword);
  EXPECT_EQ(search.Lists().Current()->text, "harbour");
  EXPECT_EQ(search.KeywordBox()->currentText(), QStringLiteral("harbour"));
  EXPECT_TRUE(search.AccountBox()->text().isEmpty());
  // An account search, once the second has passed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.SearchAllowed(); }, 5000));
  events.ui_command(0, "10001");
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.Lists().Count() == 2; }, 5000));
  EXPECT_EQ(search.Lists().Current()->kind, SearchKind::kAccount);
  EXPECT_EQ(search.AccountBox()->text(), QStringLiteral("10001"));
  EXPECT_TRUE(search.KeywordBox()->currentText().isEmpty());
  // "增加新的共享目录" from the server: the picker's folder is shared.
  const fs::path picked = dir / "picked";
  WriteFileBytes(picked / "x.mp3", "xx");
  dialogs.folder_answer = QString::fromStdString(picked.string());
  events.ui_command(41, "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.Index().CountFiles(picked.string()) == 1; }, 10000));
  EXPECT_EQ(dialogs.folder_title, QStringLiteral("请选择您要共享的目录"));
}

TEST_F(FriendSharesTest, AFileTheServerNamesIsSharedAndCounted) {
  const fs::path first = dir / "first";
  const fs::path second = dir / "second";
  WriteFileBytes(first / "a.mp3", "aa");
  WriteFileBytes(second / "top.mp3", "tt");
  ShareBeforeLogin("10000", {first, second});
  WriteFileBytes(second / "sub" / "named.mp3", "named");
  RunningClient a;
  LogIn(a, "10000");
  ASSERT_EQ(a.Index().Group().FolderPaths().size(), 2u);
  const net::DispatcherEvents& events = a.client->Wiring().dispatcher_events;
  events.share_file("named.mp3", "sub");
  events.share_file("missing.mp3", "sub");
  events.share_file("named.mp3", "..");
  QLabel* label = a.Transfers().SearchPage()->ServerAddsLabel();
  ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QStringLiteral("AddOK:1  AddEr:2"); }, 10000));
  const auto shared = a.Index().FindByFileID(MakeFileID("named.mp3", 5));
  ASSERT_TRUE(shared.has_value());
  EXPECT_EQ(shared->path, (second / "sub" / "named.mp3").string());
}

TEST_F(FriendSharesTest, ALoginSyncsOnlyWhenTheKeptDateIsOld) {
  const fs::path music = dir / "a-music";
  WriteFileBytes(music / "quiet river.mp3", SongBytes(4000, 'r'));
  ShareBeforeLogin("10000", music);
  // Synced today already: the login leaves the server's copy alone, so the
  // server, which never heard of the song, does not list it.
  KeepSyncDate("10000", Today());
  {
    RunningClient a;
    LogIn(a, "10000");
    EXPECT_EQ(KeywordResults(*a.Transfers().SearchPage(), QStringLiteral("river")), 0u);
    EXPECT_EQ(KeptSyncDate("10000"), Today());
  }
  // Eight days later the login syncs and the song is found.
  KeepSyncDate("10000", "2000-01-01");
  RunningClient again;
  LogIn(again, "10000");
  EXPECT_EQ(KeptSyncDate("10000"), Today());
  bool found = false;
  for (int attempt = 0; attempt < 20 && !found; ++attempt)
    found = KeywordResults(*again.Transfers().SearchPage(), QStringLiteral("river")) == 1;
  EXPECT_TRUE(found);
}

TEST_F(FriendSharesTest, TheFirstLoginAsksForAFolderAndSharesTheOneChosen) {
  const fs::path music = dir / "most-music";
  WriteFileBytes(music / "one.mp3", "1");
  dialogs.folder_answer = QString::fromStdString(music.string());
  RunningClient a;
  LogIn(a, "10000");
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().title, QStringLiteral("岚川共享"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.Index().CountFiles(music.string()) == 1; }, 10000));
}

TEST_F(FriendSharesTest, QuittingIsRefusedWhileANewFolderIsSubmitted) {
  RunningClient a;
  LogIn(a, "10000");
  const fs::path many = dir / "many";
  for (int i = 0; i < 600; ++i) WriteFileBytes(many / ("song number " + std::to_string(i) + ".mp3"), "x");
  dialogs.folder_answer = QString::fromStdString(many.string());
  a.Transfers().SharesPage()->AddFolder();
  ASSERT_TRUE(a.Index().Busy());
  a.client->MainForm().Quit();  // "退出(&X)"
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().text, QStringLiteral("正在提交增加的文件列表到服务器,请稍后再关闭退出!"));
  EXPECT_TRUE(a.client->MainForm().isVisible());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.Index().Busy(); }, 30000));
  EXPECT_EQ(a.Index().CountFiles(many.string()), 600u);
}

TEST_F(FriendSharesTest, TheHiddenPanelRefreshesTheSharesOnItsTimer) {
  const fs::path music = dir / "a-music";
  WriteFileBytes(music / "one.mp3", "1");
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  TSearchPage& search = *a.Transfers().SearchPage();
  EXPECT_FALSE(search.AutoRefreshPanel()->isVisibleTo(&search));
  auto* button = search.AutoRefreshPanel()->findChild<QPushButton*>(QStringLiteral("autoRefreshButton"));
  auto* interval = search.AutoRefreshPanel()->findChild<QLineEdit*>(QStringLiteral("autoRefreshInterval"));
  EXPECT_EQ(interval->text(), QStringLiteral("600000"));
  interval->setText(QStringLiteral("1000"));
  button->click();
  EXPECT_EQ(button->text(), QStringLiteral("停止刷新"));
  // Twice in a row: the timer's refresh is not the once-a-run one.
  WriteFileBytes(music / "two.mp3", "22");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.Index().CountFiles(music.string()) == 2; }, 10000));
  WriteFileBytes(music / "three.mp3", "333");
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.Index().CountFiles(music.string()) == 3; }, 10000));
  button->click();
  EXPECT_EQ(button->text(), QStringLiteral("自动刷新共享"));
  EXPECT_FALSE(search.AutoRefreshTimer()->isActive());
}

}  // namespace
}  // namespace corvane::share::ui
