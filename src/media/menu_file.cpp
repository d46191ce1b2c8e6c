/*
 * Reads and writes music menu files and the group list. Text is UTF-8 in memory and is converted
 * to GBK only in WriteGbk, which replaces the file atomically, so a failed conversion or write
 * leaves the old file in place. Reading goes through ReadBytes and DecodeLines, then
 * ParseMenuLines. ParseMenuLines reads item line pairs up to "<list end>" and looks for the header
 * keys only after that point. ReadMenuFile refreshes the items only after all lines are parsed.
 */
#include "media/menu_file.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "app/text_list.h"
#include "platform/atomic_file.h"
#include "platform/gbk_codec.h"
#include "share/file_id.h"

namespace corvane::media {
namespace {

constexpr std::string_view kListBegin = "<list begin>";
constexpr std::string_view kListEnd = "<list end>";
constexpr std::string_view kLineBreak = "\r\n";

std::int64_t SizeOf(std::string_view text) {
  std::int64_t size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  // Anything other than a whole decimal number gives 0, so "12k" reads as 0.
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return size;
}

bool StartsWithKey(std::string_view line, std::string_view key) {
  // The match ignores case and needs '=' right after the key, so "AuthorIDx=1" does not match
  // "AuthorID".
  return line.size() > key.size() && line[key.size()] == '=' &&
         app::AsciiLower(line.substr(0, key.size())) == app::AsciiLower(key);
}

// The value after "key=" on the first line from `first` that carries it.
std::optional<std::size_t> KeyLine(const std::vector<std::string>& lines, std::size_t first, std::string_view key) {
  // Returns the line index rather than the value, so MenuIntro can go on reading the lines after
  // it.
  for (std::size_t i = first; i < lines.size(); ++i)
    if (StartsWithKey(lines[i], key)) return i;
  return std::nullopt;
}

std::string ValueOf(const std::vector<std::string>& lines, std::size_t first, std::string_view key) {
  const auto line = KeyLine(lines, first, key);
  return line ? app::Trimmed(std::string_view(lines[*line]).substr(key.size() + 1)) : std::string();
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The `<=` gives an empty text one empty line, and a text ending in "\n" a final empty line; the
  // break stops after the last one.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    // CR LF and bare LF lines both come out without the CR.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  return lines;
}

std::optional<std::string> ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();  // in one piece: a long menu's file is read without a call per byte
  // Only a bad stream counts as a read failure, so an empty file gives an empty text.
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// GBK file text in memory form; a line that is not GBK reads as empty.
std::vector<std::string> DecodeLines(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    // With a byte-order mark and valid UTF-8, the lines are kept as they are; a mark followed by
    // bytes that are not UTF-8 is dropped and the rest is read as GBK.
    if (platform::IsValidUtf8(bytes)) return SplitLines(bytes);
  }
  std::vector<std::string> lines = SplitLines(bytes);
  for (std::string& line : lines)
    if (!IsAscii(line)) line = platform::TryGbkToUtf8(line).value_or(std::string());
  return lines;
}

bool WriteGbk(const std::filesystem::path& file, std::string_view text) {
  const std::optional<std::string> bytes = platform::TryUtf8ToGbk(text);
  // A text holding a character that GBK cannot encode writes nothing and gives false.
  return bytes && platform::WriteFileAtomically(file, *bytes, platform::FileAccess::kShared);
}

}  // namespace

std::string MenuFileName(std::string_view menu_name, std::string_view account) {
  return std::string(menu_name) + "-" + std::string(account) + kMenuExtension;
}

std::string MenuFileText(const TAMusicList& menu) {
  std::string text(kListBegin);
  text += kLineBreak;
  for (const TAMusic& item : menu.Items()) {
    if (IsMissingFile(item)) continue;  // no size to write
    text += item.name + "-" + std::to_string(item.size);
    text += kLineBreak;
    // Network items write the no-local-path mark where a path would go.
    text += item.local ? item.path : std::string(kNoLocalPath);
    text += kLineBreak;
  }
  text += kListEnd;
  text += kLineBreak;
  // The second line break makes the empty line that the format puts between the list end and the
  // header.
  text += kLineBreak;
  const MenuHeader& header = menu.header;
  text += "AuthorID=" + header.AuthorID + std::string(kLineBreak);
  text += "AuthorNick=" + header.AuthorNick + std::string(kLineBreak);
  text += "BuildTime=" + header.BuildTime + std::string(kLineBreak);
  text += "MenuType=" + std::to_string(header.MenuType) + std::string(kLineBreak);
  text += "MenuWebUrl=" + header.MenuWebUrl + std::string(kLineBreak);
  text += "MenuIntro=" + header.MenuIntro + std::string(kLineBreak);
  return text;
}

