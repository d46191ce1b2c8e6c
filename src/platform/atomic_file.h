#pragma once
// Replacing a whole file so that readers (and a crash) see either the old or the
// new contents, never a mix.

#include <filesystem>
#include <functional>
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

// The same for contents too large to hold in memory at once: `produce` hands
// its bytes piece by piece to the sink it is given. A false from `produce`, or
// from the sink (a write failed), abandons the file as above.
using ByteSink = std::function<bool(std::string_view piece)>;
bool WriteFileAtomically(const std::filesystem::path& path,
                         const std::function<bool(const ByteSink& sink)>& produce,
                         FileAccess access);

}  // namespace corvane::platform
