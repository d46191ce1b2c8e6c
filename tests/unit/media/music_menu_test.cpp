// Music menus: the item rules of a menu, the menu file and the group list as
// they lie on disk (GBK, CR LF), the tree's groups and menus with their name
// rules, and M3U lists written here and by other players.

#include <gtest/gtest.h>

#include "media/id3v1.h"
#include "media/m3u_list.h"
#include "media/menu_file.h"
#include "media/menu_tree.h"
#include "platform/gbk_codec.h"
#include "support_temp_dir.h"

namespace corvane::media {
namespace {
using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;
using corvane::testing::WriteFileBytes;

std::vector<std::string> Names(const TAMusicList& menu) {
  std::vector<std::string> names;
  for (const TAMusic& item : menu.Items()) names.push_back(item.name);
  return names;
}

// A file with an ID3v1 tag (128 bytes of sound stand-in before it).
void WriteTagged(const std::filesystem::path& file, const std::string& artist, const std::string& album) {
  WriteFileBytes(file, std::string(300, 'x'));
  Id3v1Tag tag;
  tag.artist = artist;
  tag.album = album;
  ASSERT_TRUE(WriteId3v1(file, tag));
}

TEST(MusicListTest, AddRefusesEmptyNamesNonPositiveSizesDuplicateKeysAndLineBreaks) {
  TAMusicList menu;
  EXPECT_TRUE(menu.Add(NetworkMusic("Song.mp3", 100)));
  struct Case {
    TAMusic item;
    bool added;
  };
  const std::vector<Case> cases = {
      {NetworkMusic("", 100), false},
      {NetworkMusic("a.mp3", 0), false},
      {NetworkMusic("a.mp3", -5), false},
      {NetworkMusic("song.MP3", 100), false},  // same key: names compare lower-cased
      {NetworkMusic("Song.mp3", 101), true},   // another size is another file
      {NetworkMusic("x\r\nAuthorID=1-5", 10), false},
      {LocalMusic("b.mp3", 10, "/tmp/a\nb"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(menu.Add(c.item), c.added) << c.item.name;
  EXPECT_EQ(Names(menu), (std::vector<std::string>{"Song.mp3", "Song.mp3"}));
  menu.Reorder({NetworkMusic("Song.mp3", 101).Key(), "unknown"});
  EXPECT_EQ(menu.Items()[0].size, 101);
  EXPECT_EQ(menu.Count(), 2);  // an order that leaves items out loses none
}

TEST(MenuFileTest, RoundTripsItemsAndHeaderInGbkWithDashesBlanksAndChinese) {
  TempDir dir;
  WriteTagged(dir / "歌 手-合集 01.mp3", "王菲", "唱游");
  TAMusicList menu(dir / MenuFileName("我的 歌-单", "10001"));
  EXPECT_EQ(menu.Name(), "我的 歌-单");
  menu.header = MenuHeader{"10001", "小明", "2026-12-13 21:05:09", 12, "http://bbs/x?id=3", "第一行\r\n  第二 行"};
  ASSERT_TRUE(menu.Add(LocalMusic("歌 手-合集 01.mp3", 428, (dir / "歌 手-合集 01.mp3").string())));
  ASSERT_TRUE(menu.Add(NetworkMusic("A - B - C.ape", 31457280)));
  ASSERT_TRUE(WriteMenuFile(menu));

  const std::string bytes = ReadFileBytes(menu.File());
  EXPECT_TRUE(bytes.starts_with("<list begin>\r\n"));
  EXPECT_NE(bytes.find(platform::Utf8ToGbk("A - B - C.ape-31457280\r\n-\r\n<list end>\r\n\r\nAuthorID=10001\r\n")),
            std::string::npos);

  TAMusicList read(menu.File());
  ASSERT_TRUE(ReadMenuFile(read));
  EXPECT_EQ(read.header, menu.header);
  const std::vector<TAMusic> items = read.Items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "歌 手-合集 01.mp3");
  EXPECT_EQ(items[0].size, 428);
  EXPECT_TRUE(items[0].local);
  // The tag waits until the row is first needed.
  TAMusic first = items[0];
  EXPECT_TRUE(first.artist.empty());
  ReadTags(first);
  EXPECT_EQ(first.artist, "王菲");
  EXPECT_EQ(first.album, "唱游");
  ReadTags(first);  // read once
  EXPECT_FALSE(first.tags_pending);
  EXPECT_EQ(items[1].name, "A - B - C.ape");
  EXPECT_FALSE(items[1].local);
  EXPECT_EQ(items[1].path, "-");
}

TEST(MenuFileTest, ReadingSkipsBadPairsAndForgetsVanishedFiles) {
  TempDir dir;
  const std::string text =
      "whatever the first line says\r\n"
      "no dash here\r\n/x/y.mp3\r\n"      // no "-": no item, the pair is used up
      "good.mp3 - 12 \r\n/gone/good.mp3\r\n"
      "zero.mp3-0\r\n-\r\n"
      "letters.mp3-12a\r\n-\r\n"
      "-99\r\n-\r\n"
      "Good.MP3-12\r\n-\r\n"               // same key as good.mp3: kept once
      "<LIST END> \r\n\r\n"
      "authorid= 7 \r\nAuthorNick=n\r\nMenuType=99\r\nMenuIntro=one\r\ntwo\r\n\r\n";
  WriteFileBytes(dir / "m-7.pmu", platform::Utf8ToGbk(text));
  TAMusicList menu(dir / "m-7.pmu");
  ASSERT_TRUE(ReadMenuFile(menu));
  const std::vector<TAMusic> items = menu.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "good.mp3");
  EXPECT_EQ(items[0].size, 12);
  EXPECT_EQ(items[0].path, "-");  // its file no longer exists
  EXPECT_FALSE(items[0].local);
  EXPECT_EQ(menu.header.AuthorID, "7");
  EXPECT_EQ(menu.header.BuildTime, "");
  EXPECT_EQ(menu.header.MenuType, 0);  // outside the table
  EXPECT_EQ(menu.header.MenuIntro, "one\r\ntwo");
  TAMusicList missing(dir / "none-7.pmu");
  EXPECT_FALSE(ReadMenuFile(missing));
}

TEST(MenuTreeTest, BuildsSystemAndDefaultMenusAndReadsTheGroupListBack) {
  TempDir dir;
  {
    MenuTree tree(dir.path(), "10001", "小明");
    tree.Build();
    ASSERT_EQ(tree.GroupCount(), 2);
    EXPECT_EQ(tree.Group(0).name, "我的最爱");
    EXPECT_EQ(tree.Downloaded().Name(), "我下载的音乐");
    EXPECT_EQ(tree.Listened().File(), dir / "我试听的音乐-10001.pmu");
    EXPECT_EQ(tree.Listened().header.AuthorNick, "小明");
    EXPECT_EQ(tree.Group(1).name, "经典音乐");
    EXPECT_EQ(tree.Group(1).menus[0]->File(), dir / "原创专集-10001.pmu");
    EXPECT_EQ(ReadGroupList(dir / "MenuList.dll"),
              (std::vector<MenuGroupEntry>{{"经典音乐", {"原创专集-10001.pmu"}}}));
    ASSERT_EQ(tree.AddGroup("流 行"), MenuResult::kDone);
    ASSERT_EQ(tree.AddMenu(2, "夜-曲"), MenuResult::kDone);
    ASSERT_EQ(tree.AddMenu(2, "晨曲"), MenuResult::kDone);
    ASSERT_EQ(tree.MoveMenu(2, 1, 1, 0), MenuResult::kDone);  // 晨曲 before 原创专集
    ASSERT_TRUE(tree.Group(2).menus[0]->Add(NetworkMusic("a.mp3", 5)));
    ASSERT_TRUE(WriteMenuFile(*tree.Group(2).menus[0]));
  }
  // A listed menu whose file is gone is skipped.
  WriteFileBytes(dir / "MenuList.dll",
                 ReadFileBytes(dir / "MenuList.dll") + platform::Utf8ToGbk("1gone-10001.pmu\r\n1../x.pmu\r\n"));
  MenuTree tree(dir.path(), "10001", "小明");
  tree.Build();
  ASSERT_EQ(tree.GroupCount(), 3);
  ASSERT_EQ(tree.Group(1).menus.size(), 2u);
  EXPECT_EQ(tree.Group(1).menus[0]->Name(), "晨曲");
  EXPECT_EQ(tree.Group(2).name, "流 行");
  ASSERT_EQ(tree.Group(2).menus.size(), 1u);
  EXPECT_EQ(tree.Group(2).menus[0]->Name(), "夜-曲");
  EXPECT_EQ(Names(*tree.Group(2).menus[0]), std::vector<std::string>{"a.mp3"});
}

TEST(MenuTreeTest, GroupAndMenuNameRules) {
  TempDir dir;
  MenuTree tree(dir.path(), "10001", "n");
  tree.Build();
  EXPECT_EQ(tree.AddGroup("经典音乐"), MenuResult::kExists);
  EXPECT_EQ(tree.AddGroup("我的最爱"), MenuResult::kExists);
  EXPECT_EQ(tree.AddGroup("Rock"), MenuResult::kDone);
  EXPECT_EQ(tree.AddGroup("rOCK"), MenuResult::kExists);
  EXPECT_EQ(tree.RenameGroup(2, "经典音乐"), MenuResult::kExists);
  EXPECT_EQ(tree.RenameGroup(2, "ROCK"), MenuResult::kDone);  // its own name in another case
  EXPECT_EQ(tree.RenameGroup(0, "x"), MenuResult::kSystemGroup);
  EXPECT_EQ(tree.AddMenu(0, "x"), MenuResult::kSystemGroup);
  EXPECT_EQ(tree.AddMenu(2, "我下载的文件"), MenuResult::kReservedName);
  EXPECT_EQ(tree.AddMenu(2, "我试听的音乐"), MenuResult::kReservedName);
  EXPECT_EQ(tree.AddMenu(2, "原创专集"), MenuResult::kExists);  // in another group
  EXPECT_EQ(tree.AddMenu(2, "../up"), MenuResult::kBadName);
  EXPECT_EQ(tree.AddMenu(2, "  "), MenuResult::kBadName);
  EXPECT_EQ(tree.AddMenu(2, "Live"), MenuResult::kDone);
  EXPECT_EQ(tree.DeleteGroup(2), MenuResult::kNotEmpty);
  EXPECT_EQ(tree.RenameMenu(2, 0, "原创专集"), MenuResult::kExists);
  EXPECT_EQ(tree.RenameMenu(2, 0, "Live 2"), MenuResult::kDone);
  EXPECT_FALSE(std::filesystem::exists(dir / "Live-10001.pmu"));
  EXPECT_TRUE(std::filesystem::exists(dir / "Live 2-10001.pmu"));
  EXPECT_EQ(tree.DeleteMenu(2, 0), MenuResult::kDone);
  EXPECT_FALSE(std::filesystem::exists(dir / "Live 2-10001.pmu"));
  EXPECT_EQ(tree.DeleteGroup(2), MenuResult::kDone);
  EXPECT_EQ(ReadGroupList(dir / "MenuList.dll"),
            (std::vector<MenuGroupEntry>{{"经典音乐", {"原创专集-10001.pmu"}}}));
}

// A menu from a forum page: refused by name in its own group, and refused in
// any group when a held menu (a system menu too) is kept in the file it takes.
TEST(MenuTreeTest, AdoptedMenusNeverShareAHeldMenusFile) {
  TempDir dir;
  MenuTree tree(dir.path(), "10001", "n");
  tree.Build();
  ASSERT_EQ(tree.AddGroup("Rock"), MenuResult::kDone);
  const auto forum = [&](const std::string& name, const std::string& author) {
    auto menu = std::make_unique<TAMusicList>(dir / MenuFileName(name, author));
    menu->header.AuthorID = author;
    EXPECT_TRUE(menu->Add(NetworkMusic(name + ".mp3", 100)));
    return menu;
  };
  struct Case {
    const char* name;
    const char* author;
    int group;
    MenuResult result;
  };
  const Case cases[] = {
      {"原创专集", "20002", 1, MenuResult::kExists},       // the group has that name
      {"原创专集", "10001", 2, MenuResult::kFileTaken},    // the user's own menu in group 1
      {"ORIGINAL", "20002", 2, MenuResult::kDone},
      {"original", "20002", 1, MenuResult::kFileTaken},    // differs only in case from group 2's
      {"我下载的音乐", "10001", 2, MenuResult::kFileTaken},  // the system menu's file
      {"我下载的音乐", "20002", 2, MenuResult::kDone},      // someone else's file
      {"原创专集", "20002", 2, MenuResult::kDone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tree.AdoptMenu(c.group, forum(c.name, c.author)), c.result) << c.name << "-" << c.author;

  // What the files held stays: the own menus were not written over.
  TAMusicList own(dir / "原创专集-10001.pmu");
  ASSERT_TRUE(ReadMenuFile(own));
  EXPECT_TRUE(Names(own).empty());
  TAMusicList downloaded(dir / "我下载的音乐-10001.pmu");
  ASSERT_TRUE(ReadMenuFile(downloaded));
  EXPECT_TRUE(Names(downloaded).empty());
  EXPECT_EQ(ReadGroupList(dir / "MenuList.dll"),
            (std::vector<MenuGroupEntry>{{"经典音乐", {"原创专集-10001.pmu"}},
                                         {"Rock", {"ORIGINAL-20002.pmu", "我下载的音乐-20002.pmu",
                                                   "原创专集-20002.pmu"}}}));
}

// Renaming keeps the author in the file name: another user's menu stays
// theirs, written under the new name with its items and header, and the
// group list names the new file. An author that would put the menu into
// another menu's file, or outside the folder, is refused.
TEST(MenuTreeTest, RenamingAnotherUsersMenuKeepsItsAuthorsAccount) {
  TempDir dir;
  {
    MenuTree tree(dir.path(), "10001", "n");
    tree.Build();
    ASSERT_EQ(tree.AddGroup("Rock"), MenuResult::kDone);
    auto forum = std::make_unique<TAMusicList>(dir / MenuFileName("Oldies", "20002"));
    forum->header.AuthorID = "20002";
    forum->header.AuthorNick = "老张";
    ASSERT_TRUE(forum->Add(NetworkMusic("Yesterday.mp3", 4000)));
    ASSERT_EQ(tree.AdoptMenu(2, std::move(forum)), MenuResult::kDone);

    ASSERT_EQ(tree.RenameMenu(2, 0, "Gold"), MenuResult::kDone);
    EXPECT_EQ(tree.Group(2).menus[0]->File(), dir / "Gold-20002.pmu");
    EXPECT_FALSE(std::filesystem::exists(dir / "Oldies-20002.pmu"));
    EXPECT_FALSE(std::filesystem::exists(dir / "Gold-10001.pmu"));
    // The user's own menu still takes the user's account.
    ASSERT_EQ(tree.RenameMenu(1, 0, "a-b"), MenuResult::kDone);
    EXPECT_EQ(tree.Group(1).menus[0]->File(), dir / "a-b-10001.pmu");

    struct Case {
      const char* author;
      const char* name;
      MenuResult result;
    };
    const Case refused[] = {
        {"b-10001", "a", MenuResult::kFileTaken},  // "a-b-10001.pmu" is the own menu's
        {"../up", "c", MenuResult::kBadName},
    };
    for (const Case& c : refused) {
      tree.Group(2).menus[0]->header.AuthorID = c.author;
      EXPECT_EQ(tree.RenameMenu(2, 0, c.name), c.result) << c.author;
      EXPECT_EQ(tree.Group(2).menus[0]->File(), dir / "Gold-20002.pmu") << c.author;
    }
    tree.Group(2).menus[0]->header.AuthorID = "20002";
  }
  EXPECT_EQ(ReadGroupList(dir / "MenuList.dll"),
            (std::vector<MenuGroupEntry>{{"经典音乐", {"a-b-10001.pmu"}}, {"Rock", {"Gold-20002.pmu"}}}));
  TAMusicList own(dir / "a-b-10001.pmu");
  ASSERT_TRUE(ReadMenuFile(own));
  TAMusicList renamed(dir / "Gold-20002.pmu");
  ASSERT_TRUE(ReadMenuFile(renamed));
  EXPECT_EQ(renamed.Name(), "Gold");
  EXPECT_EQ(renamed.header.AuthorID, "20002");
  EXPECT_EQ(renamed.header.AuthorNick, "老张");
  EXPECT_EQ(Names(renamed), std::vector<std::string>{"Yesterday.mp3"});
}

TEST(M3uTest, ExportAndImportRoundTripLocalItems) {
  TempDir dir;
  WriteTagged(dir / "a - b 一.mp3", "歌手", "专辑");
  TAMusicList menu;
  ASSERT_TRUE(menu.Add(LocalMusic("a - b 一.mp3", 428, (dir / "a - b 一.mp3").string())));
  ASSERT_TRUE(menu.Add(NetworkMusic("net.mp3", 9)));  // only local items are written
  ASSERT_TRUE(ExportM3u(dir / "list.m3u", menu));
  EXPECT_EQ(ReadFileBytes(dir / "list.m3u"), "#EXTM3U\n#EXTINF:0,a - b 一\n" + (dir / "a - b 一.mp3").string() + "\n");

  TAMusicList back;
  EXPECT_EQ(ImportM3u(dir / "list.m3u", back), 1);
  EXPECT_EQ(ImportM3u(dir / "list.m3u", back), 0);  // the same file twice is one item
  const std::vector<TAMusic> items = back.Items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "a - b 一.mp3");
  EXPECT_TRUE(items[0].local);
  EXPECT_EQ(items[0].artist, "歌手");
}

TEST(M3uTest, ReadsExtendedListsOfOtherPlayersKeepingMissingFiles) {
  TempDir dir;
  WriteFileBytes(dir / "music" / "Artist - Song.mp3", std::string(1000, 'a'));
  WriteFileBytes(dir / "other" / "b c.ogg", std::string(500, 'b'));
  const std::string text =
      "\xEF\xBB\xBF#EXTM3U\r\n"
      "#PLAYLIST:Mine\r\n"
      "#EXTINF:215,Artist - Song\r\n"
      "Artist - Song.mp3\r\n"
      "\r\n"
      "#EXTINF:-1,Radio\r\n"
      "http://radio.example/stream\r\n"
      "#EXTINF:61,B C\r\n"
      "..\\other\\b c.ogg\r\n"
      "file://" + (dir / "music" / "gone%20away.mp3").string() + "\r\n";
  const std::vector<M3uEntry> entries = ParseM3u(text, dir / "music");
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0], (M3uEntry{(dir / "music" / "Artist - Song.mp3").string(), "Artist - Song", 215}));
  EXPECT_EQ(entries[1], (M3uEntry{(dir / "other" / "b c.ogg").string(), "B C", 61}));
  EXPECT_EQ(entries[2], (M3uEntry{(dir / "music" / "gone away.mp3").string(), "", -1}));

