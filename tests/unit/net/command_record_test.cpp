/*
 * Tests the record encoding: 4-byte little-endian integers, and fields made of a length prefix, a
 * 4-byte tag and a value. RecordBuilder writes a command code followed by fields. SplitFields and
 * SplitValues cut a buffer back into bodies, and the FindField family looks up tags in the
 * resulting list. TSocketTransmitParams parses a whole record into a code, the body list and an
 * index by tag. Most lookup tests build input with MakeField and split it again, so they rely on
 * that round trip being exact.
 */
#include "net/command_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace corvane::net {
namespace {

using namespace std::string_literals;

// Writes a bare length prefix with no body, used to declare lengths the buffer does not match.
Bytes Len(std::int32_t n) { return IntToBytes4(n); }

TEST(CommandRecordTest, IntegersAreFourBytesLittleEndian) {
  struct Case {
    std::int32_t value;
    Bytes bytes;
  };
  // 0x04030201 shows the byte order: the lowest byte, 0x01, comes first.
  const std::vector<Case> cases = {
      {0, "\0\0\0\0"s},
      {144, "\x90\0\0\0"s},
      {0x04030201, "\x01\x02\x03\x04"s},
      {-1, "\xFF\xFF\xFF\xFF"s},
      {INT32_MIN, "\0\0\0\x80"s},
      {INT32_MAX, "\xFF\xFF\xFF\x7F"s},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IntToBytes4(c.value), c.bytes) << c.value;
    EXPECT_EQ(BytesToInt4(c.bytes), c.value) << c.value;
    EXPECT_EQ(BytesToInt4(c.bytes + "\x05tail"), c.value) << "only the first 4 bytes count";
  }
}

// Partial input is not read: anything under four bytes gives 0, not a value built from the bytes
// present.
TEST(CommandRecordTest, FewerThanFourBytesReadAsZero) {
  for (const Bytes& short_bytes : {""s, "\x90"s, "\x90\x01\x02"s})
    EXPECT_EQ(BytesToInt4(short_bytes), 0) << short_bytes.size();
}

TEST(CommandRecordTest, FieldWithEmptyValueIsEightBytes) {
  // The length counts the tag's four bytes plus the value, so an empty value still has length 4.
  EXPECT_EQ(MakeField(51, ""), "\x04\0\0\0\x33\0\0\0"s);
}

