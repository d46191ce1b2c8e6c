// The site's texts for the music page: a forum page holding a menu (GBK byte
// positions, the item lines up to the terminator, the introduction after it),
// a song page and a sung song's query, and hostile texts that must neither
// crash nor name a path.

#include <gtest/gtest.h>

#include <random>

#include "media/site_music_text.h"

namespace corvane::media {
namespace {

// Each page is built as a list of lines, joined by Page and passed through CleanSiteText before a
// parser, so the parsers see cleaned text, not raw markup. SampleLines is the shared page. Later
// tests copy it and overwrite entries by index, so the indices they use (0, 1, 4, 10, 11, 15)
// depend on its order. kTerminator is 44 underscores and appears twice in the sample: before the
// items and before the introduction.
const std::string kTerminator(44, '_');

// Every line, the last included, gets a trailing "<br>", so an empty vector gives an empty page.
std::string Page(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "<br>";
  return text;
}

// Six entries sit between the two terminators, and only indices 10 and 15 survive parsing: the
// size 0 entry, the line without a star and the "../" name are dropped, and blank lines give
// nothing.
std::vector<std::string> SampleLines() {
  return {"菜单标题: 【怀旧 金曲】",
          "作者帐号: 10001",
          "作者昵称: 小明",
          "创建时间: 2026-12-13 10:00:00",
          "菜单类型: 3",
          "上传时间: 2026-12-13 11:00:00",
          "",
          "  <b>文件大小</b>    *   <b>文件名</b>  ",
          kTerminator,
          "",
          "4000000     *   月亮 代表.mp3",
          "",
          "0           *   零.mp3",
          "no star here",
          "123         *   ../secret.mp3",
          "5555        *   second.ogg",
          kTerminator,
          "",
          "菜单简介:",
          " 第一行 ",
          "第二行?  "};
}

TEST(ForumMenuPageTest, SamplePageGivesItsHeaderItemsAndIntroduction) {
  const ForumMenu menu = ParseForumMenuPage(CleanSiteText(Page(SampleLines())));
  EXPECT_EQ(menu.title, "怀旧 金曲");
  EXPECT_EQ(menu.author_id, "10001");
  EXPECT_EQ(menu.author_nick, "小明");
  EXPECT_EQ(menu.build_time, "2026-12-13 10:00:00");
  EXPECT_EQ(menu.menu_type, 3);
  ASSERT_EQ(menu.items.size(), 2u) << "size 0, no star and a path are left out";
  EXPECT_EQ(menu.items[0].name, "月亮 代表.mp3");
  EXPECT_EQ(menu.items[0].size, 4000000);
  EXPECT_FALSE(menu.items[0].local);
  // A menu read from the forum marks its items as not local and gives them kNoLocalPath.
  EXPECT_EQ(menu.items[0].path, kNoLocalPath);
  EXPECT_EQ(menu.items[1].name, "second.ogg");
  EXPECT_EQ(menu.intro, "第一行 第二行") << "joined without breaks, the '?' a blank, trimmed";
  // FileName joins the title and the author account with a hyphen and adds ".pmu".
  EXPECT_EQ(menu.FileName(), "怀旧 金曲-10001.pmu");
}

TEST(ForumMenuPageTest, EdgeCasesOfTheFormat) {
  std::vector<std::string> lines = SampleLines();
  // Ten lines or fewer: an empty menu.
  const ForumMenu ten = ParseForumMenuPage(CleanSiteText(Page({lines.begin(), lines.begin() + 10})));
  // The title line at index 0 is present yet comes back empty, so a page this short is rejected as
  // a whole, not just its item part.
  EXPECT_TRUE(ten.title.empty());
  EXPECT_TRUE(ten.items.empty());
  // No terminator: items run to the end, no introduction.
  const ForumMenu open_ended = ParseForumMenuPage(CleanSiteText(Page({lines.begin(), lines.begin() + 16})));
  // Indices 0 to 15 stop on the second.ogg entry, before the second terminator, so both surviving
  // items are still there.
  EXPECT_EQ(open_ended.items.size(), 2u);
  EXPECT_TRUE(open_ended.intro.empty());
  // Short and malformed header lines, numbers out of range.
  lines[0] = "短";
  lines[1] = "作者帐号:";
  lines[4] = "菜单类型: 99";
  // A 23-digit size and a negative size are both refused, and these were the two surviving
  // entries, so no item is left.
  lines[10] = "99999999999999999999999 * huge.mp3";
  lines[15] = "-5 * negative.mp3";
  const ForumMenu odd = ParseForumMenuPage(CleanSiteText(Page(lines)));
  EXPECT_EQ(odd.title, "");
  EXPECT_EQ(odd.author_id, "");
  EXPECT_EQ(odd.menu_type, 0);
  EXPECT_TRUE(odd.items.empty());
  // A cut through a double-byte character gives no broken text.
  lines[1] = "作者帐号:号12";
  // The value starts with a double-byte character, and the account comes back empty rather than
  // holding half of it.
  EXPECT_EQ(ParseForumMenuPage(CleanSiteText(Page(lines))).author_id, "");
}

TEST(ForumMenuPageTest, RemoteTitleAndAccountNeverNameAPath) {
  std::vector<std::string> lines = SampleLines();
  lines[0] = "菜单标题: 【../../.config/autostart/x】";
  lines[1] = "作者帐号: 1/../2\x01";
  // Slashes and the control byte are removed and dots kept. "../../.config/autostart/x" becomes
  // ".....configautostartx" and "1/../2" becomes "1..2", then the hyphen and ".pmu" follow as
  // usual.
  EXPECT_EQ(ParseForumMenuPage(CleanSiteText(Page(lines))).FileName(), ".....configautostartx-1..2.pmu");
}

TEST(ForumMenuPageTest, BecomesANetworkMenuOfThePlayMenuFolder) {
  std::vector<std::string> lines = SampleLines();
  lines[11] = "5555 * SECOND.ogg";  // the same key as "second.ogg" below
  const std::unique_ptr<TAMusicList> list =
      ToMusicList(ParseForumMenuPage(CleanSiteText(Page(lines))), "/home/u/PlayMenu", "http://site/bbs/1.asp");
  // The file sits in the given play menu folder under FileName, so its name comes from the page's
  // own title and account.
  EXPECT_EQ(list->File(), std::filesystem::path("/home/u/PlayMenu/怀旧 金曲-10001.pmu"));
  EXPECT_EQ(list->Name(), "怀旧 金曲");
  EXPECT_EQ(list->header.AuthorID, "10001");
  EXPECT_EQ(list->header.AuthorNick, "小明");
  EXPECT_EQ(list->header.BuildTime, "2026-12-13 10:00:00");
  EXPECT_EQ(list->header.MenuType, 3);
  EXPECT_EQ(list->header.MenuWebUrl, "http://site/bbs/1.asp");
  EXPECT_EQ(list->header.MenuIntro, "第一行 第二行");
  // Three items pass the filters. The later "second.ogg" is dropped, leaving "SECOND.ogg", the
  // spelling seen first, at position 1.
  ASSERT_EQ(list->Count(), 2) << "a repeated item is kept once";
  EXPECT_EQ(list->Items()[1].name, "SECOND.ogg");
}

TEST(SiteSongTextTest, SongPageAndSungSong) {
  // Each '?' becomes a blank, <b> and </b> vanish, and <br> becomes CR LF.
  EXPECT_EQ(CleanSiteText("a?b<b>c</b><br>d"), "a bc\r\nd");
  const SiteSong page = ParseSongPage(CleanSiteText("歌曲名称: 【my%20song.mp3】<br>文件大小: 12345<br>"));
  // The bracketed name is percent-decoded, %20 becoming a blank.
  EXPECT_EQ(page.name, "my song.mp3");
  EXPECT_EQ(page.size, 12345);
  // Keys match regardless of letter case (Sing_Name, SING_SIZE). The bare "x" and the pair with an
  // empty key are passed over.
  const SiteSong sung = ParseSungSong(CleanSiteText("Sing_Name=a%20b.mp3&SING_SIZE=77&x&=y"));
  EXPECT_EQ(sung.name, "a b.mp3");
  EXPECT_EQ(sung.size, 77);
  // An absent or non-numeric size reads as 0.
  EXPECT_EQ(ParseSongPage("").size, 0);
  EXPECT_EQ(ParseSungSong("sing_size=lots").size, 0);
}

TEST(SiteMusicTextTest, HostileTextsNeverCrash) {
  // A fixed seed gives the same 3000 texts on every run, so a failure can be repeated.
  std::mt19937 random(17);
  const std::string pieces[] = {"\r", "\n", "\r\n", "*", kTerminator, "<br>", "?", "\xB2\xCB", "\xFF", "12",
                                "菜单", "=", "&", " ", "-", "a"};
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 400);
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (int n = length(random); n > 0; --n) text += pieces[pick(random)];
    const ForumMenu menu = ParseForumMenuPage(CleanSiteText(text));
    // Whatever the input, every surviving item must have a positive size and the file name must
    // hold no slash.
    for (const TAMusic& item : menu.items) ASSERT_GT(item.size, 0);
    EXPECT_EQ(menu.FileName().find('/'), std::string::npos);
    // The song parsers get the raw text, not the cleaned one, and need only return without
    // crashing.
    ParseSongPage(text);
    ParseSungSong(text);
  }
}

}  // namespace
}  // namespace corvane::media
