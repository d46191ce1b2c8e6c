// Folder archives: our own round trip, archives made by Info-ZIP and by
// Python's zipfile, and hostile archives that try to write outside the folder.

#include "updater/folder_zip.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "support_temp_dir.h"

namespace corvane::updater {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::UnorderedElementsAre;
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

// Returns the raw std::system status, so callers require exactly 0, meaning the command ran and
// exited successfully.
int Shell(const std::string& command) { return std::system(command.c_str()); }

// Writes a Python script that builds an archive with zipfile, and runs it.
void PythonZip(const fs::path& archive, const std::string& body) {
  // The script is written next to the archive under the archive's name plus ".py", so each archive
  // built in a test folder gets its own script.
  const fs::path script = archive.string() + ".py";
  // The preamble opens the archive named by the first argument with deflate as the default. It
  // defines link(), which marks an entry as made on Unix and puts the symbolic-link file mode in
  // the upper 16 bits of its external attributes, storing the link target as the entry's data. The
  // body is spliced in verbatim, so each of its lines must be valid top-level Python.
  std::ofstream(script) << "import zipfile, sys\n"
                        << "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                        << "def link(name, target):\n"
                        << "    info = zipfile.ZipInfo(name)\n"
                        << "    info.create_system = 3\n"
                        << "    info.external_attr = 0o120777 << 16\n"
                        << "    z.writestr(info, target)\n"
                        << body << "\nz.close()\n";
  // A failed fatal assertion here leaves only this helper, not the calling test, so the caller
  // goes on to open whatever archive exists.
  ASSERT_EQ(Shell("/usr/bin/python3 '" + script.string() + "' '" + archive.string() + "'"), 0);
}

// Keeps only the names of skipped entries, in their reported order, so tests can match them with
// ElementsAre without comparing the reasons.
std::vector<std::string> Names(const std::vector<SkippedEntry>& skipped) {
  std::vector<std::string> names;
  for (const SkippedEntry& entry : skipped) names.push_back(entry.name);
  return names;
}

// True only when stat succeeds and the owner execute bit is set, so a missing file counts as not
// executable.
bool IsExecutable(const fs::path& file) {
  struct stat info {};
  return stat(file.c_str(), &info) == 0 && (info.st_mode & S_IXUSR) != 0;
}

TEST(SafeEntryPath, KeepsNamesInsideAndRefusesTheRest) {
  struct Case {
    std::string name;
    std::string path;  // empty: refused
  };
  // Accepted names are normalised. A backslash becomes a separator ("sub\\c.txt" gives
  // "sub/c.txt"), "." parts and doubled separators drop out, and a trailing slash goes ("dir/"
  // gives "dir"). Refused names are those that climb above the root ("a/../../x"), resolve to
  // nothing ("a/..", "./", ""), or are absolute with either separator. Dots inside a name part, as
  // in "a..b/c..", are kept.
  const std::vector<Case> cases = {
      {"a.txt", "a.txt"},       {"sub/b.txt", "sub/b.txt"}, {"sub\\c.txt", "sub/c.txt"},
      {"./d/./e", "d/e"},       {"dir/", "dir"},            {"x//y", "x/y"},
      {"../x", ""},             {"/abs/x", ""},             {"\\abs\\x", ""},
      {"a/../../x", ""},        {"a/..", ""},               {"..\\x", ""},
      {"", ""},                 {"./", ""},                 {"a..b/c..", "a..b/c.."},
  };
  for (const Case& c : cases) {
    std::string reason;
    const std::optional<fs::path> path = SafeEntryPath(c.name, &reason);
    // A refusal must return nullopt and also fill reason. An accepted name is compared in generic
    // form, so the expected paths use forward slashes.
    if (c.path.empty()) {
      EXPECT_FALSE(path) << c.name;
      EXPECT_FALSE(reason.empty()) << c.name;
    } else {
      ASSERT_TRUE(path) << c.name << ": " << reason;
      EXPECT_EQ(path->generic_string(), c.path) << c.name;
    }
  }
}

TEST(FolderZip, RoundTripKeepsFilesFoldersAndTheProgramBit) {
  TempDir dir;
  const fs::path source = dir / "Up";
  WriteFileBytes(source / "NewUpCorvane", "program");
  fs::permissions(source / "NewUpCorvane", fs::perms::owner_all);
  WriteFileBytes(source / "readme.txt", std::string(100000, 'r'));
  // The explicit length 6 keeps the embedded NUL and the byte after it in the data, where plain
  // construction from the literal would stop at the NUL.
  WriteFileBytes(source / "skins" / "blue" / "main.png", std::string("\x89PNG\0\x01", 6));
  // Because the archive sits inside the folder being packed, ZipFolder has to leave its own output
  // out of the listing.
  const fs::path archive = source / "package.zip";  // inside the packed folder
  ASSERT_TRUE(ZipFolder(archive, source));

  const UnzipReport report = UnzipToFolder(dir / "out", archive);
  EXPECT_TRUE(report.opened);
  EXPECT_TRUE(report.skipped.empty());
  // Exactly three entries come back: the archive itself is absent, and folders appear only through
  // the paths of their files.
  EXPECT_THAT(report.unpacked, UnorderedElementsAre("NewUpCorvane", "readme.txt", "skins/blue/main.png"));
  EXPECT_EQ(ReadFileBytes(dir / "out" / "readme.txt"), std::string(100000, 'r'));
  EXPECT_EQ(ReadFileBytes(dir / "out" / "skins" / "blue" / "main.png"), std::string("\x89PNG\0\x01", 6));
  // The execute bit is carried through the archive: the owner_all program comes back executable
  // and the plain text file does not.
  EXPECT_TRUE(IsExecutable(dir / "out" / "NewUpCorvane"));
  EXPECT_FALSE(IsExecutable(dir / "out" / "readme.txt"));
  EXPECT_FALSE(fs::exists(dir / "out" / "package.zip"));
}

TEST(FolderZip, UnpacksWhatInfoZipMade) {
  TempDir dir;
  WriteFileBytes(dir / "src" / "corvane", "#!/bin/sh\necho new\n");
  fs::permissions(dir / "src" / "corvane", fs::perms::owner_all);
  WriteFileBytes(dir / "src" / "Radio" / "Radiohot.ini", "[ver]\nver=3\n");
  WriteFileBytes(dir / "src" / "big.bin", std::string(300000, 'z'));
  // The system zip tool runs from inside src and packs ".", so its entry names are relative to
  // src, and the execute bit travels in the tool's own Unix attributes.
  ASSERT_EQ(Shell("cd '" + (dir / "src").string() + "' && zip -q -r '" + (dir / "info.zip").string() + "' ."), 0);

  const UnzipReport report = UnzipToFolder(dir / "out", dir / "info.zip");
  EXPECT_TRUE(report.opened);
  EXPECT_TRUE(report.skipped.empty());
  EXPECT_EQ(ReadFileBytes(dir / "out" / "corvane"), "#!/bin/sh\necho new\n");
  EXPECT_TRUE(IsExecutable(dir / "out" / "corvane"));
  EXPECT_EQ(ReadFileBytes(dir / "out" / "Radio" / "Radiohot.ini"), "[ver]\nver=3\n");
  EXPECT_EQ(ReadFileBytes(dir / "out" / "big.bin"), std::string(300000, 'z'));
}

TEST(FolderZip, UnpacksWhatPythonZipfileMade) {
  TempDir dir;
  // The four backslashes in the C++ text become two in the Python source and one in the stored
  // name. Entries cover a non-ASCII name, an explicit folder entry ending in "/", a stored
  // (uncompressed) entry among deflated ones, and a backslash name that must unpack as a
  // subfolder.
  PythonZip(dir / "py.zip",
            "z.writestr('歌曲/说明.txt', '中文')\n"
            "z.writestr(zipfile.ZipInfo('empty/'), '')\n"
            "z.writestr('stored.bin', b'\\x00\\x01' * 5000, compress_type=zipfile.ZIP_STORED)\n"
            "z.writestr('win\\\\path.txt', 'backslash')\n");
  const UnzipReport report = UnzipToFolder(dir / "out", dir / "py.zip");
  EXPECT_TRUE(report.opened);
  EXPECT_TRUE(report.skipped.empty());
  EXPECT_EQ(ReadFileBytes(dir / "out" / "歌曲" / "说明.txt"), "中文");
  EXPECT_TRUE(fs::is_directory(dir / "out" / "empty"));
  std::string pairs;
  // This rebuilds the 10000 bytes that b'\x00\x01' * 5000 wrote; the length 2 keeps each NUL.
  for (int i = 0; i < 5000; ++i) pairs += std::string("\x00\x01", 2);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "stored.bin"), pairs);
  EXPECT_EQ(ReadFileBytes(dir / "out" / "win" / "path.txt"), "backslash");
}

