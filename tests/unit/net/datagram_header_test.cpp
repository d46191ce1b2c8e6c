/*
 * Tests the outer datagram layer. The kind comes from the leading character. A dialog message is
 * framed as '0', an 8-byte serial, one digit giving the label length, the label, and a
 * length-prefixed payload. ParseDialogMessage checks every declared length against the message and
 * a payload limit, and splits the label into piece and count. An enciphered datagram is '9'
 * followed by DatagramEncode of a whole plain message.
 */
#include "net/datagram_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"

namespace corvane::net {
namespace {

using namespace std::string_literals;

// Eight bytes, placed right after the kind character in each framed message.
const Bytes kAlsh = IntToBytes4(10001) + IntToBytes4(17);

TEST(DatagramHeaderTest, KindIsTheFirstByte) {
  struct Case {
    Bytes datagram;
    DatagramKind kind;
  };
  // Only '0', '1', '2' and '9' choose a kind. Other digits and the empty datagram are dropped,
  // while a non-digit first byte such as 'X' or 0x01 is read as a dialog.
  const std::vector<Case> cases = {
      {"0abc", DatagramKind::kDialog},     {"9abc", DatagramKind::kEnciphered},
      {"1abc", DatagramKind::kData},       {"2", DatagramKind::kTransfer},
      {"3abc", DatagramKind::kDropped},    {"8abc", DatagramKind::kDropped},
      {"", DatagramKind::kDropped},        {"\x01\0\0\0"s, DatagramKind::kDialog},
      {"Xabc", DatagramKind::kDialog},
  };
  for (const auto& c : cases) EXPECT_EQ(KindOf(c.datagram), c.kind) << c.datagram;
}

TEST(DatagramHeaderTest, UnsplitMessageLayout) {
  const Bytes record = IntToBytes4(1) + MakeField(51, "10001");
  const Bytes message = FrameDialogMessage(kAlsh, "", record);
  EXPECT_EQ(message, "0" + kAlsh + "0" + LengthPrefix(record));
  const auto parsed = ParseDialogMessage(message, kMaxPlainPayload);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->alsh, kAlsh);
  EXPECT_EQ(parsed->label, "");
  EXPECT_EQ(parsed->piece, 1);
  EXPECT_EQ(parsed->pieces, 1);
  EXPECT_EQ(parsed->payload, record);
}

TEST(DatagramHeaderTest, PieceLabelLayout) {
  const Bytes message = FrameDialogMessage(kAlsh, PieceLabel(1, 2), "piece");
  // The label "1/2" is three characters, so the digit before it is '3'.
  EXPECT_EQ(message, "0" + kAlsh + "31/2" + LengthPrefix("piece"));
  const auto parsed = ParseDialogMessage(message, kMaxPlainPayload);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->label, "1/2");
  EXPECT_EQ(parsed->piece, 1);
  EXPECT_EQ(parsed->pieces, 2);
  EXPECT_EQ(parsed->payload, "piece");
}

TEST(DatagramHeaderTest, ReadingChecksEveryDeclaredLength) {
  const Bytes good = FrameDialogMessage(kAlsh, "12/34", "payload");
  struct Case {
    const char* name;
    Bytes message;
    std::int64_t limit;
    bool accepted;
  };
  // substr(0, 16) keeps the kind, the serial, the label digit, the five-character label and one
  // byte of the length prefix. The limit bounds the payload length: 10 passes at limit 10 and 11
  // fails. A piece or count of 0 is rejected, and so is any label that is not one or two numbers.
  const std::vector<Case> cases = {
      {"whole", good, kMaxPlainPayload, true},
      {"trailing bytes ignored", good + "xyz", kMaxPlainPayload, true},
      {"payload cut short", good.substr(0, good.size() - 1), kMaxPlainPayload, false},
      {"length cut short", good.substr(0, 16), kMaxPlainPayload, false},
      {"no label digit", "0" + kAlsh, kMaxPlainPayload, false},
      {"label digit not a digit", "0" + kAlsh + "x" + LengthPrefix(""), kMaxPlainPayload, false},
      {"negative length", "0" + kAlsh + "0" + IntToBytes4(-1), kMaxPlainPayload, false},
      {"empty payload", "0" + kAlsh + "0" + IntToBytes4(0), kMaxPlainPayload, true},
      {"payload at the limit", FrameDialogMessage(kAlsh, "", Bytes(10, 'p')), 10, true},
      {"payload above the limit", FrameDialogMessage(kAlsh, "", Bytes(11, 'p')), 10, false},
      {"piece 0", FrameDialogMessage(kAlsh, "0/2", "p"), kMaxPlainPayload, false},
      {"count 0", FrameDialogMessage(kAlsh, "1/0", "p"), kMaxPlainPayload, false},
      {"label not numbers", FrameDialogMessage(kAlsh, "a/b", "p"), kMaxPlainPayload, false},
      {"two slashes", FrameDialogMessage(kAlsh, "1/2/3", "p"), kMaxPlainPayload, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseDialogMessage(c.message, c.limit).has_value(), c.accepted) << c.name;
}

TEST(DatagramHeaderTest, LabelWithoutSlashIsOneOfOne) {
  // A label with no slash, here "7", is accepted and read as piece 1 of 1, its number unused.
  const auto parsed = ParseDialogMessage(FrameDialogMessage(kAlsh, "7", "p"), kMaxPlainPayload);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->piece, 1);
  EXPECT_EQ(parsed->pieces, 1);
}

TEST(DatagramHeaderTest, EncipheredMessageCarriesTheWholePlainMessage) {
  const Bytes plain = FrameDialogMessage(kAlsh, "", IntToBytes4(3));
  const Bytes datagram = Bytes("9").append(DatagramEncode(plain, DatagramKey()));
  // Enciphering adds 44 bytes to the plain message, and the decoded result is parsed under
  // kMaxEncipheredPayload.
  EXPECT_EQ(datagram.size(), 1 + 44 + plain.size());
  EXPECT_EQ(KindOf(datagram), DatagramKind::kEnciphered);
  const auto parsed =
      ParseDialogMessage(DatagramDecode(datagram.substr(1), DatagramKey()), kMaxEncipheredPayload);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->payload, IntToBytes4(3));
}

}  // namespace
}  // namespace corvane::net
