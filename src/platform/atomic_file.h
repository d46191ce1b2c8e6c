#pragma once
// Replacing a whole file so that readers (and a crash) see either the old or the
// new contents, never a mix.

#include <filesystem>
#include <string_view>

namespace corvane::platform {

enum class FileAccess {
  kShared,     // a new file gets 0666 less the umask; an existing file keeps its mode
  kOwnerOnly,  // always 0600, from the moment the temporary file exists
};

// Writes `bytes` to a new temporary file beside `path`, flushes it to disk and
// renames it over `path`. Creates missing parent folders. On failure the old file
// is untouched, the temporary file is removed and the result is false.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                         FileAccess access);

}  // namespace corvane::platform
