// The community site's forum login and song pages against the real server:
// the client's scrambled account and encoded site name reverse at the site,
// only a logged-in account from its own address is greeted, and a song the
// client announced (code 47) shows on the account's page.
#include <gtest/gtest.h>

#include <httplib.h>

#include <random>

#include "platform/gbk_codec.h"
#include "server_process.h"
#include "test_client.h"
#include "upload/forum_login.h"
#include "upload/upload_account.h"

namespace corvane::testing {
namespace {

// Returns the text after the first occurrence of open, up to the next close. When open is absent
// it returns "<missing>", so a failed comparison prints a readable value. When close is absent,
// find gives npos, the length becomes huge, and substr takes the rest of the text.
std::string Between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t start = text.find(open);
  if (start == std::string::npos) return "<missing>";
  const std::size_t from = start + open.size();
  return text.substr(from, text.find(close, from) - from);
}

// Runs a thousand draws: accounts from 1 to just under 10^18, and site names of 1 to 20 lowercase
// letters. The fixed seed 2024 makes every run send the same sequence of paths.
TEST(ForumSite, ThousandRandomLoginsReverseAtTheSite) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  httplib::Client http("127.0.0.1", server.HttpPort());
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::int64_t> accounts(1, 999'999'999'999'999'999);
  std::uniform_int_distribution<int> letters('a', 'z');
  std::uniform_int_distribution<int> lengths(1, 20);
  for (int i = 0; i < 1000; ++i) {
    const std::int64_t account = accounts(random);
    std::string name;
    for (int n = lengths(random); n > 0; --n) name += static_cast<char>(letters(random));
    // The seeded generator is passed into the path builder as well, so the scrambled paths are as
    // repeatable as the drawn values.
    const auto page = http.Get(upload::ForumLoginPath(account, name, "nick", random));
    ASSERT_TRUE(page) << i;
    // Nothing logs in on this fresh server, so every draw is refused. The refusal page still
    // echoes the decoded account and site name in spans, and the two checks below compare those
    // spans with what was sent.
    EXPECT_EQ(page->status, 403) << "nobody of these is logged in";
    ASSERT_EQ(Between(page->body, "<span id=\"account\">", "</span>"), std::to_string(account)) << i;
    ASSERT_EQ(Between(page->body, "<span id=\"site\">", "</span>"), name) << i;
  }
  // An ID that is not a number gets 400. This keeps malformed input apart from a well-formed login
  // of an account that is not greeted (403).
  const auto bad = http.Get("/forum/login_user.asp?ID=ABC&Web=12");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
}

TEST(ForumSite, LoggedInAccountIsGreetedAndItsSongsShow) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  TestClient client(server);
  const Bytes registered = Register(client, "pw", "mysite");
  ASSERT_EQ(Status(registered), net::kReplyOk);
  // The new account number comes from field 130 of the registration reply. ParseNumber falls back
  // to 0 if the field does not parse.
  const std::int64_t account = net::ParseNumber(ReplyField(registered, 130), 0);
  ASSERT_EQ(Status(client.Login(account, "pw")), net::kReplyOk);
  std::mt19937 random(5);
  httplib::Client http("127.0.0.1", server.HttpPort());

  // The account registered "mysite". "othersite" is refused even though the account is logged in,
  // while "MySite" is greeted, so the site comparison ignores case.
  const auto wrong_site = http.Get(upload::ForumLoginPath(account, "othersite", "nick", random));
  ASSERT_TRUE(wrong_site);
  EXPECT_EQ(wrong_site->status, 403);
  const auto page = http.Get(upload::ForumLoginPath(account, "MySite", "nick", random));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200) << page->body;
  EXPECT_EQ(Between(page->body, "<b id=\"nick\">", "</b>"), "nick");
  const std::string cookie = page->get_header_value("Set-Cookie");
  // rfind with start position 0 matches only at the beginning, so this checks that the cookie
  // starts with corvane_forum=.
  ASSERT_EQ(cookie.rfind("corvane_forum=", 0), 0u) << cookie;

  // The description mixes allowed marks (&nbsp; and <br>) with a script tag. The check on the song
  // page expects the first two kept and the tag escaped.
  const Bytes song = upload::SongUploadedRecord("My Cover.MP3", 123456, std::to_string(account), "nick", 1,
                                                "la&nbsp;la<br><script>x</script>");
  EXPECT_EQ(Status(client.ToMain(song)), net::kReplyOk);
  TestClient stranger(server);
  // A second session that never logged in as this account announces a song in its name and gets a
  // failure reply.
  EXPECT_EQ(Status(stranger.ToMain(upload::SongUploadedRecord("fake.mp3", 1, std::to_string(account), "n", 0, ""))),
            net::kReplyFail)
      << "only the account's own session may announce its songs";
  // 6291456 bytes (6 × 1024 × 1024) is refused, while 123456 bytes above was accepted.
  const Bytes oversized = upload::SongUploadedRecord("big.mp3", 6291456, std::to_string(account), "n", 0, "");
  EXPECT_EQ(Status(client.ToMain(oversized)), net::kReplyFail);

  // Only the name=value part before the first ';' of Set-Cookie is sent back, which is the form a
  // Cookie request header takes.
  const auto songs = http.Get("/home/Song.asp", {{"Cookie", cookie.substr(0, cookie.find(';'))}});
  ASSERT_TRUE(songs);
  EXPECT_EQ(songs->status, 200);
  // The announced name "My Cover.MP3" appears only in lower case on the page.
  EXPECT_NE(songs->body.find("my cover.mp3"), std::string::npos) << "the name arrives lower-cased";
  EXPECT_NE(songs->body.find("la&nbsp;la<br>&lt;script&gt;"), std::string::npos) << songs->body;
  EXPECT_EQ(songs->body.find("fake.mp3"), std::string::npos);
  EXPECT_EQ(songs->body.find("big.mp3"), std::string::npos);
  // The same list is reachable without the cookie by putting the account number in ID. With
  // neither a cookie nor an ID, the page answers 403.
  const auto by_id = http.Get("/home/Song.asp?ID=" + std::to_string(account));
  ASSERT_TRUE(by_id);
  EXPECT_NE(by_id->body.find("my cover.mp3"), std::string::npos);
  const auto nobody = http.Get("/home/Song.asp");
  ASSERT_TRUE(nobody);
  EXPECT_EQ(nobody->status, 403);
}

// The pages the client's help menu opens are there for anyone, in GBK.
TEST(ForumSite, TheForumFrontAndTheOnlineHelpAreServed) {
  ServerProcess server;
  ASSERT_TRUE(server.Start());
  httplib::Client http("127.0.0.1", server.HttpPort());
  // Each entry pairs a path with the title and one piece of text its page must contain. The page
  // bodies are converted from GBK to UTF-8 before searching, because the literals here are UTF-8.
  const struct {
    const char* path;
    const char* title;
    const char* text;
  } pages[] = {{"/bbs", "岚川论坛", "/home/MenuList.asp"}, {"/help.asp", "岚川在线帮助", "文件搜索"}};
  for (const auto& page : pages) {
    const auto got = http.Get(page.path);
    ASSERT_TRUE(got) << page.path;
    EXPECT_EQ(got->status, 200) << page.path;
    const std::string body = platform::GbkToUtf8(got->body);
    EXPECT_NE(body.find(std::string("<title>") + page.title + "</title>"), std::string::npos) << body;
    EXPECT_NE(body.find(page.text), std::string::npos) << body;
  }
}

}  // namespace
}  // namespace corvane::testing
