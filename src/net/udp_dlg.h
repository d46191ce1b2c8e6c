#pragma once
// One dialog being assembled: a request of ours waiting for its reply, or an
// incoming split request from someone else. Pieces fill numbered slots; the
// dialog is complete when every slot holds a piece. A request of ours also
// remembers where it was sent, since only a reply from there counts. Not
// locked: its owner (the waiting-dialog group or the split assembler) guards it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "net/command_record.h"

namespace corvane::net {

class TUdpDlg {
 public:
  // Who takes the joined reply: nobody (0), or a caller waiting on the reply
  // table slot of Index() (1).
  enum class Delivery { kNobodyWaits = 0, kReplyTable = 1 };

  // sent_to: the dotted IPv4 address and port a request of ours went to;
  // empty for an incoming split request.
  TUdpDlg(Bytes alsh, std::int32_t index, Delivery mode, TMySocketHandle sent_to = {});

  // Stores piece k of n (both from 1). The first piece fixes n; a piece whose n
  // differs, whose k lies outside 1..n, or that would make the dialog hold more
  // than the largest accepted payload is refused (false) and changes nothing. A
  // repeated piece replaces the earlier copy.
  bool StorePiece(std::int64_t k, std::int64_t n, std::string_view payload);
  bool Complete() const { return !slots_.empty() && filled_ == slots_.size(); }
  // The pieces joined in order; meaningful once Complete().
  Bytes Joined() const;

  const Bytes& Alsh() const { return alsh_; }
  std::int32_t Index() const { return index_; }
  Delivery Mode() const { return mode_; }
  // True when a datagram from `from` can be this request's reply: it comes from
  // the very address and port the request was sent to.
  bool SentTo(const TMySocketHandle& from) const;
  std::size_t HeldBytes() const { return held_bytes_; }

 private:
  Bytes alsh_;
  std::int32_t index_;  // reply table slot: a fresh counter value per dialog
  Delivery mode_;
  TMySocketHandle sent_to_;
  std::vector<std::optional<Bytes>> slots_;  // empty until the first piece
  std::size_t filled_ = 0;
  std::size_t held_bytes_ = 0;
};

}  // namespace corvane::net
