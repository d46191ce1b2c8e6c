// The radio tree's files and rules: the INI lists (end mark, 200-section
// limit, dated history, hot-list version), the enciphered world list and the
// placing of its levels, the history's 100 a day with moves to the top, the
// favourites, the search order, stepping today's stations, the commands a
// node allows, moves, and stations handed over by web pages.

#include <gtest/gtest.h>

#include "media/radio_list_file.h"
#include "media/radio_old_file.h"
#include "media/radio_tree.h"
#include "media/radio_web_station.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "platform/ini_file.h"
#include "support_temp_dir.h"

namespace corvane::media {
namespace {
using corvane::testing::TempDir;

// Tests for the radio list INI files, the enciphered world list, RadioTree and ParseWebStation.
// Each test works on its own TempDir and tree. Files are written with WriteRadioList, WriteHotList
// or WriteRadioOldFile, or written directly through IniFile, and then read back or loaded into a
// RadioTree. Tree tests build groups with PutIntoHistory, AddFavourite, AddStationFirst and
// AddFolder, then check order, lookup, commands and moves. Texts lists a node's children's texts
// in order.
std::vector<std::string> Texts(const RadioNode& node) {
  std::vector<std::string> texts;
  for (const auto& child : node.children) texts.push_back(child->text);
  return texts;
}

TARadio Station(const std::string& title, const std::string& url) { return TARadio{title, url, "http://menu/" + title, ""}; }

TEST(RadioListFileTest, ListsRoundTripWithTheirEndMarkAndChineseTitles) {
  TempDir dir;
  const std::vector<TARadio> history = {{"新闻台", "http://a/live", "http://a/", "2026-12-13"},
                                        {"", "rtsp://b/x.rm", "", "2026-12-01"}};
  // kDated stores each station's time along with its other fields.
  ASSERT_TRUE(WriteRadioList(dir / "RadioHistory.ini", history, RadioListKind::kDated));
  const std::vector<TARadio> read = ReadRadioList(dir / "RadioHistory.ini", RadioListKind::kDated);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].title, "新闻台");
  EXPECT_EQ(read[0].menu, "http://a/");
  EXPECT_EQ(read[1].time, "2026-12-01");
  EXPECT_EQ(read[1].Caption(), "rtsp://b/x.rm");  // no title: the address stands in
  // GBK on disk; the end mark is the section after the last station.
  const platform::IniFile ini(dir / "RadioHistory.ini");
  // Two stations fill sections 0 and 1, and section "2" is the end mark. Getting "" back rather
  // than the default "x" shows that the rtsp key is present there and empty.
  EXPECT_TRUE(ini.HasSection("2"));
  EXPECT_EQ(ini.ReadString("2", "rtsp", "x"), "");

  // A shorter list written over a longer one leaves the old sections behind
  // the end mark, where nobody reads them.
  ASSERT_TRUE(WriteRadioList(dir / "RadioHistory.ini", {history[1]}, RadioListKind::kDated));
  // After one station is written over two, section 1 is the new end mark, so reading stops after a
  // single station.
  EXPECT_EQ(ReadRadioList(dir / "RadioHistory.ini", RadioListKind::kDated).size(), 1u);
  // Section 0 now holds what was the second station.
  EXPECT_EQ(platform::IniFile(dir / "RadioHistory.ini").ReadString("0", "rtsp"), "rtsp://b/x.rm");
  // A missing file reads as an empty list.
  EXPECT_TRUE(ReadRadioList(dir / "missing.ini", RadioListKind::kPlain).empty());
}

