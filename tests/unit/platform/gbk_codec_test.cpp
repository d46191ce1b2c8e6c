/*
 * Tests the GBK codec in both directions. It checks a table of known UTF-8/GBK pairs, then a
 * single round trip holding every Unicode scalar value except surrogates and six private-use
 * points that have no code. Invalid input must be refused: the throwing functions raise CodecError
 * naming the byte offset, and the Try variants return an empty optional. A last test runs
 * conversions on four threads at once and compares every result.
 */
#include "platform/gbk_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace corvane::platform {
namespace {

// Encodes a code point as UTF-8 without validating it, for example U+00E9: 0xE9>>6 = 3 gives 0xC3,
// and 0xE9&0x3F = 0x29 gives 0xA9; surrogates would be encoded too, so callers skip them.
std::string Utf8Of(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct KnownText {
  const char* what;
  std::string utf8;
  std::string gbk;
};

class KnownTexts : public ::testing::TestWithParam<KnownText> {};

TEST_P(KnownTexts, EncodeAndDecodeBothWays) {
  const KnownText& t = GetParam();
  EXPECT_EQ(Utf8ToGbk(t.utf8), t.gbk);
  EXPECT_EQ(GbkToUtf8(t.gbk), t.utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Table, KnownTexts,
    ::testing::Values(KnownText{"empty", "", ""},
                      KnownText{"ascii", "Hello, 9000!", "Hello, 9000!"},
                      KnownText{"gb2312", "中文歌曲", "\xD6\xD0\xCE\xC4\xB8\xE8\xC7\xFA"},
                      KnownText{"gbk_only", "\xE7\x99\x86", "\xB0\x41"},            // U+7646
                      KnownText{"ext_a_four_bytes", "㐀", "\x81\x39\xEE\x39"},       // U+3400
                      KnownText{"ext_b_four_bytes", "𠀀", "\x95\x32\x82\x36"},       // U+20000
                      KnownText{"emoji", "😀", "\x94\x39\xFC\x36"},                  // U+1F600
                      KnownText{"latin", "café", "caf\xA8\xA6"},
                      KnownText{"euro", "€", "\xA2\xE3"},
                      KnownText{"private_use_2022", "\xEE\x9E\x8D", "\x84\x31\x82\x36"},  // U+E78D
                      KnownText{"mixed", "a中😀b", "a\xD6\xD0\x94\x39\xFC\x36" "b"}),
    [](const auto& info) { return std::string(info.param.what); });

// The six private-use code points whose four-byte codes already decode to CJK
// extension B characters have no code of their own.
constexpr char32_t kWithoutCode[] = {0xE816, 0xE817, 0xE818, 0xE831, 0xE83B, 0xE855};

TEST(GbkCodec, EveryOtherCodePointSurvivesTheRoundTrip) {
  std::string all;
  // Starts at 1, leaving out NUL, and builds one multi-megabyte string, so a single call pair
  // covers every remaining scalar value.
  for (char32_t c = 1; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    if (std::find(std::begin(kWithoutCode), std::end(kWithoutCode), c) != std::end(kWithoutCode)) continue;
    all += Utf8Of(c);
  }
  const std::string gbk = Utf8ToGbk(all);
  EXPECT_EQ(GbkToUtf8(gbk), all);
}

TEST(GbkCodec, CodePointsWithoutCodeAreReportedWithTheirOffset) {
  for (char32_t c : kWithoutCode) {
    try {
      // The "ab" prefix puts the code point at offset 2, which the message must name.
      Utf8ToGbk("ab" + Utf8Of(c));
      ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c) << " was encoded";
    } catch (const CodecError& e) {
      EXPECT_NE(std::string(e.what()).find("offset 2"), std::string::npos) << e.what();
    }
  }
}

struct BadInput {
  const char* what;
  std::string bytes;
  std::size_t offset;
};

class InvalidUtf8 : public ::testing::TestWithParam<BadInput> {};

TEST_P(InvalidUtf8, IsRejectedNamingTheOffset) {
  const BadInput& t = GetParam();
  EXPECT_FALSE(IsValidUtf8(t.bytes));
  EXPECT_FALSE(TryUtf8ToGbk(t.bytes).has_value());
  try {
    Utf8ToGbk(t.bytes);
    ADD_FAILURE() << "accepted";
  } catch (const CodecError& e) {
    // For UTF-8 the whole message is compared; the GBK test below only looks for the offset
    // phrase.
    const std::string expected = "invalid UTF-8 at byte offset " + std::to_string(t.offset);
    EXPECT_EQ(std::string(e.what()), expected);
  }
}

// The offset is where the bad sequence starts, not the bad byte: a bad second byte of three is
// reported at 0, and an overlong form after "x" at 1.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidUtf8,
    ::testing::Values(BadInput{"lone_continuation", "\x80", 0},
                      BadInput{"truncated_at_end", "ab\xC3", 2},
                      BadInput{"overlong_slash", "x\xC0\xAF", 1},
                      BadInput{"overlong_three_bytes", "\xE0\x80\xAF", 0},
                      BadInput{"surrogate", "ok\xED\xA0\x80", 2},
                      BadInput{"above_unicode", "\xF4\x90\x80\x80", 0},
                      BadInput{"byte_ff", "\xE4\xB8\xAD\xFF", 3},
                      BadInput{"bad_second_of_three", "\xE4\x41\xAD", 0}),
    [](const auto& info) { return std::string(info.param.what); });

class InvalidGbk : public ::testing::TestWithParam<BadInput> {};

TEST_P(InvalidGbk, IsRejectedNamingTheOffset) {
  const BadInput& t = GetParam();
  EXPECT_FALSE(TryGbkToUtf8(t.bytes).has_value());
  try {
    GbkToUtf8(t.bytes);
    ADD_FAILURE() << "accepted";
  } catch (const CodecError& e) {
    EXPECT_NE(std::string(e.what()).find("at byte offset " + std::to_string(t.offset)), std::string::npos)
        << e.what();
  }
}

// A truncated or unassigned sequence is likewise reported at its first byte.
INSTANTIATE_TEST_SUITE_P(
    Table, InvalidGbk,
    ::testing::Values(BadInput{"byte_ff", "\xFF", 0},
                      BadInput{"lead_at_end", "ab\x81", 2},
                      BadInput{"bad_trail", "\xD6\xD0\x81\x7F", 2},
                      BadInput{"four_bytes_cut", "\x81\x30\x81", 0},
                      BadInput{"unassigned_four_bytes", "a\xE3\x32\x9A\x36", 1}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(GbkCodec, ReadsTheWindowsEuroByte) {
  EXPECT_EQ(GbkToUtf8("5\x80"), "5€");
}

TEST(GbkCodec, ValidUtf8IsRecognised) {
  // Includes DEL and the highest scalar value, both of which must pass.
  for (const std::string text : {"", "plain", "中文", "😀", "\x7F", "\xF4\x8F\xBF\xBF"}) {
    EXPECT_TRUE(IsValidUtf8(text)) << text;
  }
}

TEST(GbkCodec, ThreadsConvertConcurrently) {
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4, 0);
  // Each thread writes only its own slot of mismatches, so no lock is needed; any nonzero count
  // means the threads disturbed each other's conversions.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &mismatches] {
      const std::string text = "线程" + std::to_string(t) + "😀𠀀";
      for (int i = 0; i < 2000; ++i) {
        if (GbkToUtf8(Utf8ToGbk(text)) != text) ++mismatches[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace corvane::platform
