/*
 * Finds the mount point of a removable medium in a mount table and copies files onto that medium's
 * root. PlayerDriveIn reads each line's device and mount point, undoes the octal escapes and keeps
 * the last point under /media/ or /run/media/. FindPlayerDrive feeds it this machine's
 * /proc/mounts. CopyToDrive works file by file: its hooks decide on existing targets and may
 * supply the free space, and it stops at the first file that does not fit.
 */
#include "media/player_drive.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace corvane::media {
namespace {

// Mount points escape blanks, tabs, new lines and backslashes as octal.
std::string Unescaped(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    // A backslash is decoded only when three octal digits follow it; i + 4 <= size keeps all three
    // in range, otherwise the backslash is copied as it is.
    if (field[i] == '\\' && i + 4 <= field.size() &&
        field.substr(i + 1, 3).find_first_not_of("01234567") == std::string_view::npos) {
      // Example: "\040" gives 0*64 + 4*8 + 0 = 32, a blank, so "/media/my\040stick" becomes
      // "/media/my stick".
      out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

bool IsRemovableMount(const std::string& mount_point) {
  return mount_point.starts_with("/media/") || mount_point.starts_with("/run/media/");
}

}  // namespace

std::optional<std::filesystem::path> PlayerDriveIn(std::string_view mount_table) {
  std::optional<std::filesystem::path> drive;
  std::istringstream lines{std::string(mount_table)};
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string device;
    std::string mount_point;
    if (!(fields >> device >> mount_point)) continue;
    const std::string point = Unescaped(mount_point);
    // A later removable mount replaces an earlier one, so with two media mounted the one listed
    // last wins.
    if (IsRemovableMount(point)) drive = point;
  }
  return drive;
}

std::optional<std::filesystem::path> FindPlayerDrive() {
  std::ifstream in("/proc/mounts");
  const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return PlayerDriveIn(table);
}

CopyToDriveResult CopyToDrive(const std::vector<std::filesystem::path>& files, const std::filesystem::path& drive,
                              const CopyToDriveHooks& hooks) {
  namespace fs = std::filesystem;
  CopyToDriveResult result;
  for (const fs::path& source : files) {
    std::error_code error;
    if (!fs::is_regular_file(source, error)) continue;
    const fs::path target = drive / source.filename();
    if (fs::exists(target, error)) {
      // Without an overwrite hook an existing target is never replaced.
      if (!hooks.overwrite || !hooks.overwrite(target)) continue;
      fs::remove(target, error);
    }
    // Free space is asked again for each file, so earlier copies count; when neither the hook nor
    // the file system gives a figure, or the size cannot be read, the file is copied without the
    // check.
    std::optional<std::uintmax_t> free = hooks.free_space ? hooks.free_space(drive) : std::nullopt;
    if (!free) {
      const fs::space_info space = fs::space(drive, error);
      if (!error) free = space.available;
    }
    const std::uintmax_t size = fs::file_size(source, error);
    if (free && !error && size > *free) {
      result.drive_full = true;
      // Files after the one that does not fit are not tried.
      break;
    }
    if (!fs::copy_file(source, target, fs::copy_options::overwrite_existing, error) || error) {
      if (hooks.failed) hooks.failed(source);
      continue;
    }
    ++result.copied;
  }
  return result;
}

}  // namespace corvane::media
