#pragma once
// MenuTree: the groups of music menus without their window. The first group
// "我的最爱" is fixed (never stored) and holds the downloaded and the
// listened menu; the other groups and their menus come from "MenuList.dll".
// Every change is written at once. Plain data: one thread at a time (each
// menu's items have their own lock).

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/music_list.h"

namespace corvane::media {

inline constexpr const char* kFavouriteGroup = "我的最爱";
inline constexpr const char* kDownloadedMenu = "我下载的音乐";
inline constexpr const char* kListenedMenu = "我试听的音乐";
inline constexpr const char* kDefaultGroup = "经典音乐";
inline constexpr const char* kDefaultMenu = "原创专集";
// Refused as a new menu's name.
inline constexpr const char* kReservedMenuName = "我下载的文件";

struct MenuGroup {
  std::string name;
  std::vector<std::unique_ptr<TAMusicList>> menus;
};

enum class MenuResult {
  kDone,
  kExists,        // a group or menu of that name is there already
  kFileTaken,     // another group holds a menu kept in the same file
  kReservedName,  // the name of a system menu
  kSystemGroup,   // "我的最爱" takes no changes
  kNotEmpty,      // a group with menus cannot be deleted
  kBadName,       // empty, or a character a file name cannot hold
  kWriteFailed,   // nothing changed
};

class MenuTree {
 public:
  // `folder` is the user's PlayMenu folder.
  MenuTree(std::filesystem::path folder, std::string account, std::string nick);

  // Reads (or creates) the system menus, the group list and its menus; with
  // no stored group the default group and menu are created and stored.
  void Build();

  const std::filesystem::path& Folder() const { return folder_; }
  const std::string& Account() const { return account_; }
  // Group 0 is "我的最爱".
  int GroupCount() const { return static_cast<int>(groups_.size()); }
  MenuGroup& Group(int index) { return *groups_.at(static_cast<std::size_t>(index)); }
  TAMusicList& Downloaded() { return *groups_[0]->menus[0]; }
  TAMusicList& Listened() { return *groups_[0]->menus[1]; }
  static bool IsSystemGroup(int group) { return group == 0; }
  // The group holding `menu`, -1 when none.
  int GroupOf(const TAMusicList& menu) const;
  // The menu with `name` (case-insensitive) outside "我的最爱", or null.
  TAMusicList* FindMenu(const std::string& name);

  MenuResult AddGroup(const std::string& name);
  MenuResult RenameGroup(int group, const std::string& name);
  MenuResult DeleteGroup(int group);
  MenuResult AddMenu(int group, const std::string& name);
  // The new file is the new name, "-" and the menu's author (AuthorID):
  // kFileTaken when another menu is kept in it.
  MenuResult RenameMenu(int group, int menu, const std::string& name);
  MenuResult DeleteMenu(int group, int menu);
  // Moves a menu before another menu (`before_menu` == its group's count: to
  // the end); neither may be in "我的最爱".
  MenuResult MoveMenu(int group, int menu, int to_group, int before_menu);
  // Adds a menu built elsewhere (a forum page) to a group: written, listed.
  // kExists when the group holds a menu of that name; kFileTaken when a menu
  // of any group (the system menus too) is kept in the file it would take.
  MenuResult AdoptMenu(int group, std::unique_ptr<TAMusicList> menu);

  // Writes the group list; false when it could not be written.
  bool WriteGroupList() const;

 private:
  std::unique_ptr<TAMusicList> OpenMenu(const std::string& name);
  bool GroupNameTaken(const std::string& name, int except) const;
  bool MenuNameTaken(const std::string& name, const TAMusicList* except) const;
  bool MenuFileTaken(const std::filesystem::path& file, const TAMusicList* except = nullptr) const;
  MenuResult CheckMenuName(const std::string& name, const TAMusicList* except) const;

  std::filesystem::path folder_;
  std::string account_;
  std::string nick_;
  std::vector<std::unique_ptr<MenuGroup>> groups_;
};

// A group or menu name the files can hold: not empty after trimming, no line
// break and none of the characters a file name cannot hold.
bool IsValidMenuName(const std::string& name);

}  // namespace corvane::media
