#include "browser/page_title.h"

#include <gtest/gtest.h>

namespace corvane::browser {
namespace {

TEST(PageTitleTest, ShortensAndPadsToNineBytes) {
  struct Case {
    const char* title;
    const char* caption;
  } cases[] = {
      {"abcdefghijkl", "abcdefgh.."},  // 12 bytes: the first 8 and ".."
      {"abcdefgh", " abcdefgh"},       // 8 bytes: one blank, odd: in front
      {"abc", "abc      "},            // 6 blanks, even: all behind
      {"abcd", " abcd    "},           // 5 blanks: one in front, four behind
      {"", "         "},
      // Chinese characters take two bytes: four of them fill 8 bytes.
      {"一二三四五", "一二三四.."},
      // An odd count of high bytes before the cut moves it one byte on.
      {"a一二三四", "a一二三四.."},
      {"a一二三", "a一二三  "},
      {"a一二三四五", "a一二三四.."},
  };
  for (const Case& c : cases) EXPECT_EQ(ShortPageTitle(c.title), c.caption) << c.title;
}

TEST(PageTitleTest, FavouriteCaptionsCutAtFortyBytes) {
  const std::string forty(40, 'x');
  EXPECT_EQ(CutCaption(forty, kFavoriteCaptionBytes), forty);
  EXPECT_EQ(CutCaption(forty + "y", kFavoriteCaptionBytes), forty + "..");
}

}  // namespace
}  // namespace corvane::browser
