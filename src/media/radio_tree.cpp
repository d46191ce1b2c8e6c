/*
 * Keeps the radio page's station tree, whose three top folders are history (with its favourites,
 * today and earlier groups), the hot list and the world list. Each node owns its children and
 * points back to its parent. Load fills the groups from the INI lists and the world file, and the
 * Save methods write them back in the same shapes. SetWorld and SaveWorld turn the world list's
 * flat records with levels into nested nodes and back. Groups are found by role through Find, and
 * each method that needs one handles its absence.
 */
#include "media/radio_tree.h"

#include <algorithm>

#include "app/text_list.h"
#include "media/radio_list_file.h"

namespace corvane::media {
namespace {

std::unique_ptr<RadioNode> NewFolder(std::string text, int image, RadioRole role) {
  auto node = std::make_unique<RadioNode>();
  node->text = std::move(text);
  node->image = image;
  node->role = role;
  return node;
}

// Every insertion goes through here, so a child's parent pointer matches the vector that holds it;
// an index past the end appends.
RadioNode* Insert(RadioNode& parent, std::size_t index, std::unique_ptr<RadioNode> child) {
  child->parent = &parent;
  index = std::min(index, parent.children.size());
  return parent.children.insert(parent.children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child))->get();
}

// The stations an empty favourites group starts with.
std::vector<TARadio> DefaultFavourites() {
  const std::string own_site = "http://www.corvane.example/";
  const std::string outside_site = "http://radio.21cn.example/";
  return {
      {"岚川24小时网络广播", "rtsp://radio.corvane.example/encoder/24live", own_site, ""},
      {"岚川24小时翻唱广播", "rtsp://radio.corvane.example/encoder/music", own_site, ""},
      {"21CN Radio 魅力1线", "rtsp://live.21cn.example/id/live1.rm", outside_site, ""},
      {"21CN Radio 魅力2线", "rtsp://live.21cn.example/id/live2.rm", outside_site, ""},
  };
}

// The node itself counts as within; the walk up from a top node ends at null.
bool IsWithin(const RadioNode* node, const RadioNode* ancestor) {
  for (; node != nullptr; node = node->parent)
    if (node == ancestor) return true;
  return false;
}

}  // namespace

int RadioNode::Index() const {
  // A top node has no parent and reports -1, as does a node its parent does not hold; the search
  // is linear in the siblings.
  if (parent == nullptr) return -1;
  for (std::size_t i = 0; i < parent->children.size(); ++i)
    if (parent->children[i].get() == this) return static_cast<int>(i);
  return -1;
}

std::unique_ptr<RadioNode> NewStationNode(TARadio station) {
  auto node = std::make_unique<RadioNode>();
  node->text = station.Caption();
  node->image = kRadioStationImage;
  node->station = std::move(station);
  return node;
}

// In this file the role folders are created only here, all within two levels, so Find's two-level
// search reaches them.
RadioTree::RadioTree() {
  auto history = NewFolder("历史记录", kRadioHistoryImage, RadioRole::kHistory);
  Insert(*history, 0, NewFolder("精品收藏", kRadioFolderImage, RadioRole::kFavourites));
  Insert(*history, 1, NewFolder("今天收听的", kRadioFolderImage, RadioRole::kToday));
  Insert(*history, 2, NewFolder("以前收听的", kRadioFolderImage, RadioRole::kEarlier));
  history->expanded = true;
  tops_.push_back(std::move(history));
  tops_.push_back(NewFolder("热门电台", kRadioHotImage, RadioRole::kHot));
  tops_.push_back(NewFolder("全球电台", kRadioWorldImage, RadioRole::kWorld));
}

RadioNode* RadioTree::Find(RadioRole role) const {
  // Only the tops and their direct children are searched; tops come before their children, and the
  // first match wins.
  for (const auto& top : tops_) {
    if (top->role == role) return top.get();
    for (const auto& child : top->children)
      if (child->role == role) return child.get();
  }
  return nullptr;
}

bool RadioTree::HasHistoryGroups() const {
  // True only when all four role nodes exist and the three groups still sit directly under
  // history; moves and removals can change this, so history reads and writes check it first.
  const RadioNode* history = Find(RadioRole::kHistory);
  return history != nullptr && Find(RadioRole::kFavourites) != nullptr && Find(RadioRole::kToday) != nullptr &&
         Find(RadioRole::kEarlier) != nullptr && Find(RadioRole::kFavourites)->parent == history &&
         Find(RadioRole::kToday)->parent == history && Find(RadioRole::kEarlier)->parent == history;
}

