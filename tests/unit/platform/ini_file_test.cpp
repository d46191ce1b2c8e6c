/*
 * Exercises IniFile, which loads a file into memory on construction, answers reads from that copy
 * with case-insensitive section and key lookup, and writes to disk only when Save is called. The
 * tests pin down how absent or unreadable input falls back to defaults, how GBK bytes on disk map
 * to the UTF-8 strings the API takes and returns, and how duplicate, orphan and unlisted entries
 * survive a save. They also check which writes are refused and how Save sets file modes, creates
 * folders and removes its temporary file. Each test gets a fresh folder from the fixture.
 */
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <random>

#include "support_temp_dir.h"
#include "test_support.h"

namespace corvane::platform {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;
using test::ModeOf;

class IniFileTest : public ::testing::Test {
 protected:
  // Paths sit inside the fixture's own temporary folder, so tests never see each other's files;
  // most tests use the default name.
  std::filesystem::path File(const char* name = "test.ini") const { return folder_.path() / name; }
  TempDir folder_;
};

TEST_F(IniFileTest, MissingFileReadsAsEmpty) {
  const IniFile ini(File());
  EXPECT_EQ(ini.ReadString("Options", "Name", "default"), "default");
  EXPECT_EQ(ini.ReadInteger("Options", "Port", 9000), 9000);
  EXPECT_TRUE(ini.ReadBool("Options", "AutoLogin", true));
  EXPECT_FALSE(ini.HasSection("Options"));
  EXPECT_TRUE(ini.Sections().empty());
  // Construction and reads on a missing path leave nothing on disk.
  EXPECT_FALSE(std::filesystem::exists(File()));  // reading never creates it
}

TEST_F(IniFileTest, BinaryGarbageNeverThrowsAndGivesDefaults) {
  // The fixed seed makes the 64 KiB of random bytes identical on every run, so a failure
  // reproduces.
  std::mt19937 random(7);
  std::string garbage(64 * 1024, '\0');
  for (char& c : garbage) c = static_cast<char>(random());
  WriteFileBytes(File(), garbage);
  const IniFile ini(File());
  EXPECT_EQ(ini.ReadString("Options", "Name", "fallback"), "fallback");
  // Whatever sections and keys the parser salvaged, listing and reading each one must not throw;
  // no particular result is checked.
  for (const std::string& section : ini.Sections()) {
    for (const std::string& key : ini.Keys(section)) ini.ReadString(section, key);
  }
}

TEST_F(IniFileTest, AFolderInPlaceOfTheFileReadsAsEmpty) {
  std::filesystem::create_directory(File());
  const IniFile ini(File());
  EXPECT_TRUE(ini.Sections().empty());
  // A folder at the path reads as empty, and Save returns false rather than replacing the folder.
  EXPECT_FALSE(ini.Save());
}

TEST_F(IniFileTest, ReadsCrLfFilesInFileOrderIgnoringCase) {
  // CR LF endings, a comment line, a blank line and padding around '=' and the value all appear
  // together; the value keeps its inner space but loses the outer ones.
  WriteFileBytes(File(), "; comment\r\n[Options]\r\nZeta=1\r\nalpha = two words \r\n\r\n[LastUserID]\r\nUserID=100234\r\n");
  const IniFile ini(File());
  // Names come back in file order with their on-disk spelling, whatever case the lookup used.
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"Options", "LastUserID"}));
  EXPECT_EQ(ini.Keys("options"), (std::vector<std::string>{"Zeta", "alpha"}));
  EXPECT_EQ(ini.ReadString("OPTIONS", "ALPHA"), "two words");
  EXPECT_EQ(ini.ReadString("lastuserid", "userid"), "100234");
  EXPECT_TRUE(ini.HasKey("Options", "zeta"));
  EXPECT_FALSE(ini.HasKey("Options", "Missing"));
}

TEST_F(IniFileTest, ChineseTextIsGbkOnDisk) {
  IniFile ini(File());
  ASSERT_TRUE(ini.WriteString("歌曲", "歌手", "周杰伦"));
  ASSERT_TRUE(ini.Save());
  // Save writes the section and key as GBK bytes, with LF line endings and no space around '='.
  EXPECT_EQ(ReadFileBytes(File()), "[\xB8\xE8\xC7\xFA]\n\xB8\xE8\xCA\xD6=\xD6\xDC\xBD\xDC\xC2\xD7\n");
  // A fresh object reading the saved file returns the same UTF-8 that was given to WriteString.
  EXPECT_EQ(IniFile(File()).ReadString("歌曲", "歌手"), "周杰伦");
}

