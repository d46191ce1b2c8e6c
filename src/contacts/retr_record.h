#pragma once
// Search results of the find-and-add window. TRetrARecord is one found user,
// TRetrRecordClass one page of results (the raw entries as received, turned
// into rows by Parse), TRetrRecordClassGroup the pages of one window in the
// order fetched, at most 10. Owned by one window; not thread-safe.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "net/command_record.h"

namespace corvane::contacts {

struct TRetrARecord {
  std::string user_name;  // 51
  std::string extra;      // 52, passed on to the profile window
  int status = 1;         // 55
  std::string nick_name;  // 99
  std::string province;   // 101
  int nat_type = 3;       // 125
  net::FieldList fields;  // every field of the entry, as sent
};

class TRetrRecordClass {
 public:
  // `entries`: the value of the search reply's field 134, one length-prefixed
  // entry per user, each entry a run of that user's fields.
  explicit TRetrRecordClass(std::string_view entries);

  // Turns every raw entry into a row and drops the raw entries.
  void Parse();
  const std::vector<TRetrARecord>& Rows() const { return rows_; }
  std::size_t RawCount() const { return raw_.size(); }
  // Sorts by tag 51, 99 or 101: descending when the first two rows are in
  // ascending order, otherwise ascending. Stable. Other tags change nothing.
  void SortBy(std::int32_t tag);

 private:
  net::FieldList raw_;
  std::vector<TRetrARecord> rows_;
};

class TRetrRecordClassGroup {
 public:
  static constexpr std::size_t kMaxPages = 10;

  // Appends the page (dropping the oldest when 10 are held) and shows it.
  void Add(TRetrRecordClass page);
  std::size_t Count() const { return pages_.size(); }
  // The page on show; none before the first Add.
  const TRetrRecordClass* Current() const;
  TRetrRecordClass* Current();
  std::size_t CurrentIndex() const { return current_; }
  bool HasPrevious() const { return current_ > 0; }
  bool HasNext() const { return current_ + 1 < pages_.size(); }
  // Shows the previous or next page; false when there is none.
  bool Previous();
  bool Next();

 private:
  std::deque<TRetrRecordClass> pages_;
  std::size_t current_ = 0;
};

// The search request (code 7): the condition (for one account a field 51
// carried whole in field 58, empty for 20 random online users), field 59 "1"
// for one account, "0" otherwise, field 60 the own account.
net::Bytes BuildSearchCommand(const std::string& own_account, const std::string& account);

// The find-and-add window's check of the account to find: empty text gives
// {"请输入查找条件!", "无法查找"}, anything but a positive integer
// {"您输入的用户名非法,无法进行查找!", "用户名非法"}, a good account nothing.
struct SearchRefusal {
  std::string message;
  std::string title;
};
std::optional<SearchRefusal> CheckSearchAccount(std::string_view trimmed_account);

}  // namespace corvane::contacts
