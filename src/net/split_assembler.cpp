/*
 * Reassembles multi-piece messages under one lock. Each Add first drops expired entries, then
 * either extends the newest entry matching serial and sender or starts a new one. held_bytes_ is
 * kept equal to the total held by all entries, so MakeRoom can enforce both the entry limit and
 * the byte limit.
 */
#include "net/split_assembler.h"

#include <algorithm>
#include <utility>

namespace corvane::net {

std::optional<Bytes> SplitAssembler::Add(const DialogMessage& piece, const TMySocketHandle& from,
                                         std::int64_t now_ms) {
  std::lock_guard lock(mutex_);
  ForgetExpired(now_ms);

  // Newest first, so that a serial reused after an eviction finds its latest entry.
  const auto match = std::find_if(pending_.rbegin(), pending_.rend(), [&](const Pending& p) {
    return p.dlg.Alsh() == piece.alsh && p.from.peer_port == from.peer_port &&
           p.from.peer_ip == from.peer_ip;
  });
  if (match != pending_.rend()) {
    // The size before storing lets held_bytes_ move by the difference instead of being summed over
    // all entries again.
    const std::size_t before = match->dlg.HeldBytes();
    // A refused piece leaves the entry and its last_piece_ms untouched.
    if (!match->dlg.StorePiece(piece.piece, piece.pieces, piece.payload)) return std::nullopt;
    match->last_piece_ms = now_ms;
    held_bytes_ = held_bytes_ - before + match->dlg.HeldBytes();
    if (match->dlg.Complete()) {
      Bytes joined = match->dlg.Joined();
      held_bytes_ -= match->dlg.HeldBytes();
      // std::next(match).base() is the forward iterator to the same element the reverse iterator
      // points at.
      pending_.erase(std::next(match).base());
      return joined;
    }
    MakeRoom(0, 0);  // a growing entry counts against the budget too
    return std::nullopt;
  }

  TUdpDlg dlg(piece.alsh, 0, TUdpDlg::Delivery::kNobodyWaits);
  if (!dlg.StorePiece(piece.piece, piece.pieces, piece.payload)) return std::nullopt;
  if (dlg.Complete()) return dlg.Joined();  // a message of one piece needs no entry
  // Room is made for one more entry before it is added. If this piece alone exceeds kMaxHeldBytes,
  // every entry is evicted and the new one is still stored.
  MakeRoom(1, dlg.HeldBytes());
  held_bytes_ += dlg.HeldBytes();
  pending_.push_back(Pending{std::move(dlg), from, now_ms});
  return std::nullopt;
}

std::size_t SplitAssembler::PendingCount() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void SplitAssembler::ForgetExpired(std::int64_t now_ms) {
  std::erase_if(pending_, [&](const Pending& p) {
    // An entry exactly kForgetAfterMs old survives. For example, a last piece at 1000 ms is
    // dropped from 21001 ms on.
    if (now_ms - p.last_piece_ms <= kForgetAfterMs) return false;
    held_bytes_ -= p.dlg.HeldBytes();
    return true;
  });
}

void SplitAssembler::MakeRoom(std::size_t new_entries, std::size_t extra_bytes) {
  while (!pending_.empty() && (pending_.size() + new_entries > kMaxPending ||
                               held_bytes_ + extra_bytes > kMaxHeldBytes)) {
    // The front is the earliest-created entry. Entries that receive later pieces are not moved, so
    // a busy entry can still be evicted first.
    held_bytes_ -= pending_.front().dlg.HeldBytes();
    pending_.pop_front();
  }
}

}  // namespace corvane::net
