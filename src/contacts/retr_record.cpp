/*
 * Turns search replies into sortable pages of rows and builds and checks the search request. A
 * TRetrRecordClass keeps the raw entries split from a reply until Parse turns each into a
 * TRetrARecord and clears them, so RawCount is zero after parsing; SortBy then reorders those
 * rows. The group keeps pages in a deque with a cursor: Add moves it to the newest page, and
 * Previous and Next step it only within bounds.
 */
#include "contacts/retr_record.h"

#include <algorithm>

#include "contacts/user_record.h"
#include "net/wire_text.h"

namespace corvane::contacts {
namespace {

constexpr std::int32_t kSearchCode = 7;

const std::string& SortKey(const TRetrARecord& row, std::int32_t tag) {
  switch (tag) {
    case 99: return row.nick_name;
    case 101: return row.province;
    default: return row.user_name;
  }
}

}  // namespace

TRetrRecordClass::TRetrRecordClass(std::string_view entries) { net::SplitValues(entries, raw_); }

void TRetrRecordClass::Parse() {
  for (const net::Bytes& entry : raw_) {
    TRetrARecord row;
    net::SplitFields(entry, row.fields);
    row.user_name = net::FromWireText(net::FindFieldText(row.fields, 51));
    row.extra = net::FromWireText(net::FindFieldText(row.fields, 52));
    row.status = NormalStatus(net::FindFieldText(row.fields, 55), 1);
    row.nick_name = net::FromWireText(net::FindFieldText(row.fields, 99));
    row.province = net::FromWireText(net::FindFieldText(row.fields, 101));
    const std::int64_t type = net::ParseNumber(net::FindFieldText(row.fields, 125), 3);
    // A missing or out-of-range type, e.g. 7, falls back to 3, the same default as the struct's
    // field.
    row.nat_type = type >= 0 && type <= 4 ? static_cast<int>(type) : 3;
    rows_.push_back(std::move(row));
  }
  raw_.clear();
}

void TRetrRecordClass::SortBy(std::int32_t tag) {
  if (tag != 51 && tag != 99 && tag != 101) return;
  // The direction alternates with the data: rows already ascending by the key, e.g. "a" then "b",
  // come out descending; fewer than two rows sort ascending.
  const bool descending = rows_.size() >= 2 && SortKey(rows_[0], tag) <= SortKey(rows_[1], tag);
  std::stable_sort(rows_.begin(), rows_.end(), [&](const TRetrARecord& a, const TRetrARecord& b) {
    return descending ? SortKey(b, tag) < SortKey(a, tag) : SortKey(a, tag) < SortKey(b, tag);
  });
}

void TRetrRecordClassGroup::Add(TRetrRecordClass page) {
  // Dropping the front page shifts every index down by one, which is why current_ is reset to the
  // last page right after.
  if (pages_.size() == kMaxPages) pages_.pop_front();
  pages_.push_back(std::move(page));
  current_ = pages_.size() - 1;
}

const TRetrRecordClass* TRetrRecordClassGroup::Current() const {
  return pages_.empty() ? nullptr : &pages_[current_];
}

TRetrRecordClass* TRetrRecordClassGroup::Current() {
  return pages_.empty() ? nullptr : &pages_[current_];
}

bool TRetrRecordClassGroup::Previous() {
  if (!HasPrevious()) return false;
  --current_;
  return true;
}

bool TRetrRecordClassGroup::Next() {
  if (!HasNext()) return false;
  ++current_;
  return true;
}

net::Bytes BuildSearchCommand(const std::string& own_account, const std::string& account) {
  const bool one = !account.empty();
  return net::RecordBuilder(kSearchCode)
      .Add(58, one ? net::MakeField(51, account) : net::Bytes())
      .Add(59, one ? "1" : "0")
      .Add(60, own_account)
      .Take();
}

std::optional<SearchRefusal> CheckSearchAccount(std::string_view trimmed_account) {
  if (trimmed_account.empty()) return SearchRefusal{"请输入查找条件!", "无法查找"};
  const bool digits = std::all_of(trimmed_account.begin(), trimmed_account.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  // At most 18 digits, so the value fits in 64 bits; an all-zero account parses to 0 and gets the
  // same refusal as non-digits.
  if (!digits || trimmed_account.size() > 18 || net::ParseNumber(trimmed_account, 0) <= 0)
    return SearchRefusal{"您输入的用户名非法,无法进行查找!", "用户名非法"};
  return std::nullopt;
}

}  // namespace corvane::contacts
