#pragma once
// The framing of one UDP datagram of the dialog transport. The first byte names
// the kind; a dialog message then carries its serial, an optional piece label and
// a length-prefixed payload:
//   "0" | ALSH (8) | D (1 ASCII digit) | label "k/N" (D bytes) | L (4, LE) | payload (L)
// An enciphered message is "9" followed by the datagram cipher of a whole plain
// message (its leading "0" included). Splitting and joining pieces is the
// transport's business; this unit frames and reads one datagram.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "net/command_record.h"

namespace corvane::net {

enum class DatagramKind {
  kDialog,      // "0", and any first byte that is not a digit
  kEnciphered,  // "9"
  kData,        // "1": raw data, passed on whole
  kTransfer,    // "2": raw transfer data, passed on whole
  kDropped,     // "3".."8", or an empty datagram
};

inline constexpr std::size_t kSerialSize = 8;
// Largest payload accepted on receipt, plain and inside an enciphered message.
inline constexpr std::int64_t kMaxPlainPayload = 1'000'000;
inline constexpr std::int64_t kMaxEncipheredPayload = 100'000;

DatagramKind KindOf(std::string_view datagram);

struct DialogMessage {
  Bytes alsh;           // 8 bytes: 4-byte LE prefix, 4-byte LE counter
  Bytes label;          // "k/N" of a piece, empty for an unsplit message
  std::int64_t piece = 1;   // k, counted from 1
  std::int64_t pieces = 1;  // N; a label without "/" counts as 1 of 1
  Bytes payload;
};

// Reads a plain dialog message (first byte included, whatever it is). nullopt when
// it is shorter than it declares, its payload length lies outside 0..max_payload,
// its label length is not a digit, or a label with "/" does not hold two decimal
// numbers of at least 1. A label without "/" counts as piece 1 of 1. Bytes after
// the declared payload are ignored.
std::optional<DialogMessage> ParseDialogMessage(std::string_view message,
                                                std::int64_t max_payload);

// "0" + alsh + label length digit + label + LengthPrefix(payload). The label must
// be at most 9 bytes ("k/N" of a split message, empty otherwise).
Bytes FrameDialogMessage(std::string_view alsh, std::string_view label,
                         std::string_view payload);

// The label of piece k of n: decimal k, "/", decimal n.
Bytes PieceLabel(std::int64_t piece, std::int64_t pieces);

}  // namespace corvane::net
