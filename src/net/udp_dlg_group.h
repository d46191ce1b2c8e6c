#pragma once
// Our dialogs waiting for their replies (the waiting-dialog lock guards it all).
//
// A piece counts as a reply only when it comes from the address and port its
// dialog was sent to: anyone else who guesses a serial is an ordinary sender.
//
// Client mode: a list in registration order. A reply walks it from the newest to
// the oldest, removing every entry older than the given age on the way; the
// first entry with the reply's serial and sent to the reply's sender takes the
// piece. Several entries may share a serial (retries), so a late reply to an
// earlier attempt reaches the newest. The datagram is never consumed: it goes
// on to the command event as well.
//
// Table mode: 10000 slots indexed by the counter part of the serial, a newer
// dialog replacing the occupant. A reply from the occupant's address is consumed.
//
// A completed dialog is removed; in reply-table mode its joined reply is
// delivered into the reply table (taking the reply-table lock while holding the
// waiting-dialog lock; no other nesting).

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "net/datagram_header.h"
#include "net/dialog_reply_table.h"
#include "net/udp_dlg.h"

namespace corvane::net {

struct TAWaitUDPDlg {
  TUdpDlg dlg;
  std::int64_t registered_ms;  // caller's clock
};

class TUDPDlgGroup {
 public:
  static constexpr std::size_t kTableSlots = 10000;

  explicit TUDPDlgGroup(bool client_mode);

  // max_age_ms: entries older than this are dead; registration sweeps them out
  // of the list too, so unanswered requests do not pile up.
  void Register(TUdpDlg dlg, std::int64_t now_ms, std::int64_t max_age_ms);
  // Offers a received piece whose serial carries our prefix, from `from`. True
  // when the datagram is consumed (table mode, slot occupied by a dialog sent
  // to `from`).
  bool OfferReply(const DialogMessage& piece, const TMySocketHandle& from, std::int64_t now_ms,
                  std::int64_t max_age_ms, DialogReplyTable& replies);
  std::size_t Count() const;

 private:
  static void Deliver(const TUdpDlg& dlg, DialogReplyTable& replies);
  static std::optional<std::size_t> SlotOf(const Bytes& alsh);

  const bool client_mode_;
  mutable std::mutex mutex_;
  std::vector<TAWaitUDPDlg> list_;                // client mode, oldest first
  std::vector<std::optional<TUdpDlg>> table_;     // table mode only
};

}  // namespace corvane::net
