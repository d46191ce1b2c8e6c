/*
 * Turns a payload into sendable datagrams, and one received datagram back into a checked message.
 * Sending cuts the payload into kPieceSize chunks and frames each with the same serial. If asked,
 * it also enciphers each whole frame. Receiving branches on the first byte and applies the smaller
 * limit inside enciphered input. It then rejects piece labels that cannot be true.
 */
#include "net/dialog_datagram.h"

#include "net/string_ciphers.h"

namespace corvane::net {
namespace {

Bytes Enciphered(const Bytes& message, std::string_view key) {
  Bytes out(1, '9');
  out += DatagramEncode(message, key);
  return out;
}

}  // namespace

std::vector<Bytes> DialogDatagrams(std::string_view payload, std::string_view alsh,
                                   bool encipher, std::string_view key) {
  std::vector<Bytes> out;
  if (payload.empty() || alsh.size() != kSerialSize) return out;
  // Ceiling division: 2500 bytes give (2500 + 1199) / 1200 = 3 pieces, of 1200, 1200 and 100
  // bytes.
  const std::size_t pieces = (payload.size() + kPieceSize - 1) / kPieceSize;
  out.reserve(pieces);
  for (std::size_t k = 1; k <= pieces; ++k) {
    // A single piece carries an empty label, which the receiver reads as piece 1 of 1.
    const Bytes label = pieces == 1 ? Bytes() : PieceLabel(static_cast<std::int64_t>(k),
                                                           static_cast<std::int64_t>(pieces));
    Bytes message =
        FrameDialogMessage(alsh, label, payload.substr((k - 1) * kPieceSize, kPieceSize));
    out.push_back(encipher ? Enciphered(message, key) : std::move(message));
  }
  return out;
}

std::optional<DialogMessage> ReadDialogDatagram(std::string_view datagram,
                                                std::string_view key) {
  std::optional<DialogMessage> message;
  switch (KindOf(datagram)) {
    case DatagramKind::kDialog:
      message = ParseDialogMessage(datagram, kMaxPlainPayload);
      break;
    case DatagramKind::kEnciphered: {
      // A failed digest check decodes to empty text, which no parse accepts.
      const Bytes plain = DatagramDecode(datagram.substr(1), key);
      message = ParseDialogMessage(plain, kMaxEncipheredPayload);
      break;
    }
    default:
      return std::nullopt;
  }
  // Rejects labels such as "5/3", and any N above 834, more pieces than a 1,000,000-byte payload
  // needs.
  if (message && (message->piece > message->pieces || message->pieces > kMaxPieces))
    return std::nullopt;
  return message;
}

}  // namespace corvane::net
