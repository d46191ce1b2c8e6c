/*
 * Checks the mapping between page charsets and the encoding menu, between text-size steps and zoom
 * factors, and the plain-text list of links.
 */
#include "browser/page_menus.h"

#include <gtest/gtest.h>

namespace corvane::browser {
namespace {

TEST(PageMenusTest, ACharsetMarksItsEncodingAndEachEncodingWritesItsCharset) {
  // Charsets match regardless of case, and any unknown or empty charset marks encoding 0.
  const std::pair<const char*, int> marks[] = {
      {"big5", 1}, {"BIG5", 1}, {"utf-8", 2}, {"UTF-8", 2}, {"gb2312", 0}, {"GBK", 0}, {"windows-1252", 0}, {"", 0}};
  for (const auto& [charset, encoding] : marks) EXPECT_EQ(EncodingOfCharset(charset), encoding) << charset;
  EXPECT_STREQ(CharsetOfEncoding(0), "gb2312");
  EXPECT_STREQ(CharsetOfEncoding(1), "big5");
  EXPECT_STREQ(CharsetOfEncoding(2), "utf-8");
  EXPECT_STREQ(CharsetOfEncoding(7), "utf-8");  // out of range: the nearest item
}

TEST(PageMenusTest, TextSizesRoundTripAndAnyZoomMarksItsNearestStep) {
  // Every step survives a round trip and step 2 is zoom 1.0. Any other zoom picks the nearest
  // step, clamped at both ends.
  for (int size = 0; size < kTextSizeCount; ++size) EXPECT_EQ(TextSizeOfZoom(ZoomOfTextSize(size)), size);
  EXPECT_EQ(ZoomOfTextSize(2), 1.0);
  EXPECT_LT(ZoomOfTextSize(0), ZoomOfTextSize(4));
  EXPECT_EQ(TextSizeOfZoom(1.05), 2);
  EXPECT_EQ(TextSizeOfZoom(0.1), 0);
  EXPECT_EQ(TextSizeOfZoom(5.0), 4);
}

TEST(PageMenusTest, LinksAreWrittenOneALine) {
  EXPECT_EQ(LinksText({"http://a/1", "http://b/2"}), "http://a/1\nhttp://b/2\n");
  EXPECT_EQ(LinksText({}), "");
}

}  // namespace
}  // namespace corvane::browser
