// The player inside the running client, composed as the entry point composes
// it and logged in to the real server: the strip fills the main window's
// player panel, its buttons play clips made at test time, a row only the
// share index knows plays from its shared copy, and the music information
// window shows and writes a row's tag.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <regex>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client_folders.h"
#include "client/ui/compose_client.h"
#include "integration/cli_child.h"
#include "integration/server_process.h"
#include "integration/share_cli.h"
#include "media/id3v1.h"
#include "media/ui/form_music_info.h"
#include "media/ui/media_attachment.h"
#include "media/ui/music_menu_page.h"
#include "media/ui/player_form.h"
#include "net/ui/corvane_client.h"
#include "share/file_id.h"
#include "share/search_results.h"
#include "share/ui/search_page.h"
#include "share/ui/share_attachment.h"
#include "share/ui/transfer_attachment.h"
#include "support_private_bus.h"
#include "support_media_clips.h"

namespace corvane::media::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

class MediaAttachmentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::UsePrivateBus();
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    fs::create_directories(music);
    ASSERT_TRUE(corvane::testing::MakeWavClip(music / "first.wav", 1.0)) << "run scripts/install-deps";
    ASSERT_TRUE(corvane::testing::MakeMp3Clip(music / "second.mp3", 1.0));
    LogIn();
  }
  void TearDown() override { client.reset(); }

  // The composition of the entry point.
  void LogIn() {
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    const client::ui::ComposedParts parts = client::ui::ComposeClient(*client);
    shares = parts.share;
    media = parts.media;
    parts_transfers = parts.transfers;
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
    // The music page reads its menus on a worker and then makes the
    // downloaded menu the play list: the tests' rows go in after that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->MusicPage() && media->MusicPage()->Built(); }, 30000));
  }

  TAMusic Local(const fs::path& file) {
    return LocalMusic(file.filename().string(), static_cast<std::int64_t>(fs::file_size(file)), file.string());
  }
  TPlayerForm& Strip() { return media->PlayerForm(); }
  template <typename T>
  T* Child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QLatin1String(name));
  }
  QString Text(const char* label) { return Child<QLabel>(Strip(), label)->text(); }

  ServerProcess server;
  TempDir dir;
  fs::path music = dir / "music";
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TMediaAttachment* media = nullptr;
  share::ui::TShareAttachment* shares = nullptr;
  share::ui::TTransferAttachment* parts_transfers = nullptr;
};

TEST_F(MediaAttachmentTest, TheStripFillsThePlayerPanelWithItsControls) {
  QWidget& panel = client->MainForm().PlayerPanel();
  EXPECT_EQ(Strip().parentWidget(), &panel);
  EXPECT_EQ(panel.height(), 55);
  EXPECT_EQ(Strip().height(), 55);
  const std::pair<const char*, const char*> hints[] = {
      {"ImgStop", "停止播放"}, {"ImgPriv", "播放前一文件"}, {"ImgNext", "播放下一文件"},
      {"ImgMute", "关闭声音"}, {"ImgUnMute", "打开声音"}};
  for (const auto& [name, hint] : hints) {
    QToolButton* button = Child<QToolButton>(Strip(), name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(hint));
  }
  EXPECT_EQ(Text("lbInputNameText"), "Corvane P2P Play");
  EXPECT_EQ(Text("lbTimecodeText"), "00:00");
  EXPECT_EQ(Text("lbPlayTimeCount"), "/ 00:00");
  EXPECT_EQ(Text("lbOnlineSta"), "等待播放");
  EXPECT_TRUE(Child<QToolButton>(Strip(), "ImgPlay")->isVisible());
  EXPECT_FALSE(Child<QToolButton>(Strip(), "ImgPause")->isVisible());
  EXPECT_EQ(Child<QWidget>(Strip(), "ImgPalyStep")->size(), QSize(147, 24));
  EXPECT_EQ(Child<QWidget>(Strip(), "Image4")->size(), QSize(87, 25));
}

