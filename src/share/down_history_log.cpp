/*
 * Formats a local-time stamped line and appends it to the history file, in GBK when conversion
 * succeeds, with one shared mutex serializing every append.
 */
#include "share/down_history_log.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>

#include "platform/gbk_codec.h"

namespace corvane::share {

namespace {

std::mutex& HistoryMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string DownHistoryLine(std::chrono::system_clock::time_point when, std::string_view text) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
  // Before the epoch the remainder is negative; the snprintf call shifts it into 0..999, e.g. -250
  // becomes 750.
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d:%02d-%03d", local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis < 0 ? millis + 1000 : millis));
  std::string line(stamp);
  line += " ---- ";
  line += text;
  return line;
}

void AppendDownHistory(const std::filesystem::path& file, std::string_view text) {
  const std::string line = DownHistoryLine(std::chrono::system_clock::now(), text) + "\n";
  // Converted before locking; on failure the UTF-8 line is written unchanged.
  const auto gbk = platform::TryUtf8ToGbk(line);
  std::lock_guard lock(HistoryMutex());
  std::error_code ignored;
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
  std::ofstream out(file, std::ios::binary | std::ios::app);
  const std::string& bytes = gbk ? *gbk : line;
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace corvane::share
