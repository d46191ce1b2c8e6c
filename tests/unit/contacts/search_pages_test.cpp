// Search results: rows from the server's entries, the page history of ten,
// sorting by a column, the account check and the search command.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contacts/retr_record.h"
#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

// Entry builds one length-prefixed search result: field 51 holds the account, 99 the nick, and 101
// the province as wire text.
net::Bytes Entry(const std::string& account, const std::string& nick,
                 const std::string& province = "") {
  return net::LengthPrefix(net::MakeField(51, account) + net::MakeField(99, nick) +
                           net::MakeField(101, net::ToWireText(province)));
}

TEST(SearchPages, EntriesBecomeRowsWithDefaults) {
  // The second entry has no nick or province but sets fields 55 and 125, which come back as status
  // 0 and address type 2.
  TRetrRecordClass page(Entry("10002", "a", "北京") +
                        net::LengthPrefix(net::MakeField(51, "10003") + net::MakeField(55, "0") +
                                          net::MakeField(125, "2")));
  // RawCount counts entries not yet parsed; Parse moves every one into rows, so the count drops to
  // zero.
  EXPECT_EQ(page.RawCount(), 2u);
  page.Parse();
  EXPECT_EQ(page.RawCount(), 0u);
  ASSERT_EQ(page.Rows().size(), 2u);
  EXPECT_EQ(page.Rows()[0].province, "北京");
  // Without fields 55 and 125 a row defaults to status 1 and address type 3.
  EXPECT_EQ(page.Rows()[0].status, 1);
  EXPECT_EQ(page.Rows()[0].nat_type, 3);
  EXPECT_EQ(page.Rows()[1].status, 0);
  EXPECT_EQ(page.Rows()[1].nat_type, 2);
}

// The history keeps at most ten pages; the eleventh page pushes out the oldest one (10001) and
// becomes the current page.
TEST(SearchPages, EleventhPageDropsTheFirst) {
  TRetrRecordClassGroup history;
  for (int i = 1; i <= 11; ++i) {
    TRetrRecordClass page(Entry(std::to_string(10000 + i), "n"));
    page.Parse();
    history.Add(std::move(page));
  }
  EXPECT_EQ(history.Count(), 10u);
  EXPECT_EQ(history.Current()->Rows()[0].user_name, "10011");
  // Previous returns false at the oldest page, so this empty loop walks back to the start.
  while (history.Previous()) {
  }
  EXPECT_FALSE(history.HasPrevious());
  EXPECT_EQ(history.Current()->Rows()[0].user_name, "10002");
  EXPECT_TRUE(history.Next());
  EXPECT_EQ(history.Current()->Rows()[0].user_name, "10003");
}

// Calling SortBy twice on one column reverses the direction, and the first call sorts descending.
TEST(SearchPages, SortingAColumnTwiceGoesOneWayThenTheOther) {
  TRetrRecordClass page(Entry("10001", "b") + Entry("10002", "c") + Entry("10003", "a"));
  page.Parse();
  auto nicks = [&] {
    std::string order;
    for (const TRetrARecord& row : page.Rows()) order += row.nick_name;
    return order;
  };
  page.SortBy(99);  // "b" "c" ascending at the top: descending
  EXPECT_EQ(nicks(), "cba");
  page.SortBy(99);
  EXPECT_EQ(nicks(), "abc");
  // Every row has the default 3 in column 125, so sorting by it keeps the present order abc.
  page.SortBy(125);
  EXPECT_EQ(nicks(), "abc");
}

struct AccountCase {
  const char* account;
  const char* message;
};
class SearchAccount : public ::testing::TestWithParam<AccountCase> {};

TEST_P(SearchAccount, Checked) {
  const auto refusal = CheckSearchAccount(GetParam().account);
  // An empty expected message means the account must pass with no refusal.
  if (GetParam().message[0] == '\0') {
    EXPECT_FALSE(refusal);
  } else {
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, GetParam().message);
  }
}

// Empty input has its own message; zero, letters, a negative number and a twenty-digit number
// share the invalid-name message, and only 10002 passes.
INSTANTIATE_TEST_SUITE_P(
    Accounts, SearchAccount,
    ::testing::Values(AccountCase{"", "请输入查找条件!"},
                      AccountCase{"0", "您输入的用户名非法,无法进行查找!"},
                      AccountCase{"abc", "您输入的用户名非法,无法进行查找!"},
                      AccountCase{"-5", "您输入的用户名非法,无法进行查找!"},
                      AccountCase{"99999999999999999999", "您输入的用户名非法,无法进行查找!"},
                      AccountCase{"10002", ""}));

TEST(SearchCommand, OneAccountTravelsAsAWholeFieldInFieldFiftyEight) {
  // The search command has code 7; field 58 holds the target wrapped as a whole field 51, field 59
  // marks whether a target was given, and field 60 holds the searcher.
  const net::TSocketTransmitParams one({}, BuildSearchCommand("10001", "10002"));
  EXPECT_EQ(one.Code(), 7);
  EXPECT_EQ(one.Text(58), net::MakeField(51, "10002"));
  EXPECT_EQ(one.Text(59), "1");
  EXPECT_EQ(one.Text(60), "10001");
  const net::TSocketTransmitParams any({}, BuildSearchCommand("10001", ""));
  // With no target, field 58 is still present but empty, and field 59 is "0".
  EXPECT_TRUE(any.Has(58));
  EXPECT_EQ(any.Text(58), "");
  EXPECT_EQ(any.Text(59), "0");
}

}  // namespace
}  // namespace corvane::contacts
