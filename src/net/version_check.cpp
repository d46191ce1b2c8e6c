#include "net/version_check.h"

#include <cmath>
#include <charconv>

#include "platform/ini_file.h"

namespace corvane::net {

VersionInfo ReadVersionFile(const std::filesystem::path& file) {
  const platform::IniFile ini(file);
  VersionInfo info;
  info.update_type = ini.ReadString("Ver", "UpType", "1");
  if (info.update_type == "1") return info;
  const std::string ver = ini.ReadString("Ver", "Ver", "1.002");
  double number = 0;
  // Locale-independent; text that is not wholly a sensible number finds no update.
  const auto [end, error] = std::from_chars(ver.data(), ver.data() + ver.size(), number);
  if (error != std::errc() || end != ver.data() + ver.size() || !std::isfinite(number) ||
      number < 0 || number > 1e6)
    return info;
  info.found_version = static_cast<int>(std::lround(number * 1000));
  return info;
}

bool IsNewerVersion(const VersionInfo& info) { return info.found_version >= kFirstNewerVersion; }

}  // namespace corvane::net