TEST(RadioListFileTest, ReadingStopsAtAnEmptyAddressAnEmptyDateOrTwoHundredSections) {
  TempDir dir;
  {
    platform::IniFile ini(dir / "RadioFav.ini");
    // Section 3 gets an empty address, so reading stops there with three stations even though
    // sections 4 and 5 are filled.
    for (int i = 0; i < 6; ++i) ini.WriteString(std::to_string(i), "rtsp", i == 3 ? "" : "http://s/" + std::to_string(i));
    ini.WriteString("1", "MENU", "http://programme/");  // keys compare without case
    ASSERT_TRUE(ini.Save());
  }
  const std::vector<TARadio> favourites = ReadRadioList(dir / "RadioFav.ini", RadioListKind::kPlain);
  ASSERT_EQ(favourites.size(), 3u);
  // The upper-case key was written into section 1, the second favourite.
  EXPECT_EQ(favourites[1].menu, "http://programme/");

  {
    platform::IniFile ini(dir / "RadioHistory.ini");
    for (int i = 0; i < 3; ++i) {
      ini.WriteString(std::to_string(i), "rtsp", "http://s/" + std::to_string(i));
      // Section 2 has an empty Time, so the dated reading stops at two stations while the plain
      // reading, which ignores time, gets three.
      ini.WriteString(std::to_string(i), "Time", i == 2 ? "" : "2026-12-13");
    }
    ASSERT_TRUE(ini.Save());
  }
  EXPECT_EQ(ReadRadioList(dir / "RadioHistory.ini", RadioListKind::kDated).size(), 2u);
  EXPECT_EQ(ReadRadioList(dir / "RadioHistory.ini", RadioListKind::kPlain).size(), 3u);

  std::vector<TARadio> many;
  // 250 stations are written, and reading stops at 200, so the last one read is s199.
  for (int i = 0; i < 250; ++i) many.push_back(Station("s" + std::to_string(i), "http://s/" + std::to_string(i)));
  ASSERT_TRUE(WriteRadioList(dir / "Many.ini", many, RadioListKind::kPlain));
  const std::vector<TARadio> read = ReadRadioList(dir / "Many.ini", RadioListKind::kPlain);
  ASSERT_EQ(read.size(), 200u);
  EXPECT_EQ(read.back().title, "s199");
}

TEST(RadioListFileTest, TheHotListKeepsItsVersionWhenWritten) {
  TempDir dir;
  // A missing hot file reads as version 0.
  EXPECT_EQ(ReadHotListVersion(dir / "Radiohot.ini"), 0);
  {
    platform::IniFile ini(dir / "Radiohot.ini");
    ini.WriteInteger("ver", "ver", 7);
    ASSERT_TRUE(ini.Save());
  }
  // The ver value written beforehand survives WriteHotList.
  ASSERT_TRUE(WriteHotList(dir / "Radiohot.ini", {Station("热门一", "http://hot/1")}));
  EXPECT_EQ(ReadHotListVersion(dir / "Radiohot.ini"), 7);
  ASSERT_EQ(ReadRadioList(dir / "Radiohot.ini", RadioListKind::kPlain).size(), 1u);
  ASSERT_TRUE(WriteHotList(dir / "Fresh.ini", {}));
  // A fresh hot file gets ver 0.
  EXPECT_EQ(platform::IniFile(dir / "Fresh.ini").ReadString("ver", "ver"), "0");
}

TEST(RadioOldFileTest, TheWorldListIsOneEncipheredTextOfSixLineRecords) {
  TempDir dir;
  const std::vector<RadioOldRecord> records = {
      {true, 1, "亚洲", "", ""}, {false, 2, "北京音乐台", "http://bj/fm974", "http://bj/"}, {true, 1, "欧洲", "", ""}};
  ASSERT_TRUE(WriteRadioOldFile(dir / "RadioOld.dll", records));
  const std::string bytes = corvane::testing::ReadFileBytes(dir / "RadioOld.dll");
  EXPECT_EQ(bytes.find("rtsp="), std::string::npos);  // enciphered as a whole
  // The deciphered text uses CRLF lines with keys type, leve, titl, rtsp and menu, and a folder is
  // written as type=0.
  const std::string text = net::HexDecipher(bytes, net::RadioKey());
  EXPECT_TRUE(text.starts_with("[0]\r\ntype=0\r\nleve=1\r\ntitl="));
  // The text ends right after the last record's menu= with no trailing line break.
  EXPECT_TRUE(text.ends_with("[2]\r\ntype=0\r\nleve=1\r\ntitl=\xC5\xB7\xD6\xDE\r\nrtsp=\r\nmenu="));  // GBK, trimmed

  const std::vector<RadioOldRecord> read = ReadRadioOldFile(dir / "RadioOld.dll");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_FALSE(read[1].folder);
  EXPECT_EQ(read[1].level, 2);
  EXPECT_EQ(read[1].title, "北京音乐台");
  EXPECT_EQ(read[1].url, "http://bj/fm974");
  EXPECT_EQ(read[1].menu, "http://bj/");
  // A missing world file reads as no records.
  EXPECT_TRUE(ReadRadioOldFile(dir / "missing.dll").empty());
}

