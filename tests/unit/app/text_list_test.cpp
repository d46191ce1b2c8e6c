/*
 * Checks the plain-text helpers: splitting, taking text around the last separator or before a
 * parenthesis, URL base names, list lookup, ASCII lowering, byte sums, file-name stripping and
 * defusing script words. Non-ASCII inputs show which functions work per byte and which per
 * character.
 */
#include "app/text_list.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace corvane::app {
namespace {

using Pieces = std::vector<std::string>;

TEST(SplitTextTest, EmptyPiecesAndPadding) {
  struct Case {
    const char* text;
    bool keep_empty;
    std::size_t pad_to;
    Pieces pieces;
  };
  // Without keep_empty every empty piece goes. With it, inner empties stay, but a trailing
  // separator adds no last piece, so "," gives one empty piece. pad_to only appends empty pieces
  // until the count reaches it and never drops any, as the pad 1 row shows.
  const Case cases[] = {
      {"a,,b,", false, 0, {"a", "b"}},
      {"a,,b,", true, 0, {"a", "", "b"}},
      {"a,,b,", true, 9, {"a", "", "b", "", "", "", "", "", ""}},
      {"a,,b,", false, 1, {"a", "b"}},
      {"", false, 0, {}},
      {"", true, 3, {"", "", ""}},
      {",", true, 0, {""}},
      {",a", false, 0, {"a"}},
      {",a", true, 0, {"", "a"}},
      {"abc", false, 0, {"abc"}},
      {"上海,江苏", false, 0, {"上海", "江苏"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitText(c.text, ',', c.keep_empty, c.pad_to), c.pieces)
        << '"' << c.text << "\" keep=" << c.keep_empty << " pad=" << c.pad_to;
  }
}

TEST(SplitTextTest, OtherSeparator) {
  // Called without flags, the double tab yields no empty piece, so the defaults drop empties.
  EXPECT_EQ(SplitText("x\ty\t\tz", '\t'), (Pieces{"x", "y", "z"}));
}

TEST(AfterLastBeforeLastTest, WithSeparatorBothSidesTrimmed) {
  // The text is cut at the last '|' and both results are trimmed: " a | b | c d " gives "c d" and
  // "a | b".
  EXPECT_EQ(AfterLast(" a | b | c d ", '|'), "c d");
  EXPECT_EQ(BeforeLast(" a | b | c d ", '|'), "a | b");
  EXPECT_EQ(AfterLast("a|", '|'), "");
  EXPECT_EQ(BeforeLast("|a", '|'), "");
}

TEST(AfterLastBeforeLastTest, WithoutSeparatorTheLastCharacterActsAsOne) {
  EXPECT_EQ(AfterLast("abc", '|'), "");
  // The last character is removed before trimming: " ab " loses its final space, becoming " ab",
  // which then trims to "ab".
  EXPECT_EQ(BeforeLast("abc", '|'), "ab");
  EXPECT_EQ(BeforeLast(" ab ", '|'), "ab");
  EXPECT_EQ(BeforeLast("歌曲", '|'), "歌");  // a whole UTF-8 character goes
  EXPECT_EQ(BeforeLast("", '|'), "");
  EXPECT_EQ(AfterLast("", '|'), "");
}

TEST(BeforeParenTest, Cases) {
  // Everything before the first '(' is kept, including the space in front of it.
  EXPECT_EQ(BeforeParen("Song (live) (2)"), "Song ");
  EXPECT_EQ(BeforeParen("Song"), "Song");
  EXPECT_EQ(BeforeParen("(x)"), "");
}

TEST(UrlBaseNameTest, Cases) {
  // The part after the last '/' loses only its last extension. A trailing slash gives empty, and
  // text without a slash is used whole.
  EXPECT_EQ(UrlBaseName("http://h.example/list/Radio.v2.txt"), "Radio.v2");
  EXPECT_EQ(UrlBaseName("http://h.example/list/readme"), "readme");
  EXPECT_EQ(UrlBaseName("http://h.example/list/"), "");
  EXPECT_EQ(UrlBaseName("name.ini"), "name");
}

TEST(IndexOfTextTest, FirstEqualEntryOrMinusOne) {
  // Matching is exact and case-sensitive, and the first of several duplicates wins. Any container
  // of string-like entries is accepted.
  const std::vector<std::string> entries = {"a", "b", "a"};
  EXPECT_EQ(IndexOfText("a", entries), 0);
  EXPECT_EQ(IndexOfText("b", entries), 1);
  EXPECT_EQ(IndexOfText("c", entries), -1);
  EXPECT_EQ(IndexOfText("A", entries), -1);
  EXPECT_EQ(IndexOfText("a", std::vector<std::string>{}), -1);
  constexpr std::array<std::string_view, 3> kFixed = {"x", "y", "z"};
  EXPECT_EQ(IndexOfText("z", kFixed), 2);
  EXPECT_EQ(IndexOfText("", kFixed), -1);
}

TEST(AsciiLowerTest, OnlyAsciiLettersChange) {
  EXPECT_EQ(AsciiLower("Song.MP3"), "song.mp3");
  // The ASCII neighbours of A–Z and a–z ('@', '[', '`', '{') and all non-ASCII bytes are left
  // unchanged.
  EXPECT_EQ(AsciiLower("@AZ[`az{"), "@az[`az{");
  EXPECT_EQ(AsciiLower("ÄÖ İ 歌曲ABC"), "ÄÖ İ 歌曲abc");
  EXPECT_EQ(AsciiLower(""), "");
}

TEST(PathCheckValueTest, KnownValues) {
  EXPECT_EQ(PathCheckValue(""), "");
  EXPECT_EQ(PathCheckValue("x"), "0");          // only the last byte, which is left out
  EXPECT_EQ(PathCheckValue("abc"), "90");       // s = 195: 39 + 27 + 24
  EXPECT_EQ(PathCheckValue("/home/u/Corvane/"), "655");  // s = 1401
  EXPECT_EQ(PathCheckValue("\xC4\xE3/"), "196");  // bytes count unsigned: s = 423
}

TEST(LowerByteSumTest, KnownValues) {
  // Letters are lowered before summing, except bytes inside a double-byte or GB18030 four-byte
  // character. In "A\xB0\x41Z", the 0x41 after lead byte 0xB0 is kept, while A and Z become 97 and
  // 122.
  EXPECT_EQ(LowerByteSum(""), 0u);
  EXPECT_EQ(LowerByteSum("AbC"), 97u + 98u + 99u);
  // A double-byte character whose second byte is 'A' keeps that byte as it is.
  EXPECT_EQ(LowerByteSum("\x81\x41"), 0x81u + 0x41u);
  EXPECT_EQ(LowerByteSum("A\xB0\x41Z"), 97u + 0xB0u + 0x41u + 122u);
  // A GB18030 four-byte character, then a letter.
  EXPECT_EQ(LowerByteSum("\x81\x30\x81\x41Q"), 0x81u + 0x30u + 0x81u + 0x41u + 113u);
  EXPECT_EQ(LowerByteSum("A\x81"), 97u + 0x81u);  // a cut-off lead byte at the end
}

TEST(LowerByteSumTest, AsciiTextEqualsSumOfAsciiLower) {
  // For pure ASCII text, the sum must equal the byte sum of AsciiLower's output, which ties the
  // two functions together.
  const std::string name = "My Song - LIVE.Mp3";
  std::uint64_t expected = 0;
  for (unsigned char c : AsciiLower(name)) expected += c;
  EXPECT_EQ(LowerByteSum(name), expected);
}

TEST(StripFileNameCharsTest, RemovesTheNineCharacters) {
  EXPECT_EQ(StripFileNameChars("a\\b/c:d*e?f\"g<h>i|j"), "abcdefghij");
  EXPECT_EQ(StripFileNameChars("歌 曲.mp3"), "歌 曲.mp3");
  EXPECT_EQ(StripFileNameChars("\\/:*?\"<>|"), "");
}

TEST(NeutraliseScriptTest, ScriptTagsAndSchemes) {
  // Opening script tags naming javascript or vbscript, quoted or not, are removed, as is the
  // closing tag. "document.cookie" loses both words. The scheme words get an encoded 's' and their
  // colon becomes a space. InStr and instr get an underscore after their first letter.
  const std::pair<const char*, const char*> cases[] = {
      {"<script language:='javascript'>alert(1)</script>", "alert(1)"},
      {"<script language:=javascript>x</script>", "x"},
      {"<script language:='vbscript'>x", "x"},
      {"<script language:=vbscript>x", "x"},
      {"a=document.cookie;", "a=.;"},
      {"href=javascript:go()", "href=java&#115;cript go()"},
      {"href=javascript :go()", "href=java&#115;cript go()"},
      {"href=vbscript:go()", "href=vb&#115;cript go()"},
      {"href=vbscript :go()", "href=vb&#115;cript go()"},
      {"a = InStr(x) + instr(y)", "a = I_nStr(x) + i_nstr(y)"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(NeutraliseScript(html), expected) << html;
}

TEST(NeutraliseScriptTest, EachWordInThreeForms) {
  // Lower, upper and capitalised forms each have one letter replaced by a decimal character
  // reference: the first letter, or the 'f' of iframe. The references have three digits, except
  // &#84; for T.
  const std::pair<const char*, const char*> cases[] = {
      {"script", "&#115;cript"},     {"SCRIPT", "&#083;CRIPT"},     {"Script", "&#083;cript"},
      {"object", "&#111;bject"},     {"OBJECT", "&#079;BJECT"},     {"Object", "&#079;bject"},
      {"applet", "&#097;pplet"},     {"APPLET", "&#065;PPLET"},     {"Applet", "&#065;pplet"},
      {"embed", "&#101;mbed"},       {"EMBED", "&#069;MBED"},       {"Embed", "&#069;mbed"},
      {"event", "&#101;vent"},       {"EVENT", "&#069;VENT"},       {"Event", "&#069;vent"},
      {"document", "&#100;ocument"}, {"DOCUMENT", "&#068;OCUMENT"}, {"Document", "&#068;ocument"},
      {"cookie", "&#099;ookie"},     {"COOKIE", "&#067;OOKIE"},     {"Cookie", "&#067;ookie"},
      {"form", "&#102;orm"},         {"FORM", "&#070;ORM"},         {"Form", "&#070;orm"},
      {"iframe", "i&#102;rame"},     {"IFRAME", "I&#070;RAME"},     {"Iframe", "I&#102;rame"},
      {"textarea", "&#116;extarea"}, {"TEXTAREA", "&#84;EXTAREA"},  {"Textarea", "&#84;extarea"},
      {"onclick", "&#111;nclick"},   {"ONLOAD", "&#079;NLOAD"},     {"Onload", "&#079;nload"},
  };
  for (const auto& [html, expected] : cases) EXPECT_EQ(NeutraliseScript(html), expected) << html;
}

TEST(NeutraliseScriptTest, WholeFragment) {
  // Tags and attributes inside markup are handled like any other text, so onerror and iframe
  // change in place.
  EXPECT_EQ(NeutraliseScript("<img src=x onerror=alert(1)><iframe src=y></iframe>"),
            "<img src=x &#111;nerror=alert(1)><i&#102;rame src=y></i&#102;rame>");
}

TEST(NeutraliseScriptTest, OtherMixedCaseFormsPassUnchanged) {
  // Only the three case forms are matched, so alternating case, INSTR and non-ASCII text pass
  // through unchanged.
  const std::string html = "<sCrIpT>oNcLiCk jAvAsCrIpT: INSTR dOcUmEnT 歌曲</sCrIpT>";
  EXPECT_EQ(NeutraliseScript(html), html);
  EXPECT_EQ(NeutraliseScript(""), "");
}

}  // namespace
}  // namespace corvane::app
