// The search page's engine: the request of each kind, the reply's results,
// their order and groups, and the twenty lists.

#include "share/search_results.h"

#include <gtest/gtest.h>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "net/wire_text.h"

namespace corvane::share {
namespace {

// Builds one holder as the search reply carries it: IP, port, NAT type and account joined by \x02,
// in the order ParseSearchReply reads them.
std::string Holder(const std::string& account, const std::string& type = "0") {
  return "10.0.0.1\x02" "9000\x02" + type + "\x02" + account;
}

// All three kinds go out as code 12 with the same fields. Only a keyword search enciphers the
// account with CommandKey, so the test checks that it differs from the plain number yet deciphers
// back to it.
TEST(SearchRequest, KeywordsCarryTheEncipheredAccountOthersThePlainOne) {
  for (const SearchKind kind : {SearchKind::kAccount, SearchKind::kKeyword, SearchKind::kHolders}) {
    const net::TSocketTransmitParams record({}, BuildSearchRequest(kind, "10000", "pw", "歌"));
    EXPECT_EQ(record.Code(), 12);
    const std::string account = record.Text(51);
    if (kind == SearchKind::kKeyword) {
      EXPECT_NE(account, "10000");
      EXPECT_EQ(net::HexDecipher(account, net::CommandKey()), "10000");
    } else {
      EXPECT_EQ(account, "10000");
    }
    EXPECT_EQ(record.Text(52), "pw");
    EXPECT_EQ(record.Text(69), "100");
    EXPECT_EQ(record.Text(70), "2");
    EXPECT_EQ(record.Text(72), net::ToWireText("歌"));
    // Field 59 carries the kind as the integer value of its enum.
    EXPECT_EQ(record.Text(59), std::to_string(static_cast<int>(kind)));
    EXPECT_EQ(record.Text(73), "5");
  }
}

// A keyword entry is name, size, extra and then any number of holders, all split by \x01, and each
// entry ends with TAB. The first entry yields one result per holder. The zero-size entry and the
// entry whose holder has no account yield nothing, so three entries give two results.
TEST(SearchReply, KeywordEntriesGiveOneResultPerHolderAndDropBrokenOnes) {
  const std::string text = std::string("Song.mp3\x01") + "1000\x01" + "7\x01" + Holder("10001") + "\x01" +
                           "10.0.0.2\x02" "9001\x02\x02" "10002" + "\t" +
                           "zero.mp3\x01" "0\x01" "1\x01" + Holder("10003") + "\t" +
                           "noowner.mp3\x01" "5\x01" "1\x01" "10.0.0.3\x02" "1\x02" "0\x02" "\t";
  const std::vector<TAFile> results = ParseSearchReply(SearchKind::kKeyword, text);
  ASSERT_EQ(results.size(), 2u);
  // The FileID is the lower-cased name, then \x03, then the size: Song.mp3 of size 1000 becomes
  // song.mp3, \x03, 1000.
  EXPECT_EQ(results[0].file_id, "song.mp3\x03" "1000");
  EXPECT_EQ(results[0].owner_account, "10001");
  EXPECT_EQ(results[0].extra, 7);
  EXPECT_EQ(results[1].owner_account, "10002");
  EXPECT_EQ(results[1].owner_port, 9001);
  EXPECT_EQ(results[1].owner_nat_type, 3);  // missing
}

TEST(SearchReply, AccountAndHolderReplies) {
  // An account reply starts with the owner's IP, port, NAT type and account as TAB fields, then
  // one name\x01size entry per file. b.wma has size 0 and is dropped, leaving one file that takes
  // its owner from the header.
  const std::string own = std::string("10.0.0.9\t9005\t1\t10009\t") + "a.mp3\x01" "10\t" + "b.wma\x01" "0\t";
  const std::vector<TAFile> files = ParseSearchReply(SearchKind::kAccount, own);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].owner_account, "10009");
  EXPECT_EQ(files[0].owner_ip, "10.0.0.9");
  EXPECT_EQ(files[0].owner_port, 9005);
  EXPECT_EQ(files[0].owner_nat_type, 1);
  // Text without that header parses to no results rather than to partial ones.
  EXPECT_TRUE(ParseSearchReply(SearchKind::kAccount, "garbage").empty());

  // A holders reply is a single entry with one holder per \x01 field, so each holder becomes a
  // result with the entry's FileID.
  const std::string holders = std::string("a.mp3\x01") + "10\x01" + Holder("10001") + "\x01" + Holder("10002");
  const std::vector<TAFile> held = ParseSearchReply(SearchKind::kHolders, holders);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[1].owner_account, "10002");
  EXPECT_EQ(held[1].file_id, "a.mp3\x03" "10");
}

// SortResultsByName toggles: a list that is already ascending comes back descending, and any other
// order comes back ascending. So two calls on a, b, c give c, b, a and then a, b, c.
TEST(SearchResults, SortTurnsAnAscendingListRound) {
  std::vector<TAFile> results(3);
  results[0].name = "a";
  results[1].name = "b";
  results[2].name = "c";
  SortResultsByName(results);
  EXPECT_EQ(results[0].name, "c");
  EXPECT_EQ(results[2].name, "a");
  SortResultsByName(results);  // first two now descending: ascending next
  EXPECT_EQ(results[0].name, "a");
  EXPECT_EQ(results[2].name, "c");
}

// Results are grouped by FileID in first-seen order. A group shows the server's extra when it is
// nonzero, otherwise its own size capped at 99: 150 copies of x show 99, y shows its extra 12, and
// a lone z shows 1.
TEST(SearchResults, GroupsCountHoldersOrTheServersCountCappedAt99) {
  auto result = [](const std::string& id, std::int64_t extra) {
    TAFile file;
    file.file_id = id;
    file.name = id;
    file.extra = extra;
    return file;
  };
  std::vector<TAFile> results(150, result("x", 0));
  results.push_back(result("y", 12));
  results.push_back(result("z", 0));
  const std::vector<ResultGroup> groups = GroupResults(results);
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].count, 150u);
  EXPECT_EQ(groups[0].shown, 99);
  EXPECT_EQ(groups[1].shown, 12);
  EXPECT_EQ(groups[2].shown, 1);
  // GroupCountText pads the count to two digits, so 1 reads 01.
  EXPECT_EQ(GroupCountText(groups[0].shown), "(共99个)");
  EXPECT_EQ(GroupCountText(groups[2].shown), "(共01个)");
}

// At most twenty searches are kept, so the twenty-first start drops the oldest, and Find no longer
// knows its id. Label reads position/total, Next and Previous wrap at the ends, and closing the
// last list selects the one before it.
TEST(SearchLists, TwentyOneSearchesKeepTheLastTwenty) {
  SearchLists lists;
  EXPECT_EQ(lists.Label(), "0/0");
  int first = 0;
  for (int i = 0; i < 21; ++i) {
    const int id = lists.Start(SearchKind::kKeyword, "k" + std::to_string(i));
    if (i == 0) first = id;
  }
  EXPECT_EQ(lists.Count(), 20u);
  EXPECT_EQ(lists.Label(), "20/20");
  EXPECT_EQ(lists.Find(first), nullptr);
  lists.Next();  // wraps to the first
  EXPECT_EQ(lists.Label(), "1/20");
  EXPECT_EQ(lists.Current()->text, "k1");
  lists.Previous();
  EXPECT_EQ(lists.Label(), "20/20");
  lists.CloseCurrent();
  EXPECT_EQ(lists.Label(), "19/19");
  EXPECT_EQ(lists.Current()->text, "k19");
}

}  // namespace
}  // namespace corvane::share