TEST(RadioOldFileTest, LabelsAreNotComparedAndAPartialRecordIsIgnored) {
  // Values are taken by their position in each section, so the keys' names do not matter. Section
  // [2] has only three lines, so it is dropped.
  const std::vector<RadioOldRecord> read = ParseRadioOld(
      "[0]\nXXXX=2\nLLLL=1\nTTTT=Station\nUUUU=http://x\nMMMM=\n"  // type "2": a station
      "[1]\ntype=0\nleve=oops\ntitl=F\nrtsp=\nmenu=\n"              // a bad level reads as 1
      "[2]\ntype=1\nleve=1\ntitl=cut");
  // Only the two complete records come back.
  ASSERT_EQ(read.size(), 2u);
  EXPECT_FALSE(read[0].folder);
  EXPECT_EQ(read[0].url, "http://x");
  EXPECT_TRUE(read[1].folder);
  EXPECT_EQ(read[1].level, 1);
}

// The world group, each node as "level:text" in tree order.
std::vector<std::string> WorldShape(const RadioTree& tree) {
  // The walk is a std::function so the lambda can call itself; the world group's children are
  // level 1.
  std::vector<std::string> shape;
  std::function<void(const RadioNode&, int)> walk = [&](const RadioNode& node, int level) {
    for (const auto& child : node.children) {
      shape.push_back(std::to_string(level) + ":" + child->text);
      walk(*child, level + 1);
    }
  };
  // The world group is dereferenced, so it must exist in the tree.
  walk(*tree.Find(RadioRole::kWorld), 1);
  return shape;
}

