/*
 * Decides whether the checksum sync runs after login, and turns the kept sync date into text and
 * back. DaysSinceSync turns the stored text into a day count that DecideLoginSync weighs against
 * the period, and SyncDayText gives the text to store when write_date is set.
 */
#include "share/sync_schedule.h"

#include <cstdio>

namespace corvane::share {
namespace {

constexpr std::size_t kManyFiles = 5000;
constexpr int kPeriodDays = 7;
constexpr int kLongPeriodDays = 30;

}  // namespace

SyncDecision DecideLoginSync(bool login_asks, std::optional<int> days_since_last,
                             std::size_t shared_files) {
  const bool many = shared_files > kManyFiles;
  const int period = many ? kLongPeriodDays : kPeriodDays;
  SyncDecision decision;
  // With 6000 shared files and 20 days since the last sync, the login request is ignored and 20 is
  // not above 30, so there is no sync. A missing date never forces a sync, but it sets write_date.
  decision.sync = (login_asks && !many) || (days_since_last && *days_since_last > period);
  decision.write_date = decision.sync || !days_since_last;
  return decision;
}

std::string SyncDayText(std::chrono::sys_days day) {
  const std::chrono::year_month_day date(day);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return text;
}

std::optional<int> DaysSinceSync(const std::string& kept, std::chrono::sys_days today) {
  int year = 0;
  unsigned month = 0;
  unsigned day = 0;
  char tail = 0;
  // Exactly three conversions are required: a fourth means text followed the day, and fewer means
  // there is no date.
  if (std::sscanf(kept.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &tail) != 3) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
  // Numbers that scan but name no real day, such as month 13, count as no date.
  if (!date.ok()) return std::nullopt;
  return static_cast<int>((today - std::chrono::sys_days(date)).count());
}

}  // namespace corvane::share
