// What the transfer and share pages read and do without windows: the status
// texts as rows, the points a download costs, the transfers' shutdown steps,
// the recent download folders and the rename of a shared file.

#include <gtest/gtest.h>

#include "share/file_rename.h"
#include "share/recent_folders.h"
#include "share/transfer_rows.h"
#include "share/transfer_shutdown.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

TEST(TransferRows, DownloadsWithSourcesAndUploads) {
  // Each row starts with \x06, its items are split by \x05, and each \x07 starts a source row of
  // account, received and a third item; the \x03 inside "a.mp3\x035" stays part of the file id.
  const std::string downloads = std::string("\x06") + "a.mp3\x03" "5\x05" "a.mp3\x05" "2\x05" "0\x05" "50.00%\x05" +
                                "00:00:01\x05" "2.50K/5.00K\x05" "1.00K" + "\x07" "10001\x05" "1.00K\x05" "512" +
                                "\x07" "10002\x05" "1.50K\x05" "512" + "\x06" + "b.mp3\x03" "9\x05" "b.mp3\x05" "0\x05" "1";
  const std::vector<DownloadRow> rows = ParseDownloadRows(downloads);
  ASSERT_EQ(rows.size(), 2u);
  // The id runs up to the first \x05, so it includes the \x03 and the size after it.
  EXPECT_EQ(rows[0].file_id, "a.mp3\x03" "5");
  EXPECT_EQ(rows[0].sources, "2");
  EXPECT_FALSE(rows[0].stalled);
  EXPECT_EQ(rows[0].percent, "50.00%");
  EXPECT_EQ(rows[0].received_of_size, "2.50K/5.00K");
  ASSERT_EQ(rows[0].source_rows.size(), 2u);
  EXPECT_EQ(rows[0].source_rows[1].account, "10002");
  EXPECT_EQ(rows[0].source_rows[1].received, "1.50K");
  EXPECT_TRUE(rows[1].stalled);  // a short line reads as stalled with empty items
  EXPECT_EQ(rows[1].speed, "");

  const std::vector<UploadRow> uploads =
      ParseUploadRows(std::string("\x06") + "c.mp3\x03" "7\x05" "c.mp3\x05" "10001\x05" "1.00K/7.00K\x05" "300");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].account, "10001");
  EXPECT_EQ(uploads[0].speed, "300");
  // Empty input gives no rows.
  EXPECT_TRUE(ParseDownloadRows("").empty());
}

TEST(DownloadCost, ByTheSizeBands) {
  // Below 524288 bytes a download costs nothing; from there the cost is the whole number of MiB,
  // but at least 1. For example, 20971519 / 1048576 = 19.99 gives 19, and the cost stops at 20, so
  // both 20 MiB and 30 MiB cost 20.
  const std::pair<std::int64_t, int> cases[] = {{524287, 0},         {524288, 1},   {1048576, 1},
                                               {1048577, 1},        {5 * 1048576, 5}, {20971519, 19},
                                               {20971520, 20},      {30 * 1048576, 20}};
  for (const auto& [size, points] : cases) EXPECT_EQ(DownloadCost(size), points) << size;
}

// The only listed download's temp file and the non-.pnd file in TempDown must survive, the
// unlisted .pnd must be deleted, and the download list must be saved as Downhis.ini in the work
// folder.
TEST(TransferShutdown, DeletesOnlyUnlistedTemporaryFilesAndSavesTheList) {
  TempDir dir;
  TTCPTransFile transfer({}, {}, {}, {});
  transfer.SetWorkFolder(dir.path());
  transfer.SetOwnAccount(10000);
  ASSERT_TRUE(transfer.AddDownload("kept.mp3\x03" "100", (dir / "kept.mp3").string(), "", DownType::kNormal, false,
                                   0, "", 100));
  const fs::path temp = dir / "TempDown";
  WriteFileBytes(temp / "stray.mp3.pnd", "x");
  WriteFileBytes(temp / "notes.txt", "x");
  // TempFileNames gives one path per download, so the single added download yields exactly one.
  const std::vector<fs::path> listed = transfer.TempFileNames();
  ASSERT_EQ(listed.size(), 1u);
  // The listed temp file is written only now, because its path is known only after asking the
  // transfer for it.
  WriteFileBytes(listed[0], "partial");

  StopTransfersForShutdown(transfer, dir.path());
  EXPECT_TRUE(fs::exists(listed[0]));
  EXPECT_FALSE(fs::exists(temp / "stray.mp3.pnd"));
  EXPECT_TRUE(fs::exists(temp / "notes.txt"));
  EXPECT_TRUE(fs::exists(dir / "Downhis.ini"));
}

TEST(RecentFolders, MissingFileGivesTheFallbackAndTheChosenGoesOnTop) {
  TempDir dir;
  const fs::path file = dir / kRecentFoldersFile;
  // When the file does not exist, the fallback folder alone is the list.
  EXPECT_EQ(ReadRecentFolders(file, "/music"), std::vector<std::string>{"/music"});
  std::vector<std::string> folders;
  // Twelve folders are added, one after another, each time passing back the list returned by the
  // previous call.
  for (int i = 0; i < 12; ++i) folders = RememberFolder(file, folders, "/f" + std::to_string(i));
  // Choosing /f5 again moves it to the top, ahead of /f11, the newest folder before it.
  folders = RememberFolder(file, folders, "/f5");
  const std::vector<std::string> read = ReadRecentFolders(file, "/music");
  ASSERT_EQ(read.size(), kMaxRecentFolders);
  EXPECT_EQ(read[0], "/f5");
  EXPECT_EQ(read[1], "/f11");
  // The list read back equals the list returned in memory, so RememberFolder must also write the
  // file.
  EXPECT_EQ(read, folders);
}

TEST(FileRename, KeepsFolderAndExtensionAndRefusesTakenOrEmptyNames) {
  TempDir dir;
  WriteFileBytes(dir / "a.mp3", "a");
  WriteFileBytes(dir / "b.mp3", "b");
  const std::string a = (dir / "a.mp3").string();
  // Only the base name changes; the folder and the .mp3 extension of the old path are kept.
  EXPECT_EQ(RenameTarget(a, "c"), (dir / "c.mp3").string());
  EXPECT_FALSE(RenameTarget(a, "b"));   // exists
  EXPECT_FALSE(RenameTarget(a, "a"));   // unchanged
  EXPECT_FALSE(RenameTarget(a, ""));    // empty
  // A name that climbs out of the folder is refused as well.
  EXPECT_FALSE(RenameTarget(a, "../x"));
}

}  // namespace
}  // namespace corvane::share
