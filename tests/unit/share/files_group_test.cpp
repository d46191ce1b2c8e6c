#include "share/files_group.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "share/file_id.h"

namespace corvane::share {
namespace {

std::vector<TAFile> Songs(const std::string& folder, int from, int to) {
  std::vector<TAFile> files;
  for (int i = from; i < to; ++i)
    files.push_back(MakeLocalFile(folder, folder + "/Song " + std::to_string(i) + ".mp3", i, 0));
  return files;
}

// Files added, removed in random order and whole folders dropped: every
// FileID left is found in its own folder, every one gone is not.
TEST(FilesGroupTest, LookUpsStayRightThroughRemovalsAndDroppedFolders) {
  TFilesGroup group;
  group.AddFolder("/a");
  group.AddFolder("/b");
  group.AddFolder("/c");
  std::map<std::string, std::string> expected;  // FileID -> path
  for (const auto& [folder, from, to] :
       std::vector<std::tuple<std::string, int, int>>{{"/a", 0, 3000}, {"/b", 3000, 6000}, {"/c", 6000, 7000}})
    for (const TAFile& file : Songs(folder, from, to)) expected[file.file_id] = file.path;
  EXPECT_EQ(group.AddFiles(Songs("/a", 0, 3000)), 3000u);
  EXPECT_EQ(group.FillFolder("/b", Songs("/b", 3000, 6000)), 3000u);
  for (const TAFile& file : Songs("/c", 6000, 7000)) EXPECT_TRUE(group.AddFile(file));

  std::vector<std::string> ids;
  for (const auto& [id, path] : expected) ids.push_back(id);
  std::mt19937 random(11);
  std::shuffle(ids.begin(), ids.end(), random);
  for (std::size_t i = 0; i < 2500; ++i) {
    const std::optional<TAFile> removed = group.RemoveFile(ids[i]);
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->path, expected[ids[i]]);
    EXPECT_FALSE(group.RemoveFile(ids[i]));
    expected.erase(ids[i]);
  }
  group.RemoveFolder("/c");
  std::erase_if(expected, [](const auto& entry) { return entry.second.starts_with("/c/"); });
  group.ClearFolder("/a");
  std::erase_if(expected, [](const auto& entry) { return entry.second.starts_with("/a/"); });

  EXPECT_EQ(group.CountFiles({}), expected.size());
  EXPECT_EQ(group.CountFiles("/b"), expected.size());
  for (const std::string& id : ids) {
    const std::optional<TAFile> found = group.FindByFileID(id);
    const auto kept = expected.find(id);
    ASSERT_EQ(found.has_value(), kept != expected.end()) << id;
    if (found) {
      EXPECT_EQ(found->path, kept->second);
    }
  }
  // A FileID freed by a removal can be shared again.
  EXPECT_EQ(group.AddFiles(Songs("/a", 0, 3000)), 3000u);
  EXPECT_EQ(group.CountFiles({}), expected.size() + 3000);
}

// A list read back at start-up keeps each FileID once: under the folder
// filled first, and once within a folder.
TEST(FilesGroupTest, FillingAFolderSkipsFileIDsHeldAlready) {
  TFilesGroup group;
  group.AddFolder("/a");
  group.AddFolder("/b");
  EXPECT_EQ(group.FillFolder("/a", Songs("/a", 0, 10)), 10u);
  std::vector<TAFile> b = Songs("/b", 5, 20);
  b.push_back(MakeLocalFile("/b", "/b/again/Song 15.mp3", 15, 0));
  EXPECT_EQ(group.FillFolder("/b", std::move(b)), 10u);
  EXPECT_EQ(group.FindByFileID(MakeFileID("song 7.mp3", 7))->folder, "/a");
  EXPECT_EQ(group.FindByFileID(MakeFileID("SONG 15.mp3", 15))->path, "/b/Song 15.mp3");
  EXPECT_EQ(group.CountFiles("/b"), 10u);
  // A folder that holds files already takes the list file by file.
  EXPECT_EQ(group.FillFolder("/b", Songs("/b", 20, 25)), 5u);
  EXPECT_EQ(group.CountFiles({}), 25u);
  EXPECT_EQ(group.FillFolder("/missing", Songs("/missing", 30, 31)), 0u);
}

// A file comes back from every look-up with the fields it was added with,
// a name that is not the path's last part and a path without a slash among
// them, and with the date set later.
TEST(FilesGroupTest, FilesComeBackWithEveryFieldTheyWereAddedWith) {
  TFilesGroup group;
  group.AddFolder("/a");
  TAFile renamed = MakeLocalFile("/a", "/a/x/Song.mp3", 12, 5);
  renamed.name = "Other Name.mp3";
  TAFile bare = MakeLocalFile("/a", "loose.ogg", 7, 0);
  TAFile untyped = MakeLocalFile("/a", "/a/README", 3, 9);
  const std::vector<TAFile> files = {renamed, bare, untyped};
  EXPECT_EQ(group.AddFiles(files), 3u);
  group.SetDates({{bare.file_id, 44}});
  bare.date = 44;
  auto same = [](const TAFile& got, const TAFile& want) {
    EXPECT_EQ(got.file_id, want.file_id);
    EXPECT_EQ(got.name, want.name);
    EXPECT_EQ(got.folder, want.folder);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.size, want.size);
    EXPECT_EQ(got.type, want.type);
    EXPECT_EQ(got.date, want.date);
  };
  const std::vector<TAFile> expected = {renamed, bare, untyped};
  for (const TAFile& want : expected) same(*group.FindByFileID(want.file_id), want);
  std::vector<TAFile> listed = group.FilesOf("/a");
  ASSERT_EQ(listed.size(), 3u);
  for (std::size_t i = 0; i < listed.size(); ++i) same(listed[i], expected[i]);
  EXPECT_EQ(group.PathSizes("/a"), (std::unordered_map<std::string, std::int64_t>{
                                       {"/a/x/Song.mp3", 12}, {"loose.ogg", 7}, {"/a/README", 3}}));
  EXPECT_EQ(group.CountIf([](const TAFile& file) { return file.type == "MP3" || file.type == "OGG"; }), 2u);
  same(*group.RemoveFile(renamed.file_id), renamed);
  same(group.AllFiles().at(0), untyped);  // the last file filled the gap
}

}  // namespace
}  // namespace corvane::share
