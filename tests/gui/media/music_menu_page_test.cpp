// The music page inside the running client, composed as the entry point
// composes it and logged in to the real server: the menu tree with its
// groups and system menus, the group and menu commands with their messages,
// the list commands on files made at test time, ordering by buttons, drops
// and header clicks (stored after the save timer), the details panel, M3U
// lists, playing with Enter, and finished downloads joining the play list.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client/ui/compose_client.h"
#include "client_folders.h"
#include "integration/server_process.h"
#include "media/id3v1.h"
#include "media/menu_file.h"
#include "media/ui/form_add_online_music.h"
#include "media/ui/media_attachment.h"
#include "media/ui/music_menu_page.h"
#include "media/ui/music_rows_model.h"
#include "media/ui/player_form.h"
#include "net/ui/corvane_client.h"
#include "share/ui/transfer_attachment.h"
#include "support_media_clips.h"
#include "support_private_bus.h"
#include "support_temp_dir.h"

namespace corvane::media::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

// Each test logs in as account 10000 with a music folder holding a WAV clip with a non-ASCII name,
// an MP3 clip, a shorter WAV clip in a subfolder, and a text file the page must refuse. SetUp
// waits until the music page is built, so every command runs against the full tree.
class MusicMenuPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::UsePrivateBus();
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    // Creating "sub" also creates the music folder itself.
    fs::create_directories(music / "sub");
    ASSERT_TRUE(corvane::testing::MakeWavClip(music / "b-first 一.wav", 1.0)) << "run scripts/install-deps";
    ASSERT_TRUE(corvane::testing::MakeMp3Clip(music / "a second.mp3", 1.0));
    ASSERT_TRUE(corvane::testing::MakeWavClip(music / "sub" / "c third.wav", 0.5));
    corvane::testing::WriteFileBytes(music / "notes.txt", "not music");
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    // The transfer part is kept so the tests can emit its DownloadFinished signal as a finished
    // download would.
    const client::ui::ComposedParts parts = client::ui::ComposeClient(*client);
    media = parts.media;
    transfers = parts.transfers;
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
    ASSERT_NE(media->MusicPage(), nullptr);
    // The menus are read on a worker; once they arrive the page shows the
    // downloaded menu and its details, so the tests type into them after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->MusicPage()->Built(); }, 30000));
  }
  void TearDown() override { client.reset(); }

  TMusicMenuPage& Page() { return *media->MusicPage(); }
  // Menus are kept as "<menu>-<account>.pmu" files in this folder, next to the group list file, as
  // the tests below check.
  fs::path MenuFolder() { return client->UserFolder() / "PlayMenu"; }
  // The iterator walks the tree depth first, so a group comes right before its menus. The list
  // therefore shows the order of groups and menus as well as their names.
  QStringList TreeTexts() {
    QStringList texts;
    for (QTreeWidgetItemIterator it(&Page().MenuView()); *it; ++it) texts << (*it)->text(0);
    return texts;
  }
  // Returns the first node with the text, or nullptr. The page refuses duplicate group and menu
  // names, so a name names one node.
  QTreeWidgetItem* Node(const QString& text) {
    for (QTreeWidgetItemIterator it(&Page().MenuView()); *it; ++it)
      if ((*it)->text(0) == text) return *it;
    return nullptr;
  }
  // An ASSERT in a void helper only leaves the helper; the test goes on, but it is marked failed.
  void Select(const QString& text) {
    QTreeWidgetItem* node = Node(text);
    ASSERT_NE(node, nullptr) << text.toStdString();
    Page().MenuView().setCurrentItem(node);
  }
  QString Cell(int row, int column) {
    return Page().Rows().data(Page().Rows().index(row, column), Qt::DisplayRole).toString();
  }
  // Selects whole rows, then moves the current index to the first row given without touching the
  // selection. Commands that act on the focused row, such as Enter and the up and down buttons,
  // use that current index. At least one row must be passed.
  void SelectRows(std::initializer_list<int> rows) {
    QTreeView& view = Page().ListView();
    view.clearSelection();
    for (const int row : rows)
      view.selectionModel()->select(Page().Rows().index(row, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.selectionModel()->setCurrentIndex(Page().Rows().index(*rows.begin(), 0), QItemSelectionModel::NoUpdate);
  }
  // Reads the menu file afresh from disk, so the result shows what the page saved, not what it
  // holds in memory.
  std::vector<std::string> StoredNames(const fs::path& file) {
    TAMusicList read(file);
    EXPECT_TRUE(ReadMenuFile(read));
    std::vector<std::string> names;
    for (const TAMusic& item : read.Items()) names.push_back(item.name);
    return names;
  }
  // Two files are added one by one, the text file is refused, and the folder command, answered
  // with the subfolder, adds its one clip. That gives three rows in this order: "b-first 一.wav",
  // "a second.mp3", "c third.wav".
  void AddThreeFiles() {
    EXPECT_TRUE(Page().AddLocalFile((music / "b-first 一.wav").string()));
    EXPECT_TRUE(Page().AddLocalFile((music / "a second.mp3").string()));
    EXPECT_FALSE(Page().AddLocalFile((music / "notes.txt").string()));  // not music
    dialogs.folder_answer = QString::fromStdString((music / "sub").string());
    Page().Command("增加播放目录...")->trigger();
  }
  QString LastMessage() { return dialogs.messages.empty() ? QString() : dialogs.messages.back().text; }

  ServerProcess server;
  TempDir dir;
  fs::path music = dir / "music";
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TMediaAttachment* media = nullptr;
  share::ui::TTransferAttachment* transfers = nullptr;
};

TEST_F(MusicMenuPageTest, ThePageShowsTheSystemAndDefaultMenusWithTheDownloadedOneAsThePlayList) {
  QWidget* host = client->MainForm().Pages().findChild<QWidget*>(QStringLiteral("playerPage"));
  EXPECT_TRUE(host->isAncestorOf(&Page()));
  // The root, the system group's three menus, and the default group with its one menu, in
  // preorder.
  EXPECT_EQ(TreeTexts(), (QStringList{"音乐菜单", "我的最爱", "我下载的音乐", "我试听的音乐", "经典音乐", "原创专集"}));
  EXPECT_EQ(Page().MenuView().currentItem()->text(0), "我下载的音乐");
  EXPECT_EQ(&Page().Shown(), &Page().Tree().Downloaded());
  // The login writes the three menus and the group list for account 10000.
  for (const char* file : {"我下载的音乐-10000.pmu", "我试听的音乐-10000.pmu", "原创专集-10000.pmu", "MenuList.dll"})
    EXPECT_TRUE(fs::exists(MenuFolder() / file)) << file;
  QStringList headers;
  for (int column = 0; column < TMusicRowsModel::kColumnCount; ++column)
    headers << Page().Rows().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
  // The header texts keep their leading spaces as the page sets them.
  EXPECT_EQ(headers, (QStringList{"  正在播放的文件名", "  歌手", " 专辑", " 大小", " 存放地址"}));
  // The shown menu was written by the logged-in account, so its details can be edited.
  EXPECT_EQ(Page().Details().findChild<QLabel*>("lblAuthorID")->text(), "10000");
  EXPECT_TRUE(Page().Details().findChild<QPushButton*>("btnEdit")->isEnabled());
  EXPECT_EQ(Page().Details().findChild<QComboBox*>("cmbMenuType")->count(), 14);
}

TEST_F(MusicMenuPageTest, GroupAndMenuCommandsKeepTheirRulesAndMessages) {
  Select("我的最爱");
  // The same input answer also names the group that AddGroup makes below.
  dialogs.input_answer = QStringLiteral("新歌");
  Page().AddMenu();
  EXPECT_EQ(LastMessage(), "系统分类不可以再增加新的节目菜单.");
  Select("经典音乐");
  Page().AddGroup();
  EXPECT_TRUE(TreeTexts().contains("新歌"));
  // A second group with the same name is refused with the "重复" title.
  Page().AddGroup();
  EXPECT_EQ(LastMessage(), "分类: 新歌 已存在,不能再增加.");
  EXPECT_EQ(dialogs.messages.back().title, "重复");

  Select("新歌");
  dialogs.input_answer = QStringLiteral("我下载的文件");
  Page().AddMenu();
  EXPECT_EQ(LastMessage(), "音乐菜单名不能和系统分类相同.");
  // A menu name already used in another group is refused too, so menu names are unique across
  // groups.
  dialogs.input_answer = QStringLiteral("原创专集");
  Page().AddMenu();
  EXPECT_EQ(LastMessage(), "音乐菜单: 原创专集 已存在,不能再增加.");
  dialogs.input_answer = QStringLiteral("夜 曲-一");
  Page().AddMenu();
  ASSERT_NE(Node("夜 曲-一"), nullptr);
  // The menu file name is the menu name as typed, spaces and dashes kept, followed by
  // "-10000.pmu".
  EXPECT_TRUE(fs::exists(MenuFolder() / "夜 曲-一-10000.pmu"));

  Select("新歌");
  Page().DeleteGroup();
  EXPECT_EQ(LastMessage(), "此分类下存在音乐菜单,不能删除!");
  EXPECT_EQ(dialogs.messages.back().title, "不能删除");

  // A menu dropped on another menu goes before it, in another group too.
  Page().DropMenu(Node("夜 曲-一"), Node("原创专集"));
  EXPECT_EQ(TreeTexts(), (QStringList{"音乐菜单", "我的最爱", "我下载的音乐", "我试听的音乐", "经典音乐", "夜 曲-一",
                                      "原创专集", "新歌"}));
  EXPECT_EQ(ReadGroupList(MenuFolder() / "MenuList.dll"),
            (std::vector<MenuGroupEntry>{{"经典音乐", {"夜 曲-一-10000.pmu", "原创专集-10000.pmu"}}, {"新歌", {}}}));

  Select("夜 曲-一");
  dialogs.input_answer = QStringLiteral("晨曲");
  // Renaming moves the menu's file to the new name; the old file is gone.
  Page().RenameMenu();
  EXPECT_TRUE(fs::exists(MenuFolder() / "晨曲-10000.pmu"));
  EXPECT_FALSE(fs::exists(MenuFolder() / "夜 曲-一-10000.pmu"));
  Select("晨曲");
  // With the answer set to yes, the question is asked and the deletion goes ahead.
  dialogs.answer_yes = true;
  Page().DeleteMenu();
  EXPECT_EQ(dialogs.questions.back().text, "您是否要删除音乐菜单: 晨曲");
  EXPECT_FALSE(fs::exists(MenuFolder() / "晨曲-10000.pmu"));
  Select("新歌");
  Page().DeleteGroup();
  EXPECT_EQ(dialogs.questions.back().text, "您是否要删除分类: 新歌");
  EXPECT_EQ(Node("新歌"), nullptr);

  // The system group's menus take no menu commands.
  Select("我试听的音乐");
  EXPECT_FALSE(Page().Command("删除此音乐菜单")->isEnabled());
  EXPECT_FALSE(Page().Command("修改此音乐菜单名称")->isEnabled());
  EXPECT_TRUE(Page().Command("刷新此音乐菜单")->isEnabled());
  EXPECT_EQ(&Page().Shown(), &Page().Tree().Listened());
}

TEST_F(MusicMenuPageTest, FilesFoldersAndNetworkItemsJoinTheShownMenuOnce) {
  AddThreeFiles();
  ASSERT_EQ(Page().Rows().rowCount(), 3);
  // Names are shown with their 1-based position in front, as in "1 - ".
  EXPECT_EQ(Cell(0, TMusicRowsModel::kName), "1 - b-first 一.wav");
  EXPECT_EQ(Cell(2, TMusicRowsModel::kName), "3 - c third.wav");
  EXPECT_EQ(Cell(1, TMusicRowsModel::kPath), QString::fromStdString((music / "a second.mp3").string()));
  EXPECT_TRUE(Cell(0, TMusicRowsModel::kSize).endsWith("KB"));
  EXPECT_EQ(dialogs.folder_title, "请选择播放路径");
  // A file already in the menu is refused, so each file joins the menu only once.
  EXPECT_FALSE(Page().AddLocalFile((music / "a second.mp3").string()));  // the same file again
  EXPECT_EQ(StoredNames(Page().Shown().File()),
            (std::vector<std::string>{"b-first 一.wav", "a second.mp3", "c third.wav"}));
  // "刷新此音乐菜单" finds a tag written since; the row shows it once in sight.
  Id3v1Tag tag;
  tag.artist = "歌手";
  tag.album = "专辑";
  ASSERT_TRUE(WriteId3v1(music / "a second.mp3", tag));
  Page().Command("刷新此音乐菜单")->trigger();
  EXPECT_EQ(Cell(1, TMusicRowsModel::kArtist), "歌手");
  EXPECT_EQ(Cell(1, TMusicRowsModel::kAlbum), "专辑");

  Page().AddOnlineFile();
  auto* window = Page().findChild<TFormAddOnlineMusic*>();
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* name;
    const char* size;
    const char* message;  // nullptr: accepted
  };
  // An empty name and a zero size give the same message, and a .wma file is refused. 31457280
  // bytes, that is 30 × 1024 × 1024, is refused, while one byte less is accepted. A name given
  // with a path keeps only its file name.
  const Case cases[] = {{"", "100", "新增错误,文件名不能为空,文件大小得大于0!"},
                        {"x.mp3", "0", "新增错误,文件名不能为空,文件大小得大于0!"},
                        {"x.wma", "100", "此文件后缀名不支持在线试听或文件大于30M,不能进行增加!"},
                        {"x.mp3", "31457280", "此文件后缀名不支持在线试听或文件大于30M,不能进行增加!"},
                        {"/far/away/网络 歌.mp3", "31457279", nullptr}};
  for (const Case& c : cases) {
    const std::size_t before = dialogs.messages.size();
    window->NameEdit().setText(QString::fromUtf8(c.name));
    window->SizeEdit().setText(QString::fromUtf8(c.size));
    window->findChild<QPushButton*>("okButton")->click();
    if (c.message) {
      ASSERT_EQ(dialogs.messages.size(), before + 1) << c.name;
      EXPECT_EQ(LastMessage(), QString::fromUtf8(c.message));
    }
  }
  ASSERT_EQ(Page().Rows().rowCount(), 4);
  EXPECT_EQ(Cell(3, TMusicRowsModel::kName), "4 - 网络 歌.mp3");
  // A network row shows "网络" in place of a path.
  EXPECT_EQ(Cell(3, TMusicRowsModel::kPath), "网络");

  // A local row asks for no download.
  SelectRows({0});
  Page().DownloadSelected();
  EXPECT_TRUE(LastMessage().startsWith("文件已存在本地,不需要再下载.文件路径: "));
  EXPECT_EQ(dialogs.messages.back().title, "不需下载");

  SelectRows({0, 3});
  // Answered no, the Delete key's question leaves all four rows.
  dialogs.answer_yes = false;
  QTest::keyClick(&Page().ListView(), Qt::Key_Delete);
  EXPECT_EQ(dialogs.questions.back().text, "您是否要删除所有选择的项?");
  EXPECT_EQ(Page().Rows().rowCount(), 4);
  dialogs.answer_yes = true;
  // Rows 0 and 3, the first WAV clip and the network row, go; two rows are left and the count
  // label follows.
  Page().DeleteSelected();
  EXPECT_EQ(StoredNames(Page().Shown().File()), (std::vector<std::string>{"a second.mp3", "c third.wav"}));
  EXPECT_EQ(Page().Details().findChild<QLabel*>("lblCount")->text(), "2");
  SelectRows({0});
  // Only the selected row 0 stays.
  Page().DeleteUnselected();
  EXPECT_EQ(StoredNames(Page().Shown().File()), (std::vector<std::string>{"a second.mp3"}));
  Page().ClearAll();
  EXPECT_EQ(dialogs.questions.back().title, "清空");
  EXPECT_EQ(Page().Rows().rowCount(), 0);
}