TEST(RadioOldFileTest, LevelsPlaceEachNodeRelativeToThePreviousOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> levels;
    std::vector<std::string> shape;
  };
  // Each case writes folders with these levels, reloads the world, and compares the shape. For
  // example, in the last case b at level 9 lands under A at level 2, and c at level 2 comes out at
  // the top.
  const Case cases[] = {
      {"deeper by two goes under the previous node", {{1, "A"}, {3, "b"}}, {"1:A", "2:b"}},
      {"the same level goes beside it", {{1, "A"}, {2, "b"}, {2, "c"}}, {"1:A", "2:b", "2:c"}},
      {"shallower by one climbs two", {{1, "A"}, {2, "B"}, {3, "c"}, {2, "d"}}, {"1:A", "2:B", "3:c", "2:d"}},
      {"level 1 is always at the top", {{1, "A"}, {2, "B"}, {3, "c"}, {1, "D"}}, {"1:A", "2:B", "3:c", "1:D"}},
      {"a first node deeper than 1 stays at the top", {{4, "A"}, {4, "b"}}, {"1:A", "1:b"}},
      // b lies under A; c (level 2 after level 9) climbs past A to the top.
      {"climbing stops at the top", {{1, "A"}, {9, "b"}, {2, "c"}}, {"1:A", "2:b", "1:c"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<RadioOldRecord> records;
    for (const auto& [level, title] : c.levels) records.push_back({true, level, title, "", ""});
    ASSERT_TRUE(WriteRadioOldFile(dir / "RadioOld.dll", records));
    RadioTree tree;
    // ReloadWorld reads RadioOld.dll from the given directory.
    tree.ReloadWorld(dir.path());
    EXPECT_EQ(WorldShape(tree), c.shape) << c.name;
  }
}

TEST(RadioTreeTest, LoadingBuildsTheGroupsAndEmptyFavouritesGetTheDefaults) {
  TempDir dir;
  ASSERT_TRUE(WriteRadioList(dir / "RadioHistory.ini",
                             {{"t", "http://t", "", "2026-12-13"}, {"e", "http://e", "", "2026-12-12"}},
                             RadioListKind::kDated));
  RadioTree tree;
  // History entries whose time equals the given day go under today, and the rest go under the
  // earlier group.
  tree.Load(dir.path(), "2026-12-13");
  // The three tops are history, hot and world; history holds the favourites, today and earlier
  // groups.
  ASSERT_EQ(tree.Tops().size(), 3u);
  EXPECT_EQ(tree.Tops()[0]->text, "历史记录");
  EXPECT_EQ(Texts(*tree.Tops()[0]), (std::vector<std::string>{"精品收藏", "今天收听的", "以前收听的"}));
  EXPECT_EQ(tree.Tops()[1]->text, "热门电台");
  EXPECT_EQ(tree.Tops()[2]->text, "全球电台");
  // No favourites file exists, so the four default stations fill that group.
  EXPECT_EQ(Texts(*tree.Find(RadioRole::kFavourites)),
            (std::vector<std::string>{"岚川24小时网络广播", "岚川24小时翻唱广播", "21CN Radio 魅力1线", "21CN Radio 魅力2线"}));
  EXPECT_EQ(Texts(*tree.Find(RadioRole::kToday)), std::vector<std::string>{"t"});
  EXPECT_EQ(Texts(*tree.Find(RadioRole::kEarlier)), std::vector<std::string>{"e"});
  EXPECT_EQ(tree.Find(RadioRole::kToday)->children[0]->image, kRadioStationImage);

  // Saved, today's stations come first, then the earlier ones.
  tree.PutIntoHistory(Station("n", "http://n"), "2026-12-13", false);
  // History is saved with today's stations first (n, then t) and the earlier ones after; the
  // favourites file gets the four defaults.
  ASSERT_TRUE(tree.SaveFavouritesAndHistory(dir.path()));
  const std::vector<TARadio> history = ReadRadioList(dir / "RadioHistory.ini", RadioListKind::kDated);
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].title, "n");
  EXPECT_EQ(history[2].title, "e");
  EXPECT_EQ(ReadRadioList(dir / "RadioFav.ini", RadioListKind::kPlain).size(), 4u);
}

TEST(RadioTreeTest, TodayHoldsAHundredNewestFirstAndAReListenedStationMovesToTheTop) {
  RadioTree tree;
  // 101 stations are put in with the same day. Newest comes first and the group holds 100, so s101
  // leads, s2 is last, and s1 is gone.
  for (int i = 1; i <= 101; ++i) tree.PutIntoHistory(Station("s" + std::to_string(i), "http://s/" + std::to_string(i)), "d", false);
  RadioNode& today = *tree.Find(RadioRole::kToday);
  ASSERT_EQ(today.children.size(), 100u);
  EXPECT_EQ(today.children.front()->text, "s101");
  EXPECT_EQ(today.children.back()->text, "s2");

  // Listening again (the address in another case) moves it up, no duplicate.
  tree.PutIntoHistory(Station("again", "HTTP://S/50"), "d", false);
  EXPECT_EQ(today.children.front()->text, "again");
  int copies = 0;
  // SameRadioAddress ignores case, so this counts every entry for the re-listened address.
  for (const auto& child : today.children) copies += SameRadioAddress(child->station->url, "http://s/50");
  EXPECT_EQ(copies, 1);
  // The moved entry takes the day of the new listen.
  EXPECT_EQ(today.children.front()->station->time, "d");

  // From a web page the old entry's title, programme page and date carry over.
  RadioTree fresh;
  fresh.PutIntoHistory(TARadio{"Old name", "http://x", "http://menu", ""}, "2026-12-01", false);
  // Passing true marks a station from a web page, and the existing entry keeps its title, menu and
  // date.
  const RadioNode* entry = fresh.PutIntoHistory(TARadio{"*x*", "http://x", "", ""}, "2026-12-13", true);
  EXPECT_EQ(entry->station->title, "Old name");
  EXPECT_EQ(entry->station->menu, "http://menu");
  EXPECT_EQ(entry->station->time, "2026-12-01");

  // Without its groups the history takes nothing.
  fresh.Remove(*fresh.Find(RadioRole::kEarlier));
  EXPECT_FALSE(fresh.HasHistoryGroups());
  EXPECT_EQ(fresh.PutIntoHistory(Station("y", "http://y"), "d", false), nullptr);
}

