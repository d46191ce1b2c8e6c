// Browsing a friend's shares (the requests, the folder tree, the listing), the
// file the server names for sharing, the two-minute timer's share work and
// the kept date of the login's checksum sync.

#include "share/friend_browse.h"

#include <gtest/gtest.h>

#include <fstream>

#include "net/command_record.h"
#include "net/wire_text.h"
#include "share/file_id.h"
#include "share/folder_tree_text.h"
#include "share/periodic_share_work.h"
#include "share/sync_schedule.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using namespace std::chrono;
using corvane::testing::TempDir;

// Both are code 12 with the friend's account under tag 51. Tag 74 is "1" for the whole tree and
// "0" for one folder's listing, and the listing also sends the folder path in wire text under 75,
// which FromWireText turns back into UTF-8.
TEST(FriendBrowseRequest, TheTreeAsksWith74AndAListingNamesItsFolder) {
  const net::TSocketTransmitParams tree({}, BuildFolderTreeRequest("10001"));
  EXPECT_EQ(tree.Code(), 12);
  EXPECT_EQ(tree.Text(51), "10001");
  EXPECT_EQ(tree.Text(74), "1");
  const net::TSocketTransmitParams listing({}, BuildFolderListingRequest("10001", "/home/a/音乐/老歌"));
  EXPECT_EQ(listing.Text(74), "0");
  EXPECT_EQ(net::FromWireText(listing.Text(75)), "/home/a/音乐/老歌");
}

// Each entry is a two-digit depth and a name, ended by 0x01. A depth-0 name is a full path; a
// deeper name is appended to the latest entry one level up.
TEST(FriendFolderTree, EntriesHangUnderTheRightParents) {
  // Two shared folders; the second has a/b/c and a sibling d of a, then a
  // jump back from depth 3 to depth 2 below the latest top folder.
  const std::string text = std::string("00/home/x/音乐\x01") + "00/data/songs\x01" + "01a\x01" + "02b\x01" +
                           "03c\x01" + "02e\x01" + "01d\x01";
  const std::vector<FriendFolder> folders = ParseFolderTree(text);
  struct Expected {
    int depth;
    const char* path;
    int parent;
    const char* caption;
  };
  // parent is an index into the returned vector, -1 for a top folder. For example, "02e" follows
  // "03c" but hangs under index 2 (a), giving /data/songs/a/e.
  const Expected expected[] = {{0, "/home/x/音乐", -1, "音乐"},   {0, "/data/songs", -1, "songs"},
                               {1, "/data/songs/a", 1, "a"},      {2, "/data/songs/a/b", 2, "b"},
                               {3, "/data/songs/a/b/c", 3, "c"},  {2, "/data/songs/a/e", 2, "e"},
                               {1, "/data/songs/d", 1, "d"}};
  ASSERT_EQ(folders.size(), std::size(expected));
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_EQ(folders[i].depth, expected[i].depth) << i;
    EXPECT_EQ(folders[i].path, expected[i].path) << i;
    EXPECT_EQ(folders[i].parent, expected[i].parent) << i;
    EXPECT_EQ(FolderCaption(folders[i]), expected[i].caption) << i;
  }
}

TEST(FriendFolderTree, WhatTheSharerSendsReadsBackAsItsTree) {
  TempDir dir;
  std::filesystem::create_directories(dir / "dl" / "音乐");
  std::filesystem::create_directories(dir / "shared" / "rock" / "old");
  const std::string default_folder = (dir / "dl" / "音乐").string();
  // ShareTreeNodes and FolderTreeText build what a sharer sends for two folders on disk; parsing
  // it yields the default folder first, then the second shared folder and its subfolders depth
  // first.
  const std::string text = FolderTreeText(ShareTreeNodes({default_folder, (dir / "shared").string()}, default_folder),
                                          (dir / "dl").string());
  const std::vector<FriendFolder> folders = ParseFolderTree(text);
  std::vector<std::string> paths;
  for (const FriendFolder& folder : folders) paths.push_back(folder.path);
  EXPECT_EQ(paths, (std::vector<std::string>{default_folder, (dir / "shared").string(),
                                              (dir / "shared" / "rock").string(),
                                              (dir / "shared" / "rock" / "old").string()}));
}

