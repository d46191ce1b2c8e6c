#pragma once
// Opening a site address without showing it (the radio pages' save pages,
// the start-up forum login): one HTTP GET whose body is dropped. Blocking, up
// to timeout_ms; safe from any thread.

#include <string>

namespace corvane::upload {

// The HTTP status, or 0 when no answer came.
int HiddenFetch(const std::string& url, int timeout_ms = 10000);

}  // namespace corvane::upload
