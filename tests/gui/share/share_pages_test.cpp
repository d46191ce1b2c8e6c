// The share pages inside the running client, composed as the program does,
// against the real server: a client whose account shares music stays up
// through the login's checksum sync; the search page finds files by keyword,
// keeps twenty lists and refuses a second search within the second; a result
// group shows at most 99 holders; another client downloads a found song from
// the page and it arrives byte-identical while the transfer page lists it;
// "继续" starts at most four downloads; a listing larger than one turn's rows
// is built over several event-loop turns; renaming a shared file onto an
// existing name does nothing; a first login shares the chosen folder, or keeps
// the default one when the picker is cancelled, while the strip keeps the
// download folder and the server's total; at the window's narrowest the
// search, friend shares and shares pages cut none of their buttons and labels,
// the shares page's file list keeps most of its width, and the music page
// keeps its list and details whole.

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <fstream>

#include "app/ui/status_strip.h"
#include "media/ui/media_attachment.h"
#include "media/ui/music_menu_page.h"
#include "net/command_record.h"
#include "net/net_services.h"
#include "net/wire_text.h"
#include "share/file_id.h"
#include "share/ui/friend_shares_page.h"
#include "share/ui/search_page.h"
#include "share/ui/shares_page.h"
#include "share/ui/transfers_page.h"
#include "share_client_rig.h"

namespace corvane::share::ui {
namespace {
namespace fs = std::filesystem;
using corvane::testing::ReadFileBytes;
using corvane::testing::WriteFileBytes;
using testing::RunningClient;

// Bytes that differ from block to block, so a misplaced block shows.
std::string SongBytes(std::size_t size, char seed) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed + i * 31 + i / 1024);
  return bytes;
}

class SharePagesTest : public testing::ShareClientRig {
 protected:
  QString StatusLine(RunningClient& running) { return running.client->MainForm().Strip().StatusText(); }

  // The keyword search of the page, waiting for its list to be answered.
  void SearchAndWait(TSearchPage& page, const QString& keyword) {
    page.KeywordBox()->setEditText(keyword);
    page.KeywordSearch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.Lists().Current() && page.Lists().Current()->done; }, 15000));
  }

  // Searches until the server lists `count` results for the keyword (the
  // announcement reaches it shortly after the share).
  void SearchUntilFound(TSearchPage& page, const QString& keyword, std::size_t count) {
    for (int attempt = 0; attempt < 20; ++attempt) {
      SearchAndWait(page, keyword);
      if (page.Lists().Current()->results.size() >= count) return;
      ASSERT_TRUE(QTest::qWaitFor([&] { return page.SearchAllowed(); }, 5000));
    }
    FAIL() << "the server never listed " << count << " results for " << keyword.toStdString();
  }
};

TEST_F(SharePagesTest, AnAccountWithSharedMusicStaysUpThroughTheLoginSync) {
  const fs::path music = dir / "a-music";
  WriteFileBytes(music / "first song.mp3", SongBytes(3000, 'a'));
  WriteFileBytes(music / "second song.mp3", SongBytes(5000, 'b'));
  ShareBeforeLogin("10000", music);

  RunningClient a;
  LogIn(a, "10000");
  EXPECT_EQ(a.Index().CountFiles(music.string()), 2u);
  // The sync compares the checksum of the names the keyword lists let through
  // and announces them again: the server then finds both.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !a.Index().Busy(); }, 15000));
  TSearchPage& page = *a.Transfers().SearchPage();
  SearchUntilFound(page, QStringLiteral("song"), 2);
  EXPECT_TRUE(a.client->MainForm().isVisible());
  EXPECT_EQ(page.Results()->topLevelItemCount(), 2);
  EXPECT_EQ(page.Results()->headerItem()->text(0), QStringLiteral("  文件名称（文件总数：2）"));
  EXPECT_EQ(StatusLine(a), QStringLiteral("文件查找完成!"));
}