TEST_F(MediaAttachmentTest, ButtonsPlayPauseStepAndStopAndTheListAdvancesAtTheEnd) {
  PlayList& list = Strip().List();
  list.Add(Local(music / "first.wav"));
  list.Add(Local(music / "second.mp3"));
  Child<QToolButton>(Strip(), "ImgPlay")->click();
  EXPECT_EQ(Text("lbInputNameText"), "first");
  EXPECT_EQ(Text("lbPlayTimeCount"), "/ 00:01");
  EXPECT_EQ(Text("lbOnlineSta"), "本地播放");
  EXPECT_TRUE(Child<QToolButton>(Strip(), "ImgPause")->isVisible());

  Child<QToolButton>(Strip(), "ImgPause")->click();
  EXPECT_EQ(Strip().Logic().State(), PlayState::kPaused);
  EXPECT_TRUE(Child<QToolButton>(Strip(), "ImgPlay")->isVisible());
  Child<QToolButton>(Strip(), "ImgPlay")->click();
  EXPECT_EQ(Strip().Logic().State(), PlayState::kPlaying);

  // The first clip ends: the next row plays (no play option set).
  ASSERT_TRUE(QTest::qWaitFor([&] { return Text("lbInputNameText") == "second"; }, 15000));
  EXPECT_EQ(list.Marked(), 1);
  Child<QToolButton>(Strip(), "ImgNext")->click();
  EXPECT_EQ(Text("lbInputNameText"), "first");

  // Lock play from the user's options: the same row again once it ends.
  client->Options().user.play_only = true;
  const std::string key = Strip().Logic().NowPlayingKey();
  std::vector<PlayState> states;
  const QMetaObject::Connection watch = QObject::connect(
      &Strip(), &TPlayerForm::PlayerChanged, [&] { states.push_back(Strip().Logic().State()); });
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto stopped = std::find(states.begin(), states.end(), PlayState::kStopped);
        return stopped != states.end() && std::find(stopped, states.end(), PlayState::kPlaying) != states.end();
      },
      15000));
  QObject::disconnect(watch);
  EXPECT_EQ(Strip().Logic().NowPlayingKey(), key);
  EXPECT_EQ(Text("lbInputNameText"), "first");

  Child<QToolButton>(Strip(), "ImgStop")->click();
  EXPECT_EQ(Strip().Logic().State(), PlayState::kStopped);
  EXPECT_EQ(Strip().findChild<QWidget*>(QStringLiteral("ImgPlayStep"))->x(), 5);
}

TEST_F(MediaAttachmentTest, TheTracksSeekAndSetTheVolumeAndMuteSwapsItsButtons) {
  ASSERT_TRUE(corvane::testing::MakeWavClip(music / "long.wav", 4.0));
  Strip().List().Add(Local(music / "long.wav"));
  Strip().Logic().StepPlayList(kStepSame);
  QWidget* position = Child<QWidget>(Strip(), "ImgPalyStep");
  // A press on the track at half its range: the thumb jumps there, the clip follows.
  QTest::mouseClick(position, Qt::LeftButton, {}, QPoint(65, 12));
  EXPECT_EQ(Child<QWidget>(Strip(), "ImgPlayStep")->x(), 65);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Strip().Logic().Engine().Position() >= 1900; }, 10000));
  // Too high on the track: the thumb does not jump there.
  QTest::mouseClick(position, Qt::LeftButton, {}, QPoint(10, 22));
  EXPECT_NE(Child<QWidget>(Strip(), "ImgPlayStep")->x(), 10);

  QWidget* volume = Child<QWidget>(Strip(), "Image4");
  QTest::mouseClick(volume, Qt::LeftButton, {}, QPoint(30, 12));
  EXPECT_EQ(Strip().Logic().StoredVolume(), 30 * 1000 / 65);
  EXPECT_EQ(Strip().Logic().Engine().Volume(), 46);
  Child<QToolButton>(Strip(), "ImgMute")->click();
  EXPECT_EQ(Strip().Logic().Engine().Volume(), 0);
  EXPECT_TRUE(Child<QToolButton>(Strip(), "ImgUnMute")->isVisible());
  EXPECT_FALSE(Child<QToolButton>(Strip(), "ImgMute")->isVisible());
  Child<QToolButton>(Strip(), "ImgUnMute")->click();
  EXPECT_EQ(Strip().Logic().Engine().Volume(), 46);
  EXPECT_TRUE(Child<QToolButton>(Strip(), "ImgMute")->isVisible());
  Strip().Logic().Stop();
}

