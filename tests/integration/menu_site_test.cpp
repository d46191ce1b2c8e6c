// Music menus on the community site, against the real server: a menu the
// client uploads (code 42) shows on the menu list and on its own page, and the
// page's download link parses back into the same menu. Only the account's own
// session may upload; whatever an upload carries shows only as text, line
// breaks, bold marks and blanks.
#include <gtest/gtest.h>

#include <httplib.h>

#include "app/text_list.h"
#include "media/menu_upload.h"
#include "media/site_music_text.h"
#include "net/wire_text.h"
#include "server_process.h"
#include "test_client.h"

namespace corvane::testing {
namespace {

// Prefix of the link on a menu page that hands the menu to the client. DownloadText takes
// everything after it up to the closing quote.
constexpr const char* kDownloadPrefix = "/bbs/corvane_upload.asp?musicmenu=";

// Converts page bytes from wire text so they can be searched with the UTF-8 literals here and
// printed readably when a check fails.
std::string Utf8(const std::string& gbk) { return net::FromWireText(gbk); }

// The page a link of the list page leads to.
std::string MenuLink(const std::string& list_page, const std::string& name) {
  // Finds the anchor whose text is the name, encoded as wire text, then the nearest preceding
  // href=" (6 characters). It returns the URL between them, or an empty string when the name is
  // not on the page.
  const std::size_t at = list_page.find("\">" + net::ToWireText(name) + "</a>");
  if (at == std::string::npos) return {};
  const std::size_t href = list_page.rfind("href=\"", at);
  return list_page.substr(href + 6, at - href - 6);
}

// The text the download link hands to the client, percent-decoded.
std::string DownloadText(const std::string& menu_page) {
  const std::size_t at = menu_page.find(std::string("href=\"") + kDownloadPrefix);
  if (at == std::string::npos) return {};
  const std::size_t from = at + 6 + std::string(kDownloadPrefix).size();
  // decode_url is called with false, so percent escapes are decoded but '+' stays a plus sign.
  return httplib::detail::decode_url(menu_page.substr(from, menu_page.find('"', from) - from), false);
}

struct LoggedIn {
  ServerProcess server;
  std::unique_ptr<TestClient> client;
  std::int64_t account = 0;
  // Starts a server, registers an account with nickname 小明 in field 99 and logs it in. account
  // stays 0 if registration or login fails, which is why each test first asserts it is nonzero.
  LoggedIn() {
    if (!server.Start()) return;
    client = std::make_unique<TestClient>(server);
    const Bytes registered = Register(*client, "pw", "", nullptr, {{99, net::ToWireText("小明")}});
    account = net::ParseNumber(ReplyField(registered, 130), 0);
    if (Status(client->Login(account, "pw")) != net::kReplyOk) account = 0;
  }
};

// The item names mix Chinese text, blanks, markup characters and '&', which makes the page
// escaping and the parse-back both visible. The intro carries a CRLF line break.
media::MenuUpload SampleMenu(std::int64_t account) {
  const std::vector<media::TAMusic> items = {
      media::NetworkMusic("月亮代表我的心.mp3", 4012345), media::NetworkMusic("Song of Joy.ogg", 987654),
      media::NetworkMusic("a&b <i>.mp3", 321), media::NetworkMusic("老歌 第 2 首.wma", 5555555)};
  media::MenuUpload menu;
  menu.name = "怀旧 Classics";
  menu.file_list = media::MenuFileListHtml(items);
  menu.author_id = std::to_string(account);
  // The site ignores this value and shows the account's own nickname, 小明, as the check on the page
  // confirms.
  menu.author_nick = "冒充者";  // the site shows the account's own nickname
  menu.build_time = "2026-12-13 10:11:12";
  menu.menu_type = 4;
  menu.intro = "第一行 on top\r\n第二行";
  return menu;
}

TEST(MenuSite, UploadedMenuShowsOnItsPageAndParsesBack) {
  LoggedIn user;
  ASSERT_NE(user.account, 0);
  const media::MenuUpload menu = SampleMenu(user.account);
  EXPECT_EQ(Status(user.client->ToMain(media::MenuUploadRecord(menu))), net::kReplyOk);

  httplib::Client http("127.0.0.1", user.server.HttpPort());
  const auto list = http.Get("/home/MenuList.asp?ID=" + std::to_string(user.account));
  ASSERT_TRUE(list);
  ASSERT_EQ(list->status, 200);
  const std::string link = MenuLink(list->body, menu.name);
  ASSERT_TRUE(link.starts_with("/home/Menu.asp?ID=")) << Utf8(list->body);

  const auto page = http.Get(link);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  const std::string shown = Utf8(page->body);
  EXPECT_NE(shown.find("菜单标题: 【怀旧 Classics】"), std::string::npos) << shown;
  EXPECT_NE(shown.find("作者昵称: 小明"), std::string::npos);
  EXPECT_NE(shown.find("S&#111;ng&nbsp;of&nbsp;Joy.ogg"), std::string::npos) << "disarmed letters show as letters";
  EXPECT_NE(shown.find("a&amp;b&nbsp;&lt;i&gt;.mp3"), std::string::npos) << "names are text, never markup";

  // The download text is cleaned and parsed back. Every field must match the upload, except that
  // the nickname is the account's own and the intro loses its CRLF, joining the two lines.
  const media::ForumMenu parsed = media::ParseForumMenuPage(media::CleanSiteText(DownloadText(page->body)));
  EXPECT_EQ(parsed.title, menu.name);
  EXPECT_EQ(parsed.author_id, std::to_string(user.account));
  EXPECT_EQ(parsed.author_nick, "小明");
  EXPECT_EQ(parsed.build_time, menu.build_time);
  EXPECT_EQ(parsed.menu_type, 4);
  EXPECT_EQ(parsed.intro, "第一行 on top第二行");
  std::vector<std::pair<std::string, std::int64_t>> items;
  for (const media::TAMusic& item : parsed.items) items.emplace_back(item.name, item.size);
  EXPECT_EQ(items, (std::vector<std::pair<std::string, std::int64_t>>{{"月亮代表我的心.mp3", 4012345},
                                                                      {"Song of Joy.ogg", 987654},
                                                                      {"a&b <i>.mp3", 321},
                                                                      {"老歌 第 2 首.wma", 5555555}}));
}

TEST(MenuSite, OnlyTheOwnSessionUploadsAndHostileTextStaysText) {
  LoggedIn user;
  ASSERT_NE(user.account, 0);
  media::MenuUpload menu = SampleMenu(user.account);
  TestClient stranger(user.server);
  // A session that never logged in as the account is refused. Menu type 14 and the name "../x" are
  // refused too, even from the account's own session.
  menu.name = "stolen";
  EXPECT_EQ(Status(stranger.ToMain(media::MenuUploadRecord(menu))), net::kReplyFail)
      << "only the account's own session may upload its menus";
  menu.name = "bad type";
  menu.menu_type = 14;
  EXPECT_EQ(Status(user.client->ToMain(media::MenuUploadRecord(menu))), net::kReplyFail);
  menu.menu_type = 0;
  menu.name = "../x";
  EXPECT_EQ(Status(user.client->ToMain(media::MenuUploadRecord(menu))), net::kReplyFail);

  // A client that skips the disarming: the raw record still shows as text.
  net::RecordBuilder raw(media::kMenuUploadCode);
  raw.Add(153, "<img src=x onerror=alert(1)>")
      .Add(200, "1&nbsp;*&nbsp;<img src=x onerror=alert(1)><br><b>x</b>")
      .Add(51, std::to_string(user.account))
      .Add(99, "n")
      .Add(86, "\"><script>")
      .Add(79, "0")
      .Add(202, "<iframe src=//evil></iframe>");
  EXPECT_EQ(Status(user.client->ToMain(raw.Take())), net::kReplyOk);
  httplib::Client http("127.0.0.1", user.server.HttpPort());
  const auto list = http.Get("/home/MenuList.asp");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->body.find("stolen"), std::string::npos);
  EXPECT_EQ(list->body.find("bad type"), std::string::npos);
  EXPECT_EQ(list->body.find("<img"), std::string::npos);
  // The hostile name is listed only in escaped form, so the link is found by that form.
  const std::string link = MenuLink(list->body, "&lt;img src=x onerror=alert(1)&gt;");
  ASSERT_FALSE(link.empty()) << Utf8(list->body);
  const auto page = http.Get(link);
  ASSERT_TRUE(page);
  for (const char* markup : {"<script", "<img", "<iframe"})
    EXPECT_EQ(page->body.find(markup), std::string::npos) << markup << "\n" << Utf8(page->body);
  EXPECT_NE(page->body.find("<b>x</b>"), std::string::npos) << "bold marks stay";
  // An ID with no menu and an ID that is not a plain number both answer 404.
  const auto missing = http.Get("/home/Menu.asp?ID=999999");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  const auto bad = http.Get("/home/Menu.asp?ID=1%20OR%201");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 404);
}

}  // namespace
}  // namespace corvane::testing
