#pragma once
// TAMusic: one row of the play list. A local item has a file on this machine;
// a network item is known only by name and size until the share index or a
// download gives it a path.

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::media {

// The local path of an item without a local copy.
inline constexpr const char* kNoLocalPath = "-";

// A holder of a network item met on a page (a site song, a search result):
// tried first, once, when the item is listened to.
struct MusicSource {
  std::string account;
  std::string address;
  int port = 0;
  int net_kind = 0;       // the holder's network kind
  std::string extra;      // further holders, as the page listed them
};

struct TAMusic {
  std::string name;  // bare file name (UTF-8)
  std::int64_t size = 0;
  bool local = false;
  std::string path = kNoLocalPath;
  std::string artist;  // from the file's tag
  std::string album;
  bool tags_pending = false;  // local, its tag not read yet (ReadTags reads it when first needed)
  std::string target;  // where a download of it goes, empty when not chosen yet
  std::optional<MusicSource> source;

  // The FileID form: lower-cased name, byte 0x03, decimal size.
  std::string Key() const;
};

// An item with a file on this machine, and one known only by name and size.
TAMusic LocalMusic(std::string name, std::int64_t size, std::string path);
TAMusic NetworkMusic(std::string name, std::int64_t size);

}  // namespace corvane::media
