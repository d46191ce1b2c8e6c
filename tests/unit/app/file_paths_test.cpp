/*
 * Exercises the path helpers: trimming and splitting of path text, the case-insensitive wildcard
 * matcher, UniqueFileName's numbered names, the recursive FindFiles and ListFolders walkers, and
 * the guarded DeleteFolderTree. FolderTreeTest builds a fixed tree under a TempDir, so the
 * walkers' output can be compared with exact ordered lists. Several cases check that symbolic
 * links to folders are not followed, neither while searching nor while deleting.
 */
#include "app/file_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support_temp_dir.h"

namespace corvane::app {
namespace {
namespace fs = std::filesystem;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

TEST(PathTextTest, TrimTrailingSlash) {
  EXPECT_EQ(TrimTrailingSlash("/home/u/Corvane/"), "/home/u/Corvane");
  EXPECT_EQ(TrimTrailingSlash("/home/u/Corvane"), "/home/u/Corvane");
  EXPECT_EQ(TrimTrailingSlash("a//"), "a/");  // one slash only
  // The root keeps its slash rather than becoming empty.
  EXPECT_EQ(TrimTrailingSlash("/"), "/");
  EXPECT_EQ(TrimTrailingSlash(""), "");
}

TEST(PathTextTest, LastPathPart) {
  EXPECT_EQ(LastPathPart("/home/u/音乐/"), "音乐");
  EXPECT_EQ(LastPathPart("/home/u/music"), "music");
  EXPECT_EQ(LastPathPart("music"), "music");
  // The root has no last part and gives an empty string; on other paths a trailing slash is
  // skipped first.
  EXPECT_EQ(LastPathPart("/"), "");
}

TEST(PathTextTest, NameWithoutExtension) {
  // Only the last dot counts and the folder is kept, so "/m/song.live.mp3" loses just ".mp3". A
  // name with no extension gives an empty string, not the name itself.
  EXPECT_EQ(NameWithoutExtension("/m/song.live.mp3"), "/m/song.live");
  EXPECT_EQ(NameWithoutExtension("song.mp3"), "song");
  EXPECT_EQ(NameWithoutExtension("/m/readme"), "");
  EXPECT_EQ(NameWithoutExtension("/m.d/readme"), "");  // a dot in a folder name is no extension
}

TEST(MatchesFileMaskTest, Table) {
  struct Case {
    const char* name;
    const char* mask;
    bool matches;
  };
  // Matching ignores case. "*.*" also matches a name without a dot, "song.*" matches a bare
  // "song", "?" needs exactly one character, and an empty mask matches nothing. The last rows
  // check that "*" backtracks, so "aaab" matches "*a*b".
  const Case cases[] = {
      {"song.mp3", "*.mp3", true},   {"SONG.MP3", "*.mp3", true},  {"song.mp3x", "*.mp3", false},
      {"song.mp3", "*.*", true},     {"README", "*.*", true},      {"README", "*", true},
      {"a.b.c", "*.c", true},        {"abc", "a?c", true},         {"ac", "a?c", false},
      {"song.mp3", "s*g.*", true},   {"song", "song.*", true},     {"songs", "song.*", false},
      {"x.txt", "*.mp3", false},     {"", "*", true},              {"a", "", false},
      {"aaab", "*a*b", true},        {"abab", "*ab", true},        {"abac", "*ab", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " ~ " << c.mask;
}

// The name is cut at its first dot and only the last extension is kept, so "song.live.mp3" is
// numbered as "songN.mp3". With song1.mp3 taken, the first free name is song2.mp3.
TEST(UniqueFileNameTest, NumbersFromTheFirstDotToTheLastExtension) {
  TempDir dir;
  const std::string wanted = (dir / "song.live.mp3").string();
  WriteFileBytes(dir / "song1.mp3", "x");
  EXPECT_EQ(UniqueFileName(wanted, false), (dir / "song2.mp3").string());
  // With the flag a free name stands as it is.
  EXPECT_EQ(UniqueFileName(wanted, true), wanted);
  // Once the wanted name itself exists, the flag no longer keeps it, and numbering resumes past
  // the taken song1.mp3.
  WriteFileBytes(wanted, "x");
  EXPECT_EQ(UniqueFileName(wanted, true), (dir / "song2.mp3").string());
}

// A folder and a dangling link both count as taken, so readme1 and readme2 are skipped. A bare
// name with no folder is numbered in place.
TEST(UniqueFileNameTest, NoExtensionAndOccupiedByFolderOrDanglingLink) {
  TempDir dir;
  fs::create_directory(dir / "readme1");
  fs::create_symlink(dir / "nowhere", dir / "readme2");
  EXPECT_EQ(UniqueFileName((dir / "readme").string(), false), (dir / "readme3").string());
  EXPECT_EQ(UniqueFileName("plain.txt", false), "plain1.txt");
}

// A tree of files and folders:
//   top/a.mp3 top/b.txt top/sub1/c.MP3 top/sub1/deep/d.mp3 top/sub2/e.wma top/sub2/README
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* file : {"a.mp3", "b.txt", "sub1/c.MP3", "sub1/deep/d.mp3", "sub2/e.wma", "sub2/README"}) {
      WriteFileBytes(top_ / file, "x");
    }
    fs::create_directory(top_ / "sub2" / "empty");
  }
  std::string Top() const { return top_.string(); }
  std::string At(const char* relative) const { return (top_ / relative).string(); }

