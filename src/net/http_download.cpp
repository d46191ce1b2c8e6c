/*
 * Downloads a URL over HTTP or HTTPS into a file through libcurl's easy interface. The body
 * streams through WriteToFile into a ".part" file beside the target, while ReportProgress passes
 * progress to the caller's callbacks and polls the stop flag. The partial file is renamed over the
 * target only after a 200 status and a successful close; otherwise it is deleted.
 */
#include "net/http_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <system_error>

namespace corvane::net {
namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  // libcurl's global setup must run once per process before any handle is made; call_once keeps
  // concurrent first downloads from racing it.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
  // libcurl passes size 1, so the item count fwrite returns is the byte count; a short count on a
  // disk error makes libcurl fail the transfer.
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

struct ProgressState {
  const DownloadProgress& progress;
  bool begun = false;
  curl_off_t reported = 0;
};

int ReportProgress(void* data, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto& state = *static_cast<ProgressState*>(data);
  if (state.progress.stop && state.progress.stop->load()) return 1;  // aborts the transfer
  // Calls made before anything is known are skipped, so begin does not fire before the transfer
  // has started.
  if (now == 0 && total == 0) return 0;
  if (!state.begun) {
    state.begun = true;
    if (state.progress.begin) state.progress.begin(total);
  }
  if (now != state.reported) {
    state.reported = now;
    if (state.progress.work) state.progress.work(now);
  }
  return 0;
}

}  // namespace

bool HttpDownload(const std::string& url, const std::filesystem::path& file, int timeout_ms) {
  return HttpDownload(url, file, timeout_ms, DownloadProgress{});
}

bool HttpDownload(const std::string& url, const std::filesystem::path& file, int timeout_ms,
                  const DownloadProgress& progress) {
  namespace fs = std::filesystem;
  GlobalInitOnce();
  std::error_code ec;
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const fs::path partial = fs::path(file).concat(".part");
  std::FILE* out = std::fopen(partial.c_str(), "wb");
  if (!out) return false;

  CURL* curl = curl_easy_init();
  bool ok = false;
  if (curl) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, out);
    // A timeout_ms of 0 means no overall limit in libcurl; the connection phase then falls back to
    // kStalledDownloadMs.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(timeout_ms > 0 ? timeout_ms : kStalledDownloadMs));
    // A transfer that stays below 1 byte per second for 30 s (kStalledDownloadMs / 1000) is
    // aborted as stalled.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(kStalledDownloadMs / 1000));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // safe on any thread
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    ProgressState state{progress};
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
      ok = status == 200;
    curl_easy_cleanup(curl);
    if (state.begun && progress.end) progress.end();
  }
  // The fclose result is checked because buffered bytes may still fail to reach the disk at this
  // point.
  ok = std::fclose(out) == 0 && ok;
  if (ok) {
    fs::rename(partial, file, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(partial, ec);
  return ok;
}

}  // namespace corvane::net
