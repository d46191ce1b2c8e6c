/*
 * Checks recognising and normalising ppp addresses, and the TPPWebAdm cache. The cache resolves a
 * ppp name through a passed-in lookup, keeps each name's answer, and maps real addresses back to
 * their ppp form for display.
 */
#include "browser/ppp_cache.h"

#include <gtest/gtest.h>

namespace corvane::browser {
namespace {

TEST(PppCacheTest, RecognisesAndSplitsNames) {
  EXPECT_TRUE(IsPppAddress("HTTP://PPP.alice.com"));
  EXPECT_TRUE(IsPppAddress("ppp.alice.com/x"));
  EXPECT_TRUE(IsPppAddress("ppp://alice"));
  EXPECT_FALSE(IsPppAddress("http://www.ppp.com"));
  const PppParts parts = SplitPppAddress(NormalisePppAddress("ppp.alice.com/music/a.html"));
  EXPECT_EQ(parts.host, "http://ppp.alice.com");
  EXPECT_EQ(parts.path, "/music/a.html");
  EXPECT_EQ(parts.name, "alice");
  EXPECT_EQ(NormalisePppAddress("ppp://bob/x/"), "http://ppp.bob.com/x");
  EXPECT_EQ(SplitPppAddress("http://ppp.bob.net").path, "");
}

TEST(PppCacheTest, AnswersBecomeOutcomesAndAddressesAreCached) {
  TPPWebAdm cache;
  int asked = 0;
  auto ask = [&](const std::string& name) {
    ++asked;
    if (name == "alice") return std::string("http://site/ppp/alice/");
    if (name == "gone") return std::string("已下线");
    if (name == "busy") return std::string("@");
    return std::string();
  };
  // The answer's trailing slash joins the page path, giving ".../alice/a.html". The name is cached
  // regardless of case, and only answers that are addresses are kept, so Size is 1.
  const PppResult first = cache.Resolve("http://ppp.alice.com/a.html", ask);
  EXPECT_EQ(first.outcome, PppOutcome::kOpen);
  EXPECT_EQ(first.address, "http://site/ppp/alice/a.html");
  EXPECT_EQ(cache.Resolve("PPP.ALICE.COM", ask).address, "http://site/ppp/alice");
  EXPECT_EQ(asked, 1);  // the second came from the cache
  // A fixed offline text, "@" and an empty answer give the three failure outcomes.
  EXPECT_EQ(cache.Resolve("ppp.gone.com", ask).outcome, PppOutcome::kOffline);
  EXPECT_EQ(cache.Resolve("ppp.busy.com", ask).outcome, PppOutcome::kBusy);
  EXPECT_EQ(cache.Resolve("ppp.nobody.com", ask).outcome, PppOutcome::kUnregistered);
  EXPECT_EQ(cache.Size(), 1u);
  EXPECT_EQ(PppFailureText(PppOutcome::kUnregistered, "http://ppp.nobody.com"),
            "您所访问的网站: http://ppp.nobody.com 暂未注册,不能进行访问!");
  EXPECT_EQ(PppFailureCaption(PppOutcome::kBusy), "网络阻塞");
}

TEST(PppCacheTest, RefreshMarkerAsksAgain) {
  TPPWebAdm cache;
  int asked = 0;
  auto ask = [&](const std::string&) {
    ++asked;
    return "http://host" + std::to_string(asked);
  };
  cache.Resolve("ppp.alice.com", ask);
  // The " -u" marker asks again and replaces the cached entry instead of adding one. Forget
  // accepts any address of that name.
  const PppResult again = cache.Resolve("http://ppp.alice.com -u", ask);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(again.address, "http://host2");
  EXPECT_EQ(cache.Size(), 1u);
  cache.Forget("ppp.alice.com/x.html");
  EXPECT_EQ(cache.Size(), 0u);
}

TEST(PppCacheTest, DisplayShowsThePppForm) {
  TPPWebAdm cache;
  cache.Resolve("ppp.alice.com", [](const std::string&) { return std::string("http://site/ppp/alice"); });
  // A cached target is matched regardless of case and shown in ppp form. about: and file:
  // addresses stay whole, and other addresses lose a trailing slash.
  EXPECT_EQ(cache.DisplayAddress("http://SITE/ppp/alice/song.html"), "http://ppp.alice.com/song.html");
  EXPECT_EQ(cache.DisplayAddress("about:blank"), "about:blank");
  EXPECT_EQ(cache.DisplayAddress("file:///tmp/x/"), "file:///tmp/x/");
  EXPECT_EQ(cache.DisplayAddress("http://other/"), "http://other");
}

}  // namespace
}  // namespace corvane::browser
