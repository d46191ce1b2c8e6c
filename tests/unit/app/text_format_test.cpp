/*
 * Pins the exact strings made by the formatters for sizes, kilobyte columns, percentages,
 * minute:second times, padding, terminal escaping and percent-encoding. Each test runs a table of
 * inputs through one function and streams the input on failure, so the failing row is named. The
 * rows sit on edges: unit boundaries, zero and negative input, 64-bit overflow and malformed
 * UTF-8.
 */
#include "app/text_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

namespace corvane::app {
namespace {

struct SizeCase {
  std::int64_t bytes;
  const char* text;
};

TEST(FormatSizeTest, UnitBoundaries) {
  // A larger unit is used only once the value passes 1024 of the smaller one, so 1024 stays "1024"
  // and 1048576 is "1024.00K". 1536 / 1024 = 1.5 gives "1.50K", G is the largest unit, and
  // negatives stay plain.
  const SizeCase cases[] = {
      {0, "0"},
      {1023, "1023"},
      {1024, "1024"},
      {1025, "1.00K"},
      {1536, "1.50K"},
      {1048575, "1024.00K"},
      {1048576, "1024.00K"},
      {1048577, "1.00M"},
      {1073741824, "1024.00M"},
      {1073741825, "1.00G"},
      {5LL * 1073741824 + 536870912, "5.50G"},
      {std::numeric_limits<std::int64_t>::max(), "8589934592.00G"},
      {-5, "-5"},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(FormatSize(c.bytes), c.text) << c.bytes;
}

struct PercentCase {
  std::int64_t total;
  std::int64_t done;
  const char* text;
};

TEST(FormatKilobytesTest, TwoDecimalsSeparatorsAndWidth) {
  // Bytes become kilobytes with two decimals and thousands commas, right-aligned to 12 characters.
  // 5 bytes is under 0.005 KB and shows 0.00, and a wider value such as "1,048,576.00KB" is not
  // cut.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "      0.00KB"}, {1024, "      1.00KB"}, {1536, "      1.50KB"},
      {4194304, "  4,096.00KB"}, {1073741824, "1,048,576.00KB"}, {5, "      0.00KB"}};
  for (const auto& [bytes, text] : cases) EXPECT_EQ(FormatKilobytes(bytes), text) << bytes;
}

TEST(FormatPercentTest, Cases) {
  // Decimals are cut, not rounded, so 2 / 3 gives 66.66. The whole part has at least two digits
  // and values past 100 are kept. A total of zero or less, or a negative done, gives 00.00%. The
  // largest int64 is odd, so half of it is just under 50%.
  const PercentCase cases[] = {
      {3, 1, "33.33%"},
      {0, 0, "00.00%"},
      {0, 7, "00.00%"},
      {100, 100, "100.00%"},
      {20, 1, "05.00%"},
      {10000, 1, "00.01%"},
      {3, 0, "00.00%"},
      {3, 2, "66.66%"},
      {100, 99, "99.00%"},
      {100, 150, "150.00%"},
      {100, 1000, "1000.00%"},
      {-1, 5, "00.00%"},
      {10, -1, "00.00%"},
      // The product done * 10000 exceeds 64 bits here.
      {1000000000000000000, 500000000000000000, "50.00%"},
      {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 2, "49.99%"},
  };
  for (const PercentCase& c : cases) EXPECT_EQ(FormatPercent(c.total, c.done), c.text) << c.total << " " << c.done;
}

TEST(FormatMinSecTest, Cases) {
  // Minutes never roll into hours: 7507 = 125 * 60 + 7 gives "125:07", and negative seconds show
  // as zero.
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, "00:00"}, {5, "00:05"}, {59, "00:59"}, {60, "01:00"}, {61, "01:01"},
      {599, "09:59"}, {3600, "60:00"}, {7507, "125:07"}, {-3, "00:00"},
  };
  for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatMinSec(seconds), text) << seconds;
}

// Padding never shortens its input, and each &nbsp; counts as one position toward the width.
TEST(PaddingTest, LeftZerosAndRightNbsp) {
  EXPECT_EQ(PadLeftZeros("7", 3), "007");
  EXPECT_EQ(PadLeftZeros("1234", 3), "1234");
  EXPECT_EQ(PadLeftZeros("", 2), "00");
  EXPECT_EQ(PadRightNbsp("123", 5), "123&nbsp;&nbsp;");
  EXPECT_EQ(PadRightNbsp("12345678901", 11), "12345678901");
  EXPECT_EQ(PadRightNbsp("", 1), "&nbsp;");
}

TEST(TerminalSafeTest, ControlsAndBrokenBytesBecomeEscapesAndTextStays) {
  struct Case {
    std::string_view in;
    std::string_view out;
  };
  // C0 controls, DEL, C1 controls written as UTF-8, and every byte of a broken sequence (stray,
  // cut short, overlong or surrogate) become \xNN escapes. Tab, newline and return get short
  // escapes and the backslash is doubled. Valid multi-byte characters pass through, including
  // U+00A0 just past the C1 range and four-byte ones.
  const Case cases[] = {
      {"plain text 123", "plain text 123"},
      {"你好 :)", "你好 :)"},
      {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {"back\\slash", "back\\\\slash"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
      {std::string_view("nul\0end", 7), "nul\\x00end"},
      {"del\x7f", "del\\x7f"},
      {"c1 \xc2\x9b" "31m", "c1 \\xc2\\x9b31m"},          // CSI as a C1 character
      {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},                    // first character after C1
      {"raw \x9b byte", "raw \\x9b byte"},
      {"cut \xe4\xbd", "cut \\xe4\\xbd"},                  // a character cut short
      {"overlong \xc0\xaf", "overlong \\xc0\\xaf"},
      {"surrogate \xed\xa0\x80", "surrogate \\xed\\xa0\\x80"},
      {"\xf0\x9f\x8e\xb5 note", "\xf0\x9f\x8e\xb5 note"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.out;
}

TEST(PercentEncodedTest, OnlyUnreservedBytesStayAsTheyAre) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Only letters, digits and -._~ stay as they are. Every other byte becomes %XX in upper-case
  // hex, including % itself and each byte of a multi-byte character.
  const Case cases[] = {
      {"Az09-._~", "Az09-._~"},
      {"a b&c=d?e/f", "a%20b%26c%3Dd%3Fe%2Ff"},
      {"100%", "100%25"},
      {"\xe6\x99\xb4", "%E6%99%B4"},  // UTF-8 of one character
      {"\r\n", "%0D%0A"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentEncoded(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace corvane::app
