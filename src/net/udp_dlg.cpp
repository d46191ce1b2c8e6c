/*
 * Stores the numbered pieces of one dialog in slots sized by its first accepted piece. It keeps a
 * running byte total, so the size cap is checked before anything changes, and joins the filled
 * slots in order.
 */
#include "net/udp_dlg.h"

#include <utility>

#include "net/dialog_datagram.h"

namespace corvane::net {

TUdpDlg::TUdpDlg(Bytes alsh, std::int32_t index, Delivery mode, TMySocketHandle sent_to)
    : alsh_(std::move(alsh)), index_(index), mode_(mode), sent_to_(std::move(sent_to)) {}

bool TUdpDlg::SentTo(const TMySocketHandle& from) const {
  return !sent_to_.peer_ip.empty() && from.peer_ip == sent_to_.peer_ip &&
         from.peer_port == sent_to_.peer_port;
}

bool TUdpDlg::StorePiece(std::int64_t k, std::int64_t n, std::string_view payload) {
  if (n < 1 || n > kMaxPieces || k < 1 || k > n) return false;
  if (!slots_.empty() && static_cast<std::size_t>(n) != slots_.size()) return false;
  const auto slot_at = static_cast<std::size_t>(k - 1);
  // A repeated piece's old size is subtracted first: with 100 bytes held, resending a 40-byte
  // piece as 60 bytes checks 100 - 40 + 60 = 120 against the cap.
  const std::size_t replaced =
      (!slots_.empty() && slots_[slot_at]) ? slots_[slot_at]->size() : 0;
  if (held_bytes_ - replaced + payload.size() > static_cast<std::size_t>(kMaxPlainPayload))
    return false;

  if (slots_.empty()) slots_.resize(static_cast<std::size_t>(n));
  std::optional<Bytes>& slot = slots_[slot_at];
  // Only a slot filled for the first time counts toward Complete().
  if (!slot) ++filled_;
  held_bytes_ = held_bytes_ - replaced + payload.size();
  slot = Bytes(payload);
  return true;
}

Bytes TUdpDlg::Joined() const {
  Bytes out;
  out.reserve(held_bytes_);
  for (const auto& slot : slots_)
    if (slot) out += *slot;
  return out;
}

}  // namespace corvane::net
