// The MP3 player drive: found among the desktop's removable mounts, and
// copying onto it with its questions, a full drive and failed copies.

#include <gtest/gtest.h>

#include "media/player_drive.h"
#include "support_temp_dir.h"

namespace corvane::media {
namespace {
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

TEST(PlayerDriveTest, TheLastRemovableMountIsThePlayerDrive) {
  const std::string table =
      "/dev/sda1 / ext4 rw 0 0\n"
      "/dev/sdb1 /media/ann/STICK vfat rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdc1 /run/media/ann/MY\\040PLAYER vfat rw 0 0\n"
      "/dev/sdd1 /mnt/backup ext4 rw 0 0\n";
  EXPECT_EQ(PlayerDriveIn(table), std::filesystem::path("/run/media/ann/MY PLAYER"));
  EXPECT_EQ(PlayerDriveIn("/dev/sda1 / ext4 rw 0 0\nbroken\n"), std::nullopt);
}

TEST(PlayerDriveTest, CopiesAskBeforeReplacingStopWhenFullAndGoOnAfterAFailure) {
  TempDir dir;
  WriteFileBytes(dir / "a.mp3", "new a");
  WriteFileBytes(dir / "b.mp3", "new b");
  WriteFileBytes(dir / "c.mp3", "new c");
  WriteFileBytes(dir / "drive" / "a.mp3", "old a");
  WriteFileBytes(dir / "drive" / "b.mp3", "old b");
  std::vector<std::string> asked;
  CopyToDriveHooks hooks;
  hooks.overwrite = [&](const std::filesystem::path& target) {
    asked.push_back(target.filename().string());
    return target.filename() == "b.mp3";  // keep a, replace b
  };
  const CopyToDriveResult result =
      CopyToDrive({dir / "a.mp3", dir / "gone.mp3", dir / "b.mp3", dir / "c.mp3"}, dir / "drive", hooks);
  EXPECT_EQ(result.copied, 2);
  EXPECT_FALSE(result.drive_full);
  EXPECT_EQ(asked, (std::vector<std::string>{"a.mp3", "b.mp3"}));
  EXPECT_EQ(ReadFileBytes(dir / "drive" / "a.mp3"), "old a");
  EXPECT_EQ(ReadFileBytes(dir / "drive" / "b.mp3"), "new b");
  EXPECT_EQ(ReadFileBytes(dir / "drive" / "c.mp3"), "new c");

  // Four bytes free: the five-byte file stops the copying.
  hooks.free_space = [](const std::filesystem::path&) { return std::optional<std::uintmax_t>(4); };
  std::filesystem::remove(dir / "drive" / "c.mp3");
  const CopyToDriveResult full = CopyToDrive({dir / "c.mp3", dir / "a.mp3"}, dir / "drive", hooks);
  EXPECT_TRUE(full.drive_full);
  EXPECT_EQ(full.copied, 0);

  // A drive folder that is not there: each copy fails and is reported.
  std::vector<std::string> failed;
  hooks.free_space = nullptr;
  hooks.failed = [&](const std::filesystem::path& source) { failed.push_back(source.filename().string()); };
  const CopyToDriveResult broken = CopyToDrive({dir / "a.mp3", dir / "c.mp3"}, dir / "missing", hooks);
  EXPECT_EQ(broken.copied, 0);
  EXPECT_EQ(failed, (std::vector<std::string>{"a.mp3", "c.mp3"}));
}

}  // namespace
}  // namespace corvane::media
