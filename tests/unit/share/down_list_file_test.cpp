/*
 * Tests for the saved download list: SaveDownList writes entries as INI-style text in GBK with a
 * [Count] section and File_N keys per entry, ParseDownList reads such text back leniently, and
 * LoadDownList reads the file and drops entries that received bytes but whose temporary file under
 * TempDown is absent. Entry builds a fixture and ExpectSame compares every saved field.
 */
#include "share/down_list_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gbk_codec.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// The file_id joins name and size with the 0x03 separator; send_dir, received_bytes, file_sum_id
// and pcid keep their defaults.
DownListEntry Entry(std::size_t index, std::string dir, std::int64_t size, std::vector<std::uint8_t> received) {
  DownListEntry entry;
  entry.index = index;
  entry.file_id = "song.mp3\x03" + std::to_string(size);
  entry.file_dir = std::move(dir);
  entry.last_user_name = "10005";
  entry.file_size = size;
  entry.received = std::move(received);
  return entry;
}

void ExpectSame(const DownListEntry& got, const DownListEntry& want) {
  EXPECT_EQ(got.index, want.index);
  EXPECT_EQ(got.file_id, want.file_id);
  EXPECT_EQ(got.file_dir, want.file_dir);
  EXPECT_EQ(got.send_dir, want.send_dir);
  EXPECT_EQ(got.last_user_name, want.last_user_name);
  EXPECT_EQ(got.received_bytes, want.received_bytes);
  EXPECT_EQ(got.file_size, want.file_size);
  EXPECT_EQ(got.file_sum_id, want.file_sum_id);
  EXPECT_EQ(got.received, want.received);
  EXPECT_EQ(got.pcid, want.pcid);
}

TEST(DownListFileTest, WritesTheExactLayout) {
  TempDir dir;
  // Received {1, 0, 1} is written as "-1,1,-1": a received block is stored as -1, a missing one as
  // 1.
  DownListEntry entry = Entry(0, "/music/歌.mp3", 2500, {1, 0, 1});
  entry.send_dir = "/home/friend/歌.mp3";
  entry.received_bytes = 1476;
  entry.file_sum_id = "0123456789ABCDEF0123456789ABCDEF";
  entry.pcid = "pc";
  entry.file_id = "歌.mp3\x03" "2500";
  const auto file = dir / "Downhis.ini";
  // Count is written as given (2) although only one entry is passed, so the count is not derived
  // from the entries.
  ASSERT_TRUE(SaveDownList(file, 2, std::vector{entry}));
  // The expected text is built in UTF-8 and converted, so the file's bytes must be GBK.
  const std::string expected = platform::Utf8ToGbk(
      "[Count]\nCount=2\n"
      "\n[File_0]\n"
      "File_0FileID=歌.mp3\x03" "2500\n"
      "File_0FileDir=/music/歌.mp3\n"
      "File_0SendDir=/home/friend/歌.mp3\n"
      "File_0LastUserName=10005\n"
      "File_0FRecvSizeCount=1476\n"
      "File_0FileSize=2500\n"
      "File_0FileSUMID=0123456789ABCDEF0123456789ABCDEF\n"
      "File_0FFinishModList=-1,1,-1\n"
      "File_0PCID=pc\n"
      "\n");
  EXPECT_EQ(ReadFileBytes(file), expected);
}

TEST(DownListFileTest, SavedEntriesComeBackWithTheirPositions) {
  TempDir dir;
  // Indices 0 and 2 under Count 3 show that gaps in File_N numbering survive and each entry keeps
  // its index.
  std::vector<DownListEntry> entries = {Entry(0, "/d/a.mp3", 1, {0}), Entry(2, "/d/b.mp3", 5000, {1, 1, 0, 1, 0})};
  // Values holding line breaks, a tab or '=' must come back unchanged.
  entries[1].send_dir = "line one\nline two\n\tindented";
  entries[1].pcid = "x=y";
  entries[1].received_bytes = 3072;
  const auto file = dir / "Downhis.ini";
  ASSERT_TRUE(SaveDownList(file, 3, entries));
  // Entry 1 reports 3072 received bytes, so loading keeps it only because this temporary file
  // exists; entry 0 reports none and needs no file.
  WriteFileBytes(TempDownPath(dir.path(), "/d/b.mp3"), "partial");
  const auto loaded = LoadDownList(file, dir.path());
  ASSERT_EQ(loaded.size(), 2u);
  ExpectSame(loaded[0], entries[0]);
  ExpectSame(loaded[1], entries[1]);
}