void RadioTree::FillGroup(RadioNode& group, const std::vector<TARadio>& stations) {
  // Clearing destroys the old child nodes, so pointers to them are no longer valid.
  group.children.clear();
  for (const TARadio& station : stations) Insert(group, group.children.size(), NewStationNode(station));
}

std::vector<TARadio> RadioTree::StationsOf(const RadioNode* group) {
  std::vector<TARadio> stations;
  if (group == nullptr) return stations;
  // Folders inside a group are skipped; only station nodes become list entries, in tree order.
  for (const auto& child : group->children)
    if (child->station) stations.push_back(*child->station);
  return stations;
}

void RadioTree::Load(const std::filesystem::path& folder, const std::string& today) {
  std::vector<TARadio> favourites = ReadRadioList(folder / kRadioFavFile, RadioListKind::kPlain);
  if (favourites.empty()) favourites = DefaultFavourites();
  std::vector<TARadio> listened_today;
  std::vector<TARadio> earlier;
  for (TARadio& station : ReadRadioList(folder / kRadioHistoryFile, RadioListKind::kDated))
    (station.time == today ? listened_today : earlier).push_back(std::move(station));
  if (RadioNode* group = Find(RadioRole::kFavourites)) FillGroup(*group, favourites);
  if (RadioNode* group = Find(RadioRole::kToday)) FillGroup(*group, listened_today);
  if (RadioNode* group = Find(RadioRole::kEarlier)) FillGroup(*group, earlier);
  ReloadHot(folder);
  ReloadWorld(folder);
}

void RadioTree::ReloadHot(const std::filesystem::path& folder) {
  RadioNode* hot = Find(RadioRole::kHot);
  if (hot == nullptr) return;
  FillGroup(*hot, ReadRadioList(folder / kRadioHotFile, RadioListKind::kPlain));
  hot->expanded = true;
}

void RadioTree::ReloadWorld(const std::filesystem::path& folder) { SetWorld(ReadRadioOldFile(folder / kRadioOldFile)); }

void RadioTree::SetWorld(const std::vector<RadioOldRecord>& records) {
  RadioNode* world = Find(RadioRole::kWorld);
  if (world == nullptr) return;
  world->children.clear();
  RadioNode* previous = nullptr;
  int previous_level = 0;
  for (const RadioOldRecord& record : records) {
    RadioNode* parent = world;
    // A top-level record, or the first record whatever its level, goes straight under the world
    // node.
    if (record.level > 1 && previous != nullptr) {
      // A deeper level than the previous record makes that record the parent, even when it is a
      // station or lies several levels deeper.
      if (record.level > previous_level) {
        parent = previous;
      } else {
        // The same level sits beside the previous node; each level less
        // climbs one more.
        parent = previous;
        // Example: previous at level 3, record at level 2: up = 2, so the parent climbs from the
        // previous node to its parent and then its grandparent, which holds the level-2 nodes; the
        // climb stops at the world node.
        for (int up = previous_level - record.level + 1; up > 0 && parent != world; --up) parent = parent->parent;
      }
    }
    std::unique_ptr<RadioNode> node =
        record.folder ? NewFolder(record.title, kRadioFolderImage, RadioRole::kNone)
                      : NewStationNode(TARadio{record.title, record.url, record.menu, ""});
    // Each record becomes the next previous, so a folder's contents must follow it directly in the
    // list.
    previous = Insert(*parent, parent->children.size(), std::move(node));
    previous_level = record.level;
  }
}

bool RadioTree::SaveFavouritesAndHistory(const std::filesystem::path& folder) const {
  // Both files are written even when the first write fails; ok ends false if either failed.
  bool ok = WriteRadioList(folder / kRadioFavFile, StationsOf(Find(RadioRole::kFavourites)), RadioListKind::kPlain);
  if (HasHistoryGroups()) {
    std::vector<TARadio> history = StationsOf(Find(RadioRole::kToday));
    // Today comes first, then earlier; the next Load splits them again by their stored dates.
    for (TARadio& station : StationsOf(Find(RadioRole::kEarlier))) history.push_back(std::move(station));
    ok = WriteRadioList(folder / kRadioHistoryFile, history, RadioListKind::kDated) && ok;
  }
  return ok;
}

