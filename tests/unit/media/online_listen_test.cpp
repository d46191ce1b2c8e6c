// Listening while a file downloads, on the real libmpv engine: the download
// starts first and playback waits for the transfer component's report; the
// partly downloaded file plays as a growing file read only as far as the
// download got; playback that catches up with the download pauses and asks
// for more; the time-out moves on; playing a local file cancels the
// listening download.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "media/growing_file.h"
#include "media/media_files.h"
#include "media/player.h"
#include "player_rig.h"

namespace corvane::media {
namespace {
using corvane::testing::PlayerRig;

class OnlineListenTest : public ::testing::Test, public PlayerRig {
 protected:
  bool Until(const std::function<bool()>& done) { return posted.RunUntil(done); }

  // The first `bytes` of an mp3 clip, as a listening download holds them:
  // the file has its full length, the rest zeros.
  std::filesystem::path PartOf(const std::filesystem::path& clip, std::size_t bytes) {
    std::ifstream in(clip, std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fill(data.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, data.size())), data.end(), '\0');
    const std::filesystem::path part = dir / "Online1.mp3";
    std::ofstream(part, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
    return part;
  }

  // The row of an 8-second clip (half of it is more than the engine reads to
  // open a file), being listened to; its size, 0 when no clip could be made.
  std::int64_t ListenToClip(const std::string& name) {
    if (!testing::MakeDenseMp3Clip(clip, 8.0)) return 0;
    const auto size = static_cast<std::int64_t>(std::filesystem::file_size(clip));
    list.Add(NetworkMusic(name, size));
    player.StepPlayList(kStepSame);
    return size;
  }

