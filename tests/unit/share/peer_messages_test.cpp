/*
 * Builds and parses peer records, each a 4-byte code followed by tagged fields: file info
 * requests, block requests, info answers and releases. It also covers block datagrams, made of a
 * kind byte '1', a 4-byte header length, tagged header fields and then the raw block bytes.
 * FileIDs and holder paths go on the wire in GBK and read back as UTF-8, and lying lengths and
 * non-numbers are read with defaults or refused. The pacing tests link a holder's bandwidth and
 * upload count to the downloader's request interval and batch size.
 */
#include "share/peer_messages.h"

#include <gtest/gtest.h>

#include <string>

#include "net/command_record.h"

namespace corvane::share {
namespace {

using net::IntToBytes4;

const std::string kFileId = std::string("song.mp3\x03") + "4000000";

TEST(PeerMessagesTest, DialogRecordsReadBackWithTheirFieldsInOrder) {
  // An empty holder path leaves out field 192, so has_holder_path reads false.
  const std::string info_request = BuildGetFileInfo(kFileId, 77, "");
  auto message = ParsePeerMessage(info_request);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->code, kCodeGetFileInfo);
  EXPECT_EQ(message->file_id, kFileId);
  EXPECT_EQ(message->account, 77);
  EXPECT_FALSE(message->has_holder_path);
  // Field order on the wire: 142, 51, then 192 only when known.
  net::FieldList fields;
  // substr(4) skips the record's 4-byte code, so only the fields are split.
  net::SplitFields(std::string_view(BuildGetFileInfo(kFileId, 77, "/music/a.mp3")).substr(4),
                   fields);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(net::FieldTag(fields[0]), kTagFileId);
  EXPECT_EQ(net::FieldTag(fields[1]), kTagAccount);
  EXPECT_EQ(net::FieldTag(fields[2]), kTagHolderPath);

  message = ParsePeerMessage(BuildGetBlocks(kFileId, {3, 4, 9}, 5, "/music/a.mp3"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->code, kCodeGetBlocks);
  EXPECT_EQ(message->blocks, (std::vector<std::uint64_t>{3, 4, 9}));
  EXPECT_TRUE(message->has_holder_path);
  EXPECT_EQ(message->holder_path, "/music/a.mp3");

  message = ParsePeerMessage(BuildFileInfo(kFileId, 6, kAnswerMaxSend));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->info, "MaxSend");

  // The flag is sent as kind "1" when true and "0" when false.
  message = ParsePeerMessage(BuildRelease(kFileId, 8, true));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->code, kCodeRelease);
  EXPECT_EQ(message->kind, "1");
  EXPECT_EQ(ParsePeerMessage(BuildRelease(kFileId, 8, false))->kind, "0");
}

// A FileID and a holder path travel in GBK, so a peer that keeps its names in
// GBK finds the file; each reads back as the UTF-8 it was.
TEST(PeerMessagesTest, ChineseFileIdsAndPathsAreGbkOnTheWire) {
  const std::string id = std::string("晴天.mp3\x03") + "4000000";
  const std::string wire_id = std::string("\xc7\xe7\xcc\xec.mp3\x03") + "4000000";
  const std::string path = "/音乐/晴天.mp3";
  const std::string wire_path = "/\xd2\xf4\xc0\xd6/\xc7\xe7\xcc\xec.mp3";
  for (const std::string& record :
       {BuildGetFileInfo(id, 7, path), BuildGetBlocks(id, {1}, 7, path), BuildFileInfo(id, 7, "1"),
        BuildRelease(id, 7, false)}) {
    net::FieldList fields;
    net::SplitFields(std::string_view(record).substr(4), fields);
    EXPECT_EQ(net::FindFieldText(fields, kTagFileId), wire_id);
    std::string holder_path;
    // Only some records carry a holder path, so it is checked only where the field is present.
    if (net::FindField(fields, kTagHolderPath, holder_path)) {
      EXPECT_EQ(holder_path, wire_path);
    }
    const auto message = ParsePeerMessage(record);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->file_id, id);
    if (message->has_holder_path) {
      EXPECT_EQ(message->holder_path, path);
    }
  }
  const std::string datagram = BuildBlockDatagram(id, 3, 7, 50, "data");
  EXPECT_NE(datagram.find(wire_id), std::string::npos);
  const auto block = ParseBlockDatagram(datagram);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->file_id, id);
  // Bytes that are not GBK are read as they came, never dropped.
  const auto raw = ParsePeerMessage(net::RecordBuilder(kCodeRelease).Add(kTagFileId, "\xff\xfe").Take());
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->file_id, "\xff\xfe");
}