TEST(FolderZip, HostileEntriesLeaveNothingOutsideTheFolder) {
  TempDir dir;
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  const fs::path absolute = outside / "abs-x";
  // Each hostile entry tries a different way out: parent references with either separator, an
  // absolute path into outside, a link named "link" pointing at outside followed by an entry
  // written through it, and a link to a system file. The entry good.txt shows that ordinary
  // entries still unpack.
  PythonZip(dir / "evil.zip",
            "z.writestr('../x', 'up')\n"
            "z.writestr('a/../../y', 'up2')\n"
            "z.writestr('..\\\\w', 'up3')\n"
            "z.writestr('" + absolute.string() + "', 'abs')\n"
            "link('link', '" + outside.string() + "')\n"
            "z.writestr('link/through', 'via link')\n"
            "link('lib.so', '/etc/passwd')\n"
            "z.writestr('good.txt', 'kept')\n");
  const fs::path target = dir / "target";
  const UnzipReport report = UnzipToFolder(target, dir / "evil.zip");
  EXPECT_TRUE(report.opened);
  // Skipped names are reported in archive order, and the absolute entry is recorded exactly as it
  // was named.
  EXPECT_THAT(Names(report.skipped),
              ElementsAre("../x", "a/../../y", "..\\w", absolute.string(), "link", "lib.so"));
  // The skipped link's name became an ordinary folder, so the entry below it
  // landed inside the target.
  EXPECT_THAT(report.unpacked, ElementsAre("link/through", "good.txt"));
  // The outside folder must stay empty; otherwise "link/through" would have been written through
  // the link.
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(dir / "y"));
  EXPECT_FALSE(fs::exists(dir / "w"));
  // target/link exists only as a real folder created for "link/through", never as a symbolic link.
  EXPECT_FALSE(fs::is_symlink(target / "link"));
  EXPECT_FALSE(fs::exists(target / "lib.so"));
  EXPECT_EQ(ReadFileBytes(target / "good.txt"), "kept");
}

