/*
 * Checks the event sound rules. ShouldPlayEventSound takes a kind, the play option and whether
 * start-up is complete. EventSoundFile maps each kind to a wav file under
 * $CORVANE_RESOURCES/Sound. PlayEventSound plays that file through a SoundPlayer, or beeps when
 * the file is missing. The fixture points the resource variable at a temporary folder and puts
 * back any earlier value afterwards, and a recording player captures the calls.
 */
#include "app/event_sound.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/sound_player.h"
#include "support_temp_dir.h"

namespace corvane::app {
namespace {
namespace fs = std::filesystem;

// Records what it was asked to play.
class RecordingPlayer final : public SoundPlayer {
 public:
  void PlayFile(const fs::path& file) override { played.push_back(file.filename().string()); }
  void Beep() override { played.push_back("beep"); }
  std::vector<std::string> played;
};

TEST(ShouldPlayEventSoundTest, OptionAndStartUpRule) {
  for (EventSound kind : {kMessage, kLogin, kSystem, kFriendRequest}) {
    EXPECT_FALSE(ShouldPlayEventSound(kind, false, true)) << kind;
    EXPECT_FALSE(ShouldPlayEventSound(kind, false, false)) << kind;
    EXPECT_TRUE(ShouldPlayEventSound(kind, true, true)) << kind;
    // Before start-up completes, only the login sound plays: with the option on, kLogin is the one
    // kind that gives true here.
    EXPECT_EQ(ShouldPlayEventSound(kind, true, false), kind == kLogin) << kind;
  }
  // A value cast from 7 must be refused even with both flags true.
  EXPECT_FALSE(ShouldPlayEventSound(static_cast<EventSound>(7), true, true));
}

// Points the resource folder at a temporary one for the test.
class EventSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* value = getenv("CORVANE_RESOURCES");
    had_value_ = value != nullptr;
    if (had_value_) saved_ = value;
    // Overwrites any existing value, so that EventSoundFile resolves under the temporary folder.
    setenv("CORVANE_RESOURCES", resources_.path().c_str(), 1);
  }
  void TearDown() override {
    if (had_value_) {
      setenv("CORVANE_RESOURCES", saved_.c_str(), 1);
    } else {
      unsetenv("CORVANE_RESOURCES");
    }
  }

  corvane::testing::TempDir resources_;

 private:
  bool had_value_ = false;
  std::string saved_;
};

TEST_F(EventSoundTest, FilesUnderTheResourceFolder) {
  EXPECT_EQ(EventSoundFile(kMessage), resources_ / "Sound" / "msg.wav");
  EXPECT_EQ(EventSoundFile(kLogin), resources_ / "Sound" / "login.wav");
  EXPECT_EQ(EventSoundFile(kSystem), resources_ / "Sound" / "system.wav");
  EXPECT_EQ(EventSoundFile(kFriendRequest), resources_ / "Sound" / "validate.wav");
  // A kind outside the known ones yields an empty path rather than a file.
  EXPECT_TRUE(EventSoundFile(static_cast<EventSound>(-1)).empty());
}

TEST_F(EventSoundTest, PlaysPresentFileBeepsForMissingOneSkipsWhenNotAllowed) {
  corvane::testing::WriteFileBytes(resources_ / "Sound" / "login.wav", "RIFF");
  RecordingPlayer player;
  PlayEventSound(player, kLogin, true, false);
  PlayEventSound(player, kMessage, true, true);   // msg.wav is missing
  PlayEventSound(player, kSystem, true, false);   // start-up not complete
  PlayEventSound(player, kLogin, false, true);    // option off
  // Only two of the four calls reach the player, in call order: the present login file, then a
  // beep for the missing message file.
  EXPECT_EQ(player.played, (std::vector<std::string>{"login.wav", "beep"}));
}

}  // namespace
}  // namespace corvane::app
