#pragma once
// The pop-up filter and the floating-advertisement filter: the decisions, and
// the log and counters the browser's status bar and filter panel show.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/web_global_option.h"

namespace corvane::browser {

// A new window is refused when the pop-up filter is on, its address differs
// (ignoring case) from the link last under the mouse, and it holds no pop-up
// exemption keyword. A click on the hovered link is thus always allowed.
bool RefusePopup(const TWebGlobalOption& options, std::string_view target, std::string_view hovered_link);

// The stamp of a page: empty for a new page, set to now + 600,000 ms at the
// first navigation, and to the time of every completed navigation.
inline constexpr std::int64_t kFirstNavigationAheadMs = 600000;
inline constexpr std::int64_t kAdvertisementWindowMs = 1000;

// With the ad filter on, a navigation within one second of the page's last
// completed load (or any while the stamp lies ahead) is an advertisement,
// unless the address holds an advertisement exemption keyword.
bool IsAdvertisement(const TWebGlobalOption& options, std::optional<std::int64_t> stamp, std::int64_t now_ms,
                     std::string_view target);

// The link under the mouse, as the status text shows it: only these schemes.
bool IsHoverLink(std::string_view status_text);

enum class FilterKind { kPopup = 0, kAdvertisement = 1 };

// The filter panel's log and the two counters (1 to 99, then 1 again).
class TFilterLog {
 public:
  static constexpr std::size_t kMaxEntries = 100;
  static constexpr int kCounterWrap = 99;

  struct Entry {
    FilterKind kind;
    std::string address;
  };

  // Logs the address (the log is emptied first when it holds more than 100)
  // and counts it.
  void Add(FilterKind kind, std::string_view address);
  void ResetCounter(FilterKind kind);
  void ClearEntries() { entries_.clear(); }
  int Count(FilterKind kind) const { return counters_[static_cast<int>(kind)]; }
  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  int counters_[2] = {0, 0};
};

}  // namespace corvane::browser