TEST(FolderZip, LinksAlreadyInTheFolderAreNeverFollowed) {
  TempDir dir;
  const fs::path outside = dir / "outside";
  WriteFileBytes(outside / "victim", "precious");
  const fs::path target = dir / "target";
  fs::create_directories(target);
  // The target already holds a directory link to outside and a file link to the victim before
  // anything is unpacked.
  fs::create_directory_symlink(outside, target / "pre");
  fs::create_symlink(outside / "victim", target / "file.txt");
  PythonZip(dir / "a.zip",
            "z.writestr('pre/victim', 'overwritten')\n"
            "z.writestr('pre/new', 'new')\n"
            "z.writestr('file.txt', 'replaced the link')\n");
  const UnzipReport report = UnzipToFolder(target, dir / "a.zip");
  // Entries whose path passes through the existing directory link are skipped rather than
  // followed. A file entry whose own name is an existing link is unpacked instead.
  EXPECT_THAT(report.skipped, ElementsAre(Field(&SkippedEntry::name, "pre/victim"), Field(&SkippedEntry::name, "pre/new")));
  EXPECT_THAT(report.unpacked, ElementsAre("file.txt"));
  // The victim keeps its bytes even though file.txt pointed at it, so the link was replaced by a
  // regular file rather than written through (checked at 182 and 183).
  EXPECT_EQ(ReadFileBytes(outside / "victim"), "precious");
  EXPECT_FALSE(fs::exists(outside / "new"));
  EXPECT_FALSE(fs::is_symlink(target / "file.txt"));
  EXPECT_EQ(ReadFileBytes(target / "file.txt"), "replaced the link");
}

