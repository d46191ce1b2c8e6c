/*
 * Builds play-list items: LocalMusic starts from NetworkMusic's name and size and adds the local
 * flag and path.
 */
#include "media/a_music.h"

#include "share/file_id.h"

namespace corvane::media {

TAMusic LocalMusic(std::string name, std::int64_t size, std::string path) {
  TAMusic item = NetworkMusic(std::move(name), size);
  item.local = true;
  item.path = std::move(path);
  return item;
}

TAMusic NetworkMusic(std::string name, std::int64_t size) {
  TAMusic item;
  item.name = std::move(name);
  item.size = size;
  return item;
}

// The key depends only on name and size, so a local item and a network item with both equal share
// one key.
std::string TAMusic::Key() const { return share::MakeFileID(name, static_cast<std::uint64_t>(size)); }

}  // namespace corvane::media