TEST_F(MediaAttachmentTest, AStreamThatFailsShowsTheWarningOwnedByTheMainWindow) {
  const std::size_t shown_before = dialogs.messages.size();
  Strip().Logic().PlayRadioUrl("http://127.0.0.1:1/closed.mp3", "");
  EXPECT_EQ(Text("lbInputNameText"), "*未知标题* 【closed】");
  EXPECT_EQ(Text("lbOnlineSta"), "在线电台");
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.messages.size() > shown_before; }, 15000));
  EXPECT_EQ(dialogs.messages.back().title, "播放出错");
  EXPECT_TRUE(dialogs.messages.back().text.startsWith(
      "播放出现错误,无法进行播放,请确定所播放的文件或地址是否存在或可用,\r\n或所播放的电台在现时间段是否有节目!\r\n\r\n出错原因:"));
  EXPECT_EQ(dialogs.messages.back().icon, app::ui::MessageIcon::kWarning);
  EXPECT_EQ(Strip().Logic().State(), PlayState::kStopped);
}

TEST_F(MediaAttachmentTest, ARowOnlyTheShareIndexKnowsPlaysFromItsSharedCopy) {
  ASSERT_TRUE(shares->DatabaseOpen());
  ASSERT_EQ(shares->Index().AddShareFolder(music.string()), share::AddFolderResult::kAdded);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shares->Index().CountFiles() == 2; }, 15000));
  PlayList& list = Strip().List();
  list.Add(NetworkMusic("SECOND.mp3", static_cast<std::int64_t>(fs::file_size(music / "second.mp3"))));
  Strip().Logic().StepPlayList(kStepSame);
  EXPECT_EQ(Strip().Logic().State(), PlayState::kPlaying);
  EXPECT_TRUE(list.Items()[0].local);
  EXPECT_EQ(fs::path(list.Items()[0].path), music / "second.mp3");
  Strip().Logic().Stop();
}

TEST_F(MediaAttachmentTest, TheMusicInformationWindowShowsAndWritesTheTag) {
  PlayList& list = Strip().List();
  list.Add(Local(music / "second.mp3"));
  list.Add(NetworkMusic("far away.mp3", 4242));
  Id3v1Tag old;
  old.title = "旧标题";
  old.artist = "歌手";
  old.track = 2;
  ASSERT_TRUE(WriteId3v1(music / "second.mp3", old));
  TFormMusicInfo* window = media->ShowMusicInfo();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), "音乐文件信息");
  EXPECT_EQ(Child<QLabel>(*window, "lbKept")->text(), "本地存放");
  EXPECT_TRUE(Child<QGroupBox>(*window, "grpId3")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(*window, "edtTitle")->text(), "旧标题");
  EXPECT_EQ(Child<QLineEdit>(*window, "edtTrack")->text(), "2");

  Child<QLineEdit>(*window, "edtTitle")->setText("新标题");
  Child<QLineEdit>(*window, "edtGenre")->setText("rock");  // not a number: 0
  const std::size_t shown_before = dialogs.messages.size();
  Child<QPushButton>(*window, "btnModify")->click();
  ASSERT_EQ(dialogs.messages.size(), shown_before + 1);
  EXPECT_EQ(dialogs.messages.back().text, "修改成功!");
  EXPECT_EQ(dialogs.messages.back().title, "成功");
  const Id3v1Tag tag = ReadId3v1(music / "second.mp3");
  EXPECT_EQ(tag.title, "新标题");
  EXPECT_EQ(tag.artist, "歌手");
  EXPECT_EQ(tag.genre, 0);

  Child<QPushButton>(*window, "btnNext")->click();
  EXPECT_EQ(list.Focused(), 1);
  EXPECT_EQ(Child<QLabel>(*window, "lbKept")->text(), "网络存放");
  EXPECT_FALSE(Child<QGroupBox>(*window, "grpId3")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(*window, "btnModify")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(*window, "edtFileName")->text(), "far away.mp3");
  EXPECT_EQ(Child<QLineEdit>(*window, "edtTitle")->text(), "");
  Child<QPushButton>(*window, "btnNext")->click();  // wraps to the first row
  EXPECT_EQ(window->Row(), 0);
  window->close();
}

