#pragma once
// TAMusicList: one music menu. Its items (guarded by the menu's own lock, so
// a reader on another thread sees whole items), the file it is kept in and
// its header: who built it, when, its type, its forum address and its
// introduction.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "media/a_music.h"

namespace corvane::media {

// The types a menu may have; MenuType indexes this table.
inline constexpr std::array<const char*, 14> kMenuTypes = {
    "经典怀旧", "大陆原创", "港台流行", "欧美地带", "日韩一族", "闽南歌曲", "影视原声",
    "儿童歌曲", "动漫世界", "古典乐章", "摇滚天地", "纯乐歌剧", "伴奏乐 ", "异类空间"};

struct MenuHeader {
  std::string AuthorID;
  std::string AuthorNick;
  std::string BuildTime;  // "yyyy-mm-dd hh:nn:ss"
  int MenuType = 0;       // 0..13, anything else reads as 0
  std::string MenuWebUrl;
  std::string MenuIntro;  // lines joined by CR LF

  bool operator==(const MenuHeader&) const = default;
};

// A header for a menu the user builds now.
MenuHeader FreshHeader(const std::string& account, const std::string& nick, const std::string& now);
// Local time in the BuildTime form.
std::string BuildTimeNow();

// Re-reads where an item's file is: a path that names an existing file makes
// it local (size kept); a path that no longer exists becomes "-". A local
// item's tag is left for ReadTags, so a long menu opens without reading every
// file's tag.
void RefreshLocation(TAMusic& item);
// RefreshLocation with the tag read at once.
void RefreshLocal(TAMusic& item);
// Reads the artist and album of a local item whose tag was left unread.
void ReadTags(TAMusic& item);

class TAMusicList {
 public:
  TAMusicList() = default;
  explicit TAMusicList(std::filesystem::path file) : file_(std::move(file)) {}
  TAMusicList(const TAMusicList&) = delete;
  TAMusicList& operator=(const TAMusicList&) = delete;

  const std::filesystem::path& File() const { return file_; }
  void SetFile(std::filesystem::path file) { file_ = std::move(file); }
  // The shown name: the file name up to its last "-" (the author follows).
  std::string Name() const;

  MenuHeader header;

  // Adds at the end; false (nothing added) for an empty name, a size of 0 or
  // less, or a key the menu already holds.
  bool Add(TAMusic item);
  // A file an imported play list names but that is not on this machine: kept
  // and shown under its path with no size, never written to the menu file.
  bool AddMissing(std::string name, std::string path);
  bool Remove(const std::string& key);
  // Removes every item whose key is in `keys`.
  void RemoveKeys(const std::unordered_set<std::string>& keys);
  // Where the same items lie now, as `rows` (the play list) found out: their
  // local flag, path and tags, taken by key.
  void TakeLocations(const std::vector<TAMusic>& rows);
  void Clear();
  // The items in order, copied under the lock.
  std::vector<TAMusic> Items() const;
  int Count() const;
  std::optional<TAMusic> Find(const std::string& key) const;
  // Runs `change` on the item with `key` under the lock; false when absent.
  bool Update(const std::string& key, const std::function<void(TAMusic&)>& change);
  // Replaces the order (from the view): items are taken by key in the given
  // order; keys the menu does not hold are ignored and items the order leaves
  // out keep their place at the end, so nothing is lost.
  void Reorder(const std::vector<std::string>& keys);
  // RefreshLocation on every item: no tag is read.
  void RefreshAll();

 private:
  void RebuildKeys();  // under the lock

  std::filesystem::path file_;
  mutable std::mutex lock_;
  std::vector<TAMusic> items_;
  std::unordered_set<std::string> keys_;  // of items_, so a long menu adds in constant time
};

// True when `item` is a file AddMissing kept.
bool IsMissingFile(const TAMusic& item);

}  // namespace corvane::media
