/*
 * Reads and writes one dialog datagram. KindOf sorts datagrams by their first byte.
 * ParseDialogMessage walks the fixed layout and checks that each part is present before reading
 * it. FrameDialogMessage and PieceLabel build the same layout for sending.
 */
#include "net/datagram_header.h"

#include <string>

namespace corvane::net {
namespace {

// Byte 0 is the kind and bytes 1..8 the serial, so the label-length digit sits at offset 9 and the
// label starts at 10.
constexpr std::size_t kLabelLengthAt = 1 + kSerialSize;  // offset of the digit D
constexpr std::size_t kLabelAt = kLabelLengthAt + 1;
constexpr std::size_t kLengthSize = 4;

}  // namespace

DatagramKind KindOf(std::string_view datagram) {
  if (datagram.empty()) return DatagramKind::kDropped;
  switch (datagram.front()) {
    case '0': return DatagramKind::kDialog;
    case '9': return DatagramKind::kEnciphered;
    case '1': return DatagramKind::kData;
    case '2': return DatagramKind::kTransfer;
    default:
      // Only the digits 3..8 are dropped. Any non-digit byte is read as a dialog message, and
      // ParseDialogMessage does not look at the first byte.
      return (datagram.front() >= '3' && datagram.front() <= '8') ? DatagramKind::kDropped
                                                                  : DatagramKind::kDialog;
  }
}

std::optional<DialogMessage> ParseDialogMessage(std::string_view message,
                                                std::int64_t max_payload) {
  if (message.size() < kLabelAt) return std::nullopt;
  const char digit = message[kLabelLengthAt];
  if (digit < '0' || digit > '9') return std::nullopt;
  const std::size_t label_size = static_cast<std::size_t>(digit - '0');
  const std::size_t length_at = kLabelAt + label_size;
  // With digit 3 the label spans offsets 10..12 and the length word 13..16, so at least 17 bytes
  // are needed before L is read.
  if (message.size() < length_at + kLengthSize) return std::nullopt;
  const std::int64_t length = BytesToInt4(message.substr(length_at));
  const std::size_t payload_at = length_at + kLengthSize;
  // size is already at least payload_at here, so the subtraction cannot underflow, and no
  // untrusted length is added to an offset.
  if (length < 0 || length > max_payload ||
      message.size() - payload_at < static_cast<std::size_t>(length))
    return std::nullopt;

  DialogMessage out;
  out.alsh = Bytes(message.substr(1, kSerialSize));
  out.label = Bytes(message.substr(kLabelAt, label_size));
  out.payload = Bytes(message.substr(payload_at, static_cast<std::size_t>(length)));
  const std::size_t slash = out.label.find('/');
  if (slash != Bytes::npos) {
    out.piece = ParseNumber(std::string_view(out.label).substr(0, slash), 0);
    out.pieces = ParseNumber(std::string_view(out.label).substr(slash + 1), 0);
    // ParseNumber gives 0 for an empty or non-numeric half, so "2/x" or "/3" fails here; k above N
    // is not checked in this function.
    if (out.piece < 1 || out.pieces < 1) return std::nullopt;
  }
  return out;
}

Bytes FrameDialogMessage(std::string_view alsh, std::string_view label,
                         std::string_view payload) {
  Bytes out = "0";
  out.append(alsh);
  // One digit holds label sizes 0..9 only: "12/345" is 6 bytes and gives '6'.
  out += static_cast<char>('0' + label.size());
  out.append(label);
  out += LengthPrefix(payload);
  return out;
}

Bytes PieceLabel(std::int64_t piece, std::int64_t pieces) {
  return std::to_string(piece) + "/" + std::to_string(pieces);
}

}  // namespace corvane::net