TEST(FriendFolderTree, BadEntriesAreDroppedAndTheTreeIsBounded) {
  // Dropped in turn: a depth-1 entry before any top folder, a non-numeric depth, a top folder with
  // no name, and a lone digit. Only "/ok" and its child "in" are kept.
  const std::string text = std::string("01orphan\x01") + "0x/bad\x01" + "00\x01" + "7\x01" + "00/ok\x01" + "01in\x01";
  const std::vector<FriendFolder> folders = ParseFolderTree(text);
  ASSERT_EQ(folders.size(), 2u);
  EXPECT_EQ(folders[1].path, "/ok/in");

  std::string many = "00/top\x01";
  // The top folder plus kMaxFriendFolders + 50 children are cut to kMaxFriendFolders entries in
  // all.
  for (std::size_t i = 0; i < kMaxFriendFolders + 50; ++i) many += "01f" + std::to_string(i) + "\x01";
  EXPECT_EQ(ParseFolderTree(many).size(), kMaxFriendFolders);
}

TEST(FriendFolderListing, FilesCarryTheirFileIdAndNamesThatLeaveTheFolderAreDropped) {
  // Each file is a name ended by 0x01, then a size ended by a tab. Dropped: "../evil.mp3", a name
  // with a slash, a zero size, "12x" and an empty name, so two files remain.
  const std::string text = std::string("Harbour.mp3\x01") + "3000\t" + "cover.jpg\x01" + "12\t" + "../evil.mp3\x01" +
                           "5\t" + "a/b.mp3\x01" + "5\t" + "zero.mp3\x01" + "0\t" + "bad.mp3\x01" + "12x\t" + "\x01" +
                           "4\t";
  const std::vector<TAFile> files = ParseFolderListing(text, "/data/songs", "10000");
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "Harbour.mp3");
  EXPECT_EQ(files[0].size, 3000);
  EXPECT_EQ(files[0].file_id, MakeFileID("Harbour.mp3", 3000));
  EXPECT_EQ(files[0].owner_account, "10000");
  EXPECT_EQ(files[0].folder, "/data/songs");
  // The type is the upper-cased extension.
  EXPECT_EQ(files[1].type, "JPG");
}

TEST(FriendFolderListing, ALocalFolderNameNeverLeavesTheDownloadFolder) {
  FriendFolder top{0, "/data/songs", "/data/songs", -1, false};
  EXPECT_EQ(LocalFolderName(top), "songs");
  // A folder named ".." gets a fixed fallback name instead of its own, so no local folder is made
  // above the download folder.
  FriendFolder up{1, "..", "/data/..", 0, false};
  EXPECT_EQ(LocalFolderName(up), "共享");
}

TEST(PeriodicShareWork, RetriesEveryTickSavesEveryFifthAndRefreshesOnceByChance) {
  PeriodicShareWork work;
  for (int tick = 1; tick <= 10; ++tick) {
    // With both flags true and a draw of 2, every tick retries stalled transfers and every fifth
    // tick saves the download list. Only tick 5 refreshes the shares, so the refresh happens once.
    const TickWork done = work.Tick(true, true, 2);
    EXPECT_TRUE(done.retry_stalled);
    EXPECT_EQ(done.save_download_list, tick % 5 == 0) << tick;
    EXPECT_EQ(done.refresh_shares, tick == 5) << tick;
  }
  struct Case {
    bool auto_check;
    int draw;
  };
  // With the first flag false, none of these refreshes within five ticks: auto-check off with draw
  // 2, or draw 0 or 4.
  for (const Case c : {Case{false, 2}, Case{true, 0}, Case{true, 4}}) {
    PeriodicShareWork other;
    for (int tick = 1; tick <= 5; ++tick) EXPECT_FALSE(other.Tick(false, c.auto_check, c.draw).refresh_shares);
  }
  // With the first flag false, stalled transfers are not retried.
  EXPECT_FALSE(PeriodicShareWork().Tick(false, true, 2).retry_stalled);
}

// DaysSinceSync counts whole days back from the given day, so eight days back gives 8 and one year
// back gives 365. Empty text, a word, month 13, trailing text and a day the month lacks all give
// no value.
TEST(SyncDay, TheKeptDateCountsWholeDaysAndOddTextCountsAsNone) {
  const sys_days today = sys_days(year(2026) / December / 13);
  EXPECT_EQ(SyncDayText(today), "2026-12-13");
  EXPECT_EQ(DaysSinceSync("2026-12-13", today), 0);
  EXPECT_EQ(DaysSinceSync("2026-12-05", today), 8);
  EXPECT_EQ(DaysSinceSync("2025-12-13", today), 365);
  for (const char* odd : {"", "yesterday", "2026-13-01", "2026-12-13x", "2026-02-30"})
    EXPECT_FALSE(DaysSinceSync(odd, today)) << odd;
}

}  // namespace
}  // namespace corvane::share
