/*
 * Checks the popup and advertisement filters, the filter log and its counters, and which texts
 * count as hover links.
 */
#include "browser/navigation_filter.h"

#include <gtest/gtest.h>

namespace corvane::browser {
namespace {

// A popup is refused unless it matches the hovered link regardless of case or is on an exempt page
// such as login.asp. Turning FilterDapWindow off lets every popup through.
TEST(NavigationFilterTest, PopupsOtherThanTheHoveredLinkAreRefused) {
  TWebGlobalOption options;
  EXPECT_FALSE(RefusePopup(options, "http://a/link", "HTTP://A/LINK"));
  EXPECT_TRUE(RefusePopup(options, "http://ads/pop", "http://a/link"));
  EXPECT_FALSE(RefusePopup(options, "http://a/login.asp", "http://a/link"));  // exempt
  options.FilterDapWindow = false;
  EXPECT_FALSE(RefusePopup(options, "http://ads/pop", ""));
}

TEST(NavigationFilterTest, AdvertisementIsANavigationWithinASecondOfLoading) {
  TWebGlobalOption options;
  EXPECT_FALSE(IsAdvertisement(options, 1000, 1500, "http://ads/x"));  // filter off
  options.FilterAd = true;
  // An advertisement is a navigation less than a second after the loading stamp: 500 ms counts,
  // while exactly 1000 ms does not.
  EXPECT_TRUE(IsAdvertisement(options, 1000, 1500, "http://ads/x"));
  EXPECT_FALSE(IsAdvertisement(options, 1000, 2000, "http://ads/x"));
  EXPECT_FALSE(IsAdvertisement(options, 1000, 1500, "http://a/login"));  // exempt
  EXPECT_FALSE(IsAdvertisement(options, std::nullopt, 1500, "http://ads/x"));
  // A stamp still ahead (first navigation) always matches.
  EXPECT_TRUE(IsAdvertisement(options, 1000 + kFirstNavigationAheadMs, 5000, "http://ads/x"));
}

TEST(NavigationFilterTest, LogEmptiesAfterAHundredAndCountersWrapAt99) {
  TFilterLog log;
  // All 101 entries stay. The next add, past 100, empties the log first.
  for (int i = 0; i < 101; ++i) log.Add(FilterKind::kPopup, "http://p/" + std::to_string(i));
  EXPECT_EQ(log.Entries().size(), 101u);
  log.Add(FilterKind::kAdvertisement, "http://ad/");
  EXPECT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Count(FilterKind::kPopup), 2);  // up to 99, then 1 and 2
  EXPECT_EQ(log.Count(FilterKind::kAdvertisement), 1);
  log.ResetCounter(FilterKind::kPopup);
  EXPECT_EQ(log.Count(FilterKind::kPopup), 0);
}

TEST(NavigationFilterTest, HoverLinksAreWebAndStreamAddresses) {
  // Web and stream schemes match regardless of case, and other text is not a link.
  EXPECT_TRUE(IsHoverLink("http://a/"));
  EXPECT_TRUE(IsHoverLink("MMS://a/"));
  EXPECT_FALSE(IsHoverLink("完成"));
}

}  // namespace
}  // namespace corvane::browser
