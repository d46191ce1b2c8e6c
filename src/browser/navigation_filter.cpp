/*
 * Decides whether a new window or a navigation is filtered, and keeps the log and counters of what
 * was filtered.
 */
#include "browser/navigation_filter.h"

#include "app/text_list.h"

namespace corvane::browser {

bool RefusePopup(const TWebGlobalOption& options, std::string_view target, std::string_view hovered_link) {
  if (!options.FilterDapWindow) return false;
  // A window that opens the link last under the mouse counts as the user's click and is allowed
  // regardless of exemptions.
  if (app::AsciiLower(target) == app::AsciiLower(hovered_link)) return false;
  return !IsPopupExempt(options, target);
}

bool IsAdvertisement(const TWebGlobalOption& options, std::optional<std::int64_t> stamp, std::int64_t now_ms,
                     std::string_view target) {
  if (!options.FilterAd || !stamp) return false;
  if (IsAdExempt(options, target)) return false;
  // While the stamp lies ahead of now the difference is negative, so every navigation counts. For
  // example, a stamp of 5000 and now of 5600 give 600, which is under 1000.
  return now_ms - *stamp < kAdvertisementWindowMs;
}

bool IsHoverLink(std::string_view status_text) {
  const std::string lower = app::AsciiLower(status_text);
  for (const char* scheme : {"http://", "https://", "rtsp://", "pnm://", "mms://"})
    if (lower.starts_with(scheme)) return true;
  return false;
}

void TFilterLog::Add(FilterKind kind, std::string_view address) {
  if (entries_.size() > kMaxEntries) entries_.clear();
  entries_.push_back({kind, std::string(address)});
  int& counter = counters_[static_cast<int>(kind)];
  // Counts 1 to 99 and then back to 1; only ResetCounter returns the counter to 0.
  counter = counter >= kCounterWrap ? 1 : counter + 1;
}

void TFilterLog::ResetCounter(FilterKind kind) { counters_[static_cast<int>(kind)] = 0; }

}  // namespace corvane::browser
