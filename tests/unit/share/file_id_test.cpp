/*
 * Checks the share layer's file identity helpers. A FileID is built from a lower-cased name and a
 * decimal size joined by a 0x03 byte, and it parses back into both parts. A size splits into
 * 1024-byte blocks, of which only the last may be short. A digest samples a file's bytes and is
 * compared against fixed hex strings, with the files written into a per-fixture temporary
 * directory.
 */
#include "share/file_id.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support_temp_dir.h"

namespace corvane::share {
namespace {

TEST(FileIdTest, NameIsLowerCasedAndJoinedToTheSize) {
  EXPECT_EQ(MakeFileID("A.MP3", 10), std::string("a.mp3\x03" "10"));
  EXPECT_EQ(MakeFileID("Song.mp3", 4000000), std::string("song.mp3\x03" "4000000"));
  EXPECT_EQ(MakeFileID("歌.MP3", 1), std::string("歌.mp3\x03" "1"));
}

TEST(FileIdTest, ParseReadsBackNameAndSize) {
  std::string name;
  std::uint64_t size = 0;
  // The name itself holds a 0x03 byte. Splitting at the last separator gives the name back whole;
  // splitting at the first would leave "y.mp3", a size that is not a number.
  ASSERT_TRUE(ParseFileID(MakeFileID("x\x03y.mp3", 77), name, size));
  EXPECT_EQ(name, "x\x03y.mp3");
  EXPECT_EQ(size, 77u);
  // Refused in turn: no separator, an empty size, a size with trailing letters, and a minus sign.
  for (const std::string& bad : {std::string("song.mp3"), std::string("song.mp3\x03"), std::string("a\x03" "12x"),
                                std::string("a\x03-1")}) {
    EXPECT_FALSE(ParseFileID(bad, name, size)) << bad;
  }
}

TEST(FileIdTest, BlocksAreOfKilobytesWithAShortLastOne) {
  struct Case {
    std::uint64_t size, count, block;
    std::uint32_t length;
  };
  // Each case gives size, expected count, block asked and expected length. For 2049 bytes there
  // are two full blocks plus one byte, so 3 blocks: block 2 is 1 byte long and block 3, past the
  // end, has length 0.
  for (const Case c : {Case{0, 0, 0, 0}, Case{1, 1, 0, 1}, Case{1024, 1, 0, 1024},
                       Case{2048, 2, 1, 1024}, Case{2049, 3, 2, 1}, Case{2049, 3, 1, 1024},
                       Case{2049, 3, 3, 0}}) {
    EXPECT_EQ(BlockCount(c.size), c.count) << c.size;
    EXPECT_EQ(BlockLength(c.size, c.block), c.length) << c.size << " block " << c.block;
  }
}

class FileDigestTest : public ::testing::Test {
 protected:
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    const auto path = dir_.path() / name;
    // The unnamed stream is destroyed at the end of this statement, so the bytes are flushed and
    // closed before any digest reads the file.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  corvane::testing::TempDir dir_;
};

// Expected values come from an independent script of the same sampling rule.
TEST_F(FileDigestTest, KnownValues) {
  EXPECT_EQ(FileDigest(Write("one", "a")), "E0F393D5ABEB0AF09E01876EE395F5A3");
  // 30 bytes: the last sample has length 0 and reads the whole file.
  EXPECT_EQ(FileDigest(Write("thirty", "0123456789:;<=>?@ABCDEFGHIJKLM")),
            "18C80A53FAC450B0C27F854EE361A516");
  // An empty file and an absent path both give the empty string, not a digest.
  EXPECT_EQ(FileDigest(Write("empty", "")), "");
  EXPECT_EQ(FileDigest(dir_.path() / "missing"), "");
}

TEST_F(FileDigestTest, LastByteNeverCountsButEveryOtherRegionDoes) {
  std::string body(100000, 'x');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
  const auto base = FileDigest(Write("base", body));
  ASSERT_EQ(base, "F752051B5EEA0A1FCB27321768583B25");

  std::string last = body;
  last.back() ^= 1;
  EXPECT_EQ(FileDigest(Write("last", last)), base);

  std::string first = body;
  first.front() ^= 1;
  EXPECT_NE(FileDigest(Write("first", first)), base);

  std::string middle = body;
  // 100000 / 30 is 3333, so this flips byte 49995.
  middle[15 * (body.size() / 30)] ^= 1;  // the start of sample 15
  EXPECT_NE(FileDigest(Write("middle", middle)), base);
}

TEST_F(FileDigestTest, ShortFilesDifferingOnlyInTheLastByteAgree) {
  // Two-byte files that differ only in the last byte digest alike, while a difference in the first
  // byte shows.
  EXPECT_EQ(FileDigest(Write("ab", "ab")), FileDigest(Write("ac", "ac")));
  EXPECT_NE(FileDigest(Write("ab2", "ab")), FileDigest(Write("bb", "bb")));
}

}  // namespace
}  // namespace corvane::share
