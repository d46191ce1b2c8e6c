/*
 * Lays out a datagram or a bare command record as text lines. Dump first tries DumpDatagram unless
 * a record is asked for. DumpDatagram classifies the input by kind, deciphers enciphered datagrams
 * with the configured key, parses the dialog message and passes an unsplit payload to DumpRecord,
 * which lists the code and each tagged field. In guess mode, input that does not read as one
 * complete dialog message falls back to the record listing. Hex, Escaped and RenderValue turn
 * bytes into readable text.
 */
#include "wire_dump.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "net/cipher_keys.h"
#include "net/command_record.h"
#include "net/datagram_header.h"
#include "net/string_ciphers.h"
#include "platform/gbk_codec.h"

namespace corvane::wire {
namespace {

using net::Bytes;

// Writes two lower-case hex digits per byte, with no separators.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

// Only ASCII control bytes count; bytes of 0x80 and above, which make up multi-byte UTF-8, do not.
bool HasControl(std::string_view utf8) {
  return std::any_of(utf8.begin(), utf8.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7F;
  });
}

// Keeps printable ASCII except backslash and double quote, which would clash with the quoted
// output; every other byte becomes \xNN, so '"' shows as \x22.
std::string Escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F && c != '\\' && c != '"') {
      out += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02x", b);
      out += escape;
    }
  }
  return out;
}

std::string Line(const std::string& text) { return text + "\n"; }

std::string DumpRecord(std::string_view record) {
  std::string out;
  if (record.size() < 4) return Line("  too short for a code  " + Hex(record));
  out += Line("code " + std::to_string(net::BytesToInt4(record)) + "  " +
              Hex(record.substr(0, 4)));
  net::FieldList bodies;
  // Empty fields are shown too: they are on the wire, even where readers skip them.
  net::SplitFields(record.substr(4), bodies, /*keep_empty=*/true);
  // used counts the 4-byte code plus, for each field, 4 bytes ahead of its body. Comparing it with
  // the record size reveals a truncated last field or trailing bytes. For a 10-byte record with
  // one 2-byte body, used is 4+4+2 = 10 and no note is added.
  std::size_t used = 4;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const std::string_view body = bodies[i];
    used += 4 + body.size();
    const std::string position = "  #" + std::to_string(i + 1) + " ";
    // A body under 4 bytes cannot hold a tag, so it is shown only as hex.
    if (body.size() < 4) {
      out += Line(position + "body of " + std::to_string(body.size()) + " bytes, no tag  " +
                  Hex(body));
      continue;
    }
    const std::string_view value = net::FieldValue(body);
    out += Line(position + "tag " + std::to_string(net::FieldTag(body)) + "  len " +
                std::to_string(value.size()) + "  " + RenderValue(value) +
                (value.empty() ? "" : "  " + Hex(value)));
  }
  if (used > record.size()) out += Line("  (the last field is shorter than its length says)");
  if (used < record.size())
    out += Line("  (" + std::to_string(record.size() - used) +
                " bytes after the last field are not a field)");
  return out;
}

// Header size plus payload: a message of exactly this size reads "completely".
bool ReadsCompletely(std::string_view message, const net::DialogMessage& parsed) {
  return 1 + net::kSerialSize + 1 + parsed.label.size() + 4 + parsed.payload.size() ==
         message.size();
}

std::string DumpDialog(const net::DialogMessage& message) {
  std::string out;
  // Reads the serial as two 4-byte integers: the first as the prefix and the next as the counter.
  out += Line("serial: prefix " + std::to_string(net::BytesToInt4(message.alsh)) +
              ", counter " + std::to_string(net::BytesToInt4(message.alsh.substr(4))) + "  " +
              Hex(message.alsh));
  if (message.label.empty()) {
    out += Line("piece: unsplit");
  } else {
    out += Line("piece: " + std::to_string(message.piece) + " of " +
                std::to_string(message.pieces) + "  label \"" + Escaped(message.label) + "\"");
  }
  out += Line("payload: " + std::to_string(message.payload.size()) + " bytes");
  // A piece of a split payload is not a whole record, so it is shown as hex rather than parsed.
  if (message.pieces > 1) {
    out += Line("  (one piece of a split payload)  " + Hex(message.payload));
  } else {
    out += DumpRecord(message.payload);
  }
  return out;
}