TEST(PeerMessagesTest, OtherCodesAndShortRecordsAreNotPeerMessages) {
  EXPECT_FALSE(ParsePeerMessage(""));
  // Two bytes cannot hold a 4-byte code, and code 12 is not a peer message code.
  EXPECT_FALSE(ParsePeerMessage("\x24\x00"));
  EXPECT_FALSE(ParsePeerMessage(net::RecordBuilder(12).Add(kTagFileId, kFileId).Take()));
  // A lying field length yields what is there; a non-number account reads 0.
  std::string record =
      IntToBytes4(kCodeGetFileInfo) + IntToBytes4(1000) + IntToBytes4(kTagFileId) + "abc";
  auto message = ParsePeerMessage(record);
  ASSERT_TRUE(message);
  EXPECT_EQ(message->file_id, "abc");
  EXPECT_EQ(message->account, 0);
  // "12x" is not all digits, so the account reads 0 rather than 12, and a record without field
  // blocks gives an empty list.
  message = ParsePeerMessage(net::RecordBuilder(kCodeGetBlocks).Add(kTagAccount, "12x").Take());
  ASSERT_TRUE(message);
  EXPECT_EQ(message->account, 0);
  EXPECT_TRUE(message->blocks.empty());
}

TEST(PeerMessagesTest, BlockListsSkipItemsThatAreNotNumbers) {
  struct Case {
    const char* list;
    std::vector<std::uint64_t> blocks;
  };
  // Only plain digits count, so "-1", "+4", " 5" and a value too big for 64 bits are skipped.
  // Empty items vanish.
  const Case cases[] = {
      {"3,x,5", {3, 5}},
      {"", {}},
      {",,", {}},
      {"7", {7}},
      {"-1,2", {2}},
      {"+4, 5,6", {6}},
      {"1,99999999999999999999999,2", {1, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBlockList(c.list), c.blocks) << c.list;
  std::string many;
  for (int i = 0; i < 2000; ++i) many += std::to_string(i) + ",";
  // A list of 2000 items is cut to kMaxBlocksPerRequest.
  EXPECT_EQ(ParseBlockList(many).size(), kMaxBlocksPerRequest);
  EXPECT_EQ(JoinBlockList({1, 20, 300}), "1,20,300");
}

TEST(PeerMessagesTest, BlockDatagramCarriesHeaderAndBytes) {
  const std::string data(1024, 'z');
  const std::string datagram = BuildBlockDatagram(kFileId, 41, 9001, 250, data);
  EXPECT_EQ(datagram.front(), '1');
  auto read = ParseBlockDatagram(datagram);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->file_id, kFileId);
  EXPECT_EQ(read->block, 41u);
  EXPECT_EQ(read->account, 9001);
  EXPECT_EQ(read->pacing_ms, 250);
  EXPECT_EQ(read->data, data);
}

std::string Field(std::int32_t tag, const std::string& value) {
  // The field length counts the 4-byte tag plus the value, but not itself.
  return IntToBytes4(static_cast<std::int32_t>(4 + value.size())) + IntToBytes4(tag) + value;
}

std::string Datagram(const std::string& header, const std::string& data) {
  return "1" + IntToBytes4(static_cast<std::int32_t>(header.size())) + header + data;
}

TEST(PeerMessagesTest, HostileBlockDatagramsAreRefusedOrReadWithDefaults) {
  const std::string id = Field(kTagFileId,
                               "a.mp3\x03"
                               "10");
  // Missing 191 reads 125; a missing block number reads 0; a non-number pacing
  // 125.
  // The read block's data is a view into its datagram, so each datagram lives
  // as long as its reading is looked at.
  const std::string defaults = Datagram(id + Field(kTagAccount, "5"), "xyz");
  auto read = ParseBlockDatagram(defaults);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pacing_ms, kDefaultBlockPacingMs);
  EXPECT_EQ(read->block, 0u);
  EXPECT_EQ(read->data, "xyz");
  const std::string non_numbers =
      Datagram(id + Field(kTagPacing, "fast") + Field(kTagBlocks, "x"), "");
  read = ParseBlockDatagram(non_numbers);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->pacing_ms, kDefaultBlockPacingMs);
  EXPECT_EQ(read->block, 0u);
  // An inner field length running past the header stops the reading there.
  const std::string overlong_field =
      Datagram(id + IntToBytes4(500) + IntToBytes4(kTagBlocks) + "7", "d");
  read = ParseBlockDatagram(overlong_field);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->block, 0u);

  // Refused in turn: empty; the kind alone; too few bytes for a length; kind "2"; a header length
  // one past the end; a negative header length; no FileID field; and a field with a negative
  // length.
  const std::string refused[] = {
      "",
      "1",
      "1\x01\x00\x00",
      "2" + IntToBytes4(static_cast<std::int32_t>(id.size())) + id,      // not kind "1"
      "1" + IntToBytes4(static_cast<std::int32_t>(id.size() + 1)) + id,  // header runs past the end
      "1" + IntToBytes4(-4) + id,
      Datagram(Field(kTagAccount, "5"), "data"),  // no FileID
      Datagram(IntToBytes4(-1) + id, "data"),
  };
  for (const std::string& datagram : refused)
    EXPECT_FALSE(ParseBlockDatagram(datagram)) << datagram.size();
}

