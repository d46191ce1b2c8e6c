/*
 * Holds one music menu as a vector of items plus a set of their keys. Every member that reads or
 * changes the menu takes the menu's lock, so each call sees and leaves whole items. A change that
 * can alter keys ends with RebuildKeys, which brings the set back in line with the vector and
 * drops later duplicates. The free functions re-check where an item's file is and read its ID3v1
 * artist and album lazily, through the tags_pending flag that RefreshLocation sets and ReadTags
 * clears.
 */
#include "media/music_list.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "media/id3v1.h"

namespace corvane::media {

// Only the author and build time are filled in; the type, forum address and introduction keep
// their defaults.
MenuHeader FreshHeader(const std::string& account, const std::string& nick, const std::string& now) {
  MenuHeader header;
  header.AuthorID = account;
  header.AuthorNick = nick;
  header.BuildTime = now;
  return header;
}

std::string BuildTimeNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r is the POSIX form that writes into the caller's struct, so calls from other
  // threads do not share a result.
  localtime_r(&now, &local);
  char text[32];
  // The formatted text is 19 characters, which fits the 32-byte buffer with room for the
  // terminator.
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

bool IsMissingFile(const TAMusic& item) { return item.size <= 0 && !item.local && item.path != kNoLocalPath; }

// A missing item first gets its size back when its path now names a non-empty regular file;
// otherwise it returns early and keeps its path and zero size.
void RefreshLocation(TAMusic& item) {
  if (IsMissingFile(item)) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(item.path, error)) return;
    const auto size = std::filesystem::file_size(item.path, error);
    if (error || size == 0) return;
    item.size = static_cast<std::int64_t>(size);
  }
  std::error_code error;
  // An empty path or "-" never counts as local, so such an item always ends up on the network
  // branch with tags_pending cleared.
  if (!item.path.empty() && item.path != kNoLocalPath && std::filesystem::is_regular_file(item.path, error)) {
    item.local = true;
    item.tags_pending = true;
  } else {
    item.local = false;
    item.path = kNoLocalPath;
    item.tags_pending = false;
  }
}

void ReadTags(TAMusic& item) {
  // The flag is cleared before the read, so a file with no readable tag is not read again on the
  // next call.
  if (!item.tags_pending) return;
  item.tags_pending = false;
  const Id3v1Tag tag = ReadId3v1(item.path);
  item.artist = tag.artist;
  item.album = tag.album;
}

void RefreshLocal(TAMusic& item) {
  RefreshLocation(item);
  ReadTags(item);
}

std::string TAMusicList::Name() const {
  // For example "Pop-alice" gives "Pop" and "a-b-c" gives "a-b"; a stem with no dash is returned
  // whole.
  const std::string stem = file_.stem().string();
  const std::size_t dash = stem.rfind('-');
  return dash == std::string::npos ? stem : stem.substr(0, dash);
}