DumpResult Refused(std::string error, int exit_code) {
  return DumpResult{{}, exit_code, std::move(error)};
}

// Returns nullopt to let the caller read the input as a bare record. When insist is set, as with
// --datagram, those cases become exit-2 errors instead. A failed cipher check is refused with exit
// 1 even when guessing.
std::optional<DumpResult> DumpDatagram(std::string_view input, bool insist) {
  const std::string size = std::to_string(input.size()) + " bytes";
  switch (net::KindOf(input)) {
    case net::DatagramKind::kData:
    case net::DatagramKind::kTransfer:
      return DumpResult{Line("datagram: raw " +
                             std::string(input.front() == '1' ? "data" : "transfer data") +
                             " (kind " + std::string(1, input.front()) + "), " + size) +
                            Line("  " + Hex(input)),
                        0, {}};
    case net::DatagramKind::kDropped:
      if (!insist) return std::nullopt;
      return Refused(input.empty() ? "empty input" : "kind \"" + std::string(1, input.front()) +
                                                         "\" is not a datagram kind in use",
                     2);
    case net::DatagramKind::kEnciphered: {
      // The first byte is the kind marker, so only the rest is deciphered.
      const auto plain = net::TryDatagramDecode(input.substr(1), net::DatagramKey());
      if (!plain)
        return Refused("enciphered datagram fails the cipher check"
                       " (--record reads it as a bare record)", 1);
      const auto message = net::ParseDialogMessage(*plain, net::kMaxEncipheredPayload);
      if (!message || !ReadsCompletely(*plain, *message)) {
        if (!insist) return std::nullopt;
        return Refused("enciphered datagram holds no well-formed dialog message", 2);
      }
      return DumpResult{Line("datagram: enciphered dialog message, " + size +
                             " (cipher check passed, " + std::to_string(plain->size()) +
                             " bytes inside)") +
                            DumpDialog(*message),
                        0, {}};
    }
    case net::DatagramKind::kDialog: {
      const auto message = net::ParseDialogMessage(input, net::kMaxPlainPayload);
      // Only a leading "0" is taken for a datagram on a guess: a bare record
      // starts with a binary code, which the transport would also read as "0".
      if (!insist && input.front() != '0') return std::nullopt;
      if (!message || !ReadsCompletely(input, *message)) {
        if (!insist) return std::nullopt;
        return Refused("not a well-formed dialog datagram", 2);
      }
      return DumpResult{Line("datagram: plain dialog message, " + size) + DumpDialog(*message),
                        0, {}};
    }
  }
  // Any kind not handled above falls back to the record listing.
  return std::nullopt;
}

}  // namespace

std::string RenderValue(std::string_view value) {
  // Valid GBK without control characters is shown as UTF-8, with only quote and backslash escaped.
  // Anything else, such as a value holding byte 0x01, goes byte by byte through Escaped.
  if (const auto utf8 = platform::TryGbkToUtf8(value); utf8 && !HasControl(*utf8)) {
    std::string out = "\"";
    for (const char c : *utf8) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    return out + "\"";
  }
  std::string out = "\"";
  out += Escaped(value);
  return out + "\"";
}

DumpResult Dump(std::string_view input, DumpAs as) {
  // --record skips the datagram attempt. In guess mode, a nullopt from DumpDatagram means the
  // record listing below is used.
  if (as != DumpAs::kRecord) {
    if (auto result = DumpDatagram(input, as == DumpAs::kDatagram)) return *result;
  }
  // Fewer than 4 bytes cannot hold a code, so this is exit 2 in every mode.
  if (input.size() < 4)
    return Refused(std::to_string(input.size()) + " bytes are too short for a command record", 2);
  return DumpResult{Line("record: " + std::to_string(input.size()) + " bytes") +
                        DumpRecord(input),
                    0, {}};
}

}  // namespace corvane::wire