TEST_F(SharePagesTest, TwentyOneSearchesKeepTwentyListsAndASearchWithinTheSecondIsRefused) {
  RunningClient a;
  LogIn(a, "10000");
  TSearchPage& page = *a.Transfers().SearchPage();
  page.KeywordBox()->setEditText(QStringLiteral("first"));
  page.KeywordSearch();
  QTest::qWait(500);
  page.KeywordBox()->setEditText(QStringLiteral("second"));
  page.KeywordSearch();
  EXPECT_EQ(StatusLine(a), QStringLiteral("请在1秒后再进行查找!"));
  EXPECT_EQ(page.Lists().Count(), 1u);
  EXPECT_EQ(page.PageLabel()->text(), QStringLiteral("1/1"));

  for (int i = 1; i < 21; ++i) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.SearchAllowed(); }, 5000));
    page.KeywordBox()->setEditText(QStringLiteral("word%1").arg(i));
    page.KeywordSearch();
  }
  EXPECT_EQ(page.Lists().Count(), 20u);
  EXPECT_EQ(page.PageLabel()->text(), QStringLiteral("20/20"));
  EXPECT_EQ(page.Lists().Current()->text, "word20");
}

TEST_F(SharePagesTest, AGroupOfOneHundredFiftyHoldersShowsNinetyNine) {
  RunningClient a;
  LogIn(a, "10000");
  TSearchPage& page = *a.Transfers().SearchPage();
  std::string entry = "popular.mp3\x01" "4096\x01" "0";
  for (int i = 0; i < 150; ++i) entry += "\x01" "127.0.0.1\x02" "9000\x02" "0\x02" + std::to_string(20000 + i);
  entry += "\tlonely.mp3\x01" "2048\x01" "0\x01" "127.0.0.1\x02" "9001\x02" "0\x02" "30000\t";
  const int list = page.Lists().Start(SearchKind::kKeyword, "popular");
  page.OnSearchReply(list, net::RecordBuilder(net::kReplyOk).Add(133, net::ToWireText(entry)).Take());

  QTreeWidget& results = *page.Results();
  ASSERT_EQ(results.topLevelItemCount(), 2);
  QTreeWidgetItem* group = results.topLevelItem(0);
  EXPECT_EQ(group->text(0), QStringLiteral("popular.mp3"));
  EXPECT_EQ(group->text(1), QStringLiteral("      4.00KB"));
  EXPECT_EQ(group->text(2), QStringLiteral("(共99个)"));
  EXPECT_EQ(group->childCount(), 150);
  EXPECT_EQ(results.topLevelItem(1)->text(2), QStringLiteral("(共01个)"));
  EXPECT_EQ(results.headerItem()->text(0), QStringLiteral("  文件名称（文件总数：100）"));
  // A holder's row puts its account into the account box.
  results.setCurrentItem(group->child(3));
  EXPECT_EQ(page.AccountBox()->text(), QStringLiteral("20003"));
}

TEST_F(SharePagesTest, ASongFoundByKeywordDownloadsFromThePageByteIdentical) {
  const fs::path music = dir / "a-music";
  const std::string song = SongBytes(300 * 1024 + 17, 'q');
  WriteFileBytes(music / "Harbour Lights.mp3", song);
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  RunningClient b;
  LogIn(b, "10001");
  const fs::path b_downloads = dir / "b-downloads";
  b.client->Options().user.default_download_dir = false;
  b.client->Options().user.download_dir = b_downloads.string();

  TSearchPage& page = *b.Transfers().SearchPage();
  SearchUntilFound(page, QStringLiteral("harbour"), 1);
  page.Results()->setCurrentItem(page.Results()->topLevelItem(0));
  page.DownloadFocused(false);
  QTabWidget& pages = b.client->MainForm().Pages();
  EXPECT_EQ(pages.currentWidget()->objectName(), QStringLiteral("transfersPage"));

  TTransfersPage& transfers = *b.Transfers().TransfersPage();
  const fs::path arrived = b_downloads / "音乐" / "Harbour Lights.mp3";
  bool listed = false;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        if (transfers.Downloads()->topLevelItemCount() == 1 &&
            transfers.Downloads()->topLevelItem(0)->text(0) == QStringLiteral("Harbour Lights.mp3"))
          listed = true;
        return fs::exists(arrived) && !b.Transfers().Transfer().GetDownloadProgress(
                                          MakeFileID("Harbour Lights.mp3", song.size()));
      },
      60000));
  EXPECT_TRUE(listed);
  EXPECT_EQ(ReadFileBytes(arrived), song);
  // The finished download is shared: the next search lists both holders.
  ASSERT_TRUE(QTest::qWaitFor([&] { return b.Index().FindByFileID(MakeFileID("Harbour Lights.mp3", song.size())).has_value(); }, 10000));
}