TEST(RadioTreeTest, StarTitlesTakeTheStreamsTitle) {
  RadioTree tree;
  // A title in asterisks is a placeholder; RenameStarTitled replaces only such titles, so "Named"
  // keeps its own. Newest first puts "Named" ahead.
  tree.PutIntoHistory(TARadio{"*live*", "http://x/live.mp3", "", ""}, "d", false);
  tree.PutIntoHistory(TARadio{"Named", "http://y", "", ""}, "d", false);
  tree.RenameStarTitled("http://x/live.mp3", "Jazz FM");
  tree.RenameStarTitled("http://y", "Other");
  EXPECT_EQ(Texts(*tree.Find(RadioRole::kToday)), (std::vector<std::string>{"Named", "Jazz FM"}));
}

TEST(RadioTreeTest, FavouritesAndGroupsRefuseAnAddressTheyHold) {
  RadioTree tree;
  RadioNode& today = *tree.Find(RadioRole::kToday);
  const RadioNode* heard = tree.PutIntoHistory(Station("heard", "http://h"), "d", false);
  // The favourite goes to the front of the group with an empty time, even though the history entry
  // has one.
  const RadioTree::Added favourite = tree.AddFavourite(*heard->station);
  EXPECT_FALSE(favourite.existed);
  EXPECT_EQ(tree.Find(RadioRole::kFavourites)->children.front().get(), favourite.node);
  EXPECT_EQ(favourite.node->station->time, "");
  // An address that differs only in case counts as already held, and the existing node comes back
  // with existed set.
  const RadioTree::Added again = tree.AddFavourite(TARadio{"x", "HTTP://H", "", ""});
  EXPECT_TRUE(again.existed);
  EXPECT_EQ(again.node, favourite.node);

  // The new station goes to the front of the group and carries the given day.
  const RadioTree::Added added = tree.AddToGroup(today, Station("new", "http://new"), "2026-12-13");
  EXPECT_FALSE(added.existed);
  EXPECT_EQ(today.children.front()->station->time, "2026-12-13");
  EXPECT_TRUE(tree.AddToGroup(today, Station("dup", "http://NEW"), "d").existed);
}

TEST(RadioTreeTest, CommandsFollowTheSelectedNode) {
  RadioTree tree;
  const RadioNode* heard = tree.PutIntoHistory(Station("heard", "http://h"), "d", false);
  RadioNode* favourite = tree.AddFavourite(*heard->station).node;
  RadioNode* hot = tree.AddStationFirst(*tree.Find(RadioRole::kHot), Station("hot", "http://hot"));
  struct Case {
    const char* name;
    const RadioNode* node;
    RadioCommands want;
  };
  // Positional fields are in the order listen, add_favourite, view, add_new, edit, remove. A
  // favourite lacks only add_favourite, a hot station allows only the first three, a history group
  // allows only add_new, and roots allow nothing.
  const Case cases[] = {
      {"nothing", nullptr, {}},
      {"history root", tree.Find(RadioRole::kHistory), {}},
      {"a history group", tree.Find(RadioRole::kToday), {.add_new = true}},
      {"today's station", heard, {true, true, true, true, true, true}},
      {"a favourite", favourite, {true, false, true, true, true, true}},
      {"a hot station", hot, {true, true, true, false, false, false}},
      {"the hot group", tree.Find(RadioRole::kHot), {}},
  };
  for (const Case& c : cases) {
    const RadioCommands got = tree.Commands(c.node);
    EXPECT_EQ(got.listen, c.want.listen) << c.name;
    EXPECT_EQ(got.add_favourite, c.want.add_favourite) << c.name;
    EXPECT_EQ(got.view, c.want.view) << c.name;
    EXPECT_EQ(got.add_new, c.want.add_new) << c.name;
    EXPECT_EQ(got.edit, c.want.edit) << c.name;
    EXPECT_EQ(got.remove, c.want.remove) << c.name;
  }
}