bool RadioTree::SaveHot(const std::filesystem::path& folder) const {
  return WriteHotList(folder / kRadioHotFile, StationsOf(Find(RadioRole::kHot)));
}

bool RadioTree::SaveWorld(const std::filesystem::path& folder) const {
  std::vector<RadioOldRecord> records;
  const RadioNode* world = Find(RadioRole::kWorld);
  // A depth-first walk writes each node before its children, with its depth as level, the shape
  // SetWorld reads back.
  std::function<void(const RadioNode&, int)> add = [&](const RadioNode& node, int level) {
    for (const auto& child : node.children) {
      RadioOldRecord record;
      record.folder = !child->IsStation();
      record.level = level;
      record.title = child->text;
      if (child->station) {
        record.url = child->station->url;
        record.menu = child->station->menu;
      }
      records.push_back(std::move(record));
      add(*child, level + 1);
    }
  };
  if (world != nullptr) add(*world, 1);
  return WriteRadioOldFile(folder / kRadioOldFile, records);
}

RadioNode* RadioTree::PutIntoHistory(TARadio station, const std::string& today, bool carry_over) {
  if (!HasHistoryGroups()) return nullptr;
  RadioNode& group = *Find(RadioRole::kToday);
  station.time = today;
  while (group.children.size() >= kMaxTodayStations) group.children.pop_back();
  for (auto it = group.children.begin(); it != group.children.end();) {
    const RadioNode& old = **it;
    // Every entry with the same address is removed, so the station appears once, at the top; with
    // carry_over the new entry keeps the removed one's title, page and date.
    if (old.station && SameRadioAddress(old.station->url, station.url)) {
      if (carry_over) {
        station.title = old.station->title;
        station.menu = old.station->menu;
        station.time = old.station->time;
      }
      it = group.children.erase(it);
    } else {
      ++it;
    }
  }
  return Insert(group, 0, NewStationNode(std::move(station)));
}

void RadioTree::RenameStarTitled(const std::string& url, const std::string& title) {
  RadioNode* group = Find(RadioRole::kToday);
  if (group == nullptr || title.empty()) return;
  for (const auto& child : group->children) {
    // Only titles still starting with "*" are replaced; other titles stay as they are.
    if (child->station && SameRadioAddress(child->station->url, url) && child->station->title.starts_with('*')) {
      child->station->title = title;
      child->text = title;
    }
  }
}

RadioTree::Added RadioTree::AddFavourite(const TARadio& station) {
  RadioNode* favourites = Find(RadioRole::kFavourites);
  if (favourites == nullptr) return {};
  for (const auto& child : favourites->children)
    if (child->station && SameRadioAddress(child->station->url, station.url)) return {child.get(), true};
  return {Insert(*favourites, 0, NewStationNode(TARadio{station.title, station.url, station.menu, ""})), false};
}

RadioTree::Added RadioTree::AddToGroup(RadioNode& group, TARadio station, const std::string& today) {
  for (const auto& child : group.children)
    if (child->station && SameRadioAddress(child->station->url, station.url)) return {child.get(), true};
  // The date is set only for a new entry; an existing one keeps its own.
  station.time = today;
  return {Insert(group, 0, NewStationNode(std::move(station))), false};
}

RadioNode* RadioTree::AddFolder(RadioNode& parent, const std::string& name) {
  return Insert(parent, parent.children.size(), NewFolder(name, kRadioFolderImage, RadioRole::kNone));
}

RadioNode* RadioTree::AddStationFirst(RadioNode& parent, TARadio station) {
  return Insert(parent, 0, NewStationNode(std::move(station)));
}

void RadioTree::UpdateStation(RadioNode& node, const TARadio& station) {
  if (!node.station) return;
  node.station->title = station.title;
  node.station->url = station.url;
  node.station->menu = station.menu;
  node.text = node.station->Caption();
}

void RadioTree::Rename(RadioNode& node, const std::string& text) {
  node.text = text;
  if (node.station) node.station->title = text;
}

void RadioTree::Remove(RadioNode& node) {
  // Erasing the owning pointer destroys the node and its whole subtree; a top node is taken out of
  // the tops.
  auto& siblings = node.parent != nullptr ? node.parent->children : tops_;
  std::erase_if(siblings, [&](const std::unique_ptr<RadioNode>& child) { return child.get() == &node; });
}