TEST_F(MusicMenuPageTest, RowsMoveByButtonsDropsAndHeaderClicksAndTheMenuKeepsTheOrder) {
  AddThreeFiles();
  const fs::path file = Page().Shown().File();
  SelectRows({0});
  // The move is saved at once, and the current row follows the moved row down to 1.
  Page().findChild<QToolButton*>("btnDown")->click();
  EXPECT_EQ(StoredNames(file), (std::vector<std::string>{"a second.mp3", "b-first 一.wav", "c third.wav"}));
  EXPECT_EQ(Page().ListView().currentIndex().row(), 1);
  Page().findChild<QToolButton*>("btnUp")->click();
  // The first press brings the row back to the top; the second, at row 0, changes nothing.
  Page().findChild<QToolButton*>("btnUp")->click();  // already the first row
  EXPECT_EQ(StoredNames(file), (std::vector<std::string>{"b-first 一.wav", "a second.mp3", "c third.wav"}));

  // A drag of the first selected row onto the end of the list.
  SelectRows({0});
  // mimeData returns an object the caller owns, hence the delete after the drop.
  QMimeData* dragged = Page().Rows().mimeData({Page().Rows().index(0, 0)});
  // A drop at row 3, one past the last row, moves the dragged row to the end.
  Page().Rows().dropMimeData(dragged, Qt::MoveAction, 3, 0, {});
  delete dragged;
  EXPECT_EQ(StoredNames(file), (std::vector<std::string>{"a second.mp3", "c third.wav", "b-first 一.wav"}));

  // A header click sorts at once and is stored once the timer ran out.
  Page().ListView().header()->sectionClicked(TMusicRowsModel::kName);
  EXPECT_EQ(Cell(1, TMusicRowsModel::kName), "2 - b-first 一.wav");
  EXPECT_TRUE(Page().findChild<QTimer*>("TimerSavePlayOrd")->isActive());
  EXPECT_EQ(Page().findChild<QTimer*>("TimerSavePlayOrd")->interval(), 500);
  // Until the 500 ms timer fires, the file still holds the order from the drop.
  EXPECT_EQ(StoredNames(file)[1], "c third.wav");
  ASSERT_TRUE(QTest::qWaitFor([&] { return StoredNames(file)[1] == "b-first 一.wav"; }, 3000));
  EXPECT_EQ(StoredNames(file), (std::vector<std::string>{"a second.mp3", "b-first 一.wav", "c third.wav"}));
}

