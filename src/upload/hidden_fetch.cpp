/*
 * Performs one blocking libcurl GET limited to HTTP and HTTPS, throws the body away and keeps only
 * the response status.
 */
#include "upload/hidden_fetch.h"

#include <curl/curl.h>

namespace corvane::upload {
namespace {

// Reports every byte as consumed, so libcurl keeps the transfer going while nothing is stored.
size_t Drop(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

int HiddenFetch(const std::string& url, int timeout_ms) {
  CURL* curl = curl_easy_init();
  if (!curl) return 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Drop);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout_ms));
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  long status = 0;
  // status stays 0 when the transfer fails or times out.
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  return static_cast<int>(status);
}

}  // namespace corvane::upload
