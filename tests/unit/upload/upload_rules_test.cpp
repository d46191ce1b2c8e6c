// What the cover-song space lets through: the space and size limits at their
// edges, formats, blocked and unsafe names, names already there, renames,
// the lyric, and the addresses built from a row.
#include <gtest/gtest.h>

#include "upload/upload_rules.h"

namespace corvane::upload {
namespace {

// Blocks a name containing "abc" unless it contains "abcd", so one table can hold both a blocked
// name and a near miss.
const auto kBlocked = [](std::string_view name) {
  return name.find("abc") != std::string_view::npos && name.find("abcd") == std::string_view::npos;
};

TEST(UploadRules, EachRefusalAtItsEdge) {
  constexpr std::int64_t kMb = 1048576;
  struct Case {
    std::string name;
    std::int64_t size;
    std::int64_t used;
    const char* refusal;  // nullptr: accepted
  };
  // 6291456 is 6 × 1048576, so one byte less passes and exactly 6M is refused. With 25 MB used of
  // 30, a 5 MB file is refused and 4.9 MB passes. Extensions match regardless of case. A name with
  // CR LF is refused as unsafe. "Listed.Mp3" matches "listed.mp3" regardless of case.
  const Case cases[] = {
      {"song.mp3", 6291455, 0, nullptr},
      {"song.mp3", 6291456, 0, "最大上传文件大小为 6M ,您所选择的文件不能上传!"},
      {"song.mp3", 5 * kMb, 25 * kMb, "您所剩余空间不足,不足上传文件!"},
      {"song.mp3", 49 * kMb / 10, 25 * kMb, nullptr},
      {"song.MP3", 10, 0, nullptr},
      {"a.wma", 10, 0, nullptr}, {"a.ape", 10, 0, nullptr}, {"a.ogg", 10, 0, nullptr}, {"a.rm", 10, 0, nullptr},
      {"song.wav", 10, 0, "您所选择的文件格式不支持,不能上传!\r\n\r\n支持格式:.mp3,.wma,.ape,.ogg,.rm"},
      {"noext", 10, 0, "您所选择的文件格式不支持,不能上传!\r\n\r\n支持格式:.mp3,.wma,.ape,.ogg,.rm"},
      {"xabcx.mp3", 10, 0, "您的文件名中包含非法字段,不能上传!"},
      {"xabcdx.mp3", 10, 0, nullptr},
      {"a\r\nDELE b.mp3", 10, 0, "您的文件名中包含非法字段,不能上传!"},
      {"Listed.Mp3", 10, 0, "文件名已存在,不用再上传!"},
  };
  for (const Case& c : cases) {
    const auto refusal = CheckUpload({c.name, c.size}, c.used, {"listed.mp3"}, kBlocked);
    if (!c.refusal) {
      EXPECT_FALSE(refusal) << c.name << " " << c.size;
    } else {
      ASSERT_TRUE(refusal) << c.name << " " << c.size;
      EXPECT_EQ(refusal->text, c.refusal) << c.name;
    }
  }
  // Refusals for blocked names carry the error icon.
  EXPECT_TRUE(CheckUpload({"xabcx.mp3", 1}, 0, {}, kBlocked)->error_icon);
  // CheckSpace with a 0-byte file refuses once the used space reaches kQuotaBytes, and passes at
  // one byte below.
  EXPECT_EQ(CheckSpace(kQuotaBytes - 1, 0), std::nullopt);
  EXPECT_EQ(CheckSpace(kQuotaBytes, 0)->caption, "不够上传");
}

TEST(UploadRules, RenameCompletesTheExtensionAndRefusesSameOrBlockedNames) {
  // The old extension is appended unless the new name already ends with it in any case. A
  // different extension such as .wma stays as part of the name, and an empty name stays empty.
  EXPECT_EQ(CompletedNewName("a.mp3", "b"), "b.mp3");
  EXPECT_EQ(CompletedNewName("a.mp3", "b.MP3"), "b.MP3");
  EXPECT_EQ(CompletedNewName("a.mp3", "b.wma"), "b.wma.mp3");
  EXPECT_EQ(CompletedNewName("a.mp3", ""), "");
  // Names that differ only in case count as the same name. Path parts such as "../" are refused
  // with the same text as blocked names.
  EXPECT_EQ(CheckRename("a.mp3", "A.MP3", kBlocked)->text, "新文件名和旧文件名相同,不用修改");
  EXPECT_EQ(CheckRename("a.mp3", "abc.mp3", kBlocked)->text, "您的文件名中包含非法字段,不能上传!");
  EXPECT_EQ(CheckRename("a.mp3", "../x.mp3", kBlocked)->text, "您的文件名中包含非法字段,不能上传!");
  EXPECT_FALSE(CheckRename("a.mp3", "b.mp3", kBlocked));
}

TEST(UploadRules, LyricAndAddresses) {
  // PrepareLyric trims the ends, turns CR LF into <br> and inner spaces into &nbsp;, cuts the text
  // to 800 characters, and writes the s of "script" as &#115;.
  EXPECT_EQ(PrepareLyric("  la la\r\nlast  "), "la&nbsp;la<br>last");
  EXPECT_EQ(PrepareLyric(std::string(900, 'x')).size(), 800u);
  // Bytes that are not valid UTF-8 are each counted as one character, so the result stays within
  // the input's 2000 bytes.
  const std::string wide = PrepareLyric(std::string(2000, '\xe4'));  // not UTF-8: bytes count as characters
  EXPECT_LE(wide.size(), 2000u);
  EXPECT_EQ(PrepareLyric("<script>"), "<&#115;cript>");
  // .wma and .wmv, in any case, get an http address, and other formats such as .mp3 get rtsp.
  EXPECT_EQ(ListeningAddress("h", "10000", "a.WMA"), "http://h/10000/a.WMA");
  EXPECT_EQ(ListeningAddress("h", "10000", "a.wmv"), "http://h/10000/a.wmv");
  EXPECT_EQ(ListeningAddress("h", "10000", "a.mp3"), "rtsp://h/10000/a.mp3");
  // Sizes are shown in whole K, rounded down: 524288 / 1024 = 512, and 132072 / 1024 = 128.98,
  // which shows as 128.
  EXPECT_EQ(ProgressText(524288, 131072 + 1000), "512K/128K");
  EXPECT_EQ(FreeSpaceText(0), "30.00 MB");
  // Free space is 30 MB minus what is used, so 25 MB used leaves 5.00 MB.
  EXPECT_EQ(FreeSpaceText(25 * 1048576), "5.00 MB");
}

TEST(UploadRules, RadioPagesGiveTheirSavePaths) {
  // Query values are percent-decoded ("r%20x" gives "r x") and field names are matched regardless
  // of case ("rdplay_MAKER"). The save path puts the values back without re-encoding them.
  const RadioUpload one = RadioUploadFromQuery("/radio/up.asp?rdplay_MAKER=m&RdPlay_record=r%20x&RdPlay_content=c&RdPlay_class=k", 1);
  EXPECT_EQ(one.record, "r x");
  EXPECT_EQ(RadioSavePath(one, "s.mp3", 12),
            "/radio/Upload_Play_Save.asp?RdPlay_name=s.mp3&RdPlay_size=12&RdPlay_record=r x&RdPlay_content=c&RdPlay_class=k");
  RadioUpload two = one;
  two.mode = 2;
  // Mode 2 uses the admin page and adds the maker. Mode 1 omits the maker, and mode 0 has no save
  // path.
  EXPECT_EQ(RadioSavePath(two, "s.mp3", 12),
            "/radio/admin/Play/Play_Add_save.asp?RdPlay_name=s.mp3&RdPlay_size=12&RdPlay_maker=m&RdPlay_record=r x"
            "&RdPlay_content=c&RdPlay_class=k");
  two.mode = 0;
  EXPECT_EQ(RadioSavePath(two, "s.mp3", 12), "");
}

}  // namespace
}  // namespace corvane::upload
