/*
 * Reply slots in a vector guarded by one mutex, with one condition variable. Deliver fills a slot
 * and wakes every waiter, and each waiter rechecks its own slot. WaitTake empties the slot it
 * returns.
 */
#include "net/dialog_reply_table.h"

namespace corvane::net {
namespace {

constexpr std::string_view kEmptyReply = "NIL";

bool InRange(std::int32_t index) { return index >= 0 && index < DialogReplyTable::kSlots; }

}  // namespace

DialogReplyTable::DialogReplyTable() : slots_(kSlots) {}

void DialogReplyTable::Clear(std::int32_t index) {
  if (!InRange(index)) return;
  std::lock_guard lock(mutex_);
  slots_[static_cast<std::size_t>(index)].clear();
}

void DialogReplyTable::Deliver(std::int32_t index, std::string_view reply) {
  if (!InRange(index)) return;
  {
    std::lock_guard lock(mutex_);
    // An empty reply is stored as the marker so that the waiter's non-empty predicate sees it
    // arrive.
    slots_[static_cast<std::size_t>(index)] = reply.empty() ? kEmptyReply : reply;
  }
  // Several callers may wait, each on its own slot.
  delivered_.notify_all();
}

Bytes DialogReplyTable::WaitTake(std::int32_t index,
                                 std::chrono::steady_clock::time_point deadline) {
  if (!InRange(index)) return {};
  std::unique_lock lock(mutex_);
  Bytes& slot = slots_[static_cast<std::size_t>(index)];
  // On timeout the slot is still empty, so the move below yields empty text.
  delivered_.wait_until(lock, deadline, [&] { return !slot.empty(); });
  Bytes reply = std::move(slot);
  slot.clear();
  return reply == kEmptyReply ? Bytes() : reply;
}

}  // namespace corvane::net
