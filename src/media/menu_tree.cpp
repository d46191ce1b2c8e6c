/*
 * MenuTree holds the groups of menus shown in the tree; each menu is owned through a unique_ptr
 * and backed by a file in the folder. Build puts a favourites group first, holding the downloaded
 * and listened menus, and takes the other groups from the group list file. Every change to a group
 * or to a menu's place rewrites that list, though the favourites group is never written to it.
 * AddGroup, RenameGroup, DeleteGroup and RenameMenu undo the change in memory when their write
 * fails; the other edits do not check the group list's write.
 */
#include "media/menu_tree.h"

#include <algorithm>
#include <utility>

#include "app/text_list.h"
#include "media/menu_file.h"
#include "share/file_id.h"

namespace corvane::media {
namespace {

// Names compare without regard to ASCII case.
bool SameName(const std::string& a, const std::string& b) { return app::AsciiLower(a) == app::AsciiLower(b); }

}  // namespace

bool IsValidMenuName(const std::string& name) {
  // A name becomes part of a file name and a line of the group list, so it must not be blank, must
  // hold no characters stripped from file names and no line break, and must not be "." or "..".
  return !app::Trimmed(name).empty() && app::StripFileNameChars(name) == name &&
         name.find_first_of("\r\n") == std::string::npos && name != "." && name != "..";
}

MenuTree::MenuTree(std::filesystem::path folder, std::string account, std::string nick)
    : folder_(std::move(folder)), account_(std::move(account)), nick_(std::move(nick)) {}

std::unique_ptr<TAMusicList> MenuTree::OpenMenu(const std::string& name) {
  // A system menu's file is named after the account; a missing or unreadable file is replaced by
  // an empty menu with a fresh header.
  auto menu = std::make_unique<TAMusicList>(folder_ / MenuFileName(name, account_));
  if (!ReadMenuFile(*menu)) {
    menu->header = FreshHeader(account_, nick_, BuildTimeNow());
    WriteMenuFile(*menu);
  }
  return menu;
}

void MenuTree::Build() {
  std::error_code error;
  // The folder is made first so that OpenMenu's writes have a place to go; an error here is not
  // checked.
  std::filesystem::create_directories(folder_, error);
  groups_.clear();
  auto favourite = std::make_unique<MenuGroup>();
  favourite->name = kFavouriteGroup;
  favourite->menus.push_back(OpenMenu(kDownloadedMenu));
  favourite->menus.push_back(OpenMenu(kListenedMenu));
  groups_.push_back(std::move(favourite));

  for (const MenuGroupEntry& entry : ReadGroupList(folder_ / kMenuListFile)) {
    // Group names from the file that are invalid or already taken are skipped, one equal to the
    // favourites group's name included.
    if (!IsValidMenuName(entry.name) || GroupNameTaken(entry.name, -1)) continue;
    auto group = std::make_unique<MenuGroup>();
    group->name = entry.name;
    for (const std::string& file : entry.menu_files) {
      auto menu = std::make_unique<TAMusicList>(folder_ / file);
      if (GroupOf(*menu) >= 0 || !ReadMenuFile(*menu)) continue;  // listed twice, or gone
      group->menus.push_back(std::move(menu));
    }
    groups_.push_back(std::move(group));
  }
  // When the list gave no usable group, a default group with the default menu is made and the list
  // is written, so later starts find it.
  if (groups_.size() == 1) {
    auto group = std::make_unique<MenuGroup>();
    group->name = kDefaultGroup;
    group->menus.push_back(OpenMenu(kDefaultMenu));
    groups_.push_back(std::move(group));
    WriteGroupList();
  }
}

int MenuTree::GroupOf(const TAMusicList& menu) const {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    for (const auto& held : groups_[g]->menus)
      if (held.get() == &menu || held->File() == menu.File()) return static_cast<int>(g);
  return -1;
}

TAMusicList* MenuTree::FindMenu(const std::string& name) {
  // The search starts at group 1, so the favourites' menus are never found by name.
  for (std::size_t g = 1; g < groups_.size(); ++g)
    for (const auto& menu : groups_[g]->menus)
      if (SameName(menu->Name(), name)) return menu.get();
  return nullptr;
}

// With `except` at -1, every group is checked.
bool MenuTree::GroupNameTaken(const std::string& name, int except) const {
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (static_cast<int>(g) != except && SameName(groups_[g]->name, name)) return true;
  return false;
}

bool MenuTree::MenuNameTaken(const std::string& name, const TAMusicList* except) const {
  for (std::size_t g = 1; g < groups_.size(); ++g)
    for (const auto& menu : groups_[g]->menus)
      if (menu.get() != except && SameName(menu->Name(), name)) return true;
  return false;
}

// File names compared as a case-blind file system would, so two menus never
// share one file wherever the folder lies.
bool MenuTree::MenuFileTaken(const std::filesystem::path& file, const TAMusicList* except) const {
  const std::string name = app::AsciiLower(file.filename().string());
  for (const auto& group : groups_)
    for (const auto& menu : group->menus)
      if (menu.get() != except && app::AsciiLower(menu->File().filename().string()) == name) return true;
  return false;
}

// The system menus' names are refused too: such a menu would share their file.
MenuResult MenuTree::CheckMenuName(const std::string& name, const TAMusicList* except) const {
  if (name == kReservedMenuName || name == kDownloadedMenu || name == kListenedMenu) return MenuResult::kReservedName;
  if (!IsValidMenuName(name)) return MenuResult::kBadName;
  if (MenuNameTaken(name, except)) return MenuResult::kExists;
  return MenuResult::kDone;
}

bool MenuTree::WriteGroupList() const {
  std::vector<MenuGroupEntry> entries;
  // The favourites group is left out; Build makes it again each time.
  for (std::size_t g = 1; g < groups_.size(); ++g) {
    MenuGroupEntry entry{groups_[g]->name, {}};
    // Only bare file names are stored, and Build joins them with the folder again.
    for (const auto& menu : groups_[g]->menus) entry.menu_files.push_back(menu->File().filename().string());
    entries.push_back(std::move(entry));
  }
  return media::WriteGroupList(folder_ / kMenuListFile, entries);
}

MenuResult MenuTree::AddGroup(const std::string& name) {
  if (!IsValidMenuName(name)) return MenuResult::kBadName;
  if (GroupNameTaken(name, -1)) return MenuResult::kExists;
  auto group = std::make_unique<MenuGroup>();
  group->name = name;
  groups_.push_back(std::move(group));
  if (WriteGroupList()) return MenuResult::kDone;
  // The group was appended last, so popping it restores the tree as it was.
  groups_.pop_back();
  return MenuResult::kWriteFailed;
}

MenuResult MenuTree::RenameGroup(int group, const std::string& name) {
  if (IsSystemGroup(group) || group < 0 || group >= GroupCount()) return MenuResult::kSystemGroup;
  if (!IsValidMenuName(name)) return MenuResult::kBadName;
  if (GroupNameTaken(name, group)) return MenuResult::kExists;
  // The old name is kept so that a failed write can put it back.
  std::string old = std::exchange(Group(group).name, name);
  if (WriteGroupList()) return MenuResult::kDone;
  Group(group).name = std::move(old);
  return MenuResult::kWriteFailed;
}

MenuResult MenuTree::DeleteGroup(int group) {
  if (IsSystemGroup(group) || group < 0 || group >= GroupCount()) return MenuResult::kSystemGroup;
  if (!Group(group).menus.empty()) return MenuResult::kNotEmpty;
  // The group is held aside so that a failed write can reinsert it at the same index.
  auto removed = std::move(groups_[static_cast<std::size_t>(group)]);
  groups_.erase(groups_.begin() + group);
  if (WriteGroupList()) return MenuResult::kDone;
  groups_.insert(groups_.begin() + group, std::move(removed));
  return MenuResult::kWriteFailed;
}

MenuResult MenuTree::AddMenu(int group, const std::string& name) {
  if (IsSystemGroup(group) || group < 0 || group >= GroupCount()) return MenuResult::kSystemGroup;
  if (const MenuResult check = CheckMenuName(name, nullptr); check != MenuResult::kDone) return check;
  auto menu = std::make_unique<TAMusicList>(folder_ / MenuFileName(name, account_));
  menu->header = FreshHeader(account_, nick_, BuildTimeNow());
  // The file is written before the menu joins the group, so a failed write leaves the tree
  // unchanged.
  if (!WriteMenuFile(*menu)) return MenuResult::kWriteFailed;
  Group(group).menus.push_back(std::move(menu));
  WriteGroupList();
  return MenuResult::kDone;
}

MenuResult MenuTree::RenameMenu(int group, int menu, const std::string& name) {
  if (IsSystemGroup(group) || group < 0 || group >= GroupCount()) return MenuResult::kSystemGroup;
  // A menu index out of range does nothing and reports kDone.
  if (menu < 0 || menu >= static_cast<int>(Group(group).menus.size())) return MenuResult::kDone;
  TAMusicList& held = *Group(group).menus[static_cast<std::size_t>(menu)];
  if (const MenuResult check = CheckMenuName(name, &held); check != MenuResult::kDone) return check;
  // The file keeps naming the menu's author: a menu downloaded from the
  // forum stays that author's menu under its new name.
  const std::string file = MenuFileName(name, held.header.AuthorID);
  // The author part comes from the file, so the combined name is checked again as a bare file
  // name.
  if (!share::IsBareFileName(file)) return MenuResult::kBadName;
  if (MenuFileTaken(folder_ / file, &held)) return MenuResult::kFileTaken;
  const std::filesystem::path old = held.File();
  held.SetFile(folder_ / file);
  // The new file first, so a failed write loses nothing.
  if (!WriteMenuFile(held)) {
    held.SetFile(old);
    return MenuResult::kWriteFailed;
  }
  std::error_code error;
  // When the new name and author give the same file, the old path equals the new one and must not
  // be removed.
  if (old != held.File()) std::filesystem::remove(old, error);
  WriteGroupList();
  return MenuResult::kDone;
}

MenuResult MenuTree::DeleteMenu(int group, int menu) {
  if (IsSystemGroup(group) || group < 0 || group >= GroupCount()) return MenuResult::kSystemGroup;
  auto& menus = Group(group).menus;
  if (menu < 0 || menu >= static_cast<int>(menus.size())) return MenuResult::kDone;
  const auto at = menus.begin() + menu;
  std::error_code error;
  // The file is removed before the menu leaves memory, and a removal error is ignored.
  std::filesystem::remove((*at)->File(), error);
  menus.erase(at);
  WriteGroupList();
  return MenuResult::kDone;
}

MenuResult MenuTree::MoveMenu(int group, int menu, int to_group, int before_menu) {
  // `<= 0` keeps the favourites group out on both the source and the target side.
  if (group <= 0 || to_group <= 0 || group >= GroupCount() || to_group >= GroupCount())
    return MenuResult::kSystemGroup;
  auto& from = Group(group).menus;
  auto& to = Group(to_group).menus;
  if (menu < 0 || menu >= static_cast<int>(from.size()) || before_menu < 0 || before_menu > static_cast<int>(to.size()))
    return MenuResult::kDone;
  // Inserting a menu before itself or before the menu after it would leave the order unchanged.
  if (group == to_group && (before_menu == menu || before_menu == menu + 1)) return MenuResult::kDone;
  std::unique_ptr<TAMusicList> moving = std::move(from[static_cast<std::size_t>(menu)]);
  from.erase(from.begin() + menu);
  // Erasing first shifts later indexes down: moving menu 0 of [A,B,C,D] before index 3 inserts at
  // 2, which gives [B,C,A,D].
  if (group == to_group && before_menu > menu) --before_menu;
  to.insert(to.begin() + before_menu, std::move(moving));
  WriteGroupList();
  return MenuResult::kDone;
}

MenuResult MenuTree::AdoptMenu(int group, std::unique_ptr<TAMusicList> menu) {
  if (IsSystemGroup(group) || group < 0 || group >= GroupCount()) return MenuResult::kSystemGroup;
  // Only the target group is checked for a menu of the same name.
  for (const auto& held : Group(group).menus)
    if (SameName(held->Name(), menu->Name())) return MenuResult::kExists;
  // The file must lie directly in the folder, because Build joins only bare names with it.
  if (!IsValidMenuName(menu->Name()) || menu->File().parent_path() != folder_) return MenuResult::kBadName;
  // A menu of the same name and author in another group would be written over.
  if (MenuFileTaken(menu->File())) return MenuResult::kFileTaken;
  // The file is written before the menu is adopted, so a failed write leaves the group unchanged
  // and the caller's menu is released with `menu`.
  if (!WriteMenuFile(*menu)) return MenuResult::kWriteFailed;
  Group(group).menus.push_back(std::move(menu));
  WriteGroupList();
  return MenuResult::kDone;
}

}  // namespace corvane::media
