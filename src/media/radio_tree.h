#pragma once
// RadioTree: the radio tree without its window. Three top nodes: the history
// root with its groups (favourites, today, earlier), the hot stations and the
// world stations (a nested folder tree). Station nodes own their station.
// Nodes carry a role, so a group is still found (or known to be gone) after
// the maintainer edited the tree. Plain data: one thread at a time.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/a_radio.h"
#include "media/radio_old_file.h"

namespace corvane::media {

enum class RadioRole { kNone, kHistory, kFavourites, kToday, kEarlier, kHot, kWorld };

// Image indexes of the tree's pictures.
inline constexpr int kRadioFolderImage = 1;
inline constexpr int kRadioStationImage = 5;
inline constexpr int kRadioStationSelectedImage = 6;
inline constexpr int kRadioHistoryImage = 7;
inline constexpr int kRadioWorldImage = 8;
inline constexpr int kRadioHotImage = 9;

inline constexpr std::size_t kMaxTodayStations = 100;

struct RadioNode {
  std::string text;
  int image = kRadioFolderImage;
  RadioRole role = RadioRole::kNone;
  std::optional<TARadio> station;  // set on station nodes only
  bool expanded = false;
  RadioNode* parent = nullptr;
  std::vector<std::unique_ptr<RadioNode>> children;

  bool IsStation() const { return station.has_value(); }
  int Index() const;  // among its parent's children (or the tops)
};

// Which tree commands the selected node allows.
struct RadioCommands {
  bool listen = false;        // "收听此电台"
  bool add_favourite = false; // "增加此电台到精品收藏"
  bool view = false;          // "查看电台信息"
  bool add_new = false;       // "增加新电台"
  bool edit = false;          // "修改此电台"
  bool remove = false;        // "删除此电台"
};

class RadioTree {
 public:
  // The fixed tops and groups, empty.
  RadioTree();

  // Fills every group from the list files in `folder`; `today` is
  // "yyyy-mm-dd". Empty favourites get the four default stations.
  void Load(const std::filesystem::path& folder, const std::string& today);
  void ReloadHot(const std::filesystem::path& folder);
  void ReloadWorld(const std::filesystem::path& folder);
  // The world group becomes these records, each placed by its level.
  void SetWorld(const std::vector<RadioOldRecord>& records);
  // RadioFav.ini always; RadioHistory.ini only while the history has its groups.
  bool SaveFavouritesAndHistory(const std::filesystem::path& folder) const;
  bool SaveHot(const std::filesystem::path& folder) const;
  bool SaveWorld(const std::filesystem::path& folder) const;

  const std::vector<std::unique_ptr<RadioNode>>& Tops() const { return tops_; }
  // The node with a role, or null when the maintainer removed it.
  RadioNode* Find(RadioRole role) const;
  bool HasHistoryGroups() const;

  // Puts `station` first in today's stations, dated `today`: the last ones go
  // while 100 or more are there, and so does every entry with its address.
  // `carry_over`: an entry with the address hands its title, programme page
  // and date to the new one. Null while the history lacks its groups.
  RadioNode* PutIntoHistory(TARadio station, const std::string& today, bool carry_over);
  // The "*" title of today's entries with `url` becomes `title`.
  void RenameStarTitled(const std::string& url, const std::string& title);

  struct Added {
    RadioNode* node = nullptr;
    bool existed = false;  // node is the station that already had the address
  };
  // A copy of a station as the first favourite.
  Added AddFavourite(const TARadio& station);
  // A new station first in a history group, dated `today`.
  Added AddToGroup(RadioNode& group, TARadio station, const std::string& today);
  // The maintainer's folder (last child) and station (first child, dated today).
  RadioNode* AddFolder(RadioNode& parent, const std::string& name);
  RadioNode* AddStationFirst(RadioNode& parent, TARadio station);
  // New title, address and programme page of a station node.
  void UpdateStation(RadioNode& node, const TARadio& station);
  // Node text edited in place (maintainer): a station's title follows.
  void Rename(RadioNode& node, const std::string& text);
  void Remove(RadioNode& node);
  // Moves `node` before `target`; false when that would put a node into
  // itself, or outside maintainer mode unless both are stations.
  bool MoveBefore(RadioNode& node, RadioNode& target, bool maintainer);

  // The first node after `from` in tree order (its subtree first, then what
  // follows it, no wrap) whose text holds `keyword`, ASCII letters compared
  // in lower case; from the very first node when `from` is null.
  RadioNode* Search(const RadioNode* from, const std::string& keyword) const;
  // Previous (-1) / next (1) station of today's group from `selected`, with
  // wrap; the group's first station when `selected` is not one of them.
  RadioNode* StepToday(const RadioNode* selected, int offset) const;

  RadioCommands Commands(const RadioNode* node) const;
  // The group of the history a node lies in (itself when it is one), or null.
  RadioNode* HistoryGroupOf(const RadioNode* node) const;

  // Calls `visit` for every node in tree order.
  void ForEach(const std::function<void(RadioNode&)>& visit) const;

 private:
  static RadioNode* Next(const RadioNode* node, const std::vector<std::unique_ptr<RadioNode>>& tops);
  static void FillGroup(RadioNode& group, const std::vector<TARadio>& stations);
  static std::vector<TARadio> StationsOf(const RadioNode* group);

  std::vector<std::unique_ptr<RadioNode>> tops_;
};

// A station node (image 5) owning a copy of `station`.
std::unique_ptr<RadioNode> NewStationNode(TARadio station);

}  // namespace corvane::media
