#pragma once
// The ban marker: the empty file "CFXB012883.LIC" in the system folder. While
// it exists the program refuses to start. A ban notice from the server creates
// it; a notice that lifts the ban deletes it. File-system errors are swallowed.

#include <filesystem>

namespace corvane::net {

inline constexpr const char* kBanMarkerName = "CFXB012883.LIC";

std::filesystem::path BanMarkerPath(const std::filesystem::path& system_folder);
bool BanMarkerExists(const std::filesystem::path& system_folder);
// Creates the folder when needed and the empty marker; true when it exists afterwards.
bool CreateBanMarker(const std::filesystem::path& system_folder);
// Deletes the marker when it exists.
void RemoveBanMarker(const std::filesystem::path& system_folder);

}  // namespace corvane::net
