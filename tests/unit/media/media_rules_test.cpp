// The player's fixed rules: extension tables, the size limit of listening
// while downloading, the clock text, the play options and the two volume
// scales.

#include <gtest/gtest.h>

#include "media/media_files.h"
#include "media/play_options.h"
#include "media/volume_scale.h"

namespace corvane::media {
namespace {

// Only the lower-cased text after the last dot of the final path part counts, so a dot in a
// directory name or a bare mp3 gives no extension.
TEST(MediaFilesTest, ExtensionTablesCompareTheLowerCasedExtension) {
  struct Case {
    const char* name;
    bool playable, real_media, online;
  };
  const Case cases[] = {{"a.MP3", true, false, true},      {"dir.x/b.wma", true, false, false},
                        {"c.Rmvb", true, true, true},      {"d.rm", true, true, true},
                        {"e.wav", true, false, false},     {"f.ogg", true, false, true},
                        {"g.flac", false, false, false},   {"mp3", false, false, false},
                        {"dir.mp3/readme", false, false, false}};
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlayable(c.name), c.playable) << c.name;
    EXPECT_EQ(IsRealMedia(c.name), c.real_media) << c.name;
    EXPECT_EQ(IsOnlineListen(c.name), c.online) << c.name;
  }
}

TEST(MediaFilesTest, OnlineListeningStopsJustBelowThirtyMegabytes) {
  // Thirty megabytes is 31457280 bytes and the limit is strict, so one byte less still passes; a
  // wav file never plays online.
  EXPECT_TRUE(CanListenOnline("song.mp3", 31457279));
  EXPECT_FALSE(CanListenOnline("song.mp3", 31457280));
  EXPECT_FALSE(CanListenOnline("song.wav", 1000));
}

TEST(MediaFilesTest, TitleDropsEverythingFromTheLastDot) {
  // Only the text from the last dot is dropped; earlier dots stay in the title.
  EXPECT_EQ(TitleOf("/music/歌手 - 歌名.live.mp3"), "歌手 - 歌名.live");
  EXPECT_EQ(TitleOf("noext"), "noext");
}

TEST(PlayOptionsTest, TimeTextAndAdvanceOffset) {
  // Minutes and seconds each get at least two digits, and minutes never roll over into hours, so
  // 6000 seconds is 100:00.
  EXPECT_EQ(TimeText(75), "01:15");
  EXPECT_EQ(TimeText(45), "00:45");
  EXPECT_EQ(TimeText(6000), "100:00");
  EXPECT_EQ(TimeText(0), "00:00");
  // By default playback steps to the next item; play_only alone repeats the same item, and
  // random_play wins over play_only.
  EXPECT_EQ(AdvanceOffset({}), kStepNext);
  EXPECT_EQ(AdvanceOffset({.random_play = false, .play_only = true}), kStepSame);
  EXPECT_EQ(AdvanceOffset({.random_play = true, .play_only = true}), kStepRandom);
}

TEST(VolumeScaleTest, StoredVolumeConvertsBothWaysWhenTheRoleChanges) {
  // The file role stores volume on a 0..1000 scale and streaming on 0..100; switching roles
  // divides or multiplies by ten and truncates, so 615 becomes 61 and then 610.
  EXPECT_EQ(ConvertStoredVolume(1000, BackendRole::kFile, BackendRole::kStreaming), 100);
  EXPECT_EQ(ConvertStoredVolume(100, BackendRole::kStreaming, BackendRole::kFile), 1000);
  EXPECT_EQ(ConvertStoredVolume(615, BackendRole::kFile, BackendRole::kStreaming), 61);
  EXPECT_EQ(ConvertStoredVolume(61, BackendRole::kStreaming, BackendRole::kFile), 610);
  EXPECT_EQ(ConvertStoredVolume(615, BackendRole::kFile, BackendRole::kFile), 615);
}

TEST(VolumeScaleTest, ThumbAndEngineVolumeFollowEachRolesScale) {
  // A thumb at 65 maps to 1000 for files but to 92 for streaming, and a thumb at 5 maps to 76 and
  // 0.
  EXPECT_EQ(VolumeFromThumb(65, BackendRole::kFile), 1000);
  EXPECT_EQ(VolumeFromThumb(5, BackendRole::kFile), 76);
  EXPECT_EQ(VolumeFromThumb(65, BackendRole::kStreaming), 92);
  EXPECT_EQ(VolumeFromThumb(5, BackendRole::kStreaming), 0);
  EXPECT_EQ(VolumeThumbLeft(1000, BackendRole::kFile), 65);
  EXPECT_EQ(VolumeThumbLeft(100, BackendRole::kStreaming), 65);
  // The thumb position scales the volume down to 65 and truncates: 500 / 1000 * 65 = 32.5, which
  // becomes 32.
  EXPECT_EQ(VolumeThumbLeft(500, BackendRole::kFile), 32);
  // For the engine, a file volume is divided by ten, while a streaming volume passes through
  // unchanged.
  EXPECT_EQ(EngineVolume(1000, BackendRole::kFile), 100);
  EXPECT_EQ(EngineVolume(92, BackendRole::kStreaming), 92);
}

}  // namespace
}  // namespace corvane::media