bool RadioTree::MoveBefore(RadioNode& node, RadioNode& target, bool maintainer) {
  // A node cannot move before itself or into its own subtree, which would detach it from the tree.
  if (&node == &target || IsWithin(&target, &node)) return false;
  // Without maintainer rights only a station can move, and only before another station.
  if (!maintainer && !(node.IsStation() && target.IsStation())) return false;
  auto& from = node.parent != nullptr ? node.parent->children : tops_;
  const auto it = std::find_if(from.begin(), from.end(), [&](const auto& child) { return child.get() == &node; });
  if (it == from.end()) return false;
  std::unique_ptr<RadioNode> moving = std::move(*it);
  // The node is taken out before the target is looked up, since erasing from the same vector would
  // shift the target's position.
  from.erase(it);
  auto& to = target.parent != nullptr ? target.parent->children : tops_;
  // The moved node takes the target's parent and lands just before the target.
  moving->parent = target.parent;
  const auto at = std::find_if(to.begin(), to.end(), [&](const auto& child) { return child.get() == &target; });
  to.insert(at, std::move(moving));
  return true;
}

RadioNode* RadioTree::Next(const RadioNode* node, const std::vector<std::unique_ptr<RadioNode>>& tops) {
  // A pre-order step: the first child, else the next sibling of the node or of the nearest
  // ancestor that has one; null after the last node.
  if (!node->children.empty()) return node->children.front().get();
  for (const RadioNode* at = node; at != nullptr; at = at->parent) {
    const auto& siblings = at->parent != nullptr ? at->parent->children : tops;
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
      if (siblings[i].get() == at) return siblings[i + 1].get();
  }
  return nullptr;
}

RadioNode* RadioTree::Search(const RadioNode* from, const std::string& keyword) const {
  if (keyword.empty() || tops_.empty()) return nullptr;
  const std::string wanted = app::AsciiLower(keyword);
  // The search begins after `from`, so repeated calls with the last hit walk on through the tree;
  // it does not wrap at the end.
  RadioNode* node = from != nullptr ? Next(from, tops_) : tops_.front().get();
  for (; node != nullptr; node = Next(node, tops_))
    if (app::AsciiLower(node->text).find(wanted) != std::string::npos) return node;
  return nullptr;
}

RadioNode* RadioTree::StepToday(const RadioNode* selected, int offset) const {
  const RadioNode* group = Find(RadioRole::kToday);
  if (group == nullptr || group->children.empty()) return nullptr;
  const int count = static_cast<int>(group->children.size());
  // No selection, or one that is not a station of the today group, gives the group's first entry.
  if (selected == nullptr || selected->parent != group || !selected->IsStation()) return group->children.front().get();
  // Only the sign of offset counts and the step wraps: with 3 entries, index 2 and +1 give (3 % 3
  // + 3) % 3 = 0; index 0 and -1 give (-1 % 3 + 3) % 3 = 2.
  const int index = ((selected->Index() + (offset < 0 ? -1 : 1)) % count + count) % count;
  return group->children[static_cast<std::size_t>(index)].get();
}

RadioNode* RadioTree::HistoryGroupOf(const RadioNode* node) const {
  for (RadioRole role : {RadioRole::kFavourites, RadioRole::kToday, RadioRole::kEarlier}) {
    RadioNode* group = Find(role);
    // A group counts only while it still sits under history; the group itself or anything inside
    // it matches.
    if (group != nullptr && group->parent == Find(RadioRole::kHistory) && IsWithin(node, group)) return group;
  }
  return nullptr;
}

RadioCommands RadioTree::Commands(const RadioNode* node) const {
  RadioCommands commands;
  if (node == nullptr) return commands;
  const RadioNode* group = HistoryGroupOf(node);
  const bool station = node->IsStation();
  commands.listen = station;
  commands.view = station;
  commands.add_favourite = station && (group == nullptr || group->role != RadioRole::kFavourites);
  // Adding is offered on a history group itself or on a station inside one.
  commands.add_new = group != nullptr && (node == group || station);
  // Editing and removing are limited to stations in the history groups; hot and world stations can
  // only be listened to, viewed or added to favourites.
  commands.edit = station && group != nullptr;
  commands.remove = commands.edit;
  return commands;
}

void RadioTree::ForEach(const std::function<void(RadioNode&)>& visit) const {
  // Visits every node in the same pre-order walk that Search uses.
  for (RadioNode* node = tops_.empty() ? nullptr : tops_.front().get(); node != nullptr; node = Next(node, tops_))
    visit(*node);
}

}  // namespace corvane::media
