/*
 * Works out the new path for renaming a shared file: the new stem plus the old extension, kept in
 * the old parent folder.
 */
#include "share/file_rename.h"

#include <filesystem>
#include <system_error>

namespace corvane::share {

std::optional<std::string> RenameTarget(const std::string& path, const std::string& new_stem) {
  namespace fs = std::filesystem;
  const fs::path old_path(path);
  if (new_stem.empty() || new_stem == "." || new_stem == ".." || new_stem.find('/') != std::string::npos ||
      new_stem == old_path.stem().string())
    return std::nullopt;
  const fs::path target = old_path.parent_path() / (new_stem + old_path.extension().string());
  std::error_code error;
  // If the existence check itself fails, the target is treated as taken.
  if (fs::exists(target, error) || error) return std::nullopt;
  return target.string();
}

}  // namespace corvane::share