TEST_F(MusicMenuPageTest, EnterPlaysTheFocusedRowAndItCarriesThePlayingPicture) {
  AddThreeFiles();
  SelectRows({1});
  // Enter plays the focused row 1, "a second.mp3".
  QTest::keyClick(&Page().ListView(), Qt::Key_Return);
  EXPECT_EQ(media->PlayerForm().Logic().State(), PlayState::kPlaying);
  EXPECT_EQ(media->PlayerForm().Logic().NowPlayingKey(), Page().Shown().Items()[1].Key());
  const QModelIndex playing = Page().Rows().index(1, TMusicRowsModel::kName);
  // Only the playing row's name cell carries a picture; other rows have none.
  EXPECT_FALSE(Page().Rows().data(playing, Qt::DecorationRole).isNull());
  EXPECT_TRUE(Page().Rows().data(Page().Rows().index(0, 0), Qt::DecorationRole).isNull());
  // Stopped so playback does not run on while the client is torn down.
  media->PlayerForm().Logic().Stop();
}

TEST_F(MusicMenuPageTest, M3uListsSaveAndLoadAndMissingFilesStayVisible) {
  AddThreeFiles();
  // The answer has no extension, and the page saves to "mine.m3u".
  dialogs.save_answer = QString::fromStdString((dir / "mine").string());
  Page().SaveM3u();
  EXPECT_EQ(LastMessage(), "保存播放列表成功!");
  ASSERT_TRUE(fs::exists(dir / "mine.m3u"));
  Page().ClearAll();
  // Another player's list: relative paths and one file that is gone.
  corvane::testing::WriteFileBytes(music / "other.m3u", "#EXTM3U\n#EXTINF:1,Second\na second.mp3\n#EXTINF:3,Gone\ngone.mp3\n");
  dialogs.open_answer = QString::fromStdString((music / "other.m3u").string());
  Page().LoadM3u();
  EXPECT_EQ(LastMessage(), "加载播放列表成功!");
  EXPECT_EQ(dialogs.messages.back().title, "成功");
  ASSERT_EQ(Page().Rows().rowCount(), 2);
  EXPECT_EQ(Cell(1, TMusicRowsModel::kPath), "文件不存在: " + QString::fromStdString((music / "gone.mp3").string()));
  dialogs.open_answer = QString::fromStdString((dir / "mine.m3u").string());
  Page().LoadM3u();
  // "mine.m3u" holds the three rows saved above, and "a second.mp3" is already in the menu, so
  // only two rows join.
  EXPECT_EQ(Page().Rows().rowCount(), 4);  // a second.mp3 was there already
}

