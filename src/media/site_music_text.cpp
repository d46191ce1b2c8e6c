/*
 * Reads the site's cleaned texts into a forum menu, a song or a sung song. Lines splits a text
 * into views without copying. GbkSlice turns a line into GBK so the fixed byte offsets match the
 * page layout, cuts it and turns the cut back into UTF-8. Number trims and parses, falling back to
 * 0. ParseForumMenuPage fills a ForumMenu, which ToMusicList then turns into a menu file named by
 * FileName.
 */
#include "media/site_music_text.h"

#include <algorithm>

#include "app/text_list.h"
#include "net/command_record.h"
#include "net/wire_text.h"
#include "platform/gbk_codec.h"
#include "share/file_id.h"

namespace corvane::media {
namespace {

constexpr std::size_t kHeaderLines = 10;  // items start on line 11
constexpr std::size_t kTitleHead = 12;    // "菜单标题: 【"
constexpr std::size_t kTitleTail = 2;     // "】"
constexpr std::size_t kValueStart = 10;   // a value starts at byte 11
constexpr std::size_t kIntroAfterTerminator = 3;
const std::string kTerminator(44, '_');

// Lines split at CR LF, CR or LF; a text ending in a line break has no empty
// last line.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] != '\r' && text[at] != '\n') continue;
    lines.push_back(text.substr(start, at - start));
    // A CR directly followed by LF is one break, so "a\r\nb" gives "a" and "b" with no empty line
    // between them.
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The GBK bytes of the line from byte `from` (counted from 0) without its last
// `drop` bytes, back in UTF-8; empty when the line is shorter or the cut
// leaves no whole characters.
std::string GbkSlice(std::string_view line, std::size_t from, std::size_t drop = 0) {
  const std::string gbk = net::ToWireText(line);
  // Without this check the substr count would wrap around; a 10-byte line with from 12 and drop 2
  // returns empty here instead.
  if (gbk.size() < from + drop) return {};
  return platform::TryGbkToUtf8(std::string_view(gbk).substr(from, gbk.size() - from - drop)).value_or("");
}

std::int64_t Number(std::string_view text) { return net::ParseNumber(app::Trimmed(text), 0); }

// Every character a file name cannot hold, and every control character, removed.
std::string FileNamePart(std::string_view text) {
  std::string part = app::StripFileNameChars(text);
  std::erase_if(part, [](char c) { return static_cast<unsigned char>(c) < ' ' || c == 0x7F; });
  return part;
}

}  // namespace

std::string CleanSiteText(std::string_view text) {
  std::string cleaned(text);
  std::replace(cleaned.begin(), cleaned.end(), '?', ' ');
  cleaned = app::ReplaceAll(std::move(cleaned), "<b>", "");
  cleaned = app::ReplaceAll(std::move(cleaned), "</b>", "");
  return app::ReplaceAll(std::move(cleaned), "<br>", "\r\n");
}

std::string ForumMenu::FileName() const {
  return FileNamePart(title) + "-" + FileNamePart(author_id) + ".pmu";
}

ForumMenu ParseForumMenuPage(std::string_view cleaned) {
  const std::vector<std::string_view> lines = Lines(cleaned);
  ForumMenu menu;
  if (lines.size() <= kHeaderLines) return menu;
  menu.title = GbkSlice(lines[0], kTitleHead, kTitleTail);
  menu.author_id = GbkSlice(lines[1], kValueStart);
  menu.author_nick = GbkSlice(lines[2], kValueStart);
  menu.build_time = GbkSlice(lines[3], kValueStart);
  const std::int64_t type = Number(GbkSlice(lines[4], kValueStart));
  // Any type outside 0 to kMenuTypeCount - 1 falls back to 0; with 14 types, both 14 and -1 read
  // as 0.
  menu.menu_type = type >= 0 && type < kMenuTypeCount ? static_cast<int>(type) : 0;
  std::size_t at = kHeaderLines;
  for (; at < lines.size(); ++at) {
    // Lines are trimmed before the comparison, so a terminator with surrounding blanks still ends
    // the list.
    const std::string line = app::Trimmed(lines[at]);
    if (line == kTerminator) break;
    const std::size_t star = line.find('*');
    // A line without '*' is skipped rather than ending the list.
    if (star == std::string::npos) continue;
    // The text before the first '*' is the size and the rest is the name, so "1024 * a.mp3" gives
    // size 1024 and name "a.mp3".
    const std::int64_t size = Number(std::string_view(line).substr(0, star));
    const std::string name = app::Trimmed(std::string_view(line).substr(star + 1));
    // Only names that IsBareFileName accepts and that are valid UTF-8 are kept, together with a
    // positive size.
    if (size > 0 && share::IsBareFileName(name) && platform::IsValidUtf8(name))
      menu.items.push_back(NetworkMusic(name, size));
  }
  std::string intro;
  // When no terminator was met, at equals lines.size() and nothing is added. Lines are joined with
  // no break between them.
  for (std::size_t line = at + kIntroAfterTerminator; line < lines.size(); ++line) intro += lines[line];
  menu.intro = app::Trimmed(intro);
  return menu;
}

std::unique_ptr<TAMusicList> ToMusicList(const ForumMenu& menu, const std::filesystem::path& folder,
                                         const std::string& web_url) {
  auto list = std::make_unique<TAMusicList>(folder / menu.FileName());
  list->header.AuthorID = menu.author_id;
  list->header.AuthorNick = menu.author_nick;
  list->header.BuildTime = menu.build_time;
  list->header.MenuType = menu.menu_type;
  list->header.MenuWebUrl = web_url;
  list->header.MenuIntro = menu.intro;
  for (const TAMusic& item : menu.items) list->Add(item);
  return list;
}

SiteSong ParseSongPage(std::string_view cleaned) {
  const std::vector<std::string_view> lines = Lines(cleaned);
  SiteSong song;
  // A one-line text still yields the name, with size left at 0.
  if (!lines.empty()) song.name = app::ReplaceAll(GbkSlice(lines[0], kTitleHead, kTitleTail), "%20", " ");
  if (lines.size() > 1) song.size = Number(GbkSlice(lines[1], kValueStart));
  return song;
}

SiteSong ParseSungSong(std::string_view cleaned) {
  SiteSong song;
  for (const std::string& pair : app::SplitText(cleaned, '&')) {
    const std::size_t equals = pair.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = app::AsciiLower(pair.substr(0, equals));
    const std::string value = pair.substr(equals + 1);
    // A repeated key overwrites the earlier value, so the last pair wins. Unlike the song page,
    // only the name gets "%20" turned into blanks.
    if (key == "sing_name") song.name = app::ReplaceAll(value, "%20", " ");
    if (key == "sing_size") song.size = Number(value);
  }
  return song;
}

}  // namespace corvane::media
