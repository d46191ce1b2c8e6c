/*
 * Keeps our waiting dialogs either in a list (client mode) or in a fixed table indexed by the
 * serial's counter, all under one mutex. Received pieces go to the matching dialog, and a
 * completed dialog is removed after its joined reply goes to the reply table.
 */
#include "net/udp_dlg_group.h"

#include <algorithm>
#include <utility>

namespace corvane::net {

TUDPDlgGroup::TUDPDlgGroup(bool client_mode) : client_mode_(client_mode) {
  if (!client_mode_) table_.resize(kTableSlots);
}

void TUDPDlgGroup::Register(TUdpDlg dlg, std::int64_t now_ms, std::int64_t max_age_ms) {
  std::lock_guard lock(mutex_);
  if (client_mode_) {
    std::erase_if(list_, [&](const TAWaitUDPDlg& w) { return now_ms - w.registered_ms > max_age_ms; });
    list_.push_back(TAWaitUDPDlg{std::move(dlg), now_ms});
    return;
  }
  // A serial whose counter lies outside 0..9999 is dropped silently; otherwise the new dialog
  // overwrites the slot's occupant.
  if (const auto slot = SlotOf(dlg.Alsh())) table_[*slot] = std::move(dlg);
}

bool TUDPDlgGroup::OfferReply(const DialogMessage& piece, const TMySocketHandle& from,
                              std::int64_t now_ms, std::int64_t max_age_ms,
                              DialogReplyTable& replies) {
  std::lock_guard lock(mutex_);
  if (!client_mode_) {
    const auto slot = SlotOf(piece.alsh);
    // With no slot, an empty slot or a sender other than the request's target, nothing is consumed
    // and the datagram goes on as ordinary traffic.
    if (!slot || !table_[*slot] || !table_[*slot]->SentTo(from)) return false;
    TUdpDlg& dlg = *table_[*slot];
    if (dlg.StorePiece(piece.piece, piece.pieces, piece.payload) && dlg.Complete()) {
      Deliver(dlg, replies);
      table_[*slot].reset();
    }
    // True even when the piece was refused or the dialog is still incomplete, because the slot's
    // target answered.
    return true;
  }

  // Walking backwards keeps indexes valid across erases and reaches the newest retry first.
  for (std::size_t i = list_.size(); i-- > 0;) {
    if (now_ms - list_[i].registered_ms > max_age_ms) {
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    TUdpDlg& dlg = list_[i].dlg;
    if (dlg.Alsh() != piece.alsh || !dlg.SentTo(from)) continue;
    if (dlg.StorePiece(piece.piece, piece.pieces, piece.payload) && dlg.Complete()) {
      Deliver(dlg, replies);
      list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Only the newest matching entry is tried; older retries with the same serial keep waiting.
    break;
  }
  return false;
}

std::size_t TUDPDlgGroup::Count() const {
  std::lock_guard lock(mutex_);
  if (client_mode_) return list_.size();
  return static_cast<std::size_t>(
      std::count_if(table_.begin(), table_.end(), [](const auto& s) { return s.has_value(); }));
}

void TUDPDlgGroup::Deliver(const TUdpDlg& dlg, DialogReplyTable& replies) {
  if (dlg.Mode() == TUdpDlg::Delivery::kReplyTable) replies.Deliver(dlg.Index(), dlg.Joined());
}

std::optional<std::size_t> TUDPDlgGroup::SlotOf(const Bytes& alsh) {
  // The counter comes from the bytes after the first four; the view is empty when the serial has
  // four bytes or fewer.
  const std::int32_t counter = BytesToInt4(std::string_view(alsh).substr(std::min<std::size_t>(4, alsh.size())));
  if (counter < 0 || static_cast<std::size_t>(counter) >= kTableSlots) return std::nullopt;
  return static_cast<std::size_t>(counter);
}

}  // namespace corvane::net