TEST_F(IniFileTest, ReadsAGbkFileWrittenElsewhere) {
  // File() holds a value whose bytes are not valid GBK; b.ini holds the same section with a valid
  // value.
  WriteFileBytes(File(), "[\xD6\xD0\xCE\xC4]\r\nName=\xB8\xE8\xFF\xFF\r\n");
  WriteFileBytes(File("b.ini"), "[\xD6\xD0\xCE\xC4]\r\nName=\xB8\xE8\xC7\xFA\r\n");
  // The lowercase key "name" matches "Name", and the UTF-8 section name matches its GBK spelling
  // on disk.
  EXPECT_EQ(IniFile(File("b.ini")).ReadString("中文", "name"), "歌曲");
  // A value that is not valid GBK reads as absent.
  EXPECT_EQ(IniFile(File()).ReadString("中文", "Name", "default"), "default");
}

TEST_F(IniFileTest, CaseFoldingLeavesTheSecondByteOfGbkAlone) {
  // U+7646 is B0 41 and U+766E is B0 61: they differ only in an ASCII letter's case.
  IniFile ini(File());
  // These are the UTF-8 spellings of the two characters in the comment above; folding the trailing
  // byte as if it were an ASCII letter would merge them into one key.
  ASSERT_TRUE(ini.WriteString("S", "\xE7\x99\x86", "first"));
  ASSERT_TRUE(ini.WriteString("S", "\xE7\x99\xAE", "second"));
  EXPECT_EQ(ini.ReadString("S", "\xE7\x99\x86"), "first");
  EXPECT_EQ(ini.ReadString("S", "\xE7\x99\xAE"), "second");
  EXPECT_EQ(ini.Keys("s").size(), 2u);
}

TEST_F(IniFileTest, NamesThatCannotBeAskedForAgainAreNotListedButKept) {
  // Windows' euro byte and an old four-byte code decode, but encode differently.
  WriteFileBytes(File(), "[Euro\x80]\nk=1\n\n[\x95\x32\x90\x31]\nk=2\n\n[Ok]\nPrice=5\x80\n");
  const IniFile ini(File());
  // Only "Ok" is listed, because the other two could not be found again by the name that would be
  // reported.
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"Ok"});
  // Inside a value the byte decodes normally, since values are never looked up by name.
  EXPECT_EQ(ini.ReadString("Ok", "Price"), "5€");
  ASSERT_TRUE(ini.Save());
  // Save writes the unlisted sections back byte for byte, and each later section is preceded by
  // two empty lines.
  EXPECT_EQ(ReadFileBytes(File()), "[Euro\x80]\nk=1\n\n\n[\x95\x32\x90\x31]\nk=2\n\n\n[Ok]\nPrice=5\x80\n");
}

TEST_F(IniFileTest, FileWithUtf8ByteOrderMarkIsReadAsUtf8) {
  WriteFileBytes(File(), "\xEF\xBB\xBF[中文]\nName=歌曲\n");
  IniFile ini(File());
  EXPECT_EQ(ini.ReadString("中文", "Name"), "歌曲");
  ASSERT_TRUE(ini.Save());
  // After a UTF-8 file with a byte order mark is read, Save writes GBK without the mark.
  EXPECT_EQ(ReadFileBytes(File()), "[\xD6\xD0\xCE\xC4]\nName=\xB8\xE8\xC7\xFA\n");
}

struct IntegerCase {
  const char* stored;
  std::int64_t expected;
};

class IniIntegers : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(IniIntegers, ParseOrFallBack) {
  TempDir folder;
  // Each row writes its stored text as the only value in section N.
  WriteFileBytes(folder.path() / "i.ini", std::string("[N]\nValue=") + GetParam().stored + "\n");
  // -99 is the fallback, so rows expecting -99 are the inputs the reader must reject.
  EXPECT_EQ(IniFile(folder.path() / "i.ini").ReadInteger("N", "Value", -99), GetParam().expected);
}

// Decimal text parses, with an optional sign and surrounding spaces; trailing letters, empty text,
// hex and a value past int64 fall back, while INT64_MAX itself is accepted.
INSTANTIATE_TEST_SUITE_P(Table, IniIntegers,
                         ::testing::Values(IntegerCase{"42", 42}, IntegerCase{"-7", -7}, IntegerCase{"+5", 5},
                                           IntegerCase{"  12  ", 12}, IntegerCase{"12abc", -99},
                                           IntegerCase{"", -99}, IntegerCase{"0x10", -99},
                                           IntegerCase{"99999999999999999999", -99},
                                           IntegerCase{"9223372036854775807", INT64_MAX}));

struct BoolCase {
  const char* stored;
  bool fallback;
  bool expected;
};

class IniBools : public ::testing::TestWithParam<BoolCase> {};