TEST(PeerMessagesTest, HolderPacingRoundsHalvesToEven) {
  struct Case {
    int bandwidth, uploads, interval;
  };
  // Each case gives bandwidth, uploads and expected ms. The cases fit 10000 × uploads ÷ bandwidth
  // rounded half to even: 80000 with 4 uploads gives 0.5, which rounds to 0, and 12 uploads give
  // 1.5, which rounds to 2. A zero bandwidth or zero uploads gives 250.
  const Case cases[] = {
      {40, 1, 250},  {40, 2, 500},   {0, 1, 250},   {40, 0, 250},  {100000, 1, 0}, {3, 1, 3333},
      {80000, 4, 0}, {80000, 12, 2}, {20000, 3, 2}, {20000, 5, 2}, {20000, 7, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HolderPacingMs(c.bandwidth, c.uploads), c.interval)
        << c.bandwidth << " " << c.uploads;
}

TEST(PeerMessagesTest, DownloaderIntervalAndBatchFollowThePacing) {
  // A true flag turns a pacing of 250 into 40. A pacing of zero gives 35, or 1 with the flag, and
  // a negative pacing also gives 1.
  EXPECT_EQ(SourceIntervalMs(250, false), 250);
  EXPECT_EQ(SourceIntervalMs(250, true), 40);
  EXPECT_EQ(SourceIntervalMs(0, false), 35);
  EXPECT_EQ(SourceIntervalMs(0, true), 1);
  EXPECT_EQ(SourceIntervalMs(-7, true), 1);
  // The cases fit 500 ÷ interval rounded half to even, never below 10, with 0 taken as 500. For
  // example 500 / 35 is about 14.3, giving 14, while 250 and 200 give the floor of 10.
  EXPECT_EQ(BatchSize(250), 10);
  EXPECT_EQ(BatchSize(40), 12);  // 12.5 rounds to the even 12
  EXPECT_EQ(BatchSize(35), 14);
  EXPECT_EQ(BatchSize(1), 500);
  EXPECT_EQ(BatchSize(0), 500);
  EXPECT_EQ(BatchSize(200), 10);
}

}  // namespace
}  // namespace corvane::share
