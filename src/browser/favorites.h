#pragma once
// The user's web data kept outside the browser window: favourites as
// Internet shortcut files (".url", an INI section "InternetShortcut" with the
// key "URL") in a favourites folder, and the typed-address history in the
// program's registry store.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_store.h"

namespace corvane::browser {

inline constexpr const char* kFavoritesFolderName = "Favorites";
inline constexpr const char* kTypedUrlsKey = "SOFTWARE\\Corvane\\TypedURLs";
inline constexpr std::size_t kTypedUrlsKept = 40;

// "URL" = the address and "IconIndex" = "41". False when not written.
bool WriteInternetShortcut(const std::filesystem::path& file, std::string_view url);
// The "URL" of a shortcut file; empty when missing.
std::string ReadInternetShortcut(const std::filesystem::path& file);

// One entry of the favourites menu and tree: a folder with children, or a
// shortcut with its address. Captions are the file names without their last
// four characters, cut at 40 bytes.
struct FavoriteNode {
  std::string caption;
  std::string url;
  bool folder = false;
  std::vector<FavoriteNode> children;
};
// Subfolders first (each filled the same way), then the files, each group in
// name order. A missing folder gives no entries.
std::vector<FavoriteNode> LoadFavorites(const std::filesystem::path& folder);

// A file name for a page's shortcut: the title without characters a file name
// cannot hold, ".url" appended when the name does not end in it.
std::string ShortcutFileName(std::string_view title);

// The typed addresses: values "url1", "url2", ... up to the first missing or
// empty one, trimmed, empty ones left out.
std::vector<std::string> LoadTypedUrls(platform::SettingsStore& store);
// Deletes the stored values, then writes the texts as "url1", "url2", ...,
// stopping before "about:blank" and after 40.
void SaveTypedUrls(platform::SettingsStore& store, const std::vector<std::string>& urls);

}  // namespace corvane::browser
