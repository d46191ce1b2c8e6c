#include "net/http_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <mutex>
#include <system_error>

namespace corvane::net {
namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file));
}

}  // namespace

bool HttpDownload(const std::string& url, const std::filesystem::path& file, int timeout_ms) {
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
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout_ms));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // safe on any thread
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    long status = 0;
    if (curl_easy_perform(curl) == CURLE_OK &&
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
      ok = status == 200;
    curl_easy_cleanup(curl);
  }
  ok = std::fclose(out) == 0 && ok;
  if (ok) {
    fs::rename(partial, file, ec);
    ok = !ec;
  }
  if (!ok) fs::remove(partial, ec);
  return ok;
}

}  // namespace corvane::net