TEST_F(MediaAttachmentTest, ANetworkRowIsListenedToWhileItDownloadsFromAnotherUser) {
  // Another user shares a song (long enough that playback starts well before
  // the download ends) and stays online serving it.
  corvane::testing::ShareCli owner(server);
  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  ASSERT_TRUE(corvane::testing::MakeMp3Clip(theirs / "listen here.mp3", 40.0));
  const auto size = static_cast<std::int64_t>(fs::file_size(theirs / "listen here.mp3"));
  ASSERT_GT(size, 150 * 1024);
  ASSERT_EQ(owner.Run({"share", "add", theirs.string()}).exit_code, 0);
  ASSERT_NE(owner.StartServe().find(" files\n"), std::string::npos);

  // Only name and size are known here: the row is listened to.
  Strip().List().Add(NetworkMusic("listen here.mp3", size));
  Strip().Logic().StepPlayList(kStepSame);
  Player& player = Strip().Logic();
  ASSERT_TRUE(player.Listening());
  EXPECT_EQ(Text("lbOnlineSta"), "正在缓存");

  // The holder the server names sends it; playback starts on the part that
  // arrived, under the song's title.
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Shown().status == "在线播放"; }, 30000)) << player.Shown().status;
  EXPECT_EQ(player.Shown().title, "listen here");
  EXPECT_EQ(player.Shown().indicator, SourceIndicator::kWeb);

  // The finished download is kept in the download folder, byte-identical.
  const fs::path kept = parts_transfers->DefaultDownloadFolder() / "listen here.mp3";
  ASSERT_TRUE(QTest::qWaitFor([&] {
    std::error_code error;
    return fs::file_size(kept, error) == static_cast<std::uintmax_t>(size) && !error;
  }, 60000));
  EXPECT_EQ(corvane::testing::ReadFileBytes(kept), corvane::testing::ReadFileBytes(theirs / "listen here.mp3"));
}