TEST_F(SharePagesTest, ContinueOnSixSelectedDownloadsStartsFour) {
  RunningClient a;
  LogIn(a, "10000");
  TTransferAttachment& transfers = a.Transfers();
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) {
    TAFile file;
    file.name = "waiting" + std::to_string(i) + ".mp3";
    file.size = 1000 + i;
    file.file_id = MakeFileID(file.name, static_cast<std::uint64_t>(file.size));
    file.owner_account = "10001";
    ASSERT_TRUE(transfers.DownloadFile(file, {}, (dir / "six").string(), false));
    ids.push_back(file.file_id);
  }
  transfers.ShowPage("transfersPage");
  TTransfersPage& page = *transfers.TransfersPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Downloads()->topLevelItemCount() == 6; }, 5000));
  for (const std::string& id : ids) EXPECT_FALSE(transfers.Transfer().GetDownloadProgress(id)->active);
  page.Downloads()->selectAll();
  page.ContinueSelected();
  int active = 0;
  for (const std::string& id : ids) active += transfers.Transfer().GetDownloadProgress(id)->active ? 1 : 0;
  EXPECT_EQ(active, 4);
  // A later refresh rewrites no cell whose text stayed the same.
  page.StopAll();
  QTest::qWait(2 * TTransfersPage::kRefreshMs);
  page.Refresh();
  page.Refresh();
  EXPECT_EQ(page.CellsWritten(), 0);
  page.CancelAll();
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Downloads()->topLevelItemCount() == 0; }, 5000));
}

TEST_F(SharePagesTest, AListingLargerThanATurnsRowsIsBuiltOverSeveralTurns) {
  RunningClient a;
  LogIn(a, "10000");
  TTransferAttachment& transfers = a.Transfers();
  const int count = 2 * TTransfersPage::kRowsPerTurn + 7;
  std::string last_name;
  for (int i = 0; i < count; ++i) {
    TAFile file;
    file.name = last_name = "queued" + std::to_string(i) + ".mp3";
    file.size = 5000 + i;
    file.file_id = MakeFileID(file.name, static_cast<std::uint64_t>(file.size));
    file.owner_account = "10001";
    ASSERT_TRUE(transfers.DownloadFile(file, {}, (dir / "many").string(), false));
  }
  TTransfersPage& page = *transfers.TransfersPage();
  std::vector<int> insertions;
  QObject::connect(page.Downloads()->model(), &QAbstractItemModel::rowsInserted,
                   [&](const QModelIndex& parent, int first, int last) {
                     if (!parent.isValid()) insertions.push_back(last - first + 1);
                   });
  transfers.ShowPage("transfersPage");
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Downloads()->topLevelItemCount() == count; }, 10000));
  // Each turn added at most a turn's rows, and no turn is left.
  ASSERT_GE(insertions.size(), 3u);
  for (int rows : insertions) EXPECT_LE(rows, TTransfersPage::kRowsPerTurn);
  EXPECT_FALSE(page.FillPending());
  EXPECT_EQ(page.Downloads()->topLevelItem(count - 1)->text(0), QString::fromStdString(last_name));
  EXPECT_EQ(page.Downloads()->topLevelItem(count - 1)->text(2), QStringLiteral("等待下载"));
  page.Refresh();
  EXPECT_EQ(page.CellsWritten(), 0);
  EXPECT_EQ(page.RowsBuilt(), 0);
  // Fewer downloads: the list follows at once.
  transfers.Transfer().CancelDownload(MakeFileID(last_name, static_cast<std::uint64_t>(5000 + count - 1)));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page.Downloads()->topLevelItemCount() == count - 1; }, 5000));
}

