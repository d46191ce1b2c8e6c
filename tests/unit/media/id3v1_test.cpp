// ID3v1 tags: the block's rules, GBK texts, and agreement with an outside
// implementation (Debian's python3-mutagen) in both directions.

#include "media/id3v1.h"

#include <gtest/gtest.h>

#include "support_media_clips.h"
#include "support_temp_dir.h"

namespace corvane::media {
namespace {
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;
namespace fs = std::filesystem;

// A block with raw field bytes at their offsets.
std::string RawBlock(std::string_view head, std::string_view title, std::string_view comment, int track,
                     int genre) {
  // The 128-byte block is zero-filled, with the head at 0, the title at 3, the comment at 97, the
  // track byte at 126 and the genre at 127, so artist, album and year stay zero.
  std::string block(128, '\0');
  block.replace(0, head.size(), head);
  block.replace(3, title.size(), title);
  block.replace(97, comment.size(), comment);
  block[126] = static_cast<char>(track);
  block[127] = static_cast<char>(genre);
  return block;
}

// Tag sets only title, artist and track and leaves every other field at its default.
Id3v1Tag Tag(std::string title, std::string artist = "", int track = 0) {
  Id3v1Tag tag;
  tag.title = std::move(title);
  tag.artist = std::move(artist);
  tag.track = track;
  return tag;
}

class Id3v1Test : public ::testing::Test {
 protected:
  // Song writes `audio` bytes of 0x55 and then the tail to song.mp3, replacing the file on each
  // call, so a tag block ends up as the file's last bytes.
  fs::path Song(std::string_view tail, std::size_t audio = 1000) {
    const fs::path file = dir / "song.mp3";
    WriteFileBytes(file, std::string(audio, '\x55') + std::string(tail));
    return file;
  }
  TempDir dir;
};

TEST_F(Id3v1Test, ReadsTextsUpToTheirZeroTrimmedWithTrackAndGenre) {
  const std::string gbk_title = "\xC4\xE3\xBA\xC3 ";  // "你好 " in GBK
  // The title field holds two spaces, GBK text with a trailing space, a zero and junk; reading
  // stops at the zero and then trims spaces at both ends.
  const fs::path file = Song(RawBlock("TAG", "  " + gbk_title + std::string("\0junk", 5), "note", 7, 17));
  const Id3v1Tag tag = ReadId3v1(file);
  EXPECT_EQ(tag.title, "你好");
  EXPECT_EQ(tag.comment, "note");
  EXPECT_EQ(tag.track, 7);
  EXPECT_EQ(tag.genre, 17);
  // The artist bytes are all zero, so the artist reads as empty.
  EXPECT_EQ(tag.artist, "");
}

TEST_F(Id3v1Test, NoTagShortFilesAndMissingFilesReadEmpty) {
  // A head of TAB is not a tag, so the whole read gives a default tag.
  EXPECT_EQ(ReadId3v1(Song(RawBlock("TAB", "title", "", 1, 2))), Id3v1Tag{});
  // Exactly 128 bytes: too short even with "TAG".
  EXPECT_EQ(ReadId3v1(Song(RawBlock("TAG", "title", "", 1, 2), 0)), Id3v1Tag{});
  // A missing file and a directory also read as the default tag.
  EXPECT_EQ(ReadId3v1(dir / "none.mp3"), Id3v1Tag{});
  EXPECT_EQ(ReadId3v1(dir.path()), Id3v1Tag{});
}

TEST_F(Id3v1Test, WritingOverwritesATagAndAppendsWhereThereIsNone) {
  // "TAB" is no tag: the block goes after it.
  const fs::path untagged = Song(RawBlock("TAB", "x", "", 0, 0));
  ASSERT_TRUE(WriteId3v1(untagged, Tag("New")));
  // The new block follows the 128-byte TAB block, giving 1000 + 128 + 128 = 1256 bytes.
  EXPECT_EQ(fs::file_size(untagged), 1000u + 256u);
  EXPECT_EQ(ReadFileBytes(untagged).substr(1000, 3), "TAB");
  EXPECT_EQ(ReadId3v1(untagged).title, "New");

  // The second write finds TAG in the last 128 bytes and overwrites it in place, so the size stays
  // 1256.
  ASSERT_TRUE(WriteId3v1(untagged, Tag("Again", "", 3)));
  EXPECT_EQ(fs::file_size(untagged), 1256u);
  const Id3v1Tag again = ReadId3v1(untagged);
  EXPECT_EQ(again.title, "Again");
  EXPECT_EQ(again.track, 3);
}

TEST_F(Id3v1Test, WritingRefusesMissingAndShortFiles) {
  EXPECT_FALSE(WriteId3v1(dir / "none.mp3", Tag("x")));
  const fs::path small = dir / "small.mp3";
  // A file of exactly 128 bytes is refused and keeps its size.
  WriteFileBytes(small, std::string(128, 'a'));
  EXPECT_FALSE(WriteId3v1(small, Tag("x")));
  EXPECT_EQ(fs::file_size(small), 128u);
}

TEST_F(Id3v1Test, FieldsAreTrimmedCutOnWholeCharactersAndZeroFilled) {
  const fs::path file = Song("");
  // The title is trimmed and then cut to its 30 bytes; 20061 becomes 2006; the comment gets 29
  // bytes because the track takes byte 126; and genre 300 keeps only its low byte.
  const Id3v1Tag written{.title = "  " + std::string(40, 'T') + "  ",
                         .artist = "周杰伦周杰伦周杰伦周杰伦周杰伦周杰伦",  // 18 characters, 36 GBK bytes
                         .album = "专辑",
                         .year = "20061",
                         .comment = std::string(35, 'c'),
                         .track = 12,
                         .genre = 300};
  ASSERT_TRUE(WriteId3v1(file, written));
  const std::string block = ReadFileBytes(file).substr(1000);
  ASSERT_EQ(block.size(), 128u);
  EXPECT_EQ(block.substr(3, 30), std::string(30, 'T'));
  // The album takes its four GBK bytes, and the other 26 bytes of its 30-byte field are zero.
  EXPECT_EQ(block.substr(63, 4), "\xD7\xA8\xBC\xAD");
  EXPECT_EQ(block.substr(67, 26), std::string(26, '\0'));
  EXPECT_EQ(block.substr(93, 4), "2006");
  EXPECT_EQ(block.substr(97, 29), std::string(29, 'c'));
  EXPECT_EQ(block[126], 12);
  // Only the low byte of the genre is stored: 300 & 0xFF = 44.
  EXPECT_EQ(static_cast<unsigned char>(block[127]), 300 & 0xFF);

  const Id3v1Tag read = ReadId3v1(file);
  EXPECT_EQ(read.artist, "周杰伦周杰伦周杰伦周杰伦周杰伦");  // 15 whole characters fit in 30 bytes
  EXPECT_EQ(read.album, "专辑");
  EXPECT_EQ(read.year, "2006");
}

TEST_F(Id3v1Test, AFullFieldWithTheOneByteEuroSignWritesBackWhole) {
  // Windows writes the euro sign as the single byte 0x80; written back as the
  // two-byte GB18030 code it pushed the field's last character out.
  const std::string album = std::string(28, 'x') + "\x80y";
  // Two 0x80 bytes fill the comment, and the album's 28 x's, 0x80 and y fill all 30 bytes of its
  // field.
  std::string block = RawBlock("TAG", "", "\x80\x80", 0, 0);
  block.replace(63, album.size(), album);
  const fs::path file = Song(block);
  const Id3v1Tag read = ReadId3v1(file);
  // A lone 0x80 reads as the euro sign, both inside the full album field and in the comment.
  EXPECT_EQ(read.album, std::string(28, 'x') + "€y");
  EXPECT_EQ(read.comment, "€€");
  ASSERT_TRUE(WriteId3v1(file, read));
  EXPECT_EQ(ReadId3v1(file), read);
  // Writing the read tag back reproduces the original block byte for byte, so each euro sign goes
  // back as the single byte 0x80.
  EXPECT_EQ(ReadFileBytes(file).substr(1000), block);
}

// --- With python3-mutagen (Debian's, at /usr/bin/python3) ---

constexpr const char* kPython = "/usr/bin/python3";

// mutagen keeps ID3v1 texts as Latin-1; their bytes are GBK here.
constexpr const char* kMutagenRead = R"(
import sys, json
from mutagen.id3 import ID3
tags = ID3(sys.argv[1])
def text(key):
    frame = tags.get(key)
    return str(frame.text[0]).encode('latin1').decode('gbk') if frame else ''
json.dump({'title': text('TIT2'), 'artist': text('TPE1'), 'album': text('TALB'),
           'year': text('TDRC'), 'track': text('TRCK'), 'genre': text('TCON')},
          open(sys.argv[2], 'w', encoding='utf-8'), ensure_ascii=False, sort_keys=True)
)";

// The script writes an ID3 tag with Latin-1 frames whose bytes are really GBK; v1=2 makes mutagen
// also write the version 1 block at the end of the file.
constexpr const char* kMutagenWrite = R"(
import sys
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TDRC, TRCK, TCON
tags = ID3()
latin = lambda text: text.encode('gbk').decode('latin1')
tags.add(TIT2(encoding=0, text=latin(sys.argv[2])))
tags.add(TPE1(encoding=0, text=latin(sys.argv[3])))
tags.add(TALB(encoding=0, text='Album'))
tags.add(TDRC(encoding=0, text='1999'))
tags.add(TRCK(encoding=0, text='5'))
tags.add(TCON(encoding=0, text='Pop'))
tags.save(sys.argv[1], v1=2)
)";

