// The holder's record of completed file-information exchanges: exact match on
// address, file and account, forgotten when unused, bounded.
#include "share/digest_exchanges.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane::share {
namespace {

// A record matches only when all four values agree, and Forget removes it.
TEST(DigestExchangesTest, OnlyTheExactAddressFileAndAccountCount) {
  std::int64_t now = 0;
  DigestExchanges exchanges([&now] { return now; });
  exchanges.Record("10.0.0.7", 7000, "F", 7);
  EXPECT_TRUE(exchanges.Completed("10.0.0.7", 7000, "F", 7));
  EXPECT_FALSE(exchanges.Completed("10.0.0.7", 7001, "F", 7));
  EXPECT_FALSE(exchanges.Completed("10.0.0.8", 7000, "F", 7));
  EXPECT_FALSE(exchanges.Completed("10.0.0.7", 7000, "G", 7));
  EXPECT_FALSE(exchanges.Completed("10.0.0.7", 7000, "F", 8));
  exchanges.Forget("10.0.0.7", 7000, "F", 7);
  EXPECT_FALSE(exchanges.Completed("10.0.0.7", 7000, "F", 7));
}

TEST(DigestExchangesTest, UseKeepsAnExchangeAndSilenceForgetsIt) {
  std::int64_t now = 0;
  DigestExchanges exchanges([&now] { return now; });
  exchanges.Record("10.0.0.7", 7000, "F", 7);
  // A successful Completed restarts the wait, so the record survives each further kForgetAfterMs;
  // only a wait one millisecond longer forgets it, and Count falls to 0.
  now += DigestExchanges::kForgetAfterMs;
  EXPECT_TRUE(exchanges.Completed("10.0.0.7", 7000, "F", 7));  // used: counts from now
  now += DigestExchanges::kForgetAfterMs;
  EXPECT_TRUE(exchanges.Completed("10.0.0.7", 7000, "F", 7));
  now += DigestExchanges::kForgetAfterMs + 1;
  EXPECT_FALSE(exchanges.Completed("10.0.0.7", 7000, "F", 7));
  EXPECT_EQ(exchanges.Count(), 0u);
}

// Once the table is full, using port 7000 makes 7001 the least recently used, so ten new records
// evict the ten least recently used, 7001 among them, while 7000 stays and the count stays at the
// maximum.
TEST(DigestExchangesTest, TheLeastRecentlyUsedMakesWay) {
  std::int64_t now = 0;
  DigestExchanges exchanges([&now] { return now; });
  for (std::size_t i = 0; i < DigestExchanges::kMaxExchanges; ++i)
    exchanges.Record("10.0.0.7", 7000 + static_cast<int>(i), "F", 7);
  EXPECT_TRUE(exchanges.Completed("10.0.0.7", 7000, "F", 7));  // now the most recent
  for (int i = 0; i < 10; ++i) exchanges.Record("10.0.0.9", 9000 + i, "F", 9);
  EXPECT_EQ(exchanges.Count(), DigestExchanges::kMaxExchanges);
  EXPECT_TRUE(exchanges.Completed("10.0.0.7", 7000, "F", 7));
  EXPECT_FALSE(exchanges.Completed("10.0.0.7", 7001, "F", 7));
  EXPECT_TRUE(exchanges.Completed("10.0.0.9", 9009, "F", 9));
}

}  // namespace
}  // namespace corvane::share