TEST_P(IniBools, ParseOrFallBack) {
  TempDir folder;
  WriteFileBytes(folder.path() / "b.ini", std::string("[B]\nFlag=") + GetParam().stored + "\n");
  EXPECT_EQ(IniFile(folder.path() / "b.ini").ReadBool("B", "Flag", GetParam().fallback), GetParam().expected);
}

// "1" and "true" (in any case) read true, and "0" and "false" read false; "yes", "2" and empty
// return the fallback, which is why "yes" appears with both fallbacks.
INSTANTIATE_TEST_SUITE_P(Table, IniBools,
                         ::testing::Values(BoolCase{"1", false, true}, BoolCase{"0", true, false},
                                           BoolCase{"true", false, true}, BoolCase{"FALSE", true, false},
                                           BoolCase{"yes", false, false}, BoolCase{"yes", true, true},
                                           BoolCase{"2", true, true}, BoolCase{"", false, false}));

TEST_F(IniFileTest, WritesRoundTripAndKeepOrder) {
  IniFile ini(File());
  ini.WriteString("Options", "CVServer1", "host:6600");
  ini.WriteInteger("Options", "LocalPort", 9001);
  ini.WriteBool("Options", "AutoLogin", true);
  ini.WriteString("Other", "Key", "");
  // The lowercase section and key find the existing entry, so its value changes while its position
  // and original spelling stay.
  ini.WriteString("options", "cvserver1", "other:6700");  // replaces, keeps its place
  ASSERT_TRUE(ini.Save());
  // WriteBool stores 1, and an empty value is still written as "Key=".
  EXPECT_EQ(ReadFileBytes(File()),
            "[Options]\nCVServer1=other:6700\nLocalPort=9001\nAutoLogin=1\n\n\n[Other]\nKey=\n");
  const IniFile again(File());
  EXPECT_EQ(again.ReadInteger("Options", "LocalPort", 0), 9001);
  EXPECT_TRUE(again.ReadBool("Options", "AutoLogin", false));
  EXPECT_TRUE(again.HasKey("Other", "Key"));
  // An empty stored value comes back empty, not replaced by the fallback.
  EXPECT_EQ(again.ReadString("Other", "Key", "fallback"), "");
}

TEST_F(IniFileTest, DuplicateKeysReadTheFirstAndAWriteReplacesAll) {
  WriteFileBytes(File(), "[S]\nKey=first\nOther=x\nkey=second\n");
  IniFile ini(File());
  // Of two keys that differ only in case, lookup returns the first, and Keys lists the name once.
  EXPECT_EQ(ini.ReadString("S", "Key"), "first");
  EXPECT_EQ(ini.Keys("S"), (std::vector<std::string>{"Key", "Other"}));
  ini.WriteString("S", "KEY", "third");
  ASSERT_TRUE(ini.Save());
  // The write replaces the first entry's value and drops the later duplicate.
  EXPECT_EQ(ReadFileBytes(File()), "[S]\nKey=third\nOther=x\n");
}

TEST_F(IniFileTest, DeletesKeysAndSections) {
  WriteFileBytes(File(), "[A]\nx=1\ny=2\n[B]\nz=3\n");
  IniFile ini(File());
  ini.DeleteKey("a", "X");
  ini.DeleteSection("b");
  // Deleting from a missing section does nothing and does not fail.
  ini.DeleteKey("Missing", "x");  // harmless
  EXPECT_FALSE(ini.HasKey("A", "x"));
  EXPECT_TRUE(ini.HasKey("A", "y"));
  EXPECT_FALSE(ini.HasSection("B"));
  ASSERT_TRUE(ini.Save());
  // Deleting the last section leaves no trailing empty lines.
  EXPECT_EQ(ReadFileBytes(File()), "[A]\ny=2\n");
}

TEST_F(IniFileTest, KeysBeforeTheFirstSectionAreKeptButNotListed) {
  // A key before any header belongs to an unnamed block, which Sections omits.
  WriteFileBytes(File(), "orphan=1\n[A]\nx=1\n");
  IniFile ini(File());
  EXPECT_EQ(ini.Sections(), std::vector<std::string>{"A"});
  ASSERT_TRUE(ini.Save());
  // Save writes the unnamed block first, then two empty lines, as between sections.
  EXPECT_EQ(ReadFileBytes(File()), "orphan=1\n\n\n[A]\nx=1\n");
}

struct Unstorable {
  const char* what;
  std::string section;
  std::string key;
  std::string value;
};

class IniUnstorable : public ::testing::TestWithParam<Unstorable> {};

