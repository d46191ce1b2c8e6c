// The keyword search over the shared-file index: any run of whole characters
// of a name finds it (Chinese names in wire text included, never a byte run
// across two characters), the index follows every change of the shares, an
// index file from before the search index gets one, a page of found files
// reads its holders in one go, and a read that runs out of time returns what
// it found instead of failing.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>

#include "net/wire_text.h"
#include "search_words.h"
#include "share_commands.h"
#include "sqlite_shared_file_store.h"
#include "support_temp_dir.h"

namespace corvane::server {
namespace {

using corvane::testing::TempDir;

// A shared file named by UTF-8 text, in wire text as the server keeps it.
SharedFile Named(const std::string& utf8, std::int64_t size = 100) {
  SharedFile file;
  file.name = net::ToWireText(utf8);
  file.name_lower = LowerWire(file.name);
  file.size = size;
  file.file_id = file.name_lower + '\x03' + std::to_string(size);
  return file;
}

bool Finds(SharedFileStore& store, const std::string& keyword_utf8, const SharedFile& file) {
  const std::vector<std::string> ids =
      store.SearchFileIds(LowerWire(net::ToWireText(keyword_utf8)), 100);
  return std::find(ids.begin(), ids.end(), file.file_id) != ids.end();
}

TEST(SharedFileSearch, AnyRunOfWholeCharactersFindsTheName) {
  TempDir dir;
  SqliteSharedFileStore store(dir / "f.db");
  const SharedFile moon = Named("Blue Moon.mp3");
  const SharedFile song = Named("周杰伦-青花瓷.mp3");
  const SharedFile chinese = Named("中文歌.wma");  // GBK D6D0 CEC4 B8E8
  store.Add(10000, {moon, song, chinese}, 100);
  struct Case {
    const char* keyword;
    const SharedFile* file;
    bool found;
  } cases[] = {
      {"moon", &moon, true},         {"MOON", &moon, true},       {"e m", &moon, true},
      {"o", &moon, true},            {"blue moon.mp3", &moon, true},
      {"moo n", &moon, false},       {"moons", &moon, false},
      {"青花", &song, true},          {"花", &song, true},          {"周杰伦-青花瓷.MP3", &song, true},
      {"杰伦青", &song, false},       {"瓷器", &song, false},
      {"文歌", &chinese, true},
      // "形" is D0CE in GBK, the bytes between 中 and 文: not a character of the name.
      {"形", &chinese, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Finds(store, c.keyword, *c.file), c.found) << c.keyword;
  EXPECT_TRUE(store.SearchFileIds("", 100).empty());
}

TEST(SharedFileSearch, MatchExpressionsCarryOnlyHexWords) {
  EXPECT_EQ(MatchExpression("a"), "characters : 61");
  EXPECT_EQ(MatchExpression("a\"b"), "pairs : \"6122 2262\"");
  EXPECT_EQ(MatchExpression(std::string("\xff" "a", 2)), "pairs : \"ff61\"") << "a stray byte is one character";
  EXPECT_EQ(WordsOf("ab").characters, "61 62");
  EXPECT_EQ(WordsOf("ab").pairs, "6162");
}

TEST(SharedFileSearch, TheIndexFollowsEveryChangeOfTheShares) {
  TempDir dir;
  SqliteSharedFileStore store(dir / "f.db");
  const SharedFile moon = Named("moon.mp3");
  const SharedFile star = Named("star.mp3");
  store.Add(10000, {moon, star}, 100);
  store.Add(10001, {moon}, 100);
  store.Add(10001, {moon}, 100);  // announced again: still one holder more, not two
  store.Remove(10000, {moon.file_id});
  EXPECT_TRUE(Finds(store, "moon", moon)) << "the second holder still has it";
  store.Remove(10001, {moon.file_id});
  EXPECT_FALSE(Finds(store, "moon", moon));
  store.Remove(10001, {moon.file_id});  // withdrawn twice: nothing changes
  EXPECT_TRUE(Finds(store, "star", star));
  store.Clear(10000);
  EXPECT_FALSE(Finds(store, "star", star));
  store.Add(10002, {star}, 100);
  EXPECT_TRUE(Finds(store, "tar", star)) << "shared again after it left the index";
  EXPECT_EQ(store.SearchFileIds(LowerWire("mp3"), 100).size(), 1u);
}

TEST(SharedFileSearch, APageOfFoundFilesReadsTheHoldersOfEachInOrder) {
  TempDir dir;
  SqliteSharedFileStore store(dir / "f.db");
  const SharedFile moon = Named("Blue Moon.mp3", 300);
  const SharedFile star = Named("星星.mp3", 400);
  store.Add(10000, {moon}, 100);
  store.Add(10001, {moon, star}, 100);
  store.Add(10002, {moon}, 100);
  const std::vector<std::vector<SharedFile>> holders =
      store.HoldersOfEach({star.file_id, "nobody has this\x03" "1", moon.file_id}, 2);
  ASSERT_EQ(holders.size(), 3u);
  ASSERT_EQ(holders[0].size(), 1u);
  EXPECT_EQ(holders[0][0].account, 10001);
  EXPECT_EQ(holders[0][0].name, star.name);
  EXPECT_EQ(holders[0][0].name_lower, star.name_lower);
  EXPECT_EQ(holders[0][0].size, 400);
  EXPECT_TRUE(holders[1].empty());
  EXPECT_EQ(holders[2].size(), 2u) << "at most limit_each apiece";
  for (const SharedFile& held : holders[2]) {
    EXPECT_EQ(held.file_id, moon.file_id);
    EXPECT_EQ(held.name, moon.name);
  }
  EXPECT_EQ(store.Holders(moon.file_id, 10).size(), 3u);
}

TEST(SharedFileSearch, AnOlderIndexFileGetsTheSearchIndexAtOpen) {
  TempDir dir;
  const auto file = dir / "f.db";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE shared_files(account INTEGER NOT NULL, file_id BLOB NOT NULL,"
                         " name BLOB NOT NULL, name_lower BLOB NOT NULL, size INTEGER NOT NULL,"
                         " PRIMARY KEY(account, file_id)) WITHOUT ROWID;"
                         "INSERT INTO shared_files VALUES(10000, CAST('old song.mp3' || x'03' || '5' AS BLOB),"
                         " 'Old Song.mp3', 'old song.mp3', 5);"
                         "INSERT INTO shared_files VALUES(10001, CAST('old song.mp3' || x'03' || '5' AS BLOB),"
                         " 'Old Song.mp3', 'old song.mp3', 5);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  SqliteSharedFileStore store(file);
  const SharedFile old = Named("Old Song.mp3", 5);
  EXPECT_TRUE(Finds(store, "song", old));
  store.Remove(10000, {old.file_id});
  EXPECT_TRUE(Finds(store, "song", old)) << "both holders were counted";
  store.Remove(10001, {old.file_id});
  EXPECT_FALSE(Finds(store, "song", old));
}

TEST(SharedFileSearch, AReadOutOfTimeReturnsWhatItFound) {
  TempDir dir;
  SqliteSharedFileStore store(dir / "f.db", std::chrono::milliseconds(0));
  std::vector<SharedFile> many;
  for (int i = 0; i < 3000; ++i) many.push_back(Named("song " + std::to_string(i) + ".mp3"));
  store.Add(10000, many, many.size());
  EXPECT_LT(store.SearchFileIds(LowerWire("song"), many.size()).size(), many.size());
  EXPECT_LT(store.FilesOf(10000, many.size()).size(), many.size());
}

}  // namespace
}  // namespace corvane::server
