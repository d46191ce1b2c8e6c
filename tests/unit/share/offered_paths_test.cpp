// The sender's table of offers: what it allows, for how long, and how it is bounded.
#include "share/offered_paths.h"

#include <gtest/gtest.h>

#include <atomic>

namespace corvane::share {
namespace {

class OfferedPathsTest : public ::testing::Test {
 protected:
  std::atomic<std::int64_t> now_{1000};
  // The table reads time through this callback, so tests move the clock by adding milliseconds to
  // now_, which starts at 1000.
  OfferedPaths offers_{[this] { return now_.load(); }};
};

TEST_F(OfferedPathsTest, AnOfferStandsForAnHourAtMost) {
  offers_.Add({7, {"10.0.0.7"}, "a\x03" "1", "/m/a", 1});
  EXPECT_TRUE(offers_.Allows(7, "10.0.0.7", "a\x03" "1", "/m/a"));
  // An offer stands until one millisecond before kLifetimeMs has passed and is refused at exactly
  // kLifetimeMs. ProgressOf still returns the expired entry, with standing false.
  now_ += OfferedPaths::kLifetimeMs - 1;
  EXPECT_TRUE(offers_.Allows(7, "10.0.0.7", "a\x03" "1", "/m/a"));
  now_ += 1;
  EXPECT_FALSE(offers_.Allows(7, "10.0.0.7", "a\x03" "1", "/m/a"));
  EXPECT_FALSE(offers_.IsOffered(7, "a\x03" "1", "/m/a"));
  EXPECT_FALSE(offers_.ProgressOf(7, "a\x03" "1")->standing);

  // A shorter lifetime is kept; a longer one is cut to the hour.
  offers_.Add({7, {"10.0.0.7"}, "b\x03" "1", "/m/b", 1, 5000});
  // The first offer lasts 5000 ms. The second asks for ten lifetimes but is capped at kLifetimeMs,
  // so it outlasts the first by 5000 ms and is gone at kLifetimeMs + 5000.
  offers_.Add({8, {"10.0.0.8"}, "c\x03" "1", "/m/c", 1, 10 * OfferedPaths::kLifetimeMs});
  now_ += 5000;
  EXPECT_FALSE(offers_.IsOffered(7, "b\x03" "1", "/m/b"));
  EXPECT_TRUE(offers_.IsOffered(8, "c\x03" "1", "/m/c"));
  now_ += OfferedPaths::kLifetimeMs;
  EXPECT_FALSE(offers_.IsOffered(8, "c\x03" "1", "/m/c"));
}

TEST_F(OfferedPathsTest, OnlyTheFriendsAddressesTheFileIdAndThePathMatch) {
  offers_.Add({7, {"203.0.113.5", "", "192.168.1.20"}, "a\x03" "1", "/m/a", 1});
  EXPECT_TRUE(offers_.Allows(7, "203.0.113.5", "a\x03" "1", "/m/a"));
  EXPECT_TRUE(offers_.Allows(7, "192.168.1.20", "a\x03" "1", "/m/a"));
  // An empty entry in the address list never matches, not even an empty asking address.
  EXPECT_FALSE(offers_.Allows(7, "", "a\x03" "1", "/m/a"));
  EXPECT_FALSE(offers_.Allows(7, "10.9.9.9", "a\x03" "1", "/m/a"));
  EXPECT_FALSE(offers_.Allows(8, "203.0.113.5", "a\x03" "1", "/m/a"));
  EXPECT_FALSE(offers_.Allows(7, "203.0.113.5", "b\x03" "1", "/m/a"));
  EXPECT_FALSE(offers_.Allows(7, "203.0.113.5", "a\x03" "1", "/m/b"));
  EXPECT_FALSE(offers_.Allows(7, "203.0.113.5", "a\x03" "1", ""));
  // The path must match as given; "/m/../m/a" is not taken as "/m/a".
  EXPECT_FALSE(offers_.IsOffered(7, "a\x03" "1", "/m/../m/a"));
}

TEST_F(OfferedPathsTest, TheTableIsBoundedOldestFirstAndAnOfferAgainReplacesTheOld) {
  // Each offer uses a distinct account. Past kMaxOffers the earliest are evicted, so account 0 is
  // gone and the newest is kept.
  for (std::size_t i = 0; i < OfferedPaths::kMaxOffers + 5; ++i)
    offers_.Add({static_cast<std::int64_t>(i), {"10.0.0.1"}, "a\x03" "1", "/m/a", 1});
  EXPECT_EQ(offers_.Count(), OfferedPaths::kMaxOffers);
  EXPECT_FALSE(offers_.ProgressOf(0, "a\x03" "1"));
  EXPECT_TRUE(offers_.ProgressOf(OfferedPaths::kMaxOffers + 4, "a\x03" "1"));

  offers_.Add({7, {"10.0.0.1"}, "a\x03" "1", "/m/a", 1});
  offers_.Release(7, "10.0.0.1", "a\x03" "1");
  EXPECT_TRUE(offers_.ProgressOf(7, "a\x03" "1")->released);
  // After a release the entry is marked released; offering the same file again replaces it with a
  // standing one.
  offers_.Add({7, {"10.0.0.1"}, "a\x03" "1", "/m/a", 1});
  EXPECT_TRUE(offers_.ProgressOf(7, "a\x03" "1")->standing);
}

}  // namespace
}  // namespace corvane::share
