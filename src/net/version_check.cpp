/*
 * Turns version texts into thousandths and decides whether the downloaded file names a version
 * newer than the own 1002.
 */
#include "net/version_check.h"

#include <cmath>
#include <charconv>

#include "platform/ini_file.h"

namespace corvane::net {

std::optional<int> VersionNumber(std::string_view text) {
  double number = 0;
  // Locale-independent.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Trailing text ("1.003a"), negatives and values above 1e6 are refused. The cap keeps the
  // product within int.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(number) || number < 0 ||
      number > 1e6)
    return std::nullopt;
  return static_cast<int>(std::lround(number * 1000));
}

VersionInfo ReadVersionFile(const std::filesystem::path& file) {
  const platform::IniFile ini(file);
  VersionInfo info;
  info.update_type = ini.ReadString("Ver", "UpType", "1");
  // UpType "1" returns here, so "Ver" is never read.
  if (info.update_type == "1") return info;
  // Text that is not a version finds no update.
  info.found_version = VersionNumber(ini.ReadString("Ver", "Ver", "1.002")).value_or(kOwnVersion);
  return info;
}

bool IsNewerVersion(const VersionInfo& info) { return info.found_version >= kFirstNewerVersion; }

}  // namespace corvane::net