TEST(DownListFileTest, ARewriteReplacesTheWholeListAndLeavesNoTemporaryFile) {
  TempDir dir;
  const auto file = dir / "Downhis.ini";
  ASSERT_TRUE(SaveDownList(file, 2, std::vector{Entry(0, "/a", 10, {0}), Entry(1, "/b", 10, {0})}));
  ASSERT_TRUE(SaveDownList(file, 1, std::vector{Entry(0, "/c", 10, {1})}));
  const auto loaded = ParseDownList(ReadFileBytes(file));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].file_dir, "/c");
  int files = 0;
  // After the rewrite only the list file remains in the folder, so saving leaves no side file
  // behind.
  for (const auto& item : std::filesystem::directory_iterator(dir.path())) files += item.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST(DownListFileTest, ReadingToleratesWhatAHandOrAnOldVersionLeaves) {
  static constexpr char kGarbage[] = "\x00\xff[=\n\t\t=\n[Count\nCount=\n=\n\t";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> dirs;  // file_dir of the entries read, in order
  };
  // The cases show that Count must sit in its own section, while File_N keys are read even under
  // [Count]. Size 3000 needs 3 blocks of 1024, so a two-item list drops the entry, and an index
  // below a huge Count is still read.
  const std::vector<Case> cases = {
      {"count 3 and only File_1",
       "[Count]\nCount=3\n[File_1]\nFile_1FileDir=/one\nFile_1FileSize=10\nFile_1FFinishModList=0\n", {"/one"}},
      {"entries at or above Count",
       "[Count]\nCount=1\nFile_0FileDir=/a\nFile_0FileSize=1\nFile_0FFinishModList=0\n"
       "File_1FileDir=/b\nFile_1FileSize=1\nFile_1FFinishModList=0\n", {"/a"}},
      {"no Count", "File_0FileDir=/a\nFile_0FileSize=1\nFile_0FFinishModList=0\n", {}},
      {"Count elsewhere than its section",
       "[Other]\nCount=5\nFile_0FileDir=/a\nFile_0FileSize=1\nFile_0FFinishModList=0\n", {}},
      {"no FileDir", "[Count]\nCount=1\nFile_0FileSize=1\nFile_0FFinishModList=0\n", {}},
      {"keys in any case and CRLF lines",
       "[count]\r\ncount=1\r\nfile_0filedir=/a\r\nFILE_0FILESIZE=2048\r\nfile_0ffinishmodlist=-1, 1\r\n", {"/a"}},
      {"size not a number", "[Count]\nCount=1\nFile_0FileDir=/a\nFile_0FileSize=ten\nFile_0FFinishModList=0\n", {}},
      {"size zero", "[Count]\nCount=1\nFile_0FileDir=/a\nFile_0FileSize=0\nFile_0FFinishModList=\n", {}},
      {"list shorter than the blocks",
       "[Count]\nCount=1\nFile_0FileDir=/a\nFile_0FileSize=3000\nFile_0FFinishModList=0,1\n", {}},
      {"a huge size with a short list",
       "[Count]\nCount=1\nFile_0FileDir=/a\nFile_0FileSize=9223372036854775807\nFile_0FFinishModList=0\n", {}},
      {"a huge Count",
       "[Count]\nCount=9223372036854775807\nFile_7FileDir=/a\nFile_7FileSize=1\nFile_7FFinishModList=-1\n", {"/a"}},
      {"the first copy of a key wins",
       "[Count]\nCount=1\nFile_0FileDir=/first\nFile_0FileDir=/second\nFile_0FileSize=1\n"
       "File_0FFinishModList=0\n", {"/first"}},
      {"garbage", std::string(kGarbage, sizeof kGarbage - 1), {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> dirs;
    for (const DownListEntry& entry : ParseDownList(c.text)) dirs.push_back(entry.file_dir);
    EXPECT_EQ(dirs, c.dirs) << c.name;
  }
}

// Size 3073 needs 4 blocks (three of 1024 plus one byte). Of "-1,x, -1 ,3,-1,-1" only -1, blanks
// allowed, counts as received, the two surplus items are ignored, and a negative byte count reads
// as 0.
TEST(DownListFileTest, BlockStatesOtherThanMinusOneAreMissingAndExtraEntriesAreIgnored) {
  const auto entries = ParseDownList(
      "[Count]\nCount=1\nFile_0FileDir=/a\nFile_0FileSize=3073\n"
      "File_0FFinishModList=-1,x, -1 ,3,-1,-1\nFile_0FRecvSizeCount=-5\n");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].received, (std::vector<std::uint8_t>{1, 0, 1, 0}));
  EXPECT_EQ(entries[0].received_bytes, 0);
}

