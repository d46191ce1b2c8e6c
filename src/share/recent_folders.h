#pragma once
// The recent download folders of the folder dialog ("SelDirInfo.inf" in the
// program folder, one folder a line, GBK), newest first, at most ten.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace corvane::share {

inline constexpr const char* kRecentFoldersFile = "SelDirInfo.inf";
inline constexpr std::size_t kMaxRecentFolders = 10;

// The file's folders; only `fallback` when the file is missing.
std::vector<std::string> ReadRecentFolders(const std::filesystem::path& file, const std::string& fallback);
// `chosen` moves to the top, the list is cut to ten and written back.
std::vector<std::string> RememberFolder(const std::filesystem::path& file, std::vector<std::string> folders,
                                        const std::string& chosen);

}  // namespace corvane::share
