// The texts around a chat message: faces, headers, bodies, font
// texts, time reading rules and site-page requests.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "contacts/chat_message.h"
#include "contacts/chat_time.h"
#include "contacts/face_table.h"
#include "contacts/link_runs.h"
#include "contacts/msg_font.h"
#include "contacts/site_message.h"
#include "net/cipher_keys.h"
#include "net/string_ciphers.h"

namespace corvane::contacts {
namespace {

// Text runs carry face -1, so counting runs with face 0 or higher counts the pictures.
int Pictures(const std::vector<FaceRun>& runs) {
  int count = 0;
  for (const FaceRun& run : runs) count += run.face >= 0 ? 1 : 0;
  return count;
}

// The runs joined back together equal the input only if splitting lost no byte.
std::string Joined(const std::vector<FaceRun>& runs) {
  std::string text;
  for (const FaceRun& run : runs) text += run.text;
  return text;
}

// Every face code is written once, twenty-two in all, yet only 21 become pictures. The 22nd stays
// as its code text "(F" in a text run.
TEST(Faces, TwentyTwoFacesShowTwentyOnePicturesAndTheLastAsItsCode) {
  std::string text;
  for (int i = 0; i < 22; ++i) text += ChatFaces()[static_cast<std::size_t>(i)].code;
  const std::vector<FaceRun> runs = SplitFaceRuns(text);
  EXPECT_EQ(Pictures(runs), 21);
  EXPECT_EQ(runs.back().face, -1);
  EXPECT_EQ(runs.back().text, "(F");
  EXPECT_EQ(Joined(runs), text);
}

// The three face codes become runs 1, 3 and 4, the text between them stays whole, and joining the
// runs gives back the input.
TEST(Faces, RunsOfTextAndFacesKeepEveryByte) {
  const std::string text = "你好:)世界;P!(x";
  const std::vector<FaceRun> runs = SplitFaceRuns(text);
  ASSERT_EQ(runs.size(), 6u);
  EXPECT_EQ(runs[0].text, "你好");
  EXPECT_EQ(runs[1].face, 0);
  EXPECT_EQ(runs[3].face, 4);
  EXPECT_EQ(runs[4].face, 8);
  EXPECT_EQ(runs[5].text, "x");
  EXPECT_EQ(Joined(runs), text);
  EXPECT_EQ(Pictures(SplitFaceRuns(":", 21)), 0);
  EXPECT_EQ(Pictures(SplitFaceRuns(":):)", 0)), 0);
}

// Cells are numbered row by row with six to a row, so row 3, column 0 is 3 * 6 + 0 = 18. Points
// outside the grid are clamped to cell 0 or 23.
TEST(Faces, GridCellsAndHints) {
  EXPECT_EQ(FaceCellAt(5, 95), 18);  // row 3, column 0
  EXPECT_EQ(FaceHint(18), "凋谢的玫瑰 *~");
  EXPECT_EQ(FaceCellAt(-10, -10), 0);
  EXPECT_EQ(FaceCellAt(1000, 1000), 23);
  EXPECT_EQ(FaceCellAt(179, 0), 5);
  EXPECT_EQ(FindFace("(O"), 23);
  // Codes are case sensitive: "(O" is face 23 but "(o" is not a face.
  EXPECT_EQ(FindFace("(o"), -1);
  EXPECT_EQ(FaceHint(24), "");
}

// Text starting with "{\rtf" is shown after a "说:" prefix; with a leading blank it is shown
// unchanged.
TEST(ChatHeaders, OwnHasNoBlankBeforeTheParenthesisIncomingHasOne) {
  EXPECT_EQ(OwnHeader("Me", "2026-01-02 03:04:05"), "Me :(2026-01-02 03:04:05)");
  EXPECT_EQ(IncomingHeader("Bo", "2026-01-02 03:04:05"), "Bo : (2026-01-02 03:04:05)");
  EXPECT_EQ(ShownBodyText("{\\rtf1 x}"), "说:{\\rtf1 x}");
  EXPECT_EQ(ShownBodyText(" {\\rtf1 x}"), " {\\rtf1 x}");
}

// The command has code 22 and six fields in tag order. The time field is 19 characters, like
// "2026-01-02 03:04:05", and the body is stored GBK-encoded under the datagram cipher.
TEST(ChatCommand, FieldsInOrderAndTheBodyUnderTheDatagramCipher) {
  const TQQMsg message =
      MakeChatMessage("10001", "10002", "你好", std::chrono::system_clock::now());
  const net::TSocketTransmitParams record({}, BuildChatCommand(message, "F\x01" "9\x01" "clRed\x01" "1000"));
  EXPECT_EQ(record.Code(), 22);
  ASSERT_EQ(record.Fields().size(), 6u);
  const int order[] = {60, 85, 86, 87, 88, 89};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(net::FieldTag(record.Fields()[i]), order[i]);
  EXPECT_EQ(record.Text(60), "10001");
  EXPECT_EQ(record.Text(87), "0");
  EXPECT_EQ(record.Text(86).size(), 19u);
  EXPECT_EQ(net::DatagramDecode(record.Text(89), net::DatagramKey()), "\xC4\xE3\xBA\xC3");  // GBK
}

// A size, colour or style that is missing or unreadable falls back to the own font. Style is four
// digits for bold, italic, underline and strike-out, so "0101" sets italic and strike-out.
TEST(MsgFontSpec, RoundTripAndMissingPartsTakeTheOwnFont) {
  const MsgFont own{"Noto Sans CJK SC", 9, "clGreen", "0000"};
  const MsgFont sent{"Serif", 12, "$006A6A6A", "1010"};
  const MsgFont read = ReadMsgFontSpec(MsgFontSpec(sent), own);
  EXPECT_EQ(read.name, "Serif");
  EXPECT_EQ(read.size, 12);
  EXPECT_EQ(read.color, "$006A6A6A");
  EXPECT_EQ(read.style, "1010");
  const MsgFont partial = ReadMsgFontSpec("Mono\x01x\x01notacolour", own);
  EXPECT_EQ(partial.name, "Mono");
  EXPECT_EQ(partial.size, 9);
  EXPECT_EQ(partial.color, "clGreen");
  EXPECT_EQ(partial.style, "0000");
  EXPECT_EQ(ReadMsgFontSpec("", own).name, own.name);
  const FontStyle style = ReadFontStyle("0101");
  EXPECT_TRUE(style.italic && style.strike_out && !style.bold && !style.underline);
  EXPECT_EQ(FontStyleText(style), "0101");
}

// Colours are read as names, as "$" with eight hex digits in blue-green-red order (top byte zero),
// or as decimal, and come back as 0xRRGGBB. ColorText uses a name where one exists, otherwise
// "$00" and the bytes reversed: 0x123456 becomes "$00563412".
TEST(MsgFontSpec, ColoursByNameAndBlueGreenRedNumber) {
  EXPECT_EQ(ColorFromText("clGreen"), 0x008000u);
  EXPECT_EQ(ColorFromText("$006A6A6A"), 0x6A6A6Au);
  EXPECT_EQ(ColorFromText("$000000FF"), 0xFF0000u);  // red
  EXPECT_EQ(ColorFromText("255"), 0xFF0000u);
  EXPECT_EQ(ColorFromText("$"), std::nullopt);
  EXPECT_EQ(ColorFromText("$01000000"), std::nullopt);
  EXPECT_EQ(ColorText(0xFF0000), "clRed");
  EXPECT_EQ(ColorText(0x123456), "$00563412");
  EXPECT_EQ(ColorFromText(ColorText(0x123456)), 0x123456u);
}

struct TimeCase {
  const char* text;
  const char* format;
  const char* expected;  // nullptr: does not read
};

class ChatTimeReading : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ChatTimeReading, ReadsByTheSystemsShortDateFormat) {
  const TimeCase& c = GetParam();
  const std::optional<std::string> read = ReadChatTime(c.text, DateRulesFromFormat(c.format));
  if (c.expected) {
    EXPECT_EQ(read, std::optional<std::string>(c.expected));
  } else {
    EXPECT_EQ(read, std::nullopt);
  }
}

// The date follows the short-date format, with one-digit parts allowed. Outer blanks are trimmed
// and missing seconds or time become zero. Two-digit years read as 20xx. Impossible dates, hour
// 24, a bare time, empty text and a double blank do not read.
INSTANTIATE_TEST_SUITE_P(
    Cases, ChatTimeReading,
    ::testing::Values(TimeCase{"2026-01-02 03:04:05", "yyyy-MM-dd", "2026-01-02 03:04:05"},
                      TimeCase{" 2026-1-2 3:04 ", "yyyy-MM-dd", "2026-01-02 03:04:00"},
                      TimeCase{"2026-01-02", "yyyy-MM-dd", "2026-01-02 00:00:00"},
                      TimeCase{"2026-01-02 03:04:05", "M/d/yy", nullptr},
                      TimeCase{"1/2/26 03:04:05", "M/d/yy", "2026-01-02 03:04:05"},
                      TimeCase{"02.01.2026 03:04", "dd.MM.yyyy", "2026-01-02 03:04:00"},
                      TimeCase{"2024-02-29 00:00:00", "yyyy-MM-dd", "2024-02-29 00:00:00"},
                      TimeCase{"2026-02-29 00:00:00", "yyyy-MM-dd", nullptr},
                      TimeCase{"2026-01-02 24:00:00", "yyyy-MM-dd", nullptr},
                      TimeCase{"03:04:05", "yyyy-MM-dd", nullptr},
                      TimeCase{"", "yyyy-MM-dd", nullptr},
                      TimeCase{"2026-01-02  03:04:05", "yyyy-MM-dd", nullptr}));

// A time that reads under the rules is kept. One that does not, like this year-first text under
// M/d/yyyy, is replaced by the time of receipt.
TEST(ChatTime, HeaderTimeFallsBackToTheTimeOfReceipt) {
  const auto now = std::chrono::system_clock::now();
  EXPECT_EQ(HeaderTime("2026-01-02 03:04:05", DateRulesFromFormat("yyyy-MM-dd"), now),
            "2026-01-02 03:04:05");
  EXPECT_EQ(HeaderTime("2026-01-02 03:04:05", DateRulesFromFormat("M/d/yyyy"), now),
            ChatTimeText(now));
  // The time of day is ChatTimeText from position 11 on, after "yyyy-MM-dd ".
  EXPECT_EQ(TimeOfDayText(now), ChatTimeText(now).substr(11));
}

// Keys are matched without regard to case and values are lowercased. %20 is decoded, "<br>"
// becomes a line break and extra items are added at the end. A target of 0 or only three items is
// refused.
TEST(SiteMessages, DedicationNeedsMoreThanThreeItemsAndATarget) {
  const auto request = ReadSiteMessageQuery(
      kSiteDedication, "WebID=20002&Send=Ann&sname=Song&url=http://x/y&sendmsg=Happy%20day<br>Ann&p.s.=more");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, 20002);
  EXPECT_EQ(request->field85, "ann");
  EXPECT_EQ(request->text, "【歌名】: song\r\n【URL 】: http://x/y\r\n【祝福】: happy day\r\nann\r\np.s.=more");
  EXPECT_FALSE(ReadSiteMessageQuery(kSiteDedication, "webid=0&send=a&sname=b&sendmsg=c"));
  EXPECT_FALSE(ReadSiteMessageQuery(kSiteDedication, "webid=5&send=a&sendmsg=c"));
}