  const std::filesystem::path clip = dir / "source.mp3";
};

TEST_F(OnlineListenTest, PlaybackWaitsForTheDownloadThenPausesWhenItCatchesUp) {
  const std::int64_t size = ListenToClip("远方的歌.mp3");
  ASSERT_GT(size, 0) << "sox/lame missing? run scripts/install-deps";

  // The download starts into the music folder; nothing plays yet.
  ASSERT_EQ(listens_started.size(), 1u);
  EXPECT_EQ(listens_started[0].first, list.Items()[0].Key());
  EXPECT_EQ(listens_started[0].second, (dir / "music" / "远方的歌.mp3").string());
  EXPECT_TRUE(player.Listening());
  EXPECT_TRUE(listen_timer_running);
  EXPECT_EQ(player.Shown().indicator, SourceIndicator::kWebWait);
  EXPECT_EQ(player.Shown().status, "正在缓存");
  EXPECT_EQ(player.Shown().title, "远方的歌");
  EXPECT_TRUE(engine->opened.empty());

  // A report for another file changes nothing.
  player.NotifyPlayOnline("other.mp3\x03" "1", PartOf(clip, size / 2).string(), false);
  EXPECT_TRUE(engine->opened.empty());

  // Enough arrived: the partly downloaded file plays as a growing file, read
  // as far as the download got in order, under the item's title.
  const std::filesystem::path part = PartOf(clip, static_cast<std::size_t>(size / 2));
  listen_progress = ListenProgress{size / 2, size, size / 2};
  player.NotifyPlayOnline(list.Items()[0].Key(), part.string(), false);
  EXPECT_FALSE(listen_timer_running);
  ASSERT_EQ(engine->opened.size(), 1u);
  EXPECT_EQ(engine->opened[0], part.string());
  EXPECT_EQ(engine->readable_marks, std::vector<std::int64_t>{size / 2});
  EXPECT_EQ(player.Shown().title, "远方的歌");
  EXPECT_EQ(player.Shown().status, "在线播放");

  // Half arrived: once playback comes near the half it pauses and asks the
  // transfer component to report again.
  ASSERT_TRUE(Until([&] { return player.State() == PlayState::kPaused; }));
  EXPECT_EQ(continues_asked, std::vector<std::string>{list.Items()[0].Key()});
  EXPECT_EQ(player.Shown().status, "正在缓存");
  EXPECT_TRUE(listen_timer_running);

  EXPECT_GE(engine->Position(), 1000);

  // More arrived: playback reads on and goes on.
  listen_progress = ListenProgress{size, size, size};
  player.NotifyPlayOnline(list.Items()[0].Key(), part.string(), true);
  EXPECT_EQ(engine->readable_marks.back(), GrowingFile::kWhole);
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  EXPECT_EQ(player.Shown().status, "在线播放");
  EXPECT_FALSE(listen_timer_running);

  // A local file ends the listening: its download is cancelled.
  ASSERT_TRUE(testing::MakeWavClip(dir / "local.wav", 1.0));
  ASSERT_TRUE(player.PlayFile((dir / "local.wav").string(), false));
  EXPECT_EQ(listens_cancelled, std::vector<std::string>{list.Items()[0].Key()});
  EXPECT_FALSE(player.Listening());
}

TEST_F(OnlineListenTest, BlocksOutOfOrderDoNotHidePlaybackWaitingAtTheMark) {
  // Most of the file arrived, but only its first quarter in order (the other
  // sources sent later parts): by the received share playback never catches
  // up, yet the engine can read no further than the quarter.
  const std::int64_t size = ListenToClip("乱序.mp3");
  ASSERT_GT(size, 0) << "sox/lame missing? run scripts/install-deps";
  const std::filesystem::path part = PartOf(clip, static_cast<std::size_t>(size / 4));
  listen_progress = ListenProgress{size * 95 / 100, size, size / 4};
  player.NotifyPlayOnline(list.Items()[0].Key(), part.string(), false);
  ASSERT_EQ(player.State(), PlayState::kPlaying);

  // The strip's tick follows the download; once the engine waits at the
  // mark, playback pauses and asks for more.
  ASSERT_TRUE(Until([&] {
    player.FollowListening();
    return player.State() == PlayState::kPaused;
  }));
  EXPECT_EQ(continues_asked, std::vector<std::string>{list.Items()[0].Key()});
  EXPECT_EQ(player.Shown().status, "正在缓存");
  EXPECT_TRUE(listen_timer_running);
  EXPECT_LT(engine->Position(), 8000 / 2);

  // The rest arrived in order: it reads on and plays.
  listen_progress = ListenProgress{size, size, size};
  player.NotifyPlayOnline(list.Items()[0].Key(), part.string(), true);
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  EXPECT_FALSE(engine->WaitingForData());
  player.Stop();
}

TEST_F(OnlineListenTest, RowsThatCannotBeListenedToFailAndTheTimeOutMovesOn) {
  // Too big, or a format that cannot be listened to while downloading: the
  // row fails and no download starts.
  list.Add(NetworkMusic("big.mp3", kOnlineListenMaxSize + 1));
  list.Add(NetworkMusic("song.wav", 1000));
  player.StepPlayList(kStepSame);
  EXPECT_TRUE(listens_started.empty());
  EXPECT_FALSE(player.Listening());

  // A download the transfer component refuses leaves nothing listening.
  list.Add(NetworkMusic("ok.mp3", 5000));
  listen_accepted = false;
  player.StepPlayList(kStepSame);
  EXPECT_EQ(listens_started.size(), 1u);
  EXPECT_FALSE(player.Listening());
  EXPECT_FALSE(listen_timer_running);

  // Nothing arrives in time: the time-out steps to the next row that plays
  // (the other two fail, so the listening starts again), cancelling the
  // stale download first.
  listen_accepted = true;
  list.Focus(2);
  player.StepPlayList(kStepSame);
  ASSERT_TRUE(player.Listening());
  player.OnlineTimedOut();
  EXPECT_EQ(list.Focused(), 2);
  EXPECT_EQ(listens_started.size(), 3u);
  EXPECT_EQ(listens_cancelled, std::vector<std::string>{list.Items()[2].Key()});
  EXPECT_TRUE(player.Listening());

  // When nothing else plays either, the status says the time-out.
  listen_accepted = false;
  player.OnlineTimedOut();
  EXPECT_EQ(player.Shown().status, "连接超时");
  EXPECT_FALSE(player.Listening());
}

}  // namespace
}  // namespace corvane::media