// HaveMutagen is true when python3 can import mutagen, that is, when RunTool returns exit status
// 0.
bool HaveMutagen() { return corvane::testing::RunTool({kPython, "-c", "import mutagen"}) == 0; }

TEST_F(Id3v1Test, TagsWeWriteAreReadByMutagen) {
  ASSERT_TRUE(HaveMutagen()) << "python3-mutagen missing? run scripts/install-deps";
  const fs::path file = Song("", 4000);
  ASSERT_TRUE(WriteId3v1(file, {.title = "月亮代表我的心", .artist = "Teresa", .album = "Album 1",
                                .year = "1977", .comment = "c", .track = 9, .genre = 13}));
  const fs::path json = dir / "read.json";
  ASSERT_EQ(corvane::testing::RunTool({kPython, "-c", kMutagenRead, file.string(), json.string()},
                                      (dir / "python.log").string()),
            0)
      << ReadFileBytes(dir / "python.log");
  // The script sorts the keys; the genre byte 13 comes back as Pop, and the track comes back as
  // the text "9".
  EXPECT_EQ(ReadFileBytes(json),
            R"({"album": "Album 1", "artist": "Teresa", "genre": "Pop", "title": "月亮代表我的心", )"
            R"("track": "9", "year": "1977"})");
}

TEST_F(Id3v1Test, TagsMutagenWritesAreReadHere) {
  ASSERT_TRUE(HaveMutagen()) << "python3-mutagen missing? run scripts/install-deps";
  const fs::path file = Song("", 4000);
  // Python's output goes to python.log, whose contents are printed if the script fails.
  ASSERT_EQ(corvane::testing::RunTool({kPython, "-c", kMutagenWrite, file.string(), "甜蜜蜜", "邓丽君"},
                                      (dir / "python.log").string()),
            0)
      << ReadFileBytes(dir / "python.log");
  const Id3v1Tag tag = ReadId3v1(file);
  EXPECT_EQ(tag.title, "甜蜜蜜");
  EXPECT_EQ(tag.artist, "邓丽君");
  EXPECT_EQ(tag.album, "Album");
  EXPECT_EQ(tag.year, "1999");
  EXPECT_EQ(tag.comment, "");  // mutagen's version 1 block carries no comment
  EXPECT_EQ(tag.track, 5);
  EXPECT_EQ(tag.genre, 13);  // "Pop" in the genre table
}

}  // namespace
}  // namespace corvane::media
