#include "share/sync_schedule.h"

namespace corvane::share {
namespace {

constexpr std::size_t kManyFiles = 5000;
constexpr int kPeriodDays = 7;
constexpr int kLongPeriodDays = 30;

}  // namespace

SyncDecision DecideLoginSync(bool login_asks, std::optional<int> days_since_last,
                             std::size_t shared_files) {
  const bool many = shared_files > kManyFiles;
  const int period = many ? kLongPeriodDays : kPeriodDays;
  SyncDecision decision;
  decision.sync = (login_asks && !many) || (days_since_last && *days_since_last > period);
  decision.write_date = decision.sync || !days_since_last;
  return decision;
}

}  // namespace corvane::share