TEST(CommandRecordTest, FieldLayoutAndNumbersAsDecimalText) {
  EXPECT_EQ(LengthPrefix("abc"), "\x03\0\0\0abc"s);
  // Tag 90 with "1002": 4 bytes of tag plus 4 of text gives the length 8.
  EXPECT_EQ(MakeField(90, "1002"), "\x08\0\0\0\x5A\0\0\0" "1002"s);
  // Numbers are written as decimal text, so both overloads give the same bytes, including a 64-bit
  // value above INT32_MAX.
  EXPECT_EQ(MakeField(90, std::int64_t{1002}), MakeField(90, "1002"));
  EXPECT_EQ(MakeField(80, std::int64_t{-1}), MakeField(80, "-1"));
  EXPECT_EQ(MakeField(142, std::int64_t{5'000'000'000}), MakeField(142, "5000000000"));
}

TEST(CommandRecordTest, BuilderWritesCodeThenFieldsInOrder) {
  RecordBuilder builder(1);
  // AddNumber writes 10 as text, as MakeField does, while AddRaw4 writes the integer's four
  // little-endian bytes as the value.
  builder.Add(51, "10001").AddNumber(55, 10).AddRaw4(121, 0x0A0B0C0D);
  const Bytes expected =
      IntToBytes4(1) + MakeField(51, "10001") + MakeField(55, "10") + MakeField(121, "\x0D\x0C\x0B\x0A"s);
  EXPECT_EQ(builder.View(), expected);
  // View leaves the record in place, so Take after it still returns the whole record.
  EXPECT_EQ(builder.Take(), expected);
}

// pad_count is the size the list is filled to with empty bodies; keep_empty decides whether
// zero-length bodies are kept.
struct SplitCase {
  const char* name;
  Bytes buffer;
  bool keep_empty;
  int pad_count;
  FieldList expected;
};

TEST(CommandRecordTest, SplitFieldsCases) {
  const Bytes a = MakeField(51, "1234");
  const Bytes b = MakeField(52, "pw");
  const Bytes empty_field = LengthPrefix("");
  // Each body is the bytes after one length prefix, hence substr(4). A negative length ends the
  // split and loses everything after it, even valid fields. A length reaching past the end takes
  // the rest of the buffer as one body. Trailing bytes too few for a prefix are dropped.
  const std::vector<SplitCase> cases = {
      {"empty buffer", "", false, 0, {}},
      {"empty buffer padded", "", false, 2, {"", ""}},
      {"two fields", a + b, false, 0, {a.substr(4), b.substr(4)}},
      {"second length negative", a + Len(-5) + "\x34\0\0\0xyz"s, false, 0, {a.substr(4)}},
      {"negative length first", Len(-1) + a, false, 0, {}},
      {"length past the end", a + Len(100) + "\x34\0\0\0xyz"s, false, 0,
       {a.substr(4), "\x34\0\0\0xyz"s}},
      {"1 to 3 trailing bytes dropped", a + "\x05\0"s, false, 0, {a.substr(4)}},
      {"empty field skipped", a + empty_field + b, false, 0, {a.substr(4), b.substr(4)}},
      {"empty field kept", a + empty_field + b, true, 0, {a.substr(4), "", b.substr(4)}},
      {"3 items padded to 9", a + b + a, false, 9,
       {a.substr(4), b.substr(4), a.substr(4), "", "", "", "", "", ""}},
      {"pad below the count adds nothing", a + b, false, 1, {a.substr(4), b.substr(4)}},
      {"body shorter than a tag", Len(2) + "ab", false, 0, {"ab"}},
  };
  for (const auto& c : cases) {
    // The list starts with a stale entry, so each case also checks that SplitFields clears its
    // output first.
    FieldList list = {"stale"};
    SplitFields(c.buffer, list, c.keep_empty, c.pad_count);
    EXPECT_EQ(list, c.expected) << c.name;
  }
}

TEST(CommandRecordTest, SplitValuesKeepsEmptyPositionsAndPads) {
  const Bytes item = LengthPrefix("Alice") + LengthPrefix("") + LengthPrefix("3");
  FieldList values;
  // Empty bodies are kept here without a flag, so values stay at their positions: "Alice", "",
  // "3", then two pads up to five.
  SplitValues(item, values, 5);
  EXPECT_EQ(values, (FieldList{"Alice", "", "3", "", ""}));
}

TEST(CommandRecordTest, FieldTagAndValueOfShortBodies) {
  // A body under four bytes has no tag, so FieldTag reads 0, as BytesToInt4 does on short input,
  // and FieldValue is empty.
  EXPECT_EQ(FieldTag("\x33\0\0\0xy"s), 51);
  EXPECT_EQ(FieldValue("\x33\0\0\0xy"s), "xy");
  EXPECT_EQ(FieldTag("ab"), 0);
  EXPECT_EQ(FieldValue("ab"), "");
}

// Turns a run of MakeField outputs into the body list the Find functions search.
FieldList ListOf(const Bytes& fields) {
  FieldList list;
  SplitFields(fields, list);
  return list;
}

TEST(CommandRecordTest, FindFieldFindsTheFirstOccurrence) {
  const FieldList list = ListOf(MakeField(51, "first") + MakeField(52, "x") + MakeField(51, "second"));
  Bytes value;
  EXPECT_TRUE(FindField(list, 51, value));
  EXPECT_EQ(value, "first");
  EXPECT_EQ(FindFieldText(list, 52), "x");
}

TEST(CommandRecordTest, FindFieldRemoveErasesOnlyTheMatch) {
  FieldList list = ListOf(MakeField(51, "first") + MakeField(52, "x") + MakeField(51, "second"));
  Bytes value;
  // With remove set, only the matched body leaves the list, so the next lookup finds the later
  // duplicate. After both are gone, only the tag 52 body remains.
  EXPECT_TRUE(FindField(list, 51, value, /*remove=*/true));
  EXPECT_EQ(value, "first");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_TRUE(FindField(list, 51, value, true));
  EXPECT_EQ(value, "second");
  EXPECT_FALSE(FindField(list, 51, value, true));
  EXPECT_EQ(list.size(), 1u);
}

TEST(CommandRecordTest, AbsentFieldLeavesTheCallersValue) {
  FieldList list = ListOf(MakeField(51, "1"));
  Bytes value = "unchanged";
  // A miss returns false and leaves value untouched, for both the mutable and the const overload.
  EXPECT_FALSE(FindField(list, 99, value));
  EXPECT_FALSE(FindField(std::as_const(list), 99, value));
  EXPECT_EQ(value, "unchanged");
  EXPECT_EQ(FindFieldText(list, 99), "");
  EXPECT_EQ(FindFieldInt(list, 99), 0);
}

TEST(CommandRecordTest, BodyShorterThanATagIsNeverFound) {
  const FieldList list = ListOf(Len(2) + "ab");
  Bytes value;
  // A two-byte body is not found under tag 0, even though FieldTag reads its tag as 0.
  EXPECT_FALSE(FindField(list, 0, value));
}

TEST(CommandRecordTest, FindFieldIntAndBuffer) {
  const Bytes fields = MakeField(54, "9000") + MakeField(55, "abc") + MakeField(80, "-7");
  const FieldList list = ListOf(fields);
  // FindFieldInt gives 0 for non-numeric text such as "abc" and accepts a leading minus.
  EXPECT_EQ(FindFieldInt(list, 54), 9000);
  EXPECT_EQ(FindFieldInt(list, 55), 0);
  EXPECT_EQ(FindFieldInt(list, 80), -7);
  Bytes value;
  // FindFieldInBuffer searches the unsplit field bytes directly.
  EXPECT_TRUE(FindFieldInBuffer(fields, 80, value));
  EXPECT_EQ(value, "-7");
  EXPECT_FALSE(FindFieldInBuffer(fields, 81, value));
}

TEST(CommandRecordTest, ReplyStatus) {
  struct Case {
    Bytes reply;
    bool ok;
  };
  // Only a reply whose first four bytes equal kReplyOk succeeds, whatever fields follow. Code 0
  // and buffers under four bytes fail.
  const std::vector<Case> cases = {
      {IntToBytes4(kReplyOk), true},
      {IntToBytes4(kReplyOk) + MakeField(118, "1.2.3.4"), true},
      {IntToBytes4(kReplyFail), false},
      {IntToBytes4(0), false},
      {"", false},
      {"\x90", false},
      {"\x90\0\0"s, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsReplyOk(c.reply), c.ok) << c.reply.size();
}

TEST(CommandRecordTest, ParseNumberAcceptsOnlySignAndDigits) {
  struct Case {
    const char* text;
    std::int64_t expected;
  };
  // The fallback, -99 here, comes back for empty text, blanks, a lone or doubled sign, hex,
  // decimals and values outside int64. A single leading sign and leading zeros are accepted.
  const std::vector<Case> cases = {
      {"", -99},
      {"0", 0},
      {"1002", 1002},
      {"-1", -1},
      {"+7", 7},
      {"007", 7},
      {"9223372036854775807", INT64_MAX},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775808", -99},
      {"-9223372036854775809", -99},
      {"12a", -99},
      {" 1", -99},
      {"1 ", -99},
      {"-", -99},
      {"+", -99},
      {"+-1", -99},
      {"--1", -99},
      {"0x10", -99},
      {"1.5", -99},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text, -99), c.expected) << '"' << c.text << '"';
}

TEST(TSocketTransmitParamsTest, IndexHoldsTheLastOccurrenceAndFindFieldTheFirst) {
  const Bytes record = IntToBytes4(20) + MakeField(51, "first") + MakeField(76, "10001") +
                       MakeField(51, "last");
  // Two views of one record: Fields in wire order, which FindFieldText searches from the front,
  // and a per-tag index that a later occurrence overwrites, which Text reads. So tag 51 gives
  // "first" one way and "last" the other.
  const TSocketTransmitParams params("ALSHALSH", record);
  EXPECT_EQ(params.Alsh(), "ALSHALSH");
  EXPECT_EQ(params.Code(), 20);
  EXPECT_EQ(params.CodeBytes(), IntToBytes4(20));
  EXPECT_EQ(params.Fields().size(), 3u);
  EXPECT_EQ(params.Text(51), "last");
  EXPECT_EQ(FindFieldText(params.Fields(), 51), "first");
  EXPECT_EQ(params.Int(76, -1), 10001);
  // A freshly parsed command starts with auto_reply set and an empty reply.
  EXPECT_TRUE(params.auto_reply);
  EXPECT_TRUE(params.reply.empty());
}

TEST(TSocketTransmitParamsTest, TagsOutsideTheIndexStayInTheList) {
  const Bytes record = IntToBytes4(1) + MakeField(249, "edge") + MakeField(250, "out") +
                       MakeField(-3, "neg") + MakeField(0, "zero");
  const TSocketTransmitParams params("", record);
  // Tags 0 and 249 are indexed; 250, 1000 and -3 are not. Unindexed fields remain in Fields, but
  // Has, Text and Int report them absent.
  EXPECT_TRUE(params.Has(249));
  EXPECT_EQ(params.Text(249), "edge");
  EXPECT_TRUE(params.Has(0));
  EXPECT_EQ(params.Text(0), "zero");
  for (std::int32_t tag : {250, 1000, -3}) {
    EXPECT_FALSE(params.Has(tag)) << tag;
    EXPECT_EQ(params.Text(tag), "") << tag;
    EXPECT_EQ(params.Int(tag, 42), 42) << tag;
  }
  EXPECT_EQ(FindFieldText(params.Fields(), 250), "out");
  EXPECT_EQ(params.Fields().size(), 4u);
}

TEST(TSocketTransmitParamsTest, AbsentOrNonNumericValuesGiveTheDefault) {
  // Int falls back to the default for a non-numeric value and for an empty one, while Has still
  // sees the empty field at 54.
  const TSocketTransmitParams params("", IntToBytes4(1) + MakeField(55, "busy") + MakeField(54, ""));
  EXPECT_EQ(params.Int(55, 7), 7);
  EXPECT_EQ(params.Int(54, 7), 7);
  EXPECT_EQ(params.Int(53, 7), 7);
  EXPECT_TRUE(params.Has(54));
}

TEST(TSocketTransmitParamsTest, ShortRecordsYieldNoFields) {
  for (const Bytes& record : {""s, "\x05"s, "\x05\0\0"s}) {
    const TSocketTransmitParams params("", record);
    EXPECT_EQ(params.Code(), 0);
    // CodeBytes holds the record's leading bytes as given, so a record under four bytes returns
    // itself while Code reads 0.
    EXPECT_EQ(params.CodeBytes(), record);
    EXPECT_TRUE(params.Fields().empty());
    EXPECT_FALSE(params.Has(0));
  }
}

TEST(TSocketTransmitParamsTest, ParsingAgainForgetsTheEarlierCommand) {
  TSocketTransmitParams params("", IntToBytes4(1) + MakeField(51, "a"));
  // Parse resets the index and the code, so no tag from the earlier record survives.
  params.Parse("", IntToBytes4(2) + MakeField(52, "b"));
  EXPECT_FALSE(params.Has(51));
  EXPECT_EQ(params.Text(52), "b");
  EXPECT_EQ(params.Code(), 2);
}

TEST(TSocketTransmitParamsTest, PositionsBeyond65535StayExact) {
  // A 1 MB list reply can hold more bodies than a 16-bit position counts.
  Bytes record = IntToBytes4(kReplyOk);
  constexpr int kFields = 70'000;
  // 70,000 bodies share one tag, and Text must return the last, which holds only if its stored
  // position is not cut to 16 bits.
  for (int i = 0; i < kFields - 1; ++i) record += MakeField(7, "x");
  record += MakeField(7, "last");
  const TSocketTransmitParams params("", record);
  ASSERT_EQ(params.Fields().size(), static_cast<std::size_t>(kFields));
  EXPECT_EQ(params.Text(7), "last");
}

}  // namespace
}  // namespace corvane::net