TEST(DownListFileTest, AnEntryWithReceivedBytesNeedsItsTemporaryFile) {
  TempDir dir;
  DownListEntry started = Entry(0, "/m/started.mp3", 10, {1});
  started.received_bytes = 10;
  DownListEntry fresh = Entry(1, "/m/fresh.mp3", 10, {0});
  DownListEntry kept = Entry(2, "/m/kept.mp3", 10, {1});
  kept.received_bytes = 10;
  const auto file = dir / "Downhis.ini";
  ASSERT_TRUE(SaveDownList(file, 3, std::vector{started, fresh, kept}));
  WriteFileBytes(dir / "TempDown/kept.mp3.pnd", "0123456789");
  // "started" is dropped because it has received bytes but no temporary file, "fresh" stays
  // without one, and order is preserved.
  const auto loaded = LoadDownList(file, dir.path());
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].file_dir, "/m/fresh.mp3");
  EXPECT_EQ(loaded[1].file_dir, "/m/kept.mp3");
  // A list file that does not exist loads as empty.
  EXPECT_TRUE(LoadDownList(dir / "missing.ini", dir.path()).empty());
}

// Size 3000 has 3 blocks, so the map {1} is padded to {1, 0, 0}; size 1 has one block, so {1, 1,
// 1} is cut to {1}.
TEST(DownListFileTest, ABlockMapOfTheWrongLengthIsSavedAsTheSizeHasBlocks) {
  TempDir dir;
  const auto file = dir / "Downhis.ini";
  ASSERT_TRUE(SaveDownList(file, 2, std::vector{Entry(0, "/short", 3000, {1}), Entry(1, "/long", 1, {1, 1, 1})}));
  const auto loaded = ParseDownList(ReadFileBytes(file));
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(loaded[0].received, (std::vector<std::uint8_t>{1, 0, 0}));
  EXPECT_EQ(loaded[1].received, (std::vector<std::uint8_t>{1}));
}

TEST(DownListFileTest, TheTemporaryFileSitsInTempDownUnderTheDestinationsName) {
  // The name keeps the destination's case and only ".pnd" is appended.
  EXPECT_EQ(TempDownPath("/home/u/10005", "/music/Song.MP3"), "/home/u/10005/TempDown/Song.MP3.pnd");
}

TEST(DownListFileTest, ALargeBlockListGoesOutAndComesBack) {
  TempDir dir;
  // 300 MiB is 307200 full blocks, and the 7 extra bytes make one more block.
  constexpr std::int64_t kSize = 300 * 1024 * 1024 + 7;  // 307201 blocks
  std::vector<std::uint8_t> received(307201, 0);
  for (std::size_t i = 0; i < received.size(); i += 3) received[i] = 1;
  const auto file = dir / "Downhis.ini";
  ASSERT_TRUE(SaveDownList(file, 1, std::vector{Entry(0, "/big.bin", kSize, received)}));
  const auto loaded = ParseDownList(ReadFileBytes(file));
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].received, received);
}

}  // namespace
}  // namespace corvane::share
