/*
 * Reads and writes the machine registration INI file: a hex-ciphered domain count and a per-day
 * counter of account registrations. Each method opens its own IniFile on path_, so an update first
 * reads the current contents and then saves at once. Time texts come from a local std::tm.
 */
#include "net/machine_registration_file.h"

#include <cstdio>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/string_ciphers.h"
#include "platform/ini_file.h"

namespace corvane::net {
namespace {

constexpr const char* kDomainSection = "0001";
constexpr const char* kDomainKey = "01";

}  // namespace

std::string MinuteText(const std::tm& t) {
  char text[64];
  // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
  std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  return text;
}

// The first 10 characters of the minute text are its "yyyy-mm-dd" part.
std::string DayText(const std::tm& t) { return MinuteText(t).substr(0, 10); }

TMachineRegistrationFile::TMachineRegistrationFile(const std::filesystem::path& system_folder)
    : path_(system_folder / kMachineRegistrationFile) {}

int TMachineRegistrationFile::DomainCount() const {
  const platform::IniFile ini(path_);
  const std::string stored = HexDecipher(ini.ReadString(kDomainSection, kDomainKey), LoginFileKey());
  const std::int64_t count = ParseNumber(stored, 0);
  // Values below 0 or above 1,000,000 read as 0, so a damaged entry counts as no domains and the
  // cast to int stays in range.
  return count < 0 || count > 1'000'000 ? 0 : static_cast<int>(count);
}

bool TMachineRegistrationFile::IncrementDomainCount() {
  platform::IniFile ini(path_);
  // The count goes through DomainCount, so an entry read as 0 is written back as 1.
  const int next = DomainCount() + 1;
  return ini.WriteString(kDomainSection, kDomainKey,
                         HexEncipher(std::to_string(next), LoginFileKey())) &&
         ini.Save();
}

RegistrationHistory TMachineRegistrationFile::History() const {
  RegistrationHistory history;
  std::error_code ec;
  history.file_exists = std::filesystem::exists(path_, ec);
  const platform::IniFile ini(path_);
  history.last_time = ini.ReadString("LastRegTime", "Time");
  history.count_day = ini.ReadString("RegCount", "Time");
  history.count = static_cast<int>(ini.ReadInteger("RegCount", "Count", 0));
  return history;
}

bool TMachineRegistrationFile::RecordRegistration(const std::tm& now) {
  const RegistrationHistory before = History();
  const std::string today = DayText(now);
  // A stored day equal to today adds one to its count; any other day, or none, starts again at 1.
  const int count = before.count_day == today ? before.count + 1 : 1;
  platform::IniFile ini(path_);
  return ini.WriteString("LastRegTime", "Time", MinuteText(now)) &&
         ini.WriteString("RegCount", "Time", today) && ini.WriteInteger("RegCount", "Count", count) &&
         ini.Save();
}

}  // namespace corvane::net
