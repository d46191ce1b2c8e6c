/*
 * Keeps favourites as INI shortcut files in a folder tree, and keeps the typed-address history as
 * numbered values in the settings store. LoadFavorites walks the folders recursively and reads
 * each file's address through ReadInternetShortcut. The typed-address functions rely on
 * StoredCount, which stops at the first missing or empty "urlN", so the values must stay free of
 * gaps for later ones to be seen.
 */
#include "browser/favorites.h"

#include <algorithm>

#include "app/text_list.h"
#include "browser/page_title.h"
#include "platform/ini_file.h"

namespace corvane::browser {
namespace {

constexpr const char* kShortcutSection = "InternetShortcut";

// The count of stored values: "url1", "url2", ... while present and not empty.
int StoredCount(platform::SettingsStore& store) {
  int count = 0;
  while (!store.ReadString(kTypedUrlsKey, "url" + std::to_string(count + 1)).empty()) ++count;
  return count;
}

// Drops the last four characters of a file name (the extension ".url").
std::string WithoutExtension(const std::string& name) {
  // The last four characters are dropped whatever they are. A name of four or fewer characters
  // gives an empty caption.
  return name.size() > 4 ? name.substr(0, name.size() - 4) : std::string();
}

}  // namespace

bool WriteInternetShortcut(const std::filesystem::path& file, std::string_view url) {
  platform::IniFile ini(file);
  if (!ini.WriteString(kShortcutSection, "URL", url)) return false;
  ini.WriteString(kShortcutSection, "IconIndex", "41");
  return ini.Save();
}

std::string ReadInternetShortcut(const std::filesystem::path& file) {
  return platform::IniFile(file).ReadString(kShortcutSection, "URL");
}

std::vector<FavoriteNode> LoadFavorites(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> folders;
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // An error from opening or stepping the iterator ends the listing, so a missing or unreadable
  // folder yields only what was gathered so far, possibly nothing.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) {
      folders.push_back(it->path());
    } else if (it->is_regular_file(error)) {
      files.push_back(it->path());
    }
  }
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  std::vector<FavoriteNode> nodes;
  for (const auto& sub : folders) {
    FavoriteNode node{sub.filename().string(), {}, true, LoadFavorites(sub)};
    nodes.push_back(std::move(node));
  }
  for (const auto& file : files) {
    FavoriteNode node;
    node.caption = CutCaption(WithoutExtension(file.filename().string()), kFavoriteCaptionBytes);
    node.url = ReadInternetShortcut(file);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

std::string ShortcutFileName(std::string_view title) {
  std::string name = app::StripFileNameChars(title);
  if (name.empty()) name = "shortcut";
  if (!app::AsciiLower(name).ends_with(".url")) name += ".url";
  return name;
}

std::vector<std::string> LoadTypedUrls(platform::SettingsStore& store) {
  std::vector<std::string> urls;
  const int count = StoredCount(store);
  for (int i = 1; i <= count; ++i) {
    std::string url = app::Trimmed(store.ReadString(kTypedUrlsKey, "url" + std::to_string(i)));
    if (!url.empty()) urls.push_back(std::move(url));
  }
  return urls;
}

void SaveTypedUrls(platform::SettingsStore& store, const std::vector<std::string>& urls) {
  // The old values are deleted first, so a shorter new list leaves no stale higher-numbered values
  // behind.
  const int count = StoredCount(store);
  for (int i = 1; i <= count; ++i) store.DeleteValue(kTypedUrlsKey, "url" + std::to_string(i));
  std::size_t written = 0;
  for (const std::string& url : urls) {
    // Reaching "about:blank" ends the writing, so every entry after it is dropped as well, not
    // just that one.
    if (url == "about:blank" || written == kTypedUrlsKept) break;
    ++written;
    store.WriteString(kTypedUrlsKey, "url" + std::to_string(written), url);
  }
}

}  // namespace corvane::browser
