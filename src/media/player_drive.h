#pragma once
// The MP3 player drive: a removable medium the desktop mounted (under
// /media or /run/media, where the automounters put sticks and players), and
// copying music onto its root folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace corvane::media {

// The mount point of the last removable medium in a mount table (the text of
// /proc/mounts: device, mount point with "\040" escapes, type, ...).
std::optional<std::filesystem::path> PlayerDriveIn(std::string_view mount_table);
// The same from this machine's /proc/mounts.
std::optional<std::filesystem::path> FindPlayerDrive();

struct CopyToDriveHooks {
  // The target exists: true replaces it, false skips the file.
  std::function<bool(const std::filesystem::path& target)> overwrite;
  // A file could not be copied; the copying goes on.
  std::function<void(const std::filesystem::path& source)> failed;
  // Free bytes on the drive (the file system's figure when empty).
  std::function<std::optional<std::uintmax_t>(const std::filesystem::path& drive)> free_space;
};

struct CopyToDriveResult {
  int copied = 0;
  bool drive_full = false;  // the copying stopped at a file larger than the free space
};

// Copies each existing file to the drive's root under its own name.
CopyToDriveResult CopyToDrive(const std::vector<std::filesystem::path>& files, const std::filesystem::path& drive,
                              const CopyToDriveHooks& hooks);

}  // namespace corvane::media
