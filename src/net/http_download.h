#pragma once
// HttpDownload: GET one address into a local file with libcurl. The folder is
// created when needed; the body goes to a temporary file beside the target and
// replaces the target only when the whole transfer succeeded with status 200,
// so a failed download leaves the earlier file as it was. Blocking, up to
// timeout_ms; safe from any thread.

#include <filesystem>
#include <string>

namespace corvane::net {

inline constexpr int kDefaultDownloadTimeoutMs = 30000;

// False on any failure (bad address, no connection, time-out, status other
// than 200, disk error).
bool HttpDownload(const std::string& url, const std::filesystem::path& file,
                  int timeout_ms = kDefaultDownloadTimeoutMs);

}  // namespace corvane::net
