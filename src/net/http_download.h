#pragma once
// HttpDownload: GET one address into a local file with libcurl. The folder is
// created when needed; the body goes to a temporary file beside the target and
// replaces the target only when the whole transfer succeeded with status 200,
// so a failed download leaves the earlier file as it was. Blocking, up to
// timeout_ms; safe from any thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace corvane::net {

inline constexpr int kDefaultDownloadTimeoutMs = 30000;

// False on any failure (bad address, no connection, time-out, status other
// than 200, disk error).
bool HttpDownload(const std::string& url, const std::filesystem::path& file,
                  int timeout_ms = kDefaultDownloadTimeoutMs);

// What a long download reports, on the downloading thread: `begin` once with
// the announced size (0 when the server names none) when the first bytes
// arrive, `work` with the bytes so far whenever they grow, `end` when the
// transfer stops, successful or not. Setting *stop ends the transfer (a failure).
struct DownloadProgress {
  std::function<void(std::int64_t total)> begin;
  std::function<void(std::int64_t received)> work;
  std::function<void()> end;
  const std::atomic<bool>* stop = nullptr;
};

// As above with progress; timeout_ms 0 sets no limit on the whole transfer,
// only on a connection that stays silent for kStalledDownloadMs.
inline constexpr int kStalledDownloadMs = 30000;
bool HttpDownload(const std::string& url, const std::filesystem::path& file, int timeout_ms,
                  const DownloadProgress& progress);

}  // namespace corvane::net