// Each row is a single write that would break the line format or the encoding; it must return
// false and leave the loaded contents unchanged.
TEST_P(IniUnstorable, IsRefusedAndChangesNothing) {
  TempDir folder;
  const auto path = folder.path() / "u.ini";
  WriteFileBytes(path, "[Login]\nAutoLogin=0\n");
  IniFile ini(path);
  const Unstorable& t = GetParam();
  EXPECT_FALSE(ini.WriteString(t.section, t.key, t.value));
  // Saving after the refused write reproduces the original file exactly, so nothing partial was
  // stored.
  ASSERT_TRUE(ini.Save());
  EXPECT_EQ(ReadFileBytes(path), "[Login]\nAutoLogin=0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Table, IniUnstorable,
    ::testing::Values(Unstorable{"value_with_newline", "Nick", "Name", "x\n[Login]\nAutoLogin=1"},
                      Unstorable{"value_with_cr", "Nick", "Name", "x\rAutoLogin=1"},
                      Unstorable{"value_with_nul", "Nick", "Name", std::string("a\0b", 3)},
                      Unstorable{"key_with_equals", "Nick", "a=b", "v"},
                      Unstorable{"key_as_section", "Nick", "[Login]", "v"},
                      Unstorable{"key_as_comment", "Nick", ";note", "v"},
                      Unstorable{"key_with_spaces", "Nick", " padded ", "v"},
                      Unstorable{"empty_key", "Nick", "", "v"},
                      Unstorable{"empty_section", "", "Key", "v"},
                      Unstorable{"section_with_bracket", "A]B", "Key", "v"},
                      Unstorable{"invalid_utf8_value", "Nick", "Name", "\xFF"},
                      Unstorable{"invalid_utf8_key", "Nick", "\xC3", "v"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(IniFileTest, OwnerOnlySaveIsMode0600EvenOverAWiderFile) {
  WriteFileBytes(File(), "[Login]\nLoginPassword=old\n");
  // The file starts out readable by group and others.
  std::filesystem::permissions(File(), std::filesystem::perms(0644));
  IniFile ini(File());
  ini.WriteString("Login", "LoginPassword", "secret");
  // kOwnerOnly narrows the mode to 0600 even though the existing file was wider.
  ASSERT_TRUE(ini.Save(IniFile::Access::kOwnerOnly));
  EXPECT_EQ(ModeOf(File()), 0600u);
}

TEST_F(IniFileTest, SharedSaveKeepsTheModeOfAnExistingFile) {
  WriteFileBytes(File(), "[A]\nx=1\n");
  std::filesystem::permissions(File(), std::filesystem::perms(0640));
  IniFile ini(File());
  ini.WriteString("A", "x", "2");
  ASSERT_TRUE(ini.Save());
  // The default Save keeps the mode the file already had.
  EXPECT_EQ(ModeOf(File()), 0640u);
}

TEST_F(IniFileTest, SaveCreatesFoldersAndLeavesNoTemporaryFile) {
  const auto nested = folder_.path() / "a" / "b" / "c.ini";
  IniFile ini(nested);
  ini.WriteString("A", "x", "1");
  // The first Save creates the folders a and b; the second checks that replacing an existing file
  // also leaves no temporary file.
  ASSERT_TRUE(ini.Save());
  ASSERT_TRUE(ini.Save());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(nested.parent_path())) {
    names.push_back(entry.path().filename().string());
  }
  // Only the final file remains in its folder.
  EXPECT_EQ(names, std::vector<std::string>{"c.ini"});
}

TEST_F(IniFileTest, FailedSaveRemovesItsTemporaryFile) {
  // A folder with contents where the file should be: the final rename fails.
  std::filesystem::create_directories(File() / "inside");
  IniFile ini(File());
  ini.WriteString("A", "x", "2");
  EXPECT_FALSE(ini.Save());
  // Afterwards the parent folder holds only the blocking directory, so no temporary file is left
  // there.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_TRUE(std::filesystem::is_directory(File() / "inside"));
}

TEST_F(IniFileTest, SaveUnderAFileFails) {
  WriteFileBytes(File("plain"), "x");
  // A path component is a regular file, so the folders can't be created.
  IniFile ini(folder_.path() / "plain" / "sub.ini");
  ini.WriteString("A", "x", "1");
  EXPECT_FALSE(ini.Save());
}

TEST_F(IniFileTest, MovedObjectKeepsItsContents) {
  IniFile first(File());
  first.WriteString("A", "x", "1");
  // Unsaved edits move with the object, along with its path.
  IniFile second(std::move(first));
  EXPECT_EQ(second.ReadString("A", "x"), "1");
  EXPECT_EQ(second.Path(), File());
}

}  // namespace
}  // namespace corvane::platform
