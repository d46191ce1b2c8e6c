#pragma once
// The texts the community site hands to the music page through the browser:
// a forum page holding a music menu, a song page, and a sung song's query.
// The site sends them as HTML fragments; CleanSiteText makes them lines. Byte
// positions on the forum and song pages count GBK bytes. Everything here takes
// any text (short lines, no terminator, huge numbers) and never fails.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "media/a_music.h"
#include "media/music_list.h"

namespace corvane::media {

inline constexpr int kMenuTypeCount = static_cast<int>(kMenuTypes.size());

// Every "?" a blank, "<b>" and "</b>" removed, every "<br>" a CR LF.
std::string CleanSiteText(std::string_view text);

// A menu as a forum page shows it.
struct ForumMenu {
  std::string title;
  std::string author_id;
  std::string author_nick;
  std::string build_time;
  int menu_type = 0;  // 0 to 13; anything else reads as 0
  std::string intro;
  std::vector<TAMusic> items;  // network items (path "-")

  // The menu file's name: title, "-", author account, ".pmu", with every
  // character a file name cannot hold (and every control character) removed
  // from the two remote parts, so no page can name a path.
  std::string FileName() const;
};

// Lines 1 to 5: title (without its first 12 and last 2 bytes), author account,
// nickname, build time and type (each from byte 11); from line 11 the items,
// "size * name", up to a line of 44 underscores; from three lines after that
// line the introduction, joined and trimmed. A text of 10 lines or fewer is an
// empty menu. Items of size 0 or less, and names that are not a bare file
// name, are left out.
ForumMenu ParseForumMenuPage(std::string_view cleaned);

// The forum menu as a menu of the PlayMenu folder `folder`: its file named by
// FileName, the page's address as its forum address, its items as network
// items (a repeated item once).
std::unique_ptr<TAMusicList> ToMusicList(const ForumMenu& menu, const std::filesystem::path& folder,
                                         const std::string& web_url);

struct SiteSong {
  std::string name;
  std::int64_t size = 0;
};
// A song page: line 1 without its first 12 and last 2 bytes is the name
// ("%20" a blank), line 2 from byte 11 the size.
SiteSong ParseSongPage(std::string_view cleaned);
// A sung song: "key=value" pairs split at "&"; "Sing_Name" ("%20" a blank)
// and "Sing_size", keys compared without regard to case.
SiteSong ParseSungSong(std::string_view cleaned);

inline constexpr const char* kSiteSongSizeError = "文件信息出错,文件大小为0,不能试听!";
inline constexpr const char* kSiteSongSizeErrorCaption = "出错";
inline constexpr const char* kSiteSongNotListenable =
    "此文件格式不支持在线试听,系统将自动下载!\r\n\r\n支持在线试听格式: .mp3 , .ape , .ogg , .rm , .rmvb";
inline constexpr const char* kSiteSongNotListenableCaption = "自动下载";

}  // namespace corvane::media
