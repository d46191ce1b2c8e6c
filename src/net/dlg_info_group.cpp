/*
 * A bounded queue guarded by one mutex. Push appends under the lock and, after releasing it,
 * notifies one waiter, but only when no already woken worker will take its entry. Pop waits on the
 * same condition variable until an entry or Stop arrives. Both methods keep the sleeping_ and
 * woken_ counts in step, and Stop and Restart toggle the flag that both check.
 */
#include "net/dlg_info_group.h"

#include <algorithm>
#include <utility>

namespace corvane::net {

// A capacity of 0 becomes 1, so the queue can always hold at least one entry.
TDlgInfoGroup::TDlgInfoGroup(std::size_t capacity) : capacity_(std::max<std::size_t>(1, capacity)) {}

void TDlgInfoGroup::SetCapacity(std::size_t capacity) {
  std::lock_guard lock(mutex_);
  capacity_ = std::max<std::size_t>(1, capacity);
}

std::size_t TDlgInfoGroup::Capacity() const {
  std::lock_guard lock(mutex_);
  return capacity_;
}

bool TDlgInfoGroup::Push(TADlgInfo info) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (stopped_ || entries_.size() >= capacity_) {
      ++dropped_;
      return false;
    }
    entries_.push_back(std::move(info));
    // Every entry beyond those the woken workers will take gets a worker.
    if (sleeping_ > 0 && entries_.size() > woken_) {
      // Example: with two workers asleep, three quick pushes wake the first two (sizes 1 and 2
      // exceed woken_ 0 and 1), and the third entry waits for whichever finishes first.
      --sleeping_;
      ++woken_;
      wake = true;
    }
  }
  if (wake) arrived_.notify_one();
  return true;
}

std::optional<TADlgInfo> TDlgInfoGroup::Pop() {
  std::unique_lock lock(mutex_);
  while (!stopped_ && entries_.empty()) {
    ++sleeping_;
    arrived_.wait(lock);
    if (woken_ > 0)
      --woken_;
    else
      --sleeping_;
  }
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
