// Uploading a music menu: the file list and introduction HTML, the record and
// its 4000-character cut, the checks in their order, the questions, and the
// enciphered daily counter that refuses the eleventh upload of a day.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/text_list.h"
#include "media/menu_upload.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"
#include "platform/ini_file.h"
#include "support_temp_dir.h"

namespace corvane::media {
namespace {
using corvane::testing::TempDir;

// Items makes `count` network entries whose names contain a space and whose sizes count up from
// 4000000.
std::vector<TAMusic> Items(int count) {
  std::vector<TAMusic> items;
  for (int i = 0; i < count; ++i) items.push_back(NetworkMusic("第" + std::to_string(i) + "首 歌曲.mp3", 4000000 + i));
  return items;
}

// GoodFacts passes every check: three items, a .pmu path whose name gives the title, the author
// equal to the own account, exactly 2000 points, not a system group, and no uploads today.
MenuUploadFacts GoodFacts() {
  MenuUploadFacts facts;
  facts.item_count = 3;
  facts.file_path = "/home/u/PlayMenu/老歌-10001.pmu";
  facts.author_id = "10001";
  facts.own_account = "10001";
  facts.points = 2000;
  return facts;
}

// Menu builds an upload whose intro contains a CRLF and a space, the two things that turn into
// HTML.
MenuUpload Menu(int items) {
  MenuUpload menu;
  menu.name = "老歌";
  const std::vector<TAMusic> list = Items(items);
  menu.file_list = MenuFileListHtml(list);
  menu.author_id = "10001";
  menu.author_nick = "小明";
  menu.build_time = "2026-12-13 10:00:00";
  menu.menu_type = 3;
  menu.intro = "第一行\r\n第二 行";
  return menu;
}

// A window that records every dialog and answers from a script.
struct ScriptedDialogs {
  std::vector<std::string> shown;  // caption: text
  std::vector<bool> answers;       // for each question in turn
  // Dialogs returns three callbacks, one for refusals, one for questions and one for information;
  // each records "caption: text", and questions take answers in turn, answering no once the script
  // runs out.
  MenuUploadDialogs Dialogs() {
    return {[this](const MenuUploadRefusal& refusal) { shown.push_back(std::string(kMenuUploadRefusalCaption) + ": " + refusal.text); },
            [this](const std::string& text, const std::string& caption) {
              shown.push_back(caption + ": " + text);
              const bool yes = answers.empty() ? false : answers.front();
              if (!answers.empty()) answers.erase(answers.begin());
              return yes;
            },
            [this](const std::string& text, const std::string& caption) { shown.push_back(caption + ": " + text); }};
  }
};

// FieldText parses a record and returns one tag's text converted back from wire GBK.
std::string FieldText(const net::Bytes& record, std::int32_t tag) {
  return net::FromWireText(net::TSocketTransmitParams({}, record).Text(tag));
}

TEST(MenuUploadTest, FileListAndIntroductionAsTheForumShowsThem) {
  const std::vector<TAMusic> items = {NetworkMusic("a b.mp3", 1234), NetworkMusic("c.mp3", 12345678901)};
  // Each size is padded with &nbsp; to twelve columns: 1234 gets eight, 12345678901 gets one, and
  // spaces in names also become &nbsp;.
  EXPECT_EQ(MenuFileListHtml(items),
            "&nbsp;&nbsp;<b>文件大小</b>&nbsp;&nbsp;&nbsp;&nbsp;*&nbsp;&nbsp;&nbsp;<b>文件名</b>&nbsp;&nbsp;<br>"
            "____________________________________________<br><br>"
            "1234&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;*&nbsp;&nbsp;&nbsp;a&nbsp;b.mp3<br>"
            "12345678901&nbsp;*&nbsp;&nbsp;&nbsp;c.mp3<br>");
  // CRLF becomes <br> and a space becomes &nbsp;; the s of <script is written as &#115;, and the
  // closing tag does not appear.
  EXPECT_EQ(MenuIntroHtml("好 歌\r\n<script>x</script>"), "好&nbsp;歌<br><&#115;cript>x");
  // Intro HTML is cut to kMaxMenuHtmlChars characters, not bytes.
  EXPECT_EQ(app::CharCount(MenuIntroHtml(std::string(5000, 'x'))), kMaxMenuHtmlChars);
}

TEST(MenuUploadTest, RecordCarriesEveryFieldInGbk) {
  // Tag 153 carries the name, 200 the file list, 51 and 99 the author id and nick, 86 the build
  // time, 79 the type, and 202 the intro already turned into HTML.
  const net::Bytes record = MenuUploadRecord(Menu(2));
  const net::TSocketTransmitParams params({}, record);
  EXPECT_EQ(params.Code(), kMenuUploadCode);
  EXPECT_EQ(FieldText(record, 153), "老歌");
  EXPECT_EQ(FieldText(record, 200), Menu(2).file_list);
  EXPECT_EQ(FieldText(record, 51), "10001");
  EXPECT_EQ(FieldText(record, 99), "小明");
  EXPECT_EQ(FieldText(record, 86), "2026-12-13 10:00:00");
  EXPECT_EQ(FieldText(record, 79), "3");
  EXPECT_EQ(FieldText(record, 202), "第一行<br>第二&nbsp;行");
  // The raw field bytes equal the GBK encoding, not the UTF-8 string.
  EXPECT_EQ(params.Text(153), net::ToWireText("老歌")) << "texts travel in GBK";
}

TEST(MenuUploadTest, UploadOfAMenuTakesItsNameItemsAndHeader) {
  // The name is the file stem without its last dash-separated part, so 老歌-新-10001 gives 老歌-新;
  // network and local items are both listed.
  TAMusicList list("/home/u/PlayMenu/老歌-新-10001.pmu");
  list.header = FreshHeader("10001", "小明", "2026-12-13 10:00:00");
  list.header.MenuType = 5;
  list.header.MenuIntro = "简介";
  list.Add(NetworkMusic("a.mp3", 10));
  list.Add(LocalMusic("b.mp3", 20, "/music/b.mp3"));
  const MenuUpload upload = MenuUploadOf(list);
  EXPECT_EQ(upload.name, "老歌-新");
  EXPECT_EQ(upload.file_list, MenuFileListHtml(list.Items()));
  EXPECT_EQ(upload.author_id, "10001");
  EXPECT_EQ(upload.author_nick, "小明");
  EXPECT_EQ(upload.build_time, "2026-12-13 10:00:00");
  EXPECT_EQ(upload.menu_type, 5);
  EXPECT_EQ(upload.intro, "简介");
}

TEST(MenuUploadTest, ChecksRefuseInTheirOrder) {
  // Every check failing at once; each fix uncovers the next message.
  MenuUploadFacts facts;
  facts.file_path = "";
  facts.author_id = "2";
  facts.own_account = "1";
  facts.points = 1999;
  facts.system_group = true;
  facts.uploads_today = 10;
  const std::vector<std::pair<std::function<void()>, std::string>> steps = {
      {[&] { facts.item_count = 1; }, "音乐菜单里没有文件,不能上传."},
      {[&] { facts.file_path = "x-1.pmu"; }, "音乐菜单标题为空,不能上传."},
      {[&] { facts.author_id = "1"; }, "作者帐号不是自己的音乐菜单不能上传."},
      {[&] { facts.points = 2000; }, "积分少于2000分的用户不能上传音乐菜单."},
      {[&] { facts.system_group = false; }, "系统类别\"我的最爱\"下的音乐菜单不可以上传，请上传其它类别下的音乐菜单."},
      {[&] { facts.uploads_today = 9; }, "每天只能上传10个音乐菜单,不能再上传!"},
  };
  // Each round expects the next message, checks that only the system-group refusal is marked as
  // information, then clears that one condition.
  for (const auto& [fix, message] : steps) {
    const std::optional<MenuUploadRefusal> refusal = CheckMenuUpload(facts);
    ASSERT_TRUE(refusal) << message;
    EXPECT_EQ(refusal->text, message);
    EXPECT_EQ(refusal->information, message.starts_with("系统类别"));
    fix();
  }
  // Once every condition is cleared, the check returns no refusal.
  EXPECT_FALSE(CheckMenuUpload(facts));
}

// With 300 items the list is too long; after yes to the confirm question and to the length
// question, one record is sent whose list is the first kMaxMenuHtmlChars characters of the full
// one.
TEST(MenuUploadTest, ThreeHundredItemsAreCutToFourThousandCharactersAfterTheUserConfirms) {
  TempDir dir;
  const MenuUploadCounter counter(dir.path());
  const MenuUpload menu = Menu(300);
  ASSERT_TRUE(MenuFileListTooLong(menu.file_list));
  ScriptedDialogs window{{}, {true, true}};
  std::vector<net::Bytes> sent;
  ASSERT_TRUE(RunMenuUpload(GoodFacts(), menu, counter, "2026-12-13", window.Dialogs(),
                            [&](net::Bytes record) { sent.push_back(std::move(record)); }));
  ASSERT_EQ(sent.size(), 1u);
  const std::string list = FieldText(sent[0], 200);
  EXPECT_EQ(app::CharCount(list), kMaxMenuHtmlChars);
  EXPECT_TRUE(menu.file_list.starts_with(list));
  ASSERT_EQ(window.shown.size(), 3u);
  // The confirm question shows the count read from the facts, here 0, and the success message
  // shows the new count, here 1.
  EXPECT_EQ(window.shown[0], "确定上传: 您是否要上传音乐菜单《 老歌 》?\r\n\r\n注:每天只能上传10个音乐菜单,今天已上传0次!");
  EXPECT_TRUE(window.shown[1].starts_with("信息过长: 您要上传的音乐菜单中的文件列表过多"));
  EXPECT_EQ(window.shown[2], "上传成功: 上传成功!今天第 1 次上传音乐菜单!\r\n\r\n注:每天只能上传10个音乐菜单");
}

// The count rises as soon as the first question gets yes, so a no to the length question returns
// false and sends nothing but still leaves the day at 1.
TEST(MenuUploadTest, NoToTheLengthQuestionStillCountsTheUpload) {
  TempDir dir;
  const MenuUploadCounter counter(dir.path());
  ScriptedDialogs window{{}, {true, false}};
  bool sent = false;
  EXPECT_FALSE(RunMenuUpload(GoodFacts(), Menu(300), counter, "2026-12-13", window.Dialogs(),
                             [&](net::Bytes) { sent = true; }));
  EXPECT_FALSE(sent);
  EXPECT_EQ(counter.Read("2026-12-13"), 1);
  // No to the first question counts nothing; a short list asks once.
  ScriptedDialogs refusing{{}, {false}};
  // A no to the first question sends nothing and leaves the count at 1.
  EXPECT_FALSE(RunMenuUpload(GoodFacts(), Menu(3), counter, "2026-12-13", refusing.Dialogs(), [&](net::Bytes) { sent = true; }));
  EXPECT_EQ(counter.Read("2026-12-13"), 1);
  ScriptedDialogs short_list{{}, {true}};
  EXPECT_TRUE(RunMenuUpload(GoodFacts(), Menu(3), counter, "2026-12-13", short_list.Dialogs(), [&](net::Bytes) { sent = true; }));
  EXPECT_EQ(short_list.shown.size(), 2u) << "no length question for a short list";
  EXPECT_EQ(counter.Read("2026-12-13"), 2);
}

// Each run reads today's count from the counter into the facts, so after ten successes the
// eleventh is stopped by the daily-limit check with only the refusal shown and no question asked.
TEST(MenuUploadTest, EleventhUploadOfADayIsRefusedAndTheNextDayStartsAgain) {
  TempDir dir;
  const MenuUploadCounter counter(dir.path());
  auto upload = [&](const std::string& day, ScriptedDialogs& window) {
    MenuUploadFacts facts = GoodFacts();
    facts.uploads_today = counter.Read(day);
    return RunMenuUpload(facts, Menu(3), counter, day, window.Dialogs(), [](net::Bytes) {});
  };
  for (int i = 1; i <= 10; ++i) {
    ScriptedDialogs window{{}, {true}};
    ASSERT_TRUE(upload("2026-12-13", window)) << i;
    EXPECT_EQ(window.shown.back(), "上传成功: 上传成功!今天第 " + std::to_string(i) +
                                       " 次上传音乐菜单!\r\n\r\n注:每天只能上传10个音乐菜单");
  }
  ScriptedDialogs eleventh{{}, {true}};
  EXPECT_FALSE(upload("2026-12-13", eleventh));
  EXPECT_EQ(eleventh.shown, std::vector<std::string>{"不能上传: 每天只能上传10个音乐菜单,不能再上传!"});
  // The count is kept per day, so a new date starts from 0.
  EXPECT_EQ(counter.Read("2026-12-14"), 0);
  ScriptedDialogs next_day{{}, {true}};
  EXPECT_TRUE(upload("2026-12-14", next_day));
  EXPECT_EQ(counter.Read("2026-12-14"), 1);
}

// The counter lives in CorvaneOption.ini under MenuUp, with Day and Count each hex-enciphered with
// the command key, so the file never shows the plain date.
TEST(MenuUploadTest, CounterIsEncipheredAndAMissingCountOfTodayReadsAsTen) {
  TempDir dir;
  const MenuUploadCounter counter(dir.path());
  counter.Add("2026-12-13");
  const std::filesystem::path file = dir / "CorvaneOption.ini";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("2026"), std::string::npos) << text.str();
  platform::IniFile ini(file);
  EXPECT_EQ(net::HexDecipher(ini.ReadString("MenuUp", "Day"), net::CommandKey()), "2026-12-13");
  EXPECT_EQ(net::HexDecipher(ini.ReadString("MenuUp", "Count"), net::CommandKey()), "1");
  ini.WriteString("MenuUp", "Count", "not hex");
  ini.Save();
  // A Count that does not decipher reads as kMaxMenuUploadsPerDay for the stored day, which blocks
  // further uploads; any other day still reads 0.
  EXPECT_EQ(counter.Read("2026-12-13"), kMaxMenuUploadsPerDay);
  EXPECT_EQ(counter.Read("2026-12-14"), 0);
}

}  // namespace
}  // namespace corvane::media
