#pragma once
// M3U play lists, as this player writes them and as other players do: a
// "#EXTM3U" line, "#EXTINF:<seconds>,<title>" before an entry, absolute or
// relative paths (relative to the list's folder, "\" taken as a separator),
// "file://" addresses; UTF-8, or GBK when a list is not valid UTF-8.
// Written in UTF-8 with absolute paths.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/music_list.h"

namespace corvane::media {

struct M3uEntry {
  std::string path;    // absolute, as resolved
  std::string title;   // from #EXTINF, empty without one
  int seconds = -1;    // from #EXTINF, -1 when unknown

  bool operator==(const M3uEntry&) const = default;
};

// The entries of a list's text; `folder` resolves relative paths. Network
// addresses and comment lines are not entries.
std::vector<M3uEntry> ParseM3u(std::string_view text, const std::filesystem::path& folder);

// Reads a list and adds its entries to `menu`: an existing file as a local
// item with its size and tags, a missing one kept as missing. The count of
// entries that were new to the menu; nullopt when the list cannot be read.
std::optional<int> ImportM3u(const std::filesystem::path& file, TAMusicList& menu);

// "#EXTM3U", then "#EXTINF:0,<title>" and the path of every local item.
std::string M3uText(const std::vector<TAMusic>& items);
bool ExportM3u(const std::filesystem::path& file, const TAMusicList& menu);

}  // namespace corvane::media
