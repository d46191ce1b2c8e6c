// The player on the real libmpv engine with clips made at test time: play,
// pause, seek, the end of a clip advancing by the play options, rows that
// cannot play, and the stored volume across the two back-end roles.

#include "media/player.h"

#include <gtest/gtest.h>

#include "player_rig.h"

namespace corvane::media {
namespace {
using corvane::testing::PlayerRig;

class PlayerTest : public ::testing::Test, public PlayerRig {
 protected:
  std::filesystem::path Clip(const std::string& name, double seconds) {
    const std::filesystem::path file = dir / name;
    const bool made = name.ends_with(".mp3") ? testing::MakeMp3Clip(file, seconds)
                                             : testing::MakeWavClip(file, seconds);
    EXPECT_TRUE(made) << "sox/lame missing? run scripts/install-deps";
    return file;
  }
  bool Until(const std::function<bool()>& done) { return posted.RunUntil(done); }
};

TEST_F(PlayerTest, PlaysPausesResumesSeeksAndStops) {
  const auto clip = Clip("tone.wav", 2.0);
  ASSERT_TRUE(player.PlayFile(clip.string(), false));
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  EXPECT_EQ(player.Backend(), BackendRole::kFile);
  EXPECT_EQ(player.Shown().title, "tone");
  EXPECT_EQ(player.Shown().length, "/ 00:02");
  EXPECT_EQ(player.Shown().status, "本地播放");
  EXPECT_NEAR(engine->Length(), 2000, 50);
  EXPECT_EQ(player.MsPerPixel(), engine->Length() / 120);

  player.Pause();
  EXPECT_EQ(player.State(), PlayState::kPaused);
  posted.RunPending();
  const std::int64_t held = engine->Position();
  player.Pause();  // already paused: nothing
  EXPECT_EQ(player.State(), PlayState::kPaused);

  // The thumb at 65 of 5..125 is the middle of the clip.
  player.Play();
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  player.SeekToThumb(65);
  ASSERT_TRUE(Until([&] { return engine->Position() >= 60 * player.MsPerPixel(); }));
  EXPECT_GE(engine->Position(), held);
  ASSERT_TRUE(Until([&] { return player.Shown().position_left >= 65; }));

  player.Stop();
  EXPECT_EQ(player.State(), PlayState::kStopped);
  EXPECT_EQ(player.Shown().position_left, 5);
  posted.RunPending();
  EXPECT_EQ(player.State(), PlayState::kStopped);
}

TEST_F(PlayerTest, TheEndOfAClipAdvancesByThePlayOptions) {
  list.Add(LocalItem(Clip("one.wav", 1.0)));
  list.Add(LocalItem(Clip("two.mp3", 1.0)));
  player.StepPlayList(kStepSame);
  ASSERT_EQ(list.Marked(), 0);
  EXPECT_EQ(player.NowPlayingKey(), list.Items()[0].Key());

  // Plain order: the next row.
  ASSERT_TRUE(Until([&] { return list.Marked() == 1; }));
  EXPECT_EQ(player.Shown().title, "two");
  EXPECT_EQ(player.State(), PlayState::kPlaying);

  // Lock play: the same row again.
  options.play_only = true;
  const std::size_t opened = engine->opened.size();
  ASSERT_TRUE(Until([&] { return engine->opened.size() > opened; }));
  EXPECT_EQ(engine->opened.back(), list.Items()[1].path);
  EXPECT_EQ(list.Marked(), 1);
  player.Stop();
}

TEST_F(PlayerTest, FiveRowsThatCannotPlayStopAfterFiveAttempts) {
  testing::WriteFileBytes(dir / "broken.mp3", std::string(4000, 'x'));
  testing::WriteFileBytes(dir / "notes.txt", "text");
  list.Add(LocalItem(dir / "broken.mp3"));
  list.Add(LocalItem(dir / "notes.txt"));
  list.Add(LocalMusic("gone.mp3", 10, (dir / "gone.mp3").string()));
  list.Add(NetworkMusic("far.mp3", 20));  // known to nobody here
  list.Add(NetworkMusic("far.ogg", 30));
  listen_accepted = false;  // and their listening downloads cannot be added
  list.Focus(1);
  player.StepPlayList(kStepNext);
  EXPECT_EQ(player.State(), PlayState::kStopped);
  EXPECT_EQ(list.Marked(), -1);
  EXPECT_EQ(list.Focused(), 2);  // back where the pass began
  // Only the broken file reached the engine; the missing one lost its path.
  EXPECT_EQ(engine->opened, std::vector<std::string>{list.Items()[0].path});
  EXPECT_FALSE(list.Items()[2].local);
  EXPECT_EQ(list.Items()[2].path, "-");
  EXPECT_GE(list_changes, 1);
}

TEST_F(PlayerTest, ARowTheShareIndexHoldsBecomesLocalAndPlays) {
  const auto clip = Clip("Shared Song.mp3", 1.0);
  const TAMusic item =
      NetworkMusic("Shared Song.mp3", static_cast<std::int64_t>(std::filesystem::file_size(clip)));
  index[item.Key()] = clip.string();
  list.Add(item);
  player.StepPlayList(kStepSame);
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  EXPECT_TRUE(list.Items()[0].local);
  EXPECT_EQ(list.Items()[0].path, clip.string());
  EXPECT_EQ(list_changes, 1);
  player.Stop();
}

TEST_F(PlayerTest, StoredVolumeFollowsTheRoleAndMuteKeepsIt) {
  const auto mp3 = Clip("a.mp3", 1.0);
  // Any clip named .rm goes to the streaming role; libmpv plays it by content.
  const auto rm = dir / "b.rm";
  std::filesystem::rename(Clip("b.wav", 1.0), rm);
  ASSERT_TRUE(player.PlayFile(mp3.string(), false));
  EXPECT_EQ(player.StoredVolume(), 1000);
  EXPECT_EQ(engine->Volume(), 100);
  EXPECT_EQ(player.Shown().volume_left, 65);

  ASSERT_TRUE(player.PlayFile(rm.string(), false));
  EXPECT_EQ(player.Backend(), BackendRole::kStreaming);
  EXPECT_EQ(player.StoredVolume(), 100);
  EXPECT_EQ(engine->Volume(), 100);

  player.SetVolumeThumb(200);  // clamped to 65: 92 on this scale
  EXPECT_EQ(player.StoredVolume(), 92);
  EXPECT_EQ(engine->Volume(), 92);

  player.Mute();
  EXPECT_EQ(engine->Volume(), 0);
  EXPECT_EQ(player.Shown().volume_left, 5);
  EXPECT_FALSE(player.Shown().mute_shown);
  EXPECT_EQ(player.StoredVolume(), 92);
  player.Unmute();
  EXPECT_EQ(engine->Volume(), 92);
  EXPECT_EQ(player.Shown().volume_left, 92 * 65 / 100);
  EXPECT_TRUE(player.Shown().mute_shown);

  ASSERT_TRUE(player.PlayFile(mp3.string(), false));
  EXPECT_EQ(player.Backend(), BackendRole::kFile);
  EXPECT_EQ(player.StoredVolume(), 920);
  EXPECT_EQ(engine->Volume(), 92);
  player.Stop();
}

TEST_F(PlayerTest, SeekingNeedsALengthAndRestartsAStoppedRow) {
  player.SeekToThumb(60);  // nothing loaded: no length, nothing happens
  EXPECT_EQ(player.State(), PlayState::kStopped);
  EXPECT_TRUE(engine->opened.empty());

  list.Add(LocalItem(Clip("c.wav", 2.0)));
  player.StepPlayList(kStepSame);
  player.Pause();
  player.SeekToThumb(65);  // not playing: the row starts again, then seeks
  EXPECT_EQ(player.State(), PlayState::kPlaying);
  EXPECT_EQ(engine->opened.size(), 2u);
  ASSERT_TRUE(Until([&] { return engine->Position() >= 900; }));
  player.Stop();
}

// The strip's label and download bar under the position slider while a
// listening download runs.
TEST(ListeningDownloadTest, TheLabelAndBarFollowTheDownload) {
  struct Case {
    std::optional<ListenProgress> progress;
    ListeningDownloadShown shown;
  };
  const Case cases[] = {
      {ListenProgress{0, 0, 0, 0}, {"00.00% 0", 0}},                          // total not known yet
      {ListenProgress{10, 1000, 10, 10}, {"01.00% 10", 0}},                    // bar not below 0
      {ListenProgress{123456, 1000000, 0, 20480}, {"12.34% 20.00K", 12}},     // 0.123456 * 142 = 17, - 5
      {ListenProgress{999999, 1000000, 0, 2097152}, {"99.99% 2.00M", 136}},
      {ListenProgress{1000000, 1000000, 0, 5}, {"完成", 137}},                 // whole
      {std::nullopt, {"完成", 137}},                                           // left the list: finished
  };
  for (const Case& c : cases) {
    const ListeningDownloadShown shown = DescribeListeningDownload(c.progress);
    EXPECT_EQ(shown.text, c.shown.text);
    EXPECT_EQ(shown.bar_width, c.shown.bar_width) << c.shown.text;
  }
}

}  // namespace
}  // namespace corvane::media