TEST_F(MediaAttachmentTest, ListeningFollowsASlowHolderPausingWhenPlaybackCatchesUp) {
  // A holder on loopback that paces its uploads to 20 KB a second, while the
  // song plays 40 KB a second: playback is bound to catch up.
  const fs::path theirs = dir / "slow";
  fs::create_directories(theirs);
  ASSERT_TRUE(corvane::testing::MakeDenseMp3Clip(theirs / "slow song.mp3", 10.0)) << "run scripts/install-deps";
  const auto size = static_cast<std::int64_t>(fs::file_size(theirs / "slow song.mp3"));
  ASSERT_GT(size, 350 * 1024);
  corvane::testing::CliChild holder({"--home", (dir / "holder").string(), "--account", "77", "serve", "--dir",
                                     theirs.string(), "--bandwidth", "20"},
                                    dir / "holder.log");
  std::vector<std::string> port;
  ASSERT_TRUE(holder.WaitFor(std::regex("serving on UDP port ([0-9]+)"), std::chrono::seconds(10), &port))
      << holder.Output();

  // What the download held each time the transfer component said "play" or
  // "play on".
  const std::string id = share::MakeFileID("slow song.mp3", static_cast<std::uint64_t>(size));
  share::TTCPTransFile& transfer = parts_transfers->Transfer();
  const auto received = [&] {
    const auto progress = transfer.GetDownloadProgress(id);
    return progress ? progress->bytes_received : size;  // gone from the list once complete
  };
  struct Report {
    bool continu;
    std::int64_t received;
  };
  std::vector<Report> reports;
  QObject::connect(parts_transfers, &share::ui::TTransferAttachment::PlayOnline, parts_transfers,
                   [&](const QString&, const QString&, bool continu) { reports.push_back({continu, received()}); });

  Strip().List().Add(NetworkMusic("slow song.mp3", size));
  Player& player = Strip().Logic();
  player.StepPlayList(kStepSame);
  ASSERT_TRUE(player.Listening());
  // The holder as a page names one: outside the local network, at its own pace.
  ASSERT_TRUE(transfer.OfferSource(id, 77, "", false, std::stoi(port[1]), "127.0.0.1", 0));

  // Watch the player until the download is kept: silent until the first
  // 100 KB, playing, caught up and waiting while the download goes on,
  // playing on once more arrived.
  const fs::path kept = parts_transfers->DefaultDownloadFolder() / "slow song.mp3";
  const std::string original = corvane::testing::ReadFileBytes(theirs / "slow song.mp3");
  std::int64_t started_at = -1;   // bytes held when playback began
  std::int64_t paused_at = -1;    // bytes held when playback first waited for the download
  std::int64_t paused_ms = -1;    // where in the song it waited
  std::int64_t resumed_ms = -1;   // where it was once it played on
  std::string paused_status, resumed_status;
  QString download_label;  // the strip's download label while playback waited
  QLabel* download_info = Child<QLabel>(Strip(), "lbDownInfo");
  PlayState last = player.State();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const PlayState now = player.State();
        if (now == PlayState::kPlaying && started_at < 0) started_at = received();
        if (now != last && now == PlayState::kPaused && paused_at < 0) {
          paused_at = received();
          paused_ms = player.Engine().Position();
          paused_status = player.Shown().status;
        }
        if (paused_at >= 0 && download_label.isEmpty() && !download_info->isHidden())
          download_label = download_info->text();
        if (now == PlayState::kPlaying && paused_at >= 0 && resumed_status.empty())
          resumed_status = player.Shown().status;
        if (now == PlayState::kPlaying && paused_ms >= 0 && player.Engine().Position() > paused_ms + 500)
          resumed_ms = player.Engine().Position();
        last = now;
        std::error_code error;
        return resumed_ms >= 0 && fs::file_size(kept, error) == static_cast<std::uintmax_t>(size) && !error &&
               corvane::testing::ReadFileBytes(kept) == original;
      },
      120000))
      << "started at " << started_at << ", paused at " << paused_at << ", resumed at " << resumed_ms
      << " ms, status " << player.Shown().status << ", received " << received() << "\n"
      << holder.Output();
  player.Stop();

  ASSERT_GE(reports.size(), 2u);
  // Playback started on the first 100 KB, long before the whole file was there.
  EXPECT_FALSE(reports.front().continu);
  EXPECT_GE(reports.front().received, 102400);
  EXPECT_GE(started_at, 102400);
  EXPECT_LT(started_at, size / 2);
  // It caught up with the download while the download went on, and waited.
  EXPECT_GT(paused_at, started_at);
  EXPECT_LT(paused_at, size);
  EXPECT_EQ(paused_status, "正在缓存");
  // It played on once another 100 KB had come, from where it waited.
  EXPECT_TRUE(reports[1].continu);
  EXPECT_GE(reports[1].received, reports.front().received + 102400);
  EXPECT_EQ(resumed_status, "在线播放");
  EXPECT_GT(resumed_ms, paused_ms);
  // Meanwhile the strip showed how far the download got, and hides it after.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d% \\S+$")).match(download_label).hasMatch())
      << download_label.toStdString();
  QTest::qWait(300);
  EXPECT_TRUE(download_info->isHidden());
}

