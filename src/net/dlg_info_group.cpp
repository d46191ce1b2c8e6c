#include "net/dlg_info_group.h"

#include <utility>

namespace corvane::net {

bool TDlgInfoGroup::Push(TADlgInfo info) {
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || entries_.size() >= kCapacity) {
      ++dropped_;
      return false;
    }
    entries_.push_back(std::move(info));
  }
  arrived_.notify_one();
  return true;
}

std::optional<TADlgInfo> TDlgInfoGroup::Pop() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [&] { return stopped_ || !entries_.empty(); });
  if (stopped_) return std::nullopt;
  TADlgInfo info = std::move(entries_.front());
  entries_.pop_front();
  return info;
}

void TDlgInfoGroup::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    entries_.clear();
  }
  arrived_.notify_all();
}

void TDlgInfoGroup::Restart() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

std::uint64_t TDlgInfoGroup::Dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace corvane::net
