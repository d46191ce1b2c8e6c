#pragma once
// When the checksum sync runs after login: when the login reply asks for it,
// or when more days than the sync period have passed since the date kept
// under "LastDay"/"Day" in the machine-wide options. The period is 7 days;
// with more than 5000 shared files the login reply's request is ignored and
// the period is 30 days. The kept date is rewritten whenever the sync is
// decided, and written when it was missing.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace corvane::share {

struct SyncDecision {
  bool sync = false;
  bool write_date = false;  // store today's date under "LastDay"/"Day"
};

// days_since_last: whole days since the kept date; nullopt when none is kept.
SyncDecision DecideLoginSync(bool login_asks, std::optional<int> days_since_last,
                             std::size_t shared_files);

// The kept date as "yyyy-mm-dd".
std::string SyncDayText(std::chrono::sys_days day);
// Whole days from the kept date to `today`; nullopt when the text is no date.
std::optional<int> DaysSinceSync(const std::string& kept, std::chrono::sys_days today);

}  // namespace corvane::share
