#pragma once
// Music menu files (".pmu", GBK text, CR LF) and the group list
// "MenuList.dll", both in the user's "PlayMenu" folder.
//
// A menu file: "<list begin>"; two lines per item (name "-" size, then the
// local path or "-"); "<list end>" and an empty line; then the header lines
// "AuthorID=", "AuthorNick=", "BuildTime=", "MenuType=", "MenuWebUrl=" and
// "MenuIntro=", the introduction running on to the end of the file.
//
// The group list: "0" + group name starts a group, "1" + menu file name adds
// a menu to the group before it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/music_list.h"

namespace corvane::media {

inline constexpr const char* kPlayMenuFolder = "PlayMenu";
inline constexpr const char* kMenuListFile = "MenuList.dll";
inline constexpr const char* kMenuExtension = ".pmu";

// menu name + "-" + account + ".pmu"
std::string MenuFileName(std::string_view menu_name, std::string_view account);

// The menu file's text (UTF-8; the writer converts).
std::string MenuFileText(const TAMusicList& menu);
// Items and header from a menu file's text (UTF-8), added to `menu`; items
// are not refreshed here.
void ParseMenuText(std::string_view text, TAMusicList& menu);
// The same from the file's lines.
void ParseMenuLines(const std::vector<std::string>& lines, TAMusicList& menu);

// Writes the menu to its file; false when it could not be written (the file
// keeps what it held).
bool WriteMenuFile(const TAMusicList& menu);
// Reads `menu`'s file into it and refreshes every item; false when the file
// does not exist or cannot be read.
bool ReadMenuFile(TAMusicList& menu);

struct MenuGroupEntry {
  std::string name;
  std::vector<std::string> menu_files;  // bare file names in the PlayMenu folder

  bool operator==(const MenuGroupEntry&) const = default;
};

// Missing or unreadable: empty. Entries that are not bare file names, and
// menus before the first group, are left out.
std::vector<MenuGroupEntry> ReadGroupList(const std::filesystem::path& file);
bool WriteGroupList(const std::filesystem::path& file, const std::vector<MenuGroupEntry>& groups);

// Lines of a text file (GBK, or UTF-8 with a byte-order mark), CR LF or LF;
// nullopt when it cannot be read.
std::optional<std::vector<std::string>> ReadTextLines(const std::filesystem::path& file);

}  // namespace corvane::media