TEST_F(SharePagesTest, RenamingASharedFileOntoAnExistingNameDoesNothing) {
  const fs::path music = dir / "a-music";
  WriteFileBytes(music / "one.mp3", "one");
  WriteFileBytes(music / "two.mp3", "two!");
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  TSharesPage& page = *a.Transfers().SharesPage();
  ASSERT_TRUE(page.SelectFolder(music.string()));
  ASSERT_EQ(page.Files()->topLevelItemCount(), 2);
  QTreeWidgetItem* one = page.Files()->findItems(QStringLiteral("one.mp3"), Qt::MatchExactly).value(0);
  ASSERT_NE(one, nullptr);
  page.Files()->setCurrentItem(one);

  dialogs.input_answer = QStringLiteral("two");
  page.RenameFile();
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].title, QStringLiteral("修改文件名"));
  EXPECT_EQ(dialogs.input_preset, QStringLiteral("one"));
  EXPECT_EQ(ReadFileBytes(music / "one.mp3"), "one");
  EXPECT_EQ(ReadFileBytes(music / "two.mp3"), "two!");
  EXPECT_TRUE(a.Index().FindByFileID(MakeFileID("one.mp3", 3)).has_value());

  // A free name renames on disk and in the index.
  dialogs.input_answer = QStringLiteral("three");
  QSignalSpy finished(&page, &TSharesPage::ActionFinished);
  page.Files()->setCurrentItem(page.Files()->findItems(QStringLiteral("one.mp3"), Qt::MatchExactly).value(0));
  page.RenameFile();
  ASSERT_TRUE(finished.wait(10000));
  EXPECT_FALSE(fs::exists(music / "one.mp3"));
  EXPECT_EQ(ReadFileBytes(music / "three.mp3"), "one");
  EXPECT_FALSE(a.Index().FindByFileID(MakeFileID("one.mp3", 3)).has_value());
  EXPECT_TRUE(a.Index().FindByFileID(MakeFileID("three.mp3", 3)).has_value());
  EXPECT_NE(page.Files()->findItems(QStringLiteral("three.mp3"), Qt::MatchExactly).value(0), nullptr);
}

TEST_F(SharePagesTest, TheSharesPageShowsTheFoldersCountsAndTheLimitTheyEarn) {
  const fs::path music = dir / "a-music";
  WriteFileBytes(music / "top.mp3", "t");
  WriteFileBytes(music / "inner" / "deep.mp3", "dd");
  WriteFileBytes(music / "inner" / "notes.txt", "n");
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  TSharesPage& page = *a.Transfers().SharesPage();
  QTreeWidget& tree = *page.Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  EXPECT_EQ(tree.topLevelItem(0)->text(0), QStringLiteral("我的下载文件夹"));
  EXPECT_EQ(tree.topLevelItem(1)->text(0), QStringLiteral("我的共享文件夹"));
  ASSERT_TRUE(page.SelectFolder((music / "inner").string()));
  EXPECT_EQ(tree.currentItem()->text(0), QStringLiteral("inner"));
  EXPECT_EQ(page.Files()->topLevelItemCount(), 2);
  EXPECT_EQ(page.Summary()->text(), QStringLiteral("共享 1 个文件夹，共3个文件，音乐文件2个"));
  EXPECT_EQ(page.LimitLabel()->text(), QStringLiteral("共享少于100只能同时下载两个文件"));
  EXPECT_EQ(a.Transfers().ActiveLimit(), 2);
}

// The strip's two texts at the first login: the download folder, and the
// network's shared-music total as the server counts it.
QString StripText(RunningClient& running, const char* label) {
  return running.client->MainForm().Strip().findChild<QLabel*>(QLatin1String(label))->text();
}

