/*
 * Tests for the download history log: DownHistoryLine formats a time point in local time as
 * month-day, time with milliseconds after a dash, then " ---- " and the text, and
 * AppendDownHistory appends such lines in GBK to a file whose folders it creates. The last test
 * checks that lines appended from several threads at once stay whole.
 */
#include "share/down_history_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/gbk_codec.h"
#include "support_temp_dir.h"

namespace corvane::share {
namespace {

using corvane::testing::ReadFileBytes;
using corvane::testing::TempDir;

TEST(DownHistoryLogTest, LineIsMonthDayTimeWithMillisecondsThenTheText) {
  // TZ is saved and forced to UTC so the formatted hour does not depend on the machine's zone;
  // tzset makes the C library reread the variable.
  const char* old_zone = std::getenv("TZ");
  const std::string saved = old_zone != nullptr ? old_zone : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  // 2026-03-04 05:06:07.089 UTC
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1772600767089));
  const std::string line = DownHistoryLine(when, "成功,文件下载成功 - /m/a.mp3");
  // The old zone is restored, or TZ unset when there was none, before any assertion can end the
  // test early.
  if (old_zone != nullptr) {
    ::setenv("TZ", saved.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
  EXPECT_EQ(line, "03-04 05:06:07-089 ---- 成功,文件下载成功 - /m/a.mp3");
}

TEST(DownHistoryLogTest, LinesAreAppendedInGbkAndTheFileIsCreated) {
  TempDir dir;
  const auto file = dir / "sub/DownHistory.txt";
  AppendDownHistory(file, "成功,文件下载成功 - /m/a.mp3");
  AppendDownHistory(file, "second");
  const std::string text = platform::GbkToUtf8(ReadFileBytes(file));
  // Matching the prefix only by digit shape lets the check ignore the current time while capturing
  // the text after the separator.
  const std::regex line(R"(\d\d-\d\d \d\d:\d\d:\d\d-\d\d\d ---- (.*))");
  std::istringstream lines(text);
  std::vector<std::string> texts;
  for (std::string one; std::getline(lines, one);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_match(one, match, line)) << one;
    texts.push_back(match[1]);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"成功,文件下载成功 - /m/a.mp3", "second"}));
}

TEST(DownHistoryLogTest, LinesFromManyThreadsNeverInterleave) {
  TempDir dir;
  const auto file = dir / "DownHistory.txt";
  std::vector<std::thread> threads;
  const std::string long_text(3000, 'x');
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) AppendDownHistory(file, long_text);
    });
  }
  for (auto& thread : threads) thread.join();
  std::istringstream lines(ReadFileBytes(file));
  int count = 0;
  for (std::string one; std::getline(lines, one); ++count) {
    // 18 is "MM-DD HH:MM:SS-mmm" and 6 is " ---- "; a line holding parts of two writes would have
    // another length. The all-'x' text is the same bytes in GBK.
    ASSERT_EQ(one.size(), 18 + 6 + long_text.size());
    ASSERT_TRUE(one.ends_with(" ---- " + long_text));
  }
  // 4 threads times 50 appends must give exactly 200 lines.
  EXPECT_EQ(count, 200);
}

}  // namespace
}  // namespace corvane::share
