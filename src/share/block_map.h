#pragma once
// The block map of one download: one byte per block, holding whether the block
// arrived and whether it waits in the current pass's pending list. The pending
// list is the blocks still missing when the pass began, handed out in
// ascending order from a cursor; a block that arrived meanwhile is skipped, not
// asked for again. A 4 GiB file costs 4 MiB.
//
// Not thread-safe: the download list's lock guards it.

#include <cstdint>
#include <vector>

namespace corvane::share {

class BlockMap {
 public:
  // `count` blocks, all missing, none pending.
  void Reset(std::uint64_t count);
  std::uint64_t Count() const { return flags_.size(); }
  std::uint64_t Received() const { return received_; }
  std::uint64_t Pending() const { return pending_; }
  // How many blocks from the first on have all arrived.
  std::uint64_t LeadingReceived() const { return leading_; }
  bool IsReceived(std::uint64_t block) const;
  // Marks a block received; false when it is outside the map or was already.
  bool MarkReceived(std::uint64_t block);
  // A new pass: every missing block becomes pending, in ascending order.
  // Returns how many are pending.
  std::uint64_t Refill();
  // Up to `most` pending blocks from the head of the pending list.
  std::vector<std::uint64_t> Take(std::size_t most);

  // One flag per block, 1 once received: the resumable list's form.
  std::vector<std::uint8_t> ReceivedFlags() const;
  // A map of `count` blocks received as the flags say; flags beyond the
  // list's end read as missing.
  void LoadReceived(std::uint64_t count, const std::vector<std::uint8_t>& received);

 private:
  static constexpr std::uint8_t kReceived = 1;
  static constexpr std::uint8_t kPending = 2;

  std::vector<std::uint8_t> flags_;
  std::uint64_t received_ = 0;
  std::uint64_t pending_ = 0;
  std::uint64_t cursor_ = 0;  // no pending block lies below it
  std::uint64_t leading_ = 0;  // every block below it arrived
};

}  // namespace corvane::share