TEST_F(SharePagesTest, AFirstLoginWhosePickerIsCancelledKeepsTheDefaultFolderShared) {
  dialogs.folder_answer.clear();  // the picker is cancelled
  RunningClient a;
  LogIn(a, "10000");
  EXPECT_EQ(dialogs.folder_title, QStringLiteral("请选择您要共享的目录"));
  const std::string shared = a.Index().DefaultShareFolder();
  EXPECT_EQ(shared, (a.client->Options().DownloadFolder() / "音乐").string());
  EXPECT_EQ(a.Index().Group().FolderPaths(), std::vector<std::string>{shared});
  EXPECT_TRUE(fs::is_directory(shared));

  TSharesPage& page = *a.Transfers().SharesPage();
  QTreeWidget& tree = *page.Tree();
  ASSERT_EQ(tree.topLevelItemCount(), 2);
  ASSERT_EQ(tree.topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(tree.topLevelItem(0)->child(0)->text(0), QStringLiteral("音乐"));
  EXPECT_EQ(tree.topLevelItem(1)->childCount(), 0);
  EXPECT_EQ(page.Summary()->text(), QStringLiteral("共享 1 个文件夹，共0个文件，音乐文件0个"));
  EXPECT_EQ(StripText(a, "stripDownloadFolder"), QString::fromStdString(a.client->Options().DownloadFolder().string()));
}

TEST_F(SharePagesTest, AFolderChosenAtTheFirstLoginReachesThePageAndTheServersTotal) {
  const fs::path music = dir / "most-music";
  WriteFileBytes(music / "first.mp3", "1");
  WriteFileBytes(music / "second.mp3", "22");
  dialogs.folder_answer = QString::fromStdString(music.string());
  RunningClient a;
  LogIn(a, "10000");
  EXPECT_EQ(StripText(a, "stripSharedFiles"), QStringLiteral("共享音乐文件总数：0 个"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return a.Index().CountFiles(music.string()) == 2 && !a.Index().Busy(); }, 15000));
  TSharesPage& page = *a.Transfers().SharesPage();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return page.Summary()->text() == QStringLiteral("共享 2 个文件夹，共2个文件，音乐文件2个"); }, 5000));
  // The strip keeps the download folder: sharing another folder moves nothing.
  EXPECT_EQ(StripText(a, "stripDownloadFolder"), QString::fromStdString(a.client->Options().DownloadFolder().string()));

  // The total is the server's: a heartbeat that asks for the counters, once
  // the server counted again, brings the two songs the folder announced.
  net::TNetServices& services = a.client->Services();
  for (int beat = 0; beat < 60 && StripText(a, "stripSharedFiles") != QStringLiteral("共享音乐文件总数：2 个"); ++beat) {
    ASSERT_TRUE(services.RunHeartbeat().sent);
    QTest::qWait(400);
  }
  EXPECT_EQ(StripText(a, "stripSharedFiles"), QStringLiteral("共享音乐文件总数：2 个"));
}

TEST_F(SharePagesTest, OneHundredSharedSongsEarnFourActiveDownloads) {
  const fs::path music = dir / "a-music";
  for (int i = 0; i < 100; ++i) WriteFileBytes(music / ("song" + std::to_string(i) + ".mp3"), "s");
  ShareBeforeLogin("10000", music);
  RunningClient a;
  LogIn(a, "10000");
  EXPECT_EQ(a.Transfers().ActiveLimit(), 4);
  EXPECT_EQ(a.Transfers().SharesPage()->LimitLabel()->text(), QStringLiteral("正在下载其它用户的文件"));
}

TEST_F(SharePagesTest, QuittingSavesTheDownloadListAndDeletesUnlistedTemporaryFiles) {
  RunningClient a;
  LogIn(a, "10000");
  TAFile file;
  file.name = "kept.mp3";
  file.size = 5000;
  file.file_id = MakeFileID(file.name, 5000);
  file.owner_account = "10001";
  ASSERT_TRUE(a.Transfers().DownloadFile(file, {}, (dir / "kept").string(), false));
  const fs::path temp_down = UserFolder("10000") / "TempDown";
  WriteFileBytes(temp_down / "stray.mp3.pnd", "left by a crash");

  a.client->MainForm().Quit();
  EXPECT_FALSE(fs::exists(temp_down / "stray.mp3.pnd"));
  const std::string list = ReadFileBytes(UserFolder("10000") / "Downhis.ini");
  EXPECT_NE(list.find("kept.mp3"), std::string::npos);
}