void ParseMenuText(std::string_view text, TAMusicList& menu) { ParseMenuLines(SplitLines(text), menu); }

void ParseMenuLines(const std::vector<std::string>& lines, TAMusicList& menu) {
  std::size_t line = 1;  // the first line is the begin mark, whatever it says
  // Items come in pairs, a head line and then a path line; stepping by two keeps the pairing even
  // when a head without a dash is skipped.
  for (; line < lines.size(); line += 2) {
    // The end mark matches after trimming and without regard to case.
    if (app::AsciiLower(app::Trimmed(lines[line])) == kListEnd) break;
    const std::string& head = lines[line];
    // The split is at the last dash, so "A-B-4096" gives the name "A-B" and the size 4096.
    const std::size_t dash = head.rfind('-');
    if (dash == std::string::npos) continue;
    TAMusic item = NetworkMusic(app::Trimmed(std::string_view(head).substr(0, dash)),
                                SizeOf(app::Trimmed(std::string_view(head).substr(dash + 1))));
    if (line + 1 < lines.size()) item.path = app::Trimmed(lines[line + 1]);
    // A missing or blank path line counts as no local path.
    if (item.path.empty()) item.path = kNoLocalPath;
    menu.Add(std::move(item));  // refuses an empty name and a size of 0
  }
  // The header is looked for behind the items only, so an item named like a
  // key cannot stand in for it.
  const std::size_t header = line;
  MenuHeader& values = menu.header;
  values.AuthorID = ValueOf(lines, header, "AuthorID");
  values.AuthorNick = ValueOf(lines, header, "AuthorNick");
  values.BuildTime = ValueOf(lines, header, "BuildTime");
  values.MenuType = static_cast<int>(SizeOf(ValueOf(lines, header, "MenuType")));
  // A type outside kMenuTypes, or one that is not a number, falls back to 0.
  if (values.MenuType < 0 || values.MenuType >= static_cast<int>(kMenuTypes.size())) values.MenuType = 0;
  values.MenuWebUrl = ValueOf(lines, header, "MenuWebUrl");
  values.MenuIntro.clear();
  if (const auto intro = KeyLine(lines, header, "MenuIntro")) {
    // The introduction runs from its own line to the end of the file and is joined again with CR
    // LF.
    std::vector<std::string> parts{lines[*intro].substr(std::string_view("MenuIntro=").size())};
    parts.insert(parts.end(), lines.begin() + static_cast<std::ptrdiff_t>(*intro) + 1, lines.end());
    while (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // the file's closing line break
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) values.MenuIntro += kLineBreak;
      values.MenuIntro += parts[i];
    }
    values.MenuIntro = app::Trimmed(values.MenuIntro);
  }
}

bool WriteMenuFile(const TAMusicList& menu) { return WriteGbk(menu.File(), MenuFileText(menu)); }

std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file) {
  const std::optional<std::string> bytes = ReadBytes(file);
  if (!bytes) return std::nullopt;
  return DecodeLines(*bytes);
}

bool ReadMenuFile(TAMusicList& menu) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(menu.File(), error)) return false;
  const auto lines = ReadTextLines(menu.File());
  if (!lines) return false;
  ParseMenuLines(*lines, menu);
  // Refreshing happens once, after every item has been added.
  menu.RefreshAll();
  return true;
}

std::vector<MenuGroupEntry> ReadGroupList(const std::filesystem::path& file) {
  std::vector<MenuGroupEntry> groups;
  const auto lines = ReadTextLines(file);
  if (!lines) return groups;
  for (const std::string& line : *lines) {
    // A line needs its kind digit and at least one more character.
    if (line.size() < 2) continue;
    const std::string value = line.substr(1);
    if (line[0] == '0') {
      groups.push_back(MenuGroupEntry{value, {}});
    } else if (line[0] == '1' && !groups.empty() && share::IsBareFileName(value)) {
      groups.back().menu_files.push_back(value);
    }
  }
  return groups;
}

bool WriteGroupList(const std::filesystem::path& file, const std::vector<MenuGroupEntry>& groups) {
  std::string text;
  for (const MenuGroupEntry& group : groups) {
    // Groups are written in order, each followed by its menus, which is the order ReadGroupList
    // needs to attach menus to the group before them.
    text += "0" + group.name + std::string(kLineBreak);
    for (const std::string& menu : group.menu_files) text += "1" + menu + std::string(kLineBreak);
  }
  return WriteGbk(file, text);
}

}  // namespace corvane::media