TEST_F(MusicMenuPageTest, DetailsAreEditableOnlyOnOwnMenusAndFinishedDownloadsJoinThePlayList) {
  Page().findChild<QComboBox*>("cmbMenuType")->setCurrentIndex(12);
  Page().findChild<QPlainTextEdit*>("MmMenuIntro")->setPlainText("第一行\n第二行");
  Page().findChild<QLineEdit*>("EdtMenuWebUrl")->setText("http://bbs.example/menu?id=7");
  Page().findChild<QToolButton*>("btnSaveMenu")->click();
  EXPECT_EQ(LastMessage(), "保存成功!");
  TAMusicList stored(Page().Shown().File());
  ASSERT_TRUE(ReadMenuFile(stored));
  EXPECT_EQ(stored.header.MenuType, 12);
  // A line break typed in the intro is stored as CRLF.
  EXPECT_EQ(stored.header.MenuIntro, "第一行\r\n第二行");
  EXPECT_EQ(stored.header.MenuWebUrl, "http://bbs.example/menu?id=7");

  // Someone else's menu shows read-only.
  Page().Shown().header.AuthorID = "20000";
  Select("原创专集");
  Select("我下载的音乐");
  EXPECT_FALSE(Page().findChild<QPushButton*>("btnEdit")->isEnabled());
  EXPECT_TRUE(Page().findChild<QPlainTextEdit*>("MmMenuIntro")->isReadOnly());
  Page().findChild<QToolButton*>("btnSaveMenu")->click();
  EXPECT_EQ(LastMessage(), "不能修改别人的菜单列表!");
  EXPECT_EQ(dialogs.messages.back().title, "失败");

  // A finished download: joins the shown menu when the option is on.
  const qint64 size = static_cast<qint64>(fs::file_size(music / "a second.mp3"));
  // With the option off, a finished music download leaves the shown menu alone.
  client->Options().user.add_downloads_to_play = false;
  emit transfers->DownloadFinished(QString::fromStdString((music / "a second.mp3").string()), size);
  EXPECT_EQ(Page().Rows().rowCount(), 0);
  client->Options().user.add_downloads_to_play = true;
  // With the option on, a file that is not music is still left out.
  emit transfers->DownloadFinished(QString::fromStdString((music / "notes.txt").string()), 9);
  EXPECT_EQ(Page().Rows().rowCount(), 0);
  // A finished music download joins the shown menu as a local row and is saved to its file.
  emit transfers->DownloadFinished(QString::fromStdString((music / "a second.mp3").string()), size);
  ASSERT_EQ(Page().Rows().rowCount(), 1);
  EXPECT_TRUE(Page().Shown().Items()[0].local);
  EXPECT_EQ(StoredNames(Page().Shown().File()), std::vector<std::string>{"a second.mp3"});
}