// For a host message a non-numeric webid gives target 0, which is accepted. The 900 characters are
// cut to kSiteTextLimit; a missing webid or an unknown kind is refused.
TEST(SiteMessages, HostMessageGoesEvenToAccountZeroAndIsCut) {
  const auto request = ReadSiteMessageQuery(kSiteHostMessage, "webid=x&content=" + std::string(900, 'a'));
  ASSERT_TRUE(request);
  EXPECT_EQ(request->target, 0);
  EXPECT_EQ(request->field85, "cvnj");
  EXPECT_EQ(request->text.size(), kSiteTextLimit);
  EXPECT_FALSE(ReadSiteMessageQuery(kSiteHostMessage, "content=hi"));
  EXPECT_FALSE(ReadSiteMessageQuery(2, "webid=1&content=hi"));
}

}  // namespace
}  // namespace corvane::contacts

namespace corvane::contacts {
namespace {

TEST(MessageLinks, AddressesUpToTheNextBlank) {
  const std::vector<LinkRun> runs = SplitLinks("看 http://a.b/c?d=1 和 WWW.x.cn。ok http:// x");
  ASSERT_EQ(runs.size(), 5u);
  EXPECT_EQ(runs[0].text, "看 ");
  EXPECT_TRUE(runs[1].link);
  EXPECT_EQ(runs[1].text, "http://a.b/c?d=1");
  EXPECT_TRUE(runs[3].link);
  EXPECT_EQ(LinkAddress(runs[3].text), "http://WWW.x.cn");
  EXPECT_FALSE(runs[4].link);
  EXPECT_EQ(runs[4].text, "。ok http:// x");
  EXPECT_TRUE(SplitLinks("").empty());
}

}  // namespace
}  // namespace corvane::contacts
