/*
 * Checks that NewUniqueId gives distinct, brace-wrapped, upper-case version 4 GUIDs, and that
 * TimeStampId writes a time point as local date and time digits followed by three millisecond
 * digits.
 */
#include "app/unique_id.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <regex>
#include <set>

namespace corvane::app {
namespace {

TEST(NewUniqueIdTest, UpperCaseVersion4GuidWithBraces) {
  const std::regex form("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}");
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = NewUniqueId();
    EXPECT_TRUE(std::regex_match(id, form)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(TimeStampIdTest, LocalTimeWithMilliseconds) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;  // March
  local.tm_mday = 5;
  local.tm_hour = 7;
  local.tm_min = 8;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  // mktime reads the fields as local time, with tm_isdst -1 letting it choose, so the expected
  // digits hold in any time zone.
  const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::milliseconds(42);
  EXPECT_EQ(TimeStampId(when), "20240305070809042");
}

}  // namespace
}  // namespace corvane::app
