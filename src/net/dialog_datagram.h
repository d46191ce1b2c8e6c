#pragma once
// A dialog payload as the datagrams that carry it, and one received datagram back
// as a dialog message with the receive limits applied. The byte layout of one
// message lives in datagram_header.h; this unit adds splitting into pieces, the
// datagram cipher and the checks a piece label must pass.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "net/command_record.h"
#include "net/datagram_header.h"

namespace corvane::net {

// Payload bytes per piece: a datagram stays near 1.2 kB (about 1.3 kB enciphered).
inline constexpr std::size_t kPieceSize = 1200;
// The most pieces a largest accepted payload can need; a label claiming more lies.
inline constexpr std::int64_t kMaxPieces =
    (kMaxPlainPayload + static_cast<std::int64_t>(kPieceSize) - 1) /
    static_cast<std::int64_t>(kPieceSize);

// One datagram when the payload is at most kPieceSize bytes (label length "0"),
// otherwise ceil(size / kPieceSize) pieces labelled "k/N". With encipher each
// becomes "9" + the datagram cipher of the whole message. Empty when the payload
// is empty or the serial is not kSerialSize bytes.
std::vector<Bytes> DialogDatagrams(std::string_view payload, std::string_view alsh,
                                   bool encipher, std::string_view key);

// Reads a dialog datagram ("0", "9" or a non-digit first byte). nullopt when it
// must be dropped: not a dialog kind, a failed cipher check, a payload length
// outside 0..1,000,000 (0..100,000 inside an enciphered one), fewer bytes than
// declared, or a piece label that cannot be true (k above N, N above kMaxPieces).
std::optional<DialogMessage> ReadDialogDatagram(std::string_view datagram,
                                                std::string_view key);

}  // namespace corvane::net
