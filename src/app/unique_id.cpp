/*
 * Makes identifiers either from 128 random bits formatted as a braced version-4 GUID, or from the
 * local time with milliseconds when no random source is available.
 */
#include "app/unique_id.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <exception>
#include <random>

namespace corvane::app {

std::string NewUniqueId() {
  std::uint64_t high = 0;
  std::uint64_t low = 0;
  try {
    std::random_device device;
    // A default-constructed distribution covers the whole uint64 range.
    std::uniform_int_distribution<std::uint64_t> any;
    high = any(device);
    low = any(device);
  } catch (const std::exception&) {
    return TimeStampId(std::chrono::system_clock::now());
  }
  // Bits 12–15 of high are the third group's first hex digit, forced to 4.
  high = (high & ~0xF000ULL) | 0x4000ULL;                        // version 4
  // The top two bits of low are set to binary 10, so the fourth group starts with 8, 9, A or B.
  low = (low & ~(0xC0ULL << 56)) | (0x80ULL << 56);              // RFC 4122 variant
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%04X-%012llX}", static_cast<unsigned>(high >> 32),
                static_cast<unsigned>((high >> 16) & 0xFFFF), static_cast<unsigned>(high & 0xFFFF),
                static_cast<unsigned>(low >> 48), static_cast<unsigned long long>(low & 0xFFFFFFFFFFFFULL));
  return text;
}

std::string TimeStampId(std::chrono::system_clock::time_point when) {
  const auto whole_seconds = std::chrono::floor<std::chrono::seconds>(when);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(when - whole_seconds).count();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(whole_seconds);
  std::tm local{};
  // localtime_r is the POSIX reentrant form, filling the caller's own tm.
  localtime_r(&seconds, &local);
  char text[64];
  // 3 March 2024 at 14:05:09.042 gives "20240303140509042".
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
  return text;
}

}  // namespace corvane::app
