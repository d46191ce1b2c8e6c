#pragma once
// Incoming split requests from others, gathered piece by piece until complete.
// Entries are keyed by sender address (IP and port) and serial (ALSH) and
// forgotten kForgetAfterMs after their last piece; a late piece then starts a
// new entry. Pieces from different addresses never join: a serial is easy to
// guess, and a piece planted by someone else under another sender's serial
// would otherwise complete that sender's message with foreign bytes and be
// believed as coming from it. Times are milliseconds of
// the caller's clock. Thread-safe: one lock (the receive lock) guards it all.
//
// Whoever sends pieces decides how much we hold, so the table is bounded: at
// most kMaxPending entries and kMaxHeldBytes of pieces, the oldest entry evicted
// first when a new piece would exceed either.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "net/datagram_header.h"
#include "net/udp_dlg.h"

namespace corvane::net {

class SplitAssembler {
 public:
  static constexpr std::int64_t kForgetAfterMs = 20000;
  static constexpr std::size_t kMaxPending = 1000;
  static constexpr std::size_t kMaxHeldBytes = 32u << 20;

  // Adds one piece (piece k of pieces N > 1) received from `from` at now_ms.
  // Returns the joined payload when this piece completes its message from that
  // sender (the entry is then removed), otherwise nullopt. A piece its entry
  // refuses is dropped.
  std::optional<Bytes> Add(const DialogMessage& piece, const TMySocketHandle& from,
                           std::int64_t now_ms);

  std::size_t PendingCount() const;

 private:
  struct Pending {
    TUdpDlg dlg;
    TMySocketHandle from;
    std::int64_t last_piece_ms;
  };

  void ForgetExpired(std::int64_t now_ms);
  // Evicts the oldest entries until new_entries more entries holding extra_bytes fit.
  void MakeRoom(std::size_t new_entries, std::size_t extra_bytes);

  mutable std::mutex mutex_;
  std::deque<Pending> pending_;  // oldest first
  std::size_t held_bytes_ = 0;   // sum of pending_[i].dlg.HeldBytes()
};

}  // namespace corvane::net