TEST_F(MusicMenuPageTest, AListenedItemIsKeptInTheListenedMenuAndShown) {
  // Another page is shown first, so the test can see that adding a listened item switches to the
  // player page.
  client->MainForm().Pages().setCurrentIndex(0);
  Page().AddToListenedMenu("网络 歌.mp3", 4000, "/tmp/x/网络 歌.mp3", MusicSource{"20000", "127.0.0.1", 1, 0, ""});
  EXPECT_EQ(&Page().Shown(), &Page().Tree().Listened());
  EXPECT_EQ(Page().MenuView().currentItem()->text(0), "我试听的音乐");
  ASSERT_EQ(Page().Rows().rowCount(), 1);
  EXPECT_EQ(Page().ListView().currentIndex().row(), 0);
  EXPECT_EQ(client->MainForm().Pages().currentWidget()->objectName(), "playerPage");
  const auto item = Page().Tree().Listened().Find(NetworkMusic("网络 歌.mp3", 4000).Key());
  ASSERT_TRUE(item.has_value());
  EXPECT_EQ(item->target, "/tmp/x/网络 歌.mp3");
  ASSERT_TRUE(item->source.has_value());
  EXPECT_EQ(item->source->account, "20000");
  // Items are found by their key, built from name and size, so the same name and size again adds
  // no row.
  Page().AddToListenedMenu("网络 歌.mp3", 4000, "/tmp/x/网络 歌.mp3", std::nullopt);
  EXPECT_EQ(Page().Rows().rowCount(), 1);  // looked up by its key, not added again
  // A name with a parent path is not stored in the listened menu.
  Page().AddToListenedMenu("../evil.mp3", 10, "", std::nullopt);
  EXPECT_EQ(StoredNames(Page().Tree().Listened().File()), std::vector<std::string>{"网络 歌.mp3"});
  // Called so no online listening is left running when the client is torn down.
  media->PlayerForm().Logic().StopOnlineListen();
}

