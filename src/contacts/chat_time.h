#pragma once
// Message times. A message carries its sending time as text (tag 86,
// "yyyy-mm-dd hh:nn:ss"); the receiver reads it by its own system's date
// rules (the order of year, month and day and the separators of its short
// date format) and, when that fails, shows the local time of receipt.
// Pure functions; safe from any thread.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::contacts {

struct DateRules {
  enum class Order { kYearMonthDay, kMonthDayYear, kDayMonthYear };
  Order order = Order::kYearMonthDay;
  char date_separator = '-';
  char time_separator = ':';
};

// The rules of a short date format such as "yyyy-MM-dd", "M/d/yy" or
// "dd.MM.yyyy": the order in which y, M and d first appear and the first
// character between fields. Unreadable formats give the default rules.
DateRules DateRulesFromFormat(std::string_view short_format, char time_separator = ':');

// Local time as "yyyy-mm-dd hh:nn:ss".
std::string ChatTimeText(std::chrono::system_clock::time_point when);
// Local time of day as "hh:nn:ss".
std::string TimeOfDayText(std::chrono::system_clock::time_point when);

// The trimmed text read as a date, optionally followed by a blank and a time
// of day (hours and minutes, seconds optional), under `rules`; a two-digit
// year is in 2000..2099. The result in "yyyy-mm-dd hh:nn:ss"; nullopt when
// it does not read as a valid date and time.
std::optional<std::string> ReadChatTime(std::string_view text, const DateRules& rules);
// The header time: ReadChatTime, else the receipt time.
std::string HeaderTime(std::string_view text, const DateRules& rules,
                       std::chrono::system_clock::time_point received);

}  // namespace corvane::contacts
