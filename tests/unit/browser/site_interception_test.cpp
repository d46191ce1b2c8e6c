/*
 * Checks how an address is matched against the configured site and radio hosts. A match yields an
 * action, a numbered sub-action, a text, and whether navigation stops. Counter parameters are
 * taken out before matching. Scheme, host, port and page path must all agree, regardless of case.
 * Many pages also have a form under "/auto/", and mms, rtsp and pnm addresses act on their own.
 */
#include "browser/site_interception.h"

#include <gtest/gtest.h>

namespace corvane::browser {
namespace {

// The site host carries a port, so the port is part of every site match.
const SiteHosts kHosts{"http://site.test:8080", "http://radio.test"};

TEST(SiteInterceptionTest, EverySitePrefixActs) {
  // The text is what follows the match. For music.asp it is the decoded name value, and for the
  // upload pages the musicmenu or music value. sing.asp gives its whole decoded query, and
  // play_show.asp gives b=2 out of a=1&b=2. A stream address gives itself in full. Rows with
  // cancel false leave navigation to go on.
  struct Case {
    std::string address;
    SiteAction action;
    int param;
    std::string text;
    bool cancel;
  } cases[] = {
      {"http://site.test:8080/home/music.asp?name=a%20b", SiteAction::kKeywordSearch, 1, "a b", true},
      {"http://site.test:8080/homepage/music.asp?name=x", SiteAction::kKeywordSearch, 1, "x", true},
      {"http://site.test:8080/auto/seamusic/music.asp?name=x", SiteAction::kKeywordSearch, 1, "x", true},
      {"http://site.test:8080/bbs/corvane_upload.asp?musicmenu=m1", SiteAction::kMusic, 0, "m1", true},
      {"http://site.test:8080/auto/menu/corvane_upload.asp?musicmenu=m1", SiteAction::kMusic, 0, "m1", true},
      {"http://site.test:8080/bbs/corvane_upmusic.asp?music=s", SiteAction::kMusic, 1, "s", true},
      {"http://site.test:8080/forum/corvane_upmusic.asp?music=s", SiteAction::kMusic, 1, "s", true},
      {"http://site.test:8080/auto/musicdiy/corvane_upmusic.asp?music=s", SiteAction::kMusic, 1, "s", true},
      {"http://site.test:8080/home/sing.asp?id=1%202", SiteAction::kMusic, 2, "id=1 2", true},
      {"http://site.test:8080/auto/homediy/sing.asp?id=3", SiteAction::kMusic, 2, "id=3", true},
      {"http://site.test:8080/radio/play_show.asp?a=1&b=2", SiteAction::kMusic, 2, "b=2", false},
      {"http://site.test:8080/auto/song/play_show.asp?a=1&b=2", SiteAction::kMusic, 2, "b=2", false},
      {"http://site.test:8080/bbs/relogin.asp", SiteAction::kForum, 0, "", true},
      {"http://site.test:8080/auto/relogin/relogin.asp?x", SiteAction::kForum, 0, "?x", true},
      {"http://site.test:8080/upfile", SiteAction::kForum, 1, "", true},
      {"http://site.test:8080/auto/upfile/upfile.asp", SiteAction::kForum, 1, "", true},
      {"http://site.test:8080/regppp.asp", SiteAction::kSiteMessage, 0, "", true},
      {"http://site.test:8080/auto/regppp/regppp.asp", SiteAction::kSiteMessage, 0, "", true},
      {"http://radio.test/online/corvane/radio.jsp?id=7", SiteAction::kRadio, 0, "id=7", true},
      {"http://radio.test/online/corvane/radio.asp?id=7", SiteAction::kRadio, 0, "id=7", true},
      {"http://site.test:8080/online/radio.jsp?id=7", SiteAction::kRadio, 0, "id=7", true},
      {"http://site.test:8080/auto/radio/radio.asp?id=7", SiteAction::kRadio, 0, "id=7", true},
      {"mms://stream.test/live", SiteAction::kRadio, 1, "mms://stream.test/live", true},
      {"rtsp://s/x", SiteAction::kRadio, 1, "rtsp://s/x", true},
      {"pnm://s/x", SiteAction::kRadio, 1, "pnm://s/x", true},
      {"http://site.test:8080/radio/sendmsg.asp?to=1", SiteAction::kSiteMessage, 1, "to=1", false},
      {"http://site.test:8080/auto/sendmsg/sendmsg.asp?to=1", SiteAction::kSiteMessage, 1, "to=1", false},
      {"http://site.test:8080/radio/selectfile.asp?f=1", SiteAction::kSiteMessage, 2, "f=1", false},
      {"http://site.test:8080/radio/admin/play/selectfile.asp?f=1", SiteAction::kSiteMessage, 4, "f=1", false},
      {"http://site.test:8080/radio/say2.asp?t=hi", SiteAction::kSiteMessage, 3, "t=hi", false},
  };
  for (const Case& c : cases) {
    const Interception got = MatchSiteAddress(c.address, kHosts);
    EXPECT_EQ(got.action, c.action) << c.address;
    EXPECT_EQ(got.param, c.param) << c.address;
    EXPECT_EQ(got.text, c.text) << c.address;
    EXPECT_EQ(got.cancel, c.cancel) << c.address;
  }
}

TEST(SiteInterceptionTest, OtherHostsAndLookAlikesDoNothing) {
  // Each look-alike fails on one point: another host, text after the port, another port, more path
  // after /upfile, the corvane radio page on the site host, or an unknown page.
  for (const char* address : {"http://evil.test/home/music.asp?name=x", "http://site.test:8080.evil/regppp.asp",
                              "http://site.test:8081/regppp.asp", "http://site.test:8080/upfile/more",
                              "http://site.test:8080/online/corvane/radio.jsp?id=1",
                              "http://site.test:8080/index.html"}) {
    EXPECT_EQ(MatchSiteAddress(address, kHosts).action, SiteAction::kNone) << address;
  }
  // No site configured: only the stream schemes act.
  EXPECT_EQ(MatchSiteAddress("http://site.test:8080/regppp.asp", SiteHosts{}).action, SiteAction::kNone);
}

TEST(SiteInterceptionTest, CounterPartsAreTakenOutBeforeMatching) {
  // The ext= parameter and its '&' are cut out of the query, and its value is kept as a counter
  // address.
  const CounterParts parts = TakeCounterParts("http://site.test:8080/home/music.asp?ext=http://c/1&name=x");
  EXPECT_EQ(parts.address, "http://site.test:8080/home/music.asp?name=x");
  EXPECT_EQ(parts.counters, std::vector<std::string>{"http://c/1"});
  // Without "&" the value runs to the end and navigation goes on.
  const CounterParts tail = TakeCounterParts("http://a/b?x=1&ext=http://c/2");
  // Here the '&' before ext stays, leaving the address ending in '&'.
  EXPECT_EQ(tail.address, "http://a/b?x=1&");
  EXPECT_EQ(tail.counters, std::vector<std::string>{"http://c/2"});
  EXPECT_TRUE(TakeCounterParts("http://a/").counters.empty());
}

// Scheme, host and the page paths match whatever their case; what follows
// them (a forum menu's title and songs, a stream's path, a counter page)
// arrives with its capitals.
TEST(SiteInterceptionTest, TextKeepsItsCaseWhileAddressesMatchWithoutCase) {
  // The musicmenu value is passed on still percent-encoded, so the text must equal this string
  // byte for byte, unlike the decoded name in the music.asp row.
  const std::string menu_text = "%B2%CB%B5%A5%B1%EA%CC%E2: %A1%BEOldies Mix%A1%BF<br>10000<br>Hey Jude.MP3";
  struct Case {
    std::string address;
    SiteAction action;
    int param;
    std::string text;
  } cases[] = {
      {"http://site.test:8080/bbs/corvane_upload.asp?musicmenu=" + menu_text, SiteAction::kMusic, 0, menu_text},
      {"HTTP://SITE.Test:8080/BBS/Corvane_Upload.asp?MusicMenu=" + menu_text, SiteAction::kMusic, 0, menu_text},
      {"http://site.test:8080/home/music.asp?name=The%20Beatles", SiteAction::kKeywordSearch, 1, "The Beatles"},
      {"http://site.test:8080/home/sing.asp?Sing_Name=Let%20It%20Be&Sing_size=7", SiteAction::kMusic, 2,
       "Sing_Name=Let It Be&Sing_size=7"},
      {"http://Radio.Test/online/corvane/radio.jsp?url=MMS://S/Live&name=FM", SiteAction::kRadio, 0,
       "url=MMS://S/Live&name=FM"},
      {"MMS://Stream.Test/Live/CH1", SiteAction::kRadio, 1, "MMS://Stream.Test/Live/CH1"},
      {"http://site.test:8080/UpFile", SiteAction::kForum, 1, ""},
  };
  for (const Case& c : cases) {
    const Interception got = MatchSiteAddress(c.address, kHosts);
    EXPECT_EQ(got.action, c.action) << c.address;
    EXPECT_EQ(got.param, c.param) << c.address;
    EXPECT_EQ(got.text, c.text) << c.address;
  }
  // Configured with capitals, the site still matches.
  EXPECT_EQ(MatchSiteAddress("http://site.test/regppp.asp", SiteHosts{"HTTP://Site.Test/", ""}).action,
            SiteAction::kSiteMessage);

  // The key EXT matches regardless of case. The counter value runs to the first '&', its own '?'
  // included.
  const CounterParts parts =
      TakeCounterParts("http://site.test:8080/bbs/corvane_upload.asp?EXT=http://C/Count.asp?Id=1&musicmenu=My%20Menu");
  EXPECT_EQ(parts.address, "http://site.test:8080/bbs/corvane_upload.asp?musicmenu=My%20Menu");
  EXPECT_EQ(parts.counters, std::vector<std::string>{"http://C/Count.asp?Id=1"});
  // The musicmenu text keeps its %20 because it is not decoded.
  EXPECT_EQ(MatchSiteAddress(parts.address, kHosts).text, "My%20Menu");
}

}  // namespace
}  // namespace corvane::browser