namespace {

// A line break inside a name or path would split the item's lines in the
// menu file and let the rest pass for further items.
bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

bool TAMusicList::Add(TAMusic item) {
  // These checks run before the lock is taken, since they touch only the argument.
  if (item.name.empty() || item.size <= 0 || HasLineBreak(item.name) || HasLineBreak(item.path)) return false;
  std::lock_guard guard(lock_);
  // The key goes into the set first; a duplicate fails the insert and the item is dropped, so the
  // vector and set never disagree.
  if (!keys_.insert(item.Key()).second) return false;
  items_.push_back(std::move(item));
  return true;
}

bool TAMusicList::AddMissing(std::string name, std::string path) {
  if (name.empty() || path.empty() || path == kNoLocalPath || HasLineBreak(name) || HasLineBreak(path)) return false;
  // The item starts with size 0, which is what IsMissingFile relies on to tell it apart later.
  TAMusic item = NetworkMusic(std::move(name), 0);
  item.path = std::move(path);
  std::lock_guard guard(lock_);
  if (!keys_.insert(item.Key()).second) return false;
  items_.push_back(std::move(item));
  return true;
}

bool TAMusicList::Remove(const std::string& key) {
  std::lock_guard guard(lock_);
  const auto it = std::find_if(items_.begin(), items_.end(), [&](const TAMusic& held) { return held.Key() == key; });
  if (it == items_.end()) return false;
  // Erasing from the set before the vector is fine here because both happen under the same lock.
  keys_.erase(key);
  items_.erase(it);
  return true;
}

void TAMusicList::RemoveKeys(const std::unordered_set<std::string>& keys) {
  std::lock_guard guard(lock_);
  // Keys in `keys` that the menu does not hold are simply ignored.
  std::erase_if(items_, [&](const TAMusic& held) { return keys.contains(held.Key()); });
  RebuildKeys();
}

void TAMusicList::TakeLocations(const std::vector<TAMusic>& rows) {
  std::unordered_map<std::string, const TAMusic*> by_key;
  // When `rows` holds two rows with one key, emplace keeps the first of them. Size is never copied
  // from a row.
  for (const TAMusic& row : rows) by_key.emplace(row.Key(), &row);
  std::lock_guard guard(lock_);
  for (TAMusic& item : items_) {
    const auto found = by_key.find(item.Key());
    if (found == by_key.end()) continue;
    item.local = found->second->local;
    item.path = found->second->path;
    item.artist = found->second->artist;
    item.album = found->second->album;
    item.tags_pending = found->second->tags_pending;
  }
}

void TAMusicList::Clear() {
  std::lock_guard guard(lock_);
  items_.clear();
  keys_.clear();
}

std::vector<TAMusic> TAMusicList::Items() const {
  std::lock_guard guard(lock_);
  return items_;
}

int TAMusicList::Count() const {
  std::lock_guard guard(lock_);
  return static_cast<int>(items_.size());
}

std::optional<TAMusic> TAMusicList::Find(const std::string& key) const {
  std::lock_guard guard(lock_);
  // The set check lets an absent key return without scanning the vector.
  if (!keys_.contains(key)) return std::nullopt;
  for (const TAMusic& held : items_)
    if (held.Key() == key) return held;
  return std::nullopt;
}

bool TAMusicList::Update(const std::string& key, const std::function<void(TAMusic&)>& change) {
  std::lock_guard guard(lock_);
  if (!keys_.contains(key)) return false;
  for (TAMusic& held : items_) {
    if (held.Key() != key) continue;
    change(held);
    // `change` may alter what Key() returns, so the set is rebuilt; this can drop the changed item
    // if it now shares a key with an earlier one.
    RebuildKeys();  // the change may have given it another size
    return true;
  }
  return false;
}

void TAMusicList::Reorder(const std::vector<std::string>& keys) {
  std::lock_guard guard(lock_);
  std::unordered_map<std::string, std::size_t> index;
  for (std::size_t i = 0; i < items_.size(); ++i) index.emplace(items_[i].Key(), i);
  std::vector<bool> taken(items_.size(), false);
  std::vector<TAMusic> ordered;
  ordered.reserve(items_.size());
  // For items A, B, C and keys [C, X, C, A], X is skipped, the second C is refused by `taken`, and
  // the result is C, A, B.
  for (const std::string& key : keys) {
    const auto found = index.find(key);
    if (found == index.end() || taken[found->second]) continue;
    taken[found->second] = true;
    ordered.push_back(std::move(items_[found->second]));
  }
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (!taken[i]) ordered.push_back(std::move(items_[i]));
  items_ = std::move(ordered);
}

void TAMusicList::RefreshAll() {
  std::lock_guard guard(lock_);
  for (TAMusic& item : items_) RefreshLocation(item);
  // RefreshLocation can restore a missing item's size, which may change its key.
  RebuildKeys();
}

// A change that made two items share a key keeps the first of them.
void TAMusicList::RebuildKeys() {
  // Walks the items in order, so of two items sharing a key the earlier one stays and later ones
  // are removed.
  keys_.clear();
  std::vector<TAMusic> kept;
  kept.reserve(items_.size());
  for (TAMusic& item : items_)
    if (keys_.insert(item.Key()).second) kept.push_back(std::move(item));
  items_ = std::move(kept);
}

}  // namespace corvane::media
