/*
 * Tests ListeningFile, which gives a file a set size before blocks stream into it. It keeps any
 * bytes already there, fills the rest with repeated copies of a padding file, or zeros when that
 * file is missing or empty, and takes only blocks that end within the size. It also tests
 * ListeningFileName, which alternates between two names in an OnlineListen folder and keeps the
 * source's extension. Each case works in a temporary directory of its own.
 */
#include "share/listening_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "share/listening_file_name.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// Views a string's bytes, without its terminator, as the span WriteBlock takes.
std::span<const char> Bytes(const std::string& text) { return {text.data(), text.size()}; }

TEST(ListeningFileTest, PreparingSizesTheFileByTheDownloadAndThePaddingFile) {
  struct Case {
    const char* name;
    std::optional<std::string> existing;  // nothing: no file yet
    std::optional<std::string> padding;   // nothing: no Online.dll
    std::uint64_t size;
    std::string expected;
  };
  // Padding restarts from its first byte after any kept prefix. "XY" grown to 7 bytes with "abc"
  // is "XYabcab", not "XYcabca".
  const std::vector<Case> cases = {
      {"new file padded with copies, then a leading part", std::nullopt, "abc", 8, "abcabcab"},
      {"existing prefix kept, padding continues after it", "XY", "abc", 7, "XYabcab"},
      {"longer file cut to the size", "0123456789", "abc", 4, "0123"},
      {"no padding file: zeros up to the size", "XY", std::nullopt, 7, std::string("XY\0\0\0\0\0", 7)},
      {"empty padding file: zeros up to the size", std::nullopt, "", 5, std::string(5, '\0')},
      {"already the size", "12345", "abc", 5, "12345"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "OnlineListen/Online1.mp3";
    if (c.existing) WriteFileBytes(path, *c.existing);
    if (c.padding) WriteFileBytes(dir / "Online.dll", *c.padding);
    ListeningFile file;
    // In the cases with no existing file, nothing creates OnlineListen beforehand, so Prepare
    // makes that folder itself.
    ASSERT_TRUE(file.Prepare(path, c.size, dir / "Online.dll")) << c.name;
    EXPECT_EQ(file.Length(), c.expected.size()) << c.name;
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), c.expected) << c.name;
  }
}

TEST(ListeningFileTest, ALargeFileIsPaddedWhole) {
  TempDir dir;
  WriteFileBytes(dir / "Online.dll", std::string(1000, 'p') + "END");
  ListeningFile file;
  // At 3 MiB + 5 bytes the file holds thousands of 1003-byte copies. "END" must close each whole
  // copy, at 1000, 2003 and so on, and the last copy is cut short.
  const std::uint64_t size = 3 * 1024 * 1024 + 5;
  ASSERT_TRUE(file.Prepare(dir / "l.mp3", size, dir / "Online.dll"));
  file.Close();
  const std::string bytes = ReadFileBytes(dir / "l.mp3");
  ASSERT_EQ(bytes.size(), size);
  for (std::uint64_t at = 1000; at + 3 <= size; at += 1003) ASSERT_EQ(bytes.substr(at, 4 - 1), "END") << at;
  EXPECT_EQ(bytes.substr(1003, 1000), std::string(1000, 'p'));
}

// At size 10, two bytes at offset 8 end exactly at 10 and are written. At offset 9 they would end
// at 11, so the whole block is refused and byte 9 keeps its "z". After Close every write fails.
TEST(ListeningFileTest, BlocksAreWrittenOnlyWhenTheyEndWithinTheFile) {
  TempDir dir;
  WriteFileBytes(dir / "Online.dll", "........");
  ListeningFile file;
  ASSERT_TRUE(file.Prepare(dir / "l.mp3", 10, dir / "Online.dll"));
  EXPECT_TRUE(file.WriteBlock(0, Bytes("ab")));
  EXPECT_TRUE(file.WriteBlock(8, Bytes("yz")));
  EXPECT_FALSE(file.WriteBlock(9, Bytes("yz")));
  EXPECT_FALSE(file.WriteBlock(11, Bytes("q")));
  file.Close();
  EXPECT_FALSE(file.WriteBlock(0, Bytes("c")));
  EXPECT_EQ(ReadFileBytes(dir / "l.mp3"), "ab......yz");
}

TEST(ListeningFileTest, AFileThatCannotBeCreatedIsNotPrepared) {
  TempDir dir;
  // "plain" is a regular file, so no path below it can be created.
  WriteFileBytes(dir / "plain", "x");
  ListeningFile file;
  EXPECT_FALSE(file.Prepare(dir / "plain/l.mp3", 10, dir / "Online.dll"));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(file.WriteBlock(0, Bytes("a")));
}

TEST(ListeningFileNameTest, NamesAlternateStartingWithOnline1AndKeepTheExtension) {
  ListeningFileName names;
  // The first name is Online1, then Online, then Online1 again. The extension keeps its case, and
  // a source without one gives a name without one.
  EXPECT_EQ(names.Next("/p", "/m/Song.MP3"), "/p/OnlineListen/Online1.MP3");
  EXPECT_EQ(names.Next("/p", "/m/b.wma"), "/p/OnlineListen/Online.wma");
  EXPECT_EQ(names.Next("/p", "/m/noext"), "/p/OnlineListen/Online1");
}

}  // namespace
}  // namespace corvane::share