// A long menu in the user's folder before the login: the page the login
// makes reads the menus on a worker and shows the whole tree once read; the
// long menu then shows every row and takes commands like any other.
class MusicMenuPageLongMenuTest : public MusicMenuPageTest {
 protected:
  // Enough rows to make reading the menus take a worker's while.
  static constexpr int kItems = 3000;
  // The menu and its group list are written before the base SetUp logs in, so the page the login
  // makes reads them. The header names account 20000, so the menu belongs to another user. Each
  // row is a network item with its own size.
  void SetUp() override {
    const fs::path folder = dir / "home" / "10000" / "PlayMenu";
    fs::create_directories(folder);
    TAMusicList menu(folder / MenuFileName("长菜单", "20000"));
    menu.header = FreshHeader("20000", "别人", "2026-01-02 03:04:05");
    for (int i = 0; i < kItems; ++i) ASSERT_TRUE(menu.Add(NetworkMusic("Song " + std::to_string(i) + ".mp3", 1000 + i)));
    ASSERT_TRUE(WriteMenuFile(menu));
    ASSERT_TRUE(WriteGroupList(folder / kMenuListFile, {{"大分类", {menu.File().filename().string()}}}));
    // The base SetUp comes last, once the files are in place.
    MusicMenuPageTest::SetUp();
  }
};