// Matching ignores case, and tops are searched in order: history, hot, then world.
TEST(RadioTreeTest, SearchWalksOnInTreeOrderWithoutWrapping) {
  RadioTree tree;
  RadioNode& hot = *tree.Find(RadioRole::kHot);
  RadioNode* jazz_hot = tree.AddStationFirst(hot, Station("Jazz Hot", "http://1"));
  RadioNode& world = *tree.Find(RadioRole::kWorld);
  RadioNode* folder = tree.AddFolder(world, "JAZZ folder");
  RadioNode* inner = tree.AddStationFirst(*folder, Station("inner jazz", "http://2"));
  RadioNode* last = tree.AddStationFirst(world, Station("news", "http://3"));
  const RadioNode* heard = tree.PutIntoHistory(Station("jazz today", "http://4"), "d", false);

  // A null start searches from the beginning, so the history entry is found first.
  EXPECT_EQ(tree.Search(nullptr, "JAZZ"), heard);
  EXPECT_EQ(tree.Search(heard, "jazz"), jazz_hot);
  EXPECT_EQ(tree.Search(jazz_hot, "jazz"), folder);  // the next top's subtree
  EXPECT_EQ(tree.Search(folder, "jazz"), inner);     // its own subtree first
  EXPECT_EQ(tree.Search(inner, "jazz"), nullptr);    // no wrap
  // Searching from the world node itself finds news first, because AddStationFirst put it ahead of
  // the folder.
  EXPECT_EQ(tree.Search(&world, "news"), last);
  EXPECT_EQ(tree.Search(folder, "news"), nullptr);   // world: news, then the folder (last node)
  EXPECT_EQ(tree.Search(inner, "a"), nullptr);       // from the last node: nothing
  // Empty search text finds nothing.
  EXPECT_EQ(tree.Search(nullptr, ""), nullptr);
}

TEST(RadioTreeTest, StepTodayWrapsBothWaysAndStartsAtTheFirst) {
  RadioTree tree;
  // With no stations today there is nothing to step to.
  EXPECT_EQ(tree.StepToday(nullptr, 1), nullptr);
  // Newest first turns the insertion order c, b, a into a, b, c.
  for (const char* name : {"c", "b", "a"}) tree.PutIntoHistory(Station(name, std::string("http://") + name), "d", false);
  const RadioNode& today = *tree.Find(RadioRole::kToday);
  const RadioNode* a = today.children[0].get();
  const RadioNode* c = today.children[2].get();
  // A null start with +1, and the today group itself with -1, both give the first station.
  EXPECT_EQ(tree.StepToday(nullptr, 1), a);
  EXPECT_EQ(tree.StepToday(&today, -1), a);
  EXPECT_EQ(tree.StepToday(a, 1)->text, "b");
  // Stepping past either end wraps around.
  EXPECT_EQ(tree.StepToday(c, 1), a);
  EXPECT_EQ(tree.StepToday(a, -1), c);
}

