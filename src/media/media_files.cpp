/*
 * The player's extension tables and the lookups on them. ExtensionOf takes the lower-cased
 * extension of a name's last "/" segment, and each Is test looks that extension up in its own
 * fixed table. CanListenOnline adds the size limit to the online-listen test.
 */
#include "media/media_files.h"

#include <algorithm>
#include <array>

#include "app/text_list.h"

namespace corvane::media {
namespace {

constexpr std::array<std::string_view, 8> kPlayable = {".mp3", ".wma", ".ape", ".ogg",
                                                       ".wmv", ".rm",  ".rmvb", ".wav"};
constexpr std::array<std::string_view, 2> kRealMedia = {".rm", ".rmvb"};
constexpr std::array<std::string_view, 5> kOnlineListen = {".mp3", ".ape", ".ogg", ".rm", ".rmvb"};

// A linear search, since the tables hold at most eight entries.
template <std::size_t N>
bool InTable(const std::array<std::string_view, N>& table, std::string_view name) {
  const std::string extension = ExtensionOf(name);
  return std::find(table.begin(), table.end(), extension) != table.end();
}

// Only '/' separates segments, so "a.b/c" has no extension rather than ".b/c".
std::string_view LastSegment(std::string_view name) {
  const std::size_t slash = name.find_last_of('/');
  return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

}  // namespace

std::string ExtensionOf(std::string_view name) {
  const std::string_view segment = LastSegment(name);
  const std::size_t dot = segment.rfind('.');
  if (dot == std::string_view::npos) return {};
  // The dot is kept: "Song.MP3" gives ".mp3".
  return app::AsciiLower(segment.substr(dot));
}

bool IsPlayable(std::string_view name) { return InTable(kPlayable, name); }
bool IsRealMedia(std::string_view name) { return InTable(kRealMedia, name); }
bool IsOnlineListen(std::string_view name) { return InTable(kOnlineListen, name); }

bool CanListenOnline(std::string_view name, std::int64_t size) {
  // A size equal to the limit still passes; 31,457,280 bytes does not.
  return IsOnlineListen(name) && size <= kOnlineListenMaxSize;
}

std::string TitleOf(std::string_view file_name) {
  const std::string_view segment = LastSegment(file_name);
  // With no dot, rfind gives npos and the whole segment is kept: "dir/readme" gives "readme".
  return std::string(segment.substr(0, segment.rfind('.')));
}

}  // namespace corvane::media