TEST_F(MusicMenuPageLongMenuTest, ALongMenuReadOnAWorkerShowsWholeAndTakesCommands) {
  TMusicMenuPage& page = *media->MusicPage();
  // The group list written above stands in for the default one: "大分类" with its long menu shows,
  // and "经典音乐" does not.
  EXPECT_EQ(TreeTexts(), (QStringList{"音乐菜单", "我的最爱", "我下载的音乐", "我试听的音乐", "大分类", "长菜单"}));
  EXPECT_EQ(page.MenuView().currentItem()->text(0), "我下载的音乐");
  Select("长菜单");
  ASSERT_EQ(page.Rows().rowCount(), kItems);
  // The last row is item 2999, shown at position 3000.
  EXPECT_EQ(Cell(kItems - 1, TMusicRowsModel::kName), QString("%1 - Song %2.mp3").arg(kItems).arg(kItems - 1));
  EXPECT_EQ(Cell(0, TMusicRowsModel::kPath), "网络");
  EXPECT_EQ(page.Details().findChild<QLabel*>("lblAuthorID")->text(), "20000");
  EXPECT_FALSE(page.Details().findChild<QPushButton*>("btnEdit")->isEnabled()) << "another user's menu";

  // Renamed, it stays the other user's menu file; a row deleted is gone from the file.
  dialogs.input_answer = QStringLiteral("Long Menu");
  page.RenameMenu();
  ASSERT_NE(Node("Long Menu"), nullptr);
  // The renamed file keeps the author's account 20000 in its name, not the logged-in account's.
  EXPECT_EQ(page.Shown().File(), MenuFolder() / "Long Menu-20000.pmu");
  EXPECT_FALSE(fs::exists(MenuFolder() / "长菜单-20000.pmu"));
  SelectRows({0});
  dialogs.answer_yes = true;
  page.DeleteSelected();
  EXPECT_EQ(page.Rows().rowCount(), kItems - 1);
  // The file is rewritten with one row fewer: 2999 rows.
  EXPECT_EQ(StoredNames(MenuFolder() / "Long Menu-20000.pmu").size(), static_cast<std::size_t>(kItems - 1));
}

}  // namespace
}  // namespace corvane::media::ui