  WriteFileBytes(dir / "music" / "list.m3u8", text);
  TAMusicList menu;
  EXPECT_EQ(ImportM3u(dir / "music" / "list.m3u8", menu), 3);
  const std::vector<TAMusic> items = menu.Items();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].size, 1000);
  EXPECT_TRUE(items[1].local);
  EXPECT_EQ(items[2].name, "gone away.mp3");
  EXPECT_TRUE(IsMissingFile(items[2]));
  EXPECT_EQ(items[2].path, (dir / "music" / "gone away.mp3").string());
  // A missing file has no size to store: the menu file leaves it out.
  menu.SetFile(dir / "m-1.pmu");
  EXPECT_EQ(MenuFileText(menu).find("gone away"), std::string::npos);
}

TEST(M3uTest, ReadsGbkListsWithoutAByteOrderMark) {
  TempDir dir;
  WriteFileBytes(dir / "歌.mp3", std::string(10, 'a'));
  const std::vector<M3uEntry> entries = ParseM3u(platform::Utf8ToGbk("#EXTM3U\n#EXTINF:0,歌\n歌.mp3\n"), dir.path());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].path, (dir / "歌.mp3").string());
  EXPECT_EQ(entries[0].title, "歌");
}

}  // namespace
}  // namespace corvane::media