TEST(RadioTreeTest, StationsMoveBeforeStationsAndTheMaintainerMovesAnything) {
  RadioTree tree;
  RadioNode& hot = *tree.Find(RadioRole::kHot);
  RadioNode* two = tree.AddStationFirst(hot, Station("two", "http://2"));
  RadioNode* one = tree.AddStationFirst(hot, Station("one", "http://1"));
  RadioNode* heard = tree.PutIntoHistory(Station("heard", "http://h"), "d", false);
  // The history station moves into the hot group ahead of `one`, and its parent changes with it.
  EXPECT_TRUE(tree.MoveBefore(*heard, *one, false));
  EXPECT_EQ(Texts(hot), (std::vector<std::string>{"heard", "one", "two"}));
  EXPECT_EQ(heard->parent, &hot);
  EXPECT_TRUE(tree.MoveBefore(*two, *heard, false));
  EXPECT_EQ(Texts(hot), (std::vector<std::string>{"two", "heard", "one"}));

  RadioNode& world = *tree.Find(RadioRole::kWorld);
  RadioNode* folder = tree.AddFolder(world, "F");
  // A folder moves only when the last argument is true.
  EXPECT_FALSE(tree.MoveBefore(*folder, *one, false));  // folders only for the maintainer
  // A node cannot be moved before a group node.
  EXPECT_FALSE(tree.MoveBefore(*one, hot, false));
  EXPECT_TRUE(tree.MoveBefore(*folder, *one, true));
  EXPECT_EQ(folder->parent, &hot);
  RadioNode* inner = tree.AddStationFirst(*folder, Station("in", "http://in"));
  // A folder cannot be moved inside its own subtree, and no node can be moved before itself.
  EXPECT_FALSE(tree.MoveBefore(*folder, *inner, true));  // never into itself
  EXPECT_FALSE(tree.MoveBefore(*one, *one, true));
}

TEST(RadioTreeTest, TheMaintainersHotAndWorldListsSaveAndLoadAgain) {
  TempDir dir;
  RadioTree tree;
  RadioNode& world = *tree.Find(RadioRole::kWorld);
  RadioNode* asia = tree.AddFolder(world, "亚洲");
  RadioNode* china = tree.AddFolder(*asia, "中国");
  tree.AddStationFirst(*china, Station("北京", "http://bj"));
  tree.AddStationFirst(world, Station("Top", "http://top"));
  tree.AddStationFirst(*tree.Find(RadioRole::kHot), Station("hot", "http://hot"));
  // SaveWorld writes RadioOld.dll and SaveHot writes the hot list, and Load reads both back.
  ASSERT_TRUE(tree.SaveWorld(dir.path()));
  ASSERT_TRUE(tree.SaveHot(dir.path()));

  RadioTree loaded;
  loaded.Load(dir.path(), "d");
  // Top comes first because AddStationFirst put it ahead of the folder.
  EXPECT_EQ(WorldShape(loaded), (std::vector<std::string>{"1:Top", "1:亚洲", "2:中国", "3:北京"}));
  EXPECT_EQ(Texts(*loaded.Find(RadioRole::kHot)), std::vector<std::string>{"hot"});
  const std::vector<RadioOldRecord> records = ReadRadioOldFile(dir / "RadioOld.dll");
  // Records are written in tree order: Top, the two folders, then the station at index 3.
  EXPECT_TRUE(records[1].folder);
  EXPECT_EQ(records[3].url, "http://bj");
}

TEST(RadioWebStationTest, AddressesAndQueriesBecomeStations) {
  // For a bare address, the title is the last path segment without its extension, wrapped in
  // asterisks.
  const std::optional<TARadio> address = ParseWebStation(WebStationText::kAddress, "rtsp://r.example/live/fm97.rm");
  ASSERT_TRUE(address);
  EXPECT_EQ(address->url, "rtsp://r.example/live/fm97.rm");
  EXPECT_EQ(address->title, "*fm97*");

  const std::optional<TARadio> query =
      ParseWebStation(WebStationText::kQuery, "id=3&name=Jazz%20FM%2097&URL=http://j.example/a%20b.mp3&x");
  ASSERT_TRUE(query);
  EXPECT_EQ(query->title, "Jazz FM 97");  // every "%20", even inside "%2097"
  EXPECT_EQ(query->url, "http://j.example/a b.mp3");
  // A query without a URL, or an empty address, gives no station.
  EXPECT_FALSE(ParseWebStation(WebStationText::kQuery, "name=only"));
  EXPECT_FALSE(ParseWebStation(WebStationText::kAddress, ""));
}

}  // namespace
}  // namespace corvane::media
