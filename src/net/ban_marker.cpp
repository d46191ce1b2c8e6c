/*
 * Builds, tests, creates and deletes the ban marker, passing every file-system error into a
 * discarded error code.
 */
#include "net/ban_marker.h"

#include <fstream>
#include <system_error>

namespace corvane::net {

std::filesystem::path BanMarkerPath(const std::filesystem::path& system_folder) {
  return system_folder / kBanMarkerName;
}

bool BanMarkerExists(const std::filesystem::path& system_folder) {
  std::error_code ignored;
  // When the check fails, exists returns false, so an unreadable folder counts as no marker.
  return std::filesystem::exists(BanMarkerPath(system_folder), ignored);
}

bool CreateBanMarker(const std::filesystem::path& system_folder) {
  std::error_code ignored;
  std::filesystem::create_directories(system_folder, ignored);
  // Opened for appending, so an existing marker is left as it is.
  std::ofstream(BanMarkerPath(system_folder), std::ios::binary | std::ios::app);
  // Because the folder and stream errors are ignored, success is judged by looking for the file
  // afterwards.
  return BanMarkerExists(system_folder);
}

void RemoveBanMarker(const std::filesystem::path& system_folder) {
  std::error_code ignored;
  // A missing marker is not an error here.
  std::filesystem::remove(BanMarkerPath(system_folder), ignored);
}

}  // namespace corvane::net
