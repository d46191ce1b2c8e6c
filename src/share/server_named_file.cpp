/*
 * Resolves a file the server names to a path under the second shared folder. It returns a path
 * only when both names are bare and a regular file exists there.
 */
#include "share/server_named_file.h"

#include <system_error>

#include "share/friend_browse.h"

namespace corvane::share {

std::optional<std::filesystem::path> ServerNamedFilePath(const std::vector<std::string>& shared_folders,
                                                         const std::string& file_name,
                                                         const std::string& subfolder) {
  // Fewer than two shared folders leaves nothing to resolve against; a filesystem error in the
  // check counts as not found.
  if (shared_folders.size() < 2 || !IsBareFileName(file_name) || !IsBareFileName(subfolder)) return std::nullopt;
  const std::filesystem::path path = std::filesystem::path(shared_folders[1]) / subfolder / file_name;
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  return path;
}

}  // namespace corvane::share