TEST(FolderZip, DamagedEntryIsSkippedAndKeepsTheEarlierFile) {
  TempDir dir;
  PythonZip(dir / "d.zip",
            "z.writestr('first.txt', 'A' * 4000, compress_type=zipfile.ZIP_STORED)\n"
            "z.writestr('second.txt', 'second')\n");
  // first.txt is stored uncompressed, so its 4000 'A's appear verbatim in the archive bytes and a
  // run of 100 locates them.
  std::string bytes = ReadFileBytes(dir / "d.zip");
  const std::size_t data = bytes.find(std::string(100, 'A'));
  ASSERT_NE(data, std::string::npos);
  bytes[data + 50] = 'B';  // the stored data no longer matches its checksum
  WriteFileBytes(dir / "d.zip", bytes);
  // An older first.txt is placed in the target to show that a failed entry leaves the existing
  // file as it was.
  WriteFileBytes(dir / "target" / "first.txt", "old");

  const UnzipReport report = UnzipToFolder(dir / "target", dir / "d.zip");
  EXPECT_THAT(Names(report.skipped), ElementsAre("first.txt"));
  EXPECT_THAT(report.unpacked, ElementsAre("second.txt"));
  EXPECT_EQ(ReadFileBytes(dir / "target" / "first.txt"), "old");
  EXPECT_EQ(ReadFileBytes(dir / "target" / "second.txt"), "second");
  // Exactly two entries in target shows that the damaged entry left no temporary or partial file
  // behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "target"), fs::directory_iterator()), 2);
}

TEST(FolderZip, OnlyTheGivenLengthIsTheArchive) {
  TempDir dir;
  WriteFileBytes(dir / "src" / "a.txt", "a");
  ASSERT_TRUE(ZipFolder(dir / "a.zip", dir / "src"));
  const std::string archive = ReadFileBytes(dir / "a.zip");
  // 72 extra bytes are appended after a complete archive. Passing archive.size() as the length
  // makes the reader treat only that prefix as the archive, so the trailing bytes are ignored.
  WriteFileBytes(dir / "tailed.zip", archive + std::string(72, '\x7f'));

  const UnzipReport report = UnzipToFolder(dir / "out", dir / "tailed.zip", archive.size());
  EXPECT_THAT(report.unpacked, ElementsAre("a.txt"));
  // A length that cuts the archive short finds no archive at all.
  EXPECT_FALSE(UnzipToFolder(dir / "cut", dir / "tailed.zip", archive.size() - 10).opened);
  // A length of 0 is read as an empty archive, not as the whole file, so nothing opens.
  EXPECT_FALSE(UnzipToFolder(dir / "cut", dir / "tailed.zip", 0).opened);
  // Neither cut attempt leaves the entry behind in the output folder.
  EXPECT_FALSE(fs::exists(dir / "cut" / "a.txt"));
}

TEST(FolderZip, NotAnArchiveWritesNothing) {
  TempDir dir;
  WriteFileBytes(dir / "junk.zip", "this is not a zip archive at all");
  const UnzipReport report = UnzipToFolder(dir / "out", dir / "junk.zip");
  EXPECT_FALSE(report.opened);
  // A failed open does not even create the destination folder. A missing archive file is reported
  // in the same way as a file that is not an archive.
  EXPECT_FALSE(fs::exists(dir / "out"));
  EXPECT_FALSE(UnzipToFolder(dir / "out", dir / "missing.zip").opened);
}

}  // namespace
}  // namespace corvane::updater
