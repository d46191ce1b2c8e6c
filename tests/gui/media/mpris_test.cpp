// The desktop media controls: playerctl on a private session bus (a
// dbus-daemon the test starts) drives the player strip of the running client
// and reads its metadata; a button pressed on the strip reaches a follower
// through PropertiesChanged.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>
#include <QToolButton>

#include "app/recording_dialogs.h"
#include "app/ui/main_form.h"
#include "client_folders.h"
#include "client/ui/compose_client.h"
#include "integration/server_process.h"
#include "media/ui/media_attachment.h"
#include "media/ui/mpris_service.h"
#include "media/ui/music_menu_page.h"
#include "media/ui/player_form.h"
#include "net/ui/corvane_client.h"
#include "share/ui/share_attachment.h"
#include "support_private_bus.h"
#include "support_media_clips.h"

namespace corvane::media::ui {
namespace {
using corvane::testing::ServerProcess;
using corvane::testing::TempDir;
namespace fs = std::filesystem;

// Each test logs in to a freshly started server as account 10000 with two one-second WAV clips in
// the temporary folder. SetUp then waits for the client's startup and for the music page to be
// built, and only then requires the desktop media service to be registered, because every
// playerctl call below addresses the player by the name "corvane" and would find nothing
// otherwise.
class MprisTest : public ::testing::Test {
 protected:
  void SetUp() override {
    corvane::testing::UsePrivateBus();
    ASSERT_TRUE(server.Start());
    corvane::testing::UseClientFolders(dir.path());
    const auto made = server.Admin({"create-account", "--account", "10000", "--password", "demo"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    ASSERT_TRUE(corvane::testing::MakeWavClip(dir / "first.wav", 1.0)) << "run scripts/install-deps";
    ASSERT_TRUE(corvane::testing::MakeWavClip(dir / "second.wav", 1.0, 880));

    // Composed as the entry point composes it. Only the media part is kept, so the strip, its play
    // list and the service are all reached through `media`.
    client = std::make_unique<net::ui::TCorvaneClient>(corvane::testing::TestClientSetup(dir.path()), dialogs);
    media = client::ui::ComposeClient(*client).media;
    corvane::testing::SaveAutoLogin(*client, server.MainPort(), "10000", "demo");
    client->Open();
    client->StartLogin();
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->MainForm().StartupComplete(); }, 30000));
    // The play list is the downloaded menu once the music page has read its menus.
    ASSERT_TRUE(QTest::qWaitFor([&] { return media->MusicPage() && media->MusicPage()->Built(); }, 30000));
    ASSERT_TRUE(media->Mpris().Registered());
  }
  // The client was handed `dialogs` by reference and talks to the server, so it is dropped here
  // while both are still alive.
  void TearDown() override { client.reset(); }

  // playerctl run to its end while this thread keeps answering the bus.
  QString Playerctl(const QStringList& words) {
    // qWaitFor keeps processing events while playerctl runs, so the service living on this thread
    // can answer its bus calls. A blocking wait on the process would leave each call unanswered
    // until the timeout. If playerctl cannot start, the state is NotRunning at once and the output
    // is empty, so the caller's comparison fails.
    QProcess process;
    process.start(QStringLiteral("playerctl"), QStringList{QStringLiteral("-p"), QStringLiteral("corvane")} + words);
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 15000))
        << words.join(' ').toStdString();
    // Trimmed, so the newline playerctl prints does not spoil exact comparisons such as "Stopped".
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  }
  Player& Logic() { return media->PlayerForm().Logic(); }
  // A local row whose size and full path come from the file in the temporary folder; the name is
  // the bare file name.
  TAMusic Clip(const std::string& name) {
    return LocalMusic(name, static_cast<std::int64_t>(fs::file_size(dir / name)), (dir / name).string());
  }

  ServerProcess server;
  TempDir dir;
  app::ui::RecordingDialogs dialogs;
  std::unique_ptr<net::ui::TCorvaneClient> client;
  TMediaAttachment* media = nullptr;
};

TEST_F(MprisTest, PlayerctlPlaysPausesStepsAndReadsTheMetadata) {
  PlayList& list = media->PlayerForm().List();
  TAMusic first = Clip("first.wav");
  first.artist = "歌手";
  first.album = "专辑";
  list.Add(first);
  list.Add(Clip("second.wav"));
  // Nothing has played yet, so the service reports Stopped.
  EXPECT_EQ(Playerctl({QStringLiteral("status")}), "Stopped");

  // The command has been handled by the time playerctl exits, so the player's state can be checked
  // at once.
  Playerctl({QStringLiteral("play")});
  EXPECT_EQ(Logic().State(), PlayState::kPlaying);
  EXPECT_EQ(Playerctl({QStringLiteral("status")}), "Playing");
  // The length is reported in microseconds: the one-second clip gives 1000000. The title is the
  // file name without its extension.
  EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("--format"),
                       QStringLiteral("{{title}}|{{artist}}|{{album}}|{{mpris:length}}")}),
            QStringLiteral("first|歌手|专辑|1000000"));

  Playerctl({QStringLiteral("pause")});
  EXPECT_EQ(Logic().State(), PlayState::kPaused);
  // A pause from the bus swaps the strip's buttons just as a click on the strip does.
  EXPECT_TRUE(media->PlayerForm().findChild<QToolButton*>(QStringLiteral("ImgPlay"))->isVisible());
  Playerctl({QStringLiteral("play-pause")});
  EXPECT_EQ(Logic().State(), PlayState::kPlaying);

  Playerctl({QStringLiteral("next")});
  EXPECT_EQ(list.Marked(), 1);
  EXPECT_EQ(Playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), "second");

  // The bus volume runs from 0 to 1: 0.5 is stored as 500 on the player's scale of 1000, and the
  // engine gets 50.
  Playerctl({QStringLiteral("volume"), QStringLiteral("0.5")});
  EXPECT_EQ(Logic().StoredVolume(), 500);
  EXPECT_EQ(Logic().Engine().Volume(), 50);

  Playerctl({QStringLiteral("stop")});
  EXPECT_EQ(Logic().State(), PlayState::kStopped);
}

TEST_F(MprisTest, AButtonOnTheStripReachesAFollowerThroughPropertiesChanged) {
  PlayList& list = media->PlayerForm().List();
  list.Add(Clip("first.wav"));
  // Playback starts before the follower, so its first line already reads Playing.
  Logic().StepPlayList(kStepSame);
  QProcess follower;
  // With --follow, playerctl keeps running and prints the status again each time it changes.
  follower.start(QStringLiteral("playerctl"),
                 {QStringLiteral("-p"), QStringLiteral("corvane"), QStringLiteral("--follow"), QStringLiteral("status")});
  QString seen;
  // readAllStandardOutput drains the buffer, so the output is gathered in `seen`, where lines read
  // on earlier polls stay visible.
  auto read = [&] {
    seen += QString::fromUtf8(follower.readAllStandardOutput());
    return seen;
  };
  ASSERT_TRUE(QTest::qWaitFor([&] { return read().contains(QStringLiteral("Playing")); }, 15000)) << seen.toStdString();
  // The pause comes from the strip, not from the bus, so the follower can only learn of it through
  // the PropertiesChanged signal the service sends.
  media->PlayerForm().findChild<QToolButton*>(QStringLiteral("ImgPause"))->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return read().contains(QStringLiteral("Paused")); }, 15000)) << seen.toStdString();
  // The follower never ends on its own; it is killed and then reaped before the QProcess goes out
  // of scope.
  follower.kill();
  follower.waitForFinished(5000);
}

}  // namespace
}  // namespace corvane::media::ui
