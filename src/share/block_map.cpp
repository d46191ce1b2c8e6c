/*
 * Keeps one flag byte per block with counters for received and pending blocks held in step with
 * the flags, so the counts need no scan; leading_ only moves forward as the run from block 0
 * fills.
 */
#include "share/block_map.h"

#include <algorithm>

namespace corvane::share {

void BlockMap::Reset(std::uint64_t count) {
  flags_.assign(count, 0);
  received_ = 0;
  pending_ = 0;
  cursor_ = 0;
  leading_ = 0;
}

bool BlockMap::IsReceived(std::uint64_t block) const {
  return block < flags_.size() && (flags_[block] & kReceived) != 0;
}

bool BlockMap::MarkReceived(std::uint64_t block) {
  if (block >= flags_.size() || (flags_[block] & kReceived) != 0) return false;
  // Setting the flag to kReceived alone also clears the pending bit, so the pending count drops
  // with it.
  if ((flags_[block] & kPending) != 0) --pending_;
  flags_[block] = kReceived;
  ++received_;
  while (leading_ < flags_.size() && (flags_[leading_] & kReceived) != 0) ++leading_;
  return true;
}

std::uint64_t BlockMap::Refill() {
  pending_ = 0;
  // Each pass rewinds the cursor, so blocks are handed out from the lowest again.
  cursor_ = 0;
  for (std::uint8_t& flag : flags_) {
    if ((flag & kReceived) != 0) continue;
    flag = kPending;
    ++pending_;
  }
  return pending_;
}

std::vector<std::uint64_t> BlockMap::Take(std::size_t most) {
  std::vector<std::uint64_t> taken;
  taken.reserve(std::min<std::uint64_t>(most, pending_));
  // A block received since Refill already lost its pending bit, so pending {2,5,9} with 5 arrived
  // gives Take(2) = {2,9}.
  while (taken.size() < most && pending_ > 0 && cursor_ < flags_.size()) {
    if ((flags_[cursor_] & kPending) != 0) {
      flags_[cursor_] &= static_cast<std::uint8_t>(~kPending);
      --pending_;
      taken.push_back(cursor_);
    }
    ++cursor_;
  }
  return taken;
}

std::vector<std::uint8_t> BlockMap::ReceivedFlags() const {
  std::vector<std::uint8_t> received(flags_.size());
  for (std::size_t block = 0; block < flags_.size(); ++block)
    received[block] = flags_[block] & kReceived;
  return received;
}

void BlockMap::LoadReceived(std::uint64_t count, const std::vector<std::uint8_t>& received) {
  // The count decides the map's size; a shorter flag list leaves the tail missing and a longer one
  // is cut.
  Reset(count);
  for (std::uint64_t block = 0; block < count && block < received.size(); ++block)
    if (received[block] != 0) MarkReceived(block);
}

}  // namespace corvane::share
