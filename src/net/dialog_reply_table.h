#pragma once
// Replies for callers that wait synchronously: one text slot per counter value
// (0..9998). A worker delivers into the slot of the waiting dialog's index and
// wakes the waiters; the caller takes (reads and clears) it. An empty reply is
// stored as "NIL" so that it differs from an empty slot, and taken back as
// empty text. Thread-safe (the reply-table lock).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "net/command_record.h"

namespace corvane::net {

class DialogReplyTable {
 public:
  static constexpr std::int32_t kSlots = 9999;

  DialogReplyTable();

  // Indexes outside 0..kSlots-1 are ignored.
  void Clear(std::int32_t index);
  void Deliver(std::int32_t index, std::string_view reply);
  // Blocks until the slot holds a reply or the deadline passes, then takes it.
  // Empty when nothing came (or the reply was empty).
  Bytes WaitTake(std::int32_t index, std::chrono::steady_clock::time_point deadline);

 private:
  std::mutex mutex_;
  std::condition_variable delivered_;
  std::vector<Bytes> slots_;
};

}  // namespace corvane::net
