#include "share/offered_paths.h"

namespace corvane::share {

void OfferedPaths::Add(std::int64_t account, const std::string& path) {
  std::lock_guard guard(lock_);
  offers_.emplace(account, path);
}

void OfferedPaths::Remove(std::int64_t account, const std::string& path) {
  std::lock_guard guard(lock_);
  offers_.erase({account, path});
}

bool OfferedPaths::IsOffered(std::int64_t account, const std::string& path) const {
  std::lock_guard guard(lock_);
  return !path.empty() && offers_.contains({account, path});
}

}  // namespace corvane::share
