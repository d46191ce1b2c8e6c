// The forum login's account scrambling and site-name encoding come back to
// what went in, and nothing else reads as an account.
#include <gtest/gtest.h>

#include <random>

#include "upload/forum_login.h"

namespace corvane::upload {
namespace {

TEST(ForumLogin, ScrambledAccountsComeBack) {
  // A fixed seed makes all 2000 rounds repeatable. The first three accounts are 10000 to 10002,
  // and the rest are random values of up to 18 digits.
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> accounts(1, 999'999'999'999'999'999);
  for (int i = 0; i < 2000; ++i) {
    const std::int64_t account = i < 3 ? std::int64_t{10000} + i : accounts(random);
    const std::string scrambled = ScrambleAccount(account, random);
    ASSERT_FALSE(scrambled.empty());
    EXPECT_TRUE(scrambled.front() >= '0' && scrambled.front() <= '9') << "nothing is put before the first digit";
    int inserted = 0;
    for (char c : scrambled) {
      if (c >= '0' && c <= '9') continue;
      ++inserted;
      // Inserted characters are uppercase letters or '[' through '`', and there must be exactly
      // kScrambleInserts of them.
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '[' && c <= '`')) << scrambled;
    }
    EXPECT_EQ(inserted, kScrambleInserts);
    EXPECT_EQ(UnscrambleAccount(scrambled), account) << scrambled;
  }
  // None of these texts decodes to an account; the string of 60 nines is too large for
  // std::int64_t.
  for (const std::string& bad :
       {std::string(), std::string("ABC"), std::string("1"), std::string("0"), std::string(60, '9')})
    EXPECT_EQ(UnscrambleAccount(bad), std::nullopt) << bad;
}

TEST(ForumLogin, SiteNamesAndTheAddress) {
  for (const std::string name : {"", "a", "myradio", "x-1.y", "\xc4\xe3\xba\xc3"}) {
    const std::string encoded = EncodeSiteName(name);
    // Every byte, including the non-ASCII ones, becomes 4 characters, so decoding gives back
    // exactly the input bytes.
    EXPECT_EQ(encoded.size(), name.size() * 4);
    EXPECT_EQ(DecodeSiteName(encoded), name);
  }
  std::mt19937 random(1);
  const std::string path = ForumLoginPath(10000, "me", "\xd5\xc5 san&x=1", random);
  EXPECT_EQ(path.rfind("/forum/login_user.asp?ID=", 0), 0u) << path;
  // The nickname is percent-encoded byte by byte, so the space becomes %20 and '&' and '=' cannot
  // start new query fields. The check at 599 shows unreserved characters passing through while '/'
  // is encoded.
  EXPECT_NE(path.find("&Web=" + EncodeSiteName("me") + "&Nick=%D5%C5%20san%26x%3D1"), std::string::npos) << path;
  EXPECT_EQ(PercentEncode("aZ09-._~ /"), "aZ09-._~%20%2F");
}

}  // namespace
}  // namespace corvane::upload
