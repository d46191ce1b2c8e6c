/*
 * Reads and writes M3U play lists. ParseM3u drops a UTF-8 byte-order mark and falls back to GBK
 * when the text is not valid UTF-8. It then walks the lines: an #EXTINF line fills a pending
 * entry, and the next line that is not a comment ends that entry. A local path is resolved against
 * the list's folder and kept, while a network address is dropped. ImportM3u feeds the entries into
 * a TAMusicList, and M3uText and ExportM3u write the local items back.
 */
#include "media/m3u_list.h"

#include <charconv>
#include <fstream>
#include <iterator>

#include "app/text_list.h"
#include "media/media_files.h"
#include "platform/atomic_file.h"
#include "platform/gbk_codec.h"

namespace corvane::media {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A '%' decodes only when two hex digits follow it, so "a%20b" gives "a b" while "%zz" or a
    // trailing "%4" stays as written.
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

bool IsNetworkAddress(std::string_view line) {
  const std::size_t colon = line.find("://");
  return colon != std::string_view::npos && colon > 1 && !line.starts_with("file://");
}

// "#EXTINF:<seconds>,<title>"
void ReadExtInf(std::string_view line, M3uEntry& entry) {
  line.remove_prefix(std::string_view("#EXTINF:").size());
  const std::size_t comma = line.find(',');
  const std::string seconds = app::Trimmed(line.substr(0, comma));
  int value = -1;
  const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
  // The seconds stay -1 unless the whole field is a non-negative integer: "12x" or "-5" gives -1.
  entry.seconds = (error == std::errc() && end == seconds.data() + seconds.size() && value >= 0) ? value : -1;
  // Without a comma the title is empty.
  entry.title = comma == std::string_view::npos ? std::string() : app::Trimmed(line.substr(comma + 1));
}

std::string Resolved(std::string line, const std::filesystem::path& folder) {
  if (line.starts_with("file://")) {
    line = PercentDecoded(std::string_view(line).substr(7));
    if (line.starts_with("localhost/")) line = line.substr(9);
  }
  for (char& c : line)
    if (c == '\\') c = '/';
  std::filesystem::path path(line);
  // Relative paths join the list's folder, and lexically_normal folds "." and ".." without
  // touching the disk.
  if (path.is_relative()) path = folder / path;
  return path.lexically_normal().string();
}

}  // namespace

std::vector<M3uEntry> ParseM3u(std::string_view text, const std::filesystem::path& folder) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::string decoded;
  // A text that is neither UTF-8 nor GBK becomes empty, so the list yields no entries.
  if (!platform::IsValidUtf8(text)) {
    decoded = platform::TryGbkToUtf8(text).value_or(std::string());
    text = decoded;
  }
  std::vector<M3uEntry> entries;
  M3uEntry pending;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = app::Trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line.starts_with("#EXTINF:")) {
      ReadExtInf(line, pending);
      continue;
    }
    if (line[0] == '#') continue;
    // A network address still ends the pending entry, so its #EXTINF title is not carried over to
    // the next local path.
    if (!IsNetworkAddress(line)) {
      pending.path = Resolved(line, folder);
      entries.push_back(std::move(pending));
    }
    // The pending entry is reset after every entry line, which also gives the moved-from entry a
    // defined state again.
    pending = M3uEntry{};
  }
  return entries;
}

std::optional<int> ImportM3u(const std::filesystem::path& file, TAMusicList& menu) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int added = 0;
  for (const M3uEntry& entry : ParseM3u(text, file.parent_path())) {
    const std::filesystem::path path(entry.path);
    const std::string name = path.filename().string();
    std::error_code error;
    // A missing path, a file-system error and an empty file all give a size of 0 and take the
    // missing branch.
    const auto size = std::filesystem::is_regular_file(path, error) ? std::filesystem::file_size(path, error) : 0;
    if (!error && size > 0) {
      TAMusic item = LocalMusic(name, static_cast<std::int64_t>(size), entry.path);
      RefreshLocal(item);
      // Add and AddMissing report whether the item was new to the menu, so duplicates are not
      // counted.
      added += menu.Add(std::move(item)) ? 1 : 0;
    } else {
      added += menu.AddMissing(name, entry.path) ? 1 : 0;
    }
  }
  return added;
}

std::string M3uText(const std::vector<TAMusic>& items) {
  std::string text = "#EXTM3U\n";
  for (const TAMusic& item : items) {
    // Only local items are written; each duration is 0 and each title is the file name without its
    // extension.
    if (!item.local) continue;
    text += "#EXTINF:0," + TitleOf(item.name) + "\n" + item.path + "\n";
  }
  return text;
}

bool ExportM3u(const std::filesystem::path& file, const TAMusicList& menu) {
  return platform::WriteFileAtomically(file, M3uText(menu.Items()), platform::FileAccess::kShared);
}

}  // namespace corvane::media
