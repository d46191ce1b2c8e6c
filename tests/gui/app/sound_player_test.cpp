/*
 * Tests MpvSoundPlayer with a missing file, a shipped sound, a file that is not sound, and an
 * event sound sent through PlayEventSound. Each test gets a player on the output named "null" with
 * a callback that counts beeps. It then checks the beep count and the first argument of
 * PlaybackEnded, which is false for the sounds that played and true for the broken file.
 */
#include "app/ui/mpv_sound_player.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/event_sound.h"
#include "support_temp_dir.h"

namespace corvane::app::ui {
namespace {

class SoundPlayerTest : public ::testing::Test {
 protected:
  int beeps = 0;
  // The player is declared after beeps, so the counter exists before any call to the callback that
  // captures this.
  MpvSoundPlayer player{QStringLiteral("null"), [this] { ++beeps; }};
  testing::TempDir dir;
};

TEST_F(SoundPlayerTest, MissingFileBeepsInstead) {
  QSignalSpy ended(&player, &MpvSoundPlayer::PlaybackEnded);
  player.PlayFile(dir / "nothing.wav");
  EXPECT_EQ(beeps, 1);
  // A missing file beeps at once and starts nothing, so no PlaybackEnded may come within 300 ms.
  EXPECT_FALSE(ended.wait(300));  // nothing was started
}

TEST_F(SoundPlayerTest, ShippedSoundPlaysToItsEndWithoutBeeping) {
  QSignalSpy ended(&player, &MpvSoundPlayer::PlaybackEnded);
  player.PlayFile(EventSoundFile(kMessage));
  ASSERT_TRUE(ended.wait(10000));
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  EXPECT_EQ(beeps, 0);
}

TEST_F(SoundPlayerTest, UnplayableFileBeepsWhenPlaybackFails) {
  // The file exists but holds plain text, so the failure only shows during playback. It comes
  // through PlaybackEnded with true, then the beep.
  testing::WriteFileBytes(dir / "broken.wav", "this is no sound at all");
  QSignalSpy ended(&player, &MpvSoundPlayer::PlaybackEnded);
  player.PlayFile(dir / "broken.wav");
  ASSERT_TRUE(ended.wait(10000));
  EXPECT_TRUE(ended.at(0).at(0).toBool());
  EXPECT_EQ(beeps, 1);
}

TEST_F(SoundPlayerTest, EventSoundsReachThePlayer) {
  QSignalSpy ended(&player, &MpvSoundPlayer::PlaybackEnded);
  // The login sound plays even though startup is not complete, because the sound option is on.
  PlayEventSound(player, kLogin, /*play_sound_option=*/true, /*startup_complete=*/false);
  ASSERT_TRUE(ended.wait(10000));
  EXPECT_FALSE(ended.at(0).at(0).toBool());
  EXPECT_EQ(beeps, 0);
}

}  // namespace
}  // namespace corvane::app::ui