TEST_F(MediaAttachmentTest, ASearchResultIsListenedToFromTheSearchPage) {
  corvane::testing::ShareCli owner(server);
  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  ASSERT_TRUE(corvane::testing::MakeMp3Clip(theirs / "search me.mp3", 40.0));
  corvane::testing::WriteFileBytes(theirs / "tone only.wma", std::string(5000, 'w'));
  ASSERT_EQ(owner.Run({"share", "add", theirs.string()}).exit_code, 0);
  ASSERT_NE(owner.StartServe().find(" files\n"), std::string::npos);

  share::ui::TSearchPage& page = *parts_transfers->SearchPage();
  auto* results = page.findChild<QTreeWidget*>(QStringLiteral("searchResults"));
  auto* listen = page.findChild<QAction*>(QStringLiteral("actListen"));
  ASSERT_NE(listen, nullptr);
  page.StartSearch(share::SearchKind::kKeyword, QStringLiteral("search me"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return results->topLevelItemCount() == 1; }, 20000));
  results->setCurrentItem(results->topLevelItem(0));
  listen->trigger();

  // The player listens while the file downloads from its owner.
  Player& player = Strip().Logic();
  ASSERT_TRUE(player.Listening());
  ASSERT_TRUE(QTest::qWaitFor([&] { return player.Shown().status == "在线播放"; }, 30000)) << player.Shown().status;
  EXPECT_EQ(player.Shown().title, "search me");

  // A format that cannot be listened to while it downloads says so.
  QTest::qWait(1100);  // one search a second
  page.StartSearch(share::SearchKind::kKeyword, QStringLiteral("tone only"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return results->topLevelItemCount() == 1; }, 20000));
  results->setCurrentItem(results->topLevelItem(0));
  listen->trigger();
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().text, "此文件格式不支持在线试听或文件大于30M,不能进行试听!");
}

TEST_F(MediaAttachmentTest, AFoundFileJoinsTheMenuChosenInTheMenuWindow) {
  corvane::testing::ShareCli owner(server);
  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  ASSERT_TRUE(corvane::testing::MakeMp3Clip(theirs / "keep me.mp3", 2.0));
  const auto size = static_cast<std::int64_t>(fs::file_size(theirs / "keep me.mp3"));
  ASSERT_EQ(owner.Run({"share", "add", theirs.string()}).exit_code, 0);
  ASSERT_NE(owner.StartServe().find(" files\n"), std::string::npos);

  share::ui::TSearchPage& page = *parts_transfers->SearchPage();
  auto* results = page.findChild<QTreeWidget*>(QStringLiteral("searchResults"));
  auto* add = page.findChild<QAction*>(QStringLiteral("actAddToPlayList"));
  ASSERT_NE(add, nullptr);
  page.StartSearch(share::SearchKind::kKeyword, QStringLiteral("keep me"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return results->topLevelItemCount() == 1; }, 20000));
  results->setCurrentItem(results->topLevelItem(0));

  // In the window a group is refused; a menu of a group takes the file.
  bool answered = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* window = QApplication::activeModalWidget();
    if (answered || window == nullptr || window->objectName() != QStringLiteral("FormSelMusicList")) return;
    answered = true;
    auto* menus = window->findChild<QTreeWidget*>(QStringLiteral("tvwMenus"));
    auto* ok = window->findChild<QPushButton*>(QStringLiteral("btnOk"));
    QTreeWidgetItem* group = menus->findItems(QStringLiteral("经典音乐"), Qt::MatchExactly).value(0);
    ASSERT_NE(group, nullptr);
    menus->setCurrentItem(group);
    ok->click();
    menus->setCurrentItem(group->child(0));
    ok->click();
  });
  answer.start(50);
  add->trigger();
  ASSERT_TRUE(answered);
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_EQ(dialogs.messages.back().text, "请选择一个二级目录的\"节目列表\"进行添加文件!");

  const std::optional<TAMusic> item =
      media->MusicPage()->Tree().FindMenu("原创专集")->Find(NetworkMusic("keep me.mp3", size).Key());
  ASSERT_TRUE(item.has_value());
  EXPECT_FALSE(item->local);
  EXPECT_EQ(item->path, kNoLocalPath);
}

}  // namespace
}  // namespace corvane::media::ui