// Every shown button and label of `page` lies inside it, as wide as its text
// asks (a label set to shrink with its text in the tooltip excepted).
void ExpectNothingCut(QWidget& page) {
  ASSERT_GT(page.width(), 0);
  for (QWidget* child : page.findChildren<QWidget*>()) {
    if (!child->isVisibleTo(&page) || (!qobject_cast<QAbstractButton*>(child) && !qobject_cast<QLabel*>(child)))
      continue;
    if (child->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored) continue;
    const QRect at(child->mapTo(&page, QPoint(0, 0)), child->size());
    EXPECT_LE(at.right(), page.width() - 1) << child->objectName().toStdString();
    EXPECT_GE(child->width(), child->sizeHint().width()) << child->objectName().toStdString();
  }
}

TEST_F(SharePagesTest, AtTheNarrowestWindowThePagesCutNoButtonOrLabel) {
  RunningClient a;
  LogIn(a, "10000");
  app::ui::TMainForm& main = a.client->MainForm();
  main.resize(app::ui::TMainForm::kMinWidth, app::ui::TMainForm::kMinHeight);
  ASSERT_EQ(main.width(), app::ui::TMainForm::kMinWidth);
  a.Transfers().ShowPage("searchPage");
  TSearchPage& search = *a.Transfers().SearchPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return search.isVisible() && search.width() < app::ui::TMainForm::kMinWidth; }, 5000));
  ExpectNothingCut(search);
  EXPECT_TRUE(search.ServerAddsLabel()->isVisible());

  a.Transfers().ShowPage("friendsPage");
  TFriendSharesPage& friends = *a.Transfers().FriendSharesPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return friends.isVisible(); }, 5000));
  QTest::qWait(50);
  ExpectNothingCut(friends);

  // Fewer than 100 songs: the red notice beside the page's buttons.
  a.Transfers().ShowPage("sharesPage");
  TSharesPage& shares = *a.Transfers().SharesPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return shares.isVisible(); }, 5000));
  QTest::qWait(50);
  EXPECT_EQ(shares.LimitLabel()->text(), QStringLiteral("共享少于100只能同时下载两个文件"));
  EXPECT_TRUE(shares.LimitLabel()->isVisible());
  ExpectNothingCut(shares);
  // The file list keeps most of the width beside the folder tree, and cannot
  // be dragged shut.
  auto* split = shares.findChild<QSplitter*>(QStringLiteral("shareSplit"));
  auto* files = shares.findChild<QTreeWidget*>(QStringLiteral("shareFiles"));
  ASSERT_NE(split, nullptr);
  ASSERT_NE(files, nullptr);
  EXPECT_GE(files->width() * 5, split->width() * 3);
  EXPECT_FALSE(split->childrenCollapsible());
}

TEST_F(SharePagesTest, AtTheNarrowestWindowTheMusicPageKeepsItsListAndDetailsWhole) {
  RunningClient a;
  LogIn(a, "10000");
  app::ui::TMainForm& main = a.client->MainForm();
  main.resize(app::ui::TMainForm::kMinWidth, app::ui::TMainForm::kMinHeight);
  a.parts.media->ShowMusicPage();
  media::ui::TMusicMenuPage& music = *a.parts.media->MusicPage();
  ASSERT_TRUE(QTest::qWaitFor([&] { return music.isVisible(); }, 5000));
  QTest::qWait(50);
  ExpectNothingCut(music);
  // The list shows its song names whole, and every field of the menu's
  // details is as wide as it asks.
  auto* list = music.findChild<QTreeView*>(QStringLiteral("DtMenuListShow"));
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->isVisible());
  EXPECT_GE(list->viewport()->width(), list->header()->sectionSize(0));
  auto* details = music.findChild<QWidget*>(QStringLiteral("menuDetails"));
  ASSERT_NE(details, nullptr);
  EXPECT_GE(details->width(), details->minimumSizeHint().width());
  for (const char* field : {"cmbMenuType", "EdtMenuWebUrl", "MmMenuIntro"}) {
    auto* shown = details->findChild<QWidget*>(QLatin1String(field));
    ASSERT_NE(shown, nullptr) << field;
    EXPECT_GE(shown->width(), shown->sizeHint().width()) << field;
  }
}

}  // namespace
}  // namespace corvane::share::ui
