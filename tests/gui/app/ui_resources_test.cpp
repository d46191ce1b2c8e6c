/*
 * Checks the images and sounds the interface loads from its resources. It covers tray image lists
 * and their frame counts, 16-pixel status images for exactly the valid statuses, and three-state
 * picture buttons of one size. It also checks the notice background and the shape cut from it, a
 * null image for a missing name, and the header fields of each event sound file.
 */
#include "app/ui/ui_resources.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "app/event_sound.h"
#include "app/ui/form_corvane_msg.h"
#include "app/ui/window_shape.h"
#include "support_temp_dir.h"

namespace corvane::app::ui {
namespace {

TEST(UiResourcesTest, TrayImageListsHaveTheirFrames) {
  const struct {
    TrayImages list;
    int count;
  } lists[] = {{TrayImages::kNormal, kStatusCount}, {TrayImages::kMessage, 2}, {TrayImages::kLogin, 4}};
  for (const auto& l : lists) {
    const QStringList files = TrayImageFiles(l.list);
    // The file list and the icon list are checked separately, so a missing frame in either shows
    // up, and each frame must be 32x32.
    ASSERT_EQ(files.size(), l.count);
    for (const QString& file : files) EXPECT_EQ(ResourceImage(file).size(), QSize(32, 32)) << file.toStdString();
    const QList<QIcon> icons = TrayImageList(l.list);
    ASSERT_EQ(icons.size(), l.count);
    for (const QIcon& icon : icons) EXPECT_FALSE(icon.isNull());
  }
}

TEST(UiResourcesTest, StatusImagesExistForEveryStatusOnly) {
  for (int status = 0; status < kStatusCount; ++status) {
    EXPECT_EQ(ResourceImage(StatusImageFile(status)).size(), QSize(16, 16)) << status;
  }
  // -1 and kStatusCount lie just outside the valid range 0 to kStatusCount-1, and both must give
  // an empty file name.
  EXPECT_TRUE(StatusImageFile(-1).isEmpty());
  EXPECT_TRUE(StatusImageFile(kStatusCount).isEmpty());
}

TEST(UiResourcesTest, PictureButtonsHaveThreeStatesOfOneSize) {
  for (const QString& name : PictureButtonNames()) {
    const QImage normal = ResourceImage(PictureButtonFile(name, ButtonState::kNormal));
    ASSERT_FALSE(normal.isNull()) << name.toStdString();
    for (ButtonState state : {ButtonState::kHover, ButtonState::kDown}) {
      const QImage other = ResourceImage(PictureButtonFile(name, state));
      EXPECT_EQ(other.size(), normal.size()) << name.toStdString();
      // The size must match the normal picture, while EXPECT_NE catches a hover or down state that
      // only reuses the normal picture.
      EXPECT_NE(other, normal) << name.toStdString();
    }
  }
}

TEST(UiResourcesTest, NoticeBackgroundFitsThePopUpAndCutsItsCorners) {
  const QImage background = ResourceImage(QString::fromLatin1(kNoticeBackgroundFile));
  // The background must match the pop-up's size exactly, because the region cut from it becomes
  // the pop-up's window shape.
  ASSERT_EQ(background.size(), QSize(TFormCorvaneMsg::kWidth, TFormCorvaneMsg::kHeight));
  const QRegion region = PictureRegion(background);
  // Two opposite corners fall outside the region and the centre and top middle fall inside, so
  // only the corners are cut.
  EXPECT_FALSE(region.contains(QPoint(0, 0)));
  EXPECT_FALSE(region.contains(QPoint(214, 108)));
  EXPECT_TRUE(region.contains(QPoint(107, 54)));
  EXPECT_TRUE(region.contains(QPoint(107, 0)));
}

TEST(UiResourcesTest, MissingPictureIsANullImage) {
  EXPECT_TRUE(ResourceImage(QStringLiteral("Buttons/no_such_button.png")).isNull());
}

// Reads size bytes starting at `at` as a little-endian unsigned number, going from the highest
// byte down and shifting left each time. For example, bytes 0x10 0x00 at offset 34 with size 2
// give 0x0010, which is 16.
std::uint32_t Le(const std::string& bytes, size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return value;
}

TEST(UiResourcesTest, EventSoundsAreShortPcmWaves) {
  for (EventSound kind : {kMessage, kLogin, kSystem, kFriendRequest}) {
    const std::string wav = testing::ReadFileBytes(EventSoundFile(kind));
    // The offsets read below assume the plain 44-byte header: format at 20, byte rate at 28, bits
    // per sample at 34 and data size at 40. The file is checked to be longer than that first.
    ASSERT_GT(wav.size(), 44u) << kind;
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(wav, 20, 2), 1u);   // PCM
    EXPECT_EQ(Le(wav, 34, 2), 16u);  // bits per sample
    const std::uint32_t bytes_per_second = Le(wav, 28, 4);
    const std::uint32_t data_bytes = Le(wav, 40, 4);
    // The data size plus 44 must equal the file size, so the header is exactly 44 bytes and
    // nothing follows the data.
    EXPECT_EQ(data_bytes + 44, wav.size());
    // The byte rate is bytes per second, so fewer data bytes than that means under one second. For
    // example, at 44100 Hz, 16-bit mono, the rate is 88200 bytes per second.
    EXPECT_LT(data_bytes, bytes_per_second) << "a sound lasts under a second: " << kind;
  }
}

}  // namespace
}  // namespace corvane::app::ui
