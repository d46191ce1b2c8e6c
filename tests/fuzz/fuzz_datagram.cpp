// Received datagrams of the dialog transport: reading one datagram (plain and
// enciphered) and joining pieces, both for incoming split requests and for
// replies to our waiting dialogs.
//
// Input: the whole input is read as one datagram; it is also enciphered and read
// back, so the enciphered path gets past the digest check. Then the input is cut
// into a run of datagrams, each a 2-byte little-endian length and that many
// bytes, fed in order to the split assembler and the waiting dialogs with a clock
// that moves by the last byte of each datagram x 100 ms.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "net/cipher_keys.h"
#include "net/dialog_datagram.h"
#include "net/dialog_reply_table.h"
#include "net/split_assembler.h"
#include "net/string_ciphers.h"
#include "net/udp_dlg_group.h"

namespace {

using namespace corvane::net;

// Every datagram comes from where our waiting dialog went.
const TMySocketHandle kFar{"127.0.0.1", 9000};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Whatever was read frames again into datagrams that read back the same.
void CheckRoundTrip(const DialogMessage& message, std::string_view key) {
  if (message.payload.empty()) return;
  Bytes joined;
  for (const Bytes& datagram : DialogDatagrams(message.payload, message.alsh, false, key)) {
    const auto again = ReadDialogDatagram(datagram, key);
    Check(again.has_value() && again->alsh == message.alsh);
    joined += again->payload;
  }
  Check(joined == message.payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Bytes key = DatagramKey();
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  if (const auto message = ReadDialogDatagram(input, key)) {
    Check(message->piece >= 1 && message->piece <= message->pieces &&
          message->pieces <= kMaxPieces);
    Check(message->alsh.size() == kSerialSize);
    CheckRoundTrip(*message, key);
  }
  if (!input.empty() && input.front() == '0') {
    const auto message = ReadDialogDatagram("9" + DatagramEncode(input, key), key);
    if (message) Check(static_cast<std::int64_t>(message->payload.size()) <= kMaxEncipheredPayload);
  }

  SplitAssembler assembler;
  static DialogReplyTable replies;  // 9999 slots: built once, only slot 1 is used
  TUDPDlgGroup waiting(true);
  std::int64_t now = 0;
  bool registered = false;
  std::string_view rest = input;
  while (rest.size() >= 2) {
    const std::size_t length = static_cast<unsigned char>(rest[0]) |
                               (static_cast<std::size_t>(static_cast<unsigned char>(rest[1])) << 8);
    rest.remove_prefix(2);
    const std::string_view datagram = rest.substr(0, length);
    rest.remove_prefix(datagram.size());
    if (!datagram.empty()) now += static_cast<unsigned char>(datagram.back()) * 100;

    const auto message = ReadDialogDatagram(datagram, key);
    if (!message) continue;
    if (!registered) {
      // The first serial seen stands for one of our requests awaiting a reply.
      waiting.Register(TUdpDlg(message->alsh, 1, TUdpDlg::Delivery::kReplyTable, kFar), now,
                       8000);
      registered = true;
    }
    waiting.OfferReply(*message, kFar, now, 8000, replies);
    if (message->pieces > 1) {
      if (const auto joined = assembler.Add(*message, kFar, now))
        Check(static_cast<std::int64_t>(joined->size()) <= kMaxPlainPayload);
    }
    Check(assembler.PendingCount() <= SplitAssembler::kMaxPending);
  }
  return 0;
}
