#pragma once
// TAFile: one shared file: the user's own (share index) or another user's
// (search results, a friend's listing), with the owner's address for those.

#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::share {

struct TAFile {
  std::string file_id;  // lower-cased bare name, 0x03, decimal size
  std::string name;     // bare file name (UTF-8)
  std::string folder;   // the shared folder (scan root) it belongs to
  std::string path;     // full local path (the database's FileDir)
  std::int64_t size = 0;
  std::string type;        // extension upper-cased without its dot ("MP3")
  std::int64_t date = 0;   // last write, seconds since the epoch; 0 when unknown
  // Owner of another user's file.
  std::string owner_account;
  std::string owner_ip;
  int owner_port = 0;
  int owner_nat_type = 0;
  bool owner_same_lan = false;
  std::int64_t extra = 0;  // the eighth item of a search result entry
};

// The extension of a bare name upper-cased (ASCII) without its dot; "" when
// the name has no dot.
std::string FileTypeOf(std::string_view name);
// Music: .mp3, .wma, .ape, .ogg or .rm, in any case. Only music is announced.
bool IsMusicName(std::string_view name);
// An own file as the index keeps it: name from the path, FileID and type.
TAFile MakeLocalFile(const std::string& folder, const std::string& path, std::int64_t size,
                     std::int64_t date);

}  // namespace corvane::share
