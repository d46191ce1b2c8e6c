/*
 * Describes a local file the way the share index stores it: the bare name from the path, a FileID
 * from name and size, and the upper-cased extension as type; music is recognised by that type.
 */
#include "share/a_file.h"

#include <array>

#include "share/file_id.h"

namespace corvane::share {
namespace {

std::string_view BareName(std::string_view path) {
  // Only '/' separates: "a/b/c.mp3" gives "c.mp3", and a trailing slash gives "".
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FileTypeOf(std::string_view name) {
  // The last dot counts: "live.set.mp3" gives "MP3", "name." gives "".
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string type(name.substr(dot + 1));
  for (char& c : type)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return type;
}

bool IsMusicName(std::string_view name) {
  static constexpr std::array<std::string_view, 5> kMusic = {"MP3", "WMA", "APE", "OGG", "RM"};
  // Compared exactly, so "RMVB" is not music although it starts with "RM".
  if (name.rfind('.') == std::string_view::npos) return false;
  const std::string type = FileTypeOf(name);
  for (std::string_view music : kMusic)
    if (type == music) return true;
  return false;
}

TAFile MakeLocalFile(const std::string& folder, const std::string& path, std::int64_t size,
                     std::int64_t date) {
  TAFile file;
  file.name = std::string(BareName(path));
  file.file_id = MakeFileID(file.name, static_cast<std::uint64_t>(size));
  file.folder = folder;
  file.path = path;
  file.size = size;
  file.type = FileTypeOf(file.name);
  file.date = date;
  return file;
}

}  // namespace corvane::share
