#pragma once
// The version file "NewVer.ini" (section "Ver": "UpType" default "1", "Ver"
// default "1.002") and what it says about an update.

#include <filesystem>
#include <optional>
#include <string_view>
#include <string>

namespace corvane::net {

inline constexpr const char* kNewVerFile = "NewVer.ini";
inline constexpr int kOwnVersion = 1002;
inline constexpr int kFirstNewerVersion = 1003;

struct VersionInfo {
  std::string update_type = "1";  // "UpType"; "0" also stops the peer update
  int found_version = kOwnVersion;
};

// A decimal version text ("1.003") times 1000, rounded; nullopt for text
// that is not wholly a sensible number.
std::optional<int> VersionNumber(std::string_view text);

// Reads the downloaded file. UpType "1" gives 1002 whatever "Ver" says;
// otherwise "Ver" x 1000 rounded (a "Ver" that is not a number counts as 1.002).
VersionInfo ReadVersionFile(const std::filesystem::path& file);
// True when found_version is 1003 or more.
bool IsNewerVersion(const VersionInfo& info);

}  // namespace corvane::net