  TempDir dir_;
  fs::path top_ = dir_ / "top";
};

// In each folder, its own matching files come before those of its subfolders. Names are sorted in
// byte order, so README comes before e.wma.
TEST_F(FolderTreeTest, FindFilesByMaskOwnFilesBeforeSubfolders) {
  EXPECT_EQ(FindFiles(Top(), "*.mp3"),
            (std::vector<std::string>{At("a.mp3"), At("sub1/c.MP3"), At("sub1/deep/d.mp3")}));
  EXPECT_EQ(FindFiles(Top(), "*.*"),
            (std::vector<std::string>{At("a.mp3"), At("b.txt"), At("sub1/c.MP3"), At("sub1/deep/d.mp3"),
                                      At("sub2/README"), At("sub2/e.wma")}));
  EXPECT_EQ(FindFiles(Top() + "/", "e.*"), (std::vector<std::string>{At("sub2/e.wma")}));
  EXPECT_TRUE(FindFiles(Top(), "*.ogg").empty());
  // A missing folder, or a plain file given as the folder, yields no results.
  EXPECT_TRUE(FindFiles(At("missing"), "*.*").empty());
  EXPECT_TRUE(FindFiles(At("a.mp3"), "*.*").empty());
}

TEST_F(FolderTreeTest, ListFoldersDepthFirstWithTabs) {
  // Starts with the folder itself, then lists each subfolder depth first, prefixed by one tab per
  // level below the top. Empty folders are listed too.
  EXPECT_EQ(ListFolders(Top()), (std::vector<std::string>{Top(), "\t" + At("sub1"), "\t\t" + At("sub1/deep"),
                                                          "\t" + At("sub2"), "\t\t" + At("sub2/empty")}));
  EXPECT_TRUE(ListFolders(At("missing")).empty());
}

TEST_F(FolderTreeTest, LinkedFoldersAreNotEnteredLinkedFilesAreFound) {
  // Following this link would recurse without end. The mp3 list and the folder count of five stay
  // as they were without it, while the file link link.mp3 is reported under its own path.
  fs::create_directory_symlink(top_, top_ / "sub1" / "loop");  // a loop back to the top
  fs::create_symlink(top_ / "a.mp3", top_ / "sub2" / "link.mp3");
  EXPECT_EQ(FindFiles(Top(), "*.mp3"), (std::vector<std::string>{At("a.mp3"), At("sub1/c.MP3"),
                                                                  At("sub1/deep/d.mp3"), At("sub2/link.mp3")}));
  EXPECT_EQ(ListFolders(Top()).size(), 5u);
}

// Files sit at levels 0 to 100, each inside the previous level's "d" folder. Only levels down to
// 99 are reached, so f100.mp3 is left out and the deepest listed folder carries 99 tabs.
TEST(FolderDepthTest, NinetyNineLevelsBelowTheFolder) {
  TempDir dir;
  fs::path level = dir.path();
  for (int depth = 0; depth <= 100; ++depth) {
    WriteFileBytes(level / ("f" + std::to_string(depth) + ".mp3"), "x");
    level /= "d";
  }
  const std::vector<std::string> found = FindFiles(dir.path().string(), "*.mp3");
  ASSERT_EQ(found.size(), 100u);  // levels 0 to 99
  EXPECT_EQ(fs::path(found.back()).filename(), "f99.mp3");

  const std::vector<std::string> folders = ListFolders(dir.path().string());
  ASSERT_EQ(folders.size(), 100u);  // the folder and levels 1 to 99
  EXPECT_EQ(folders.back().find_first_not_of('\t'), 99u);
}

TEST(DeleteFolderTreeTest, DeletesEverythingBelowAndTheFolder) {
  TempDir dir;
  const fs::path top = dir / "Send";
  WriteFileBytes(top / "a.txt", "x");
  WriteFileBytes(top / "sub" / "deeper" / "b.txt", "x");
  fs::create_symlink(top / "nowhere", top / "dangling");
  // The dangling link inside goes with the tree, while the parent folder stays.
  EXPECT_TRUE(DeleteFolderTree(top.string()));
  EXPECT_FALSE(fs::exists(top));
  EXPECT_TRUE(fs::exists(dir.path()));
}

// Empty and near-root paths are refused. A plain file and a link to a folder are refused as well
// and left untouched, together with the folder the link points to.
TEST(DeleteFolderTreeTest, RefusesShortPathsMissingFoldersFilesAndLinks) {
  EXPECT_FALSE(DeleteFolderTree(""));
  EXPECT_FALSE(DeleteFolderTree("/"));
  EXPECT_FALSE(DeleteFolderTree("/a/"));
  TempDir dir;
  EXPECT_FALSE(DeleteFolderTree((dir / "missing").string()));
  WriteFileBytes(dir / "file.txt", "x");
  EXPECT_FALSE(DeleteFolderTree((dir / "file.txt").string()));
  EXPECT_TRUE(fs::exists(dir / "file.txt"));
  WriteFileBytes(dir / "real" / "keep.txt", "x");
  fs::create_directory_symlink(dir / "real", dir / "alias");
  EXPECT_FALSE(DeleteFolderTree((dir / "alias").string()));
  EXPECT_TRUE(fs::exists(dir / "real" / "keep.txt"));
}

// Links inside the tree are removed as links, so the outside folder and the file they point to
// survive. The working folder is read right after the call to check that it did not move, and is
// then restored for the other tests.
TEST(DeleteFolderTreeTest, LinksInsideAreRemovedNotFollowedAndCwdStays) {
  TempDir dir;
  WriteFileBytes(dir / "outside" / "precious.txt", "keep");
  const fs::path top = dir / "tree";
  WriteFileBytes(top / "sub" / "x.txt", "x");
  fs::create_directory_symlink(dir / "outside", top / "sub" / "to_outside");
  fs::create_symlink(dir / "outside" / "precious.txt", top / "file_link");
  WriteFileBytes(dir / "elsewhere" / "marker", "x");
  const fs::path before = fs::current_path();
  fs::current_path(dir / "elsewhere");
  const bool deleted = DeleteFolderTree(top.string());
  const fs::path during = fs::current_path();
  fs::current_path(before);
  EXPECT_TRUE(deleted);
  EXPECT_EQ(during, dir / "elsewhere");
  // symlink_status looks at the entry itself, so this check fails even if only a dangling entry
  // named tree were left.
  EXPECT_FALSE(fs::exists(fs::symlink_status(top)));
  EXPECT_TRUE(fs::exists(dir / "outside" / "precious.txt"));
}

}  // namespace
}  // namespace corvane::app
