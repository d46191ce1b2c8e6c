#pragma once
// When the checksum sync runs after login: when the login reply asks for it,
// or when more days than the sync period have passed since the date kept
// under "LastDay"/"Day" in the machine-wide options. The period is 7 days;
// with more than 5000 shared files the login reply's request is ignored and
// the period is 30 days. The kept date is rewritten whenever the sync is
// decided, and written when it was missing.

#include <cstddef>
#include <optional>

namespace corvane::share {

struct SyncDecision {
  bool sync = false;
  bool write_date = false;  // store today's date under "LastDay"/"Day"
};

// days_since_last: whole days since the kept date; nullopt when none is kept.
SyncDecision DecideLoginSync(bool login_asks, std::optional<int> days_since_last,
                             std::size_t shared_files);

}  // namespace corvane::share
