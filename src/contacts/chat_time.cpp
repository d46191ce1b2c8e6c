/*
 * Formats local times as "yyyy-mm-dd hh:nn:ss" and reads a peer's time text back into that form
 * under this system's date rules. DateRulesFromFormat derives field order and separators from a
 * short date format; ReadChatTime uses them to split and check a date with an optional time;
 * HeaderTime falls back to the receive time when the text does not read.
 */
#include "contacts/chat_time.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <vector>

#include "app/text_list.h"
#include "net/registration_rules.h"

namespace corvane::contacts {
namespace {

std::tm LocalTime(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm local{};
  // The reentrant form fills a local tm, so concurrent callers share no static buffer.
  localtime_r(&t, &local);
  return local;
}

// A non-empty run of decimal digits, at most 4.
std::optional<int> Number(std::string_view text) {
  // At most four characters keeps from_chars within int range; a trailing non-digit fails the end
  // check, so "12a" is rejected.
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Example: 2000 and 2024 are leap years, 1900 is not.
bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // month must be 1 to 12, as callers check first; February 2024 gives 29.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[static_cast<std::size_t>(month - 1)];
}

std::string Format(int year, int month, int day, int hour, int minute, int second) {
  char text[80];  // room for six ints at their widest, so nothing is ever cut
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute,
                second);
  return text;
}

}  // namespace

DateRules DateRulesFromFormat(std::string_view short_format, char time_separator) {
  DateRules rules;
  rules.time_separator = time_separator;
  std::string order;
  char separator = 0;
  for (std::size_t i = 0; i < short_format.size(); ++i) {
    const char c = short_format[i];
    // Upper and lower case of y, m and d count as one field, each recorded at its first
    // appearance.
    const char field = c == 'y' || c == 'Y' ? 'y' : c == 'M' || c == 'm' ? 'm' : c == 'd' || c == 'D' ? 'd' : 0;
    if (field != 0) {
      if (order.find(field) == std::string::npos) order += field;
    } else if (separator == 0 && !order.empty()) {
      separator = c;
    }
  }
  if (order == "ymd") rules.order = DateRules::Order::kYearMonthDay;
  else if (order == "mdy") rules.order = DateRules::Order::kMonthDayYear;
  else if (order == "dmy") rules.order = DateRules::Order::kDayMonthYear;
  else return DateRules{DateRules::Order::kYearMonthDay, '-', time_separator};
  if (separator != 0) rules.date_separator = separator;
  return rules;
}

std::string ChatTimeText(std::chrono::system_clock::time_point when) {
  const std::tm t = LocalTime(when);
  return Format(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string TimeOfDayText(std::chrono::system_clock::time_point when) {
  // Offset 11 skips "yyyy-mm-dd " and leaves "hh:nn:ss".
  return ChatTimeText(when).substr(11);
}

std::optional<std::string> ReadChatTime(std::string_view text, const DateRules& rules) {
  const std::string trimmed = app::Trimmed(std::string(text));
  const std::size_t blank = trimmed.find(' ');
  const std::string_view all(trimmed);
  const std::string_view date = all.substr(0, blank);
  // A second blank makes the time part unreadable, as it should.
  const std::string_view time = blank == std::string::npos ? std::string_view() : all.substr(blank + 1);
  const std::vector<std::string> d = app::SplitText(date, rules.date_separator, true);
  if (d.size() != 3) return std::nullopt;
  std::optional<int> year, month, day;
  switch (rules.order) {
    case DateRules::Order::kYearMonthDay: year = Number(d[0]), month = Number(d[1]), day = Number(d[2]); break;
    case DateRules::Order::kMonthDayYear: month = Number(d[0]), day = Number(d[1]), year = Number(d[2]); break;
    case DateRules::Order::kDayMonthYear: day = Number(d[0]), month = Number(d[1]), year = Number(d[2]); break;
  }
  if (!year || !month || !day) return std::nullopt;
  // Short years count from 2000: "24" becomes 2024, "5" becomes 2005.
  if (*year < 100) *year += 2000;
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month)) return std::nullopt;
  int hms[3] = {0, 0, 0};
  if (!time.empty()) {
    const std::vector<std::string> t = app::SplitText(time, rules.time_separator, true);
    // A time needs hours and minutes; seconds are optional and stay 0.
    if (t.size() < 2 || t.size() > 3) return std::nullopt;
    for (std::size_t i = 0; i < t.size(); ++i) {
      const std::optional<int> part = Number(t[i]);
      if (!part || t[i].size() > 2) return std::nullopt;
      hms[i] = *part;
    }
    if (hms[0] > 23 || hms[1] > 59 || hms[2] > 59) return std::nullopt;
  }
  // Example: "5/3/24 9:05" under dmy with '/' and ':' gives "2024-03-05 09:05:00".
  return Format(*year, *month, *day, hms[0], hms[1], hms[2]);
}

std::string HeaderTime(std::string_view text, const DateRules& rules,
                       std::chrono::system_clock::time_point received) {
  // Any unreadable text, an empty one included, gives the local receive time.
  return ReadChatTime(text, rules).value_or(ChatTimeText(received));
}

}  // namespace corvane::contacts
