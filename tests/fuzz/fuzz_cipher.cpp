// Cipher texts from the network and from local files: decoding any bytes must
// never crash, and whatever decodes must encode back to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/cipher_keys.h"
#include "net/string_ciphers.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::net;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string key = DatagramKey();

  // The datagram cipher is deterministic, so a text that passes the check
  // re-encodes to the very bytes it came from.
  if (const auto text = TryDatagramDecode(bytes, key)) Check(DatagramEncode(*text, key) == bytes);
  const std::string encoded = DatagramEncode(bytes, key);
  Check(encoded.size() == 44 + size);
  Check(DatagramDecode(encoded, key) == bytes);

  const std::string hex_key = LoginFileKey();
  const std::string plain = HexDecipher(bytes, hex_key);
  Check(plain.size() <= size / 2);
  if (!bytes.empty()) {
    const std::string hex = HexEncipher(bytes, hex_key);
    Check(hex.size() == 2 * (size + 1));
    const std::string back = HexDecipher(hex, hex_key);
    Check(back.size() == size);
    // 0 and 255 share one residue mod 255; every other byte comes back as it was.
    for (std::size_t i = 0; i < size; ++i) {
      const auto in = static_cast<unsigned char>(bytes[i]);
      const auto out = static_cast<unsigned char>(back[i]);
      Check(in == out || ((in == 0 || in == 255) && (out == 0 || out == 255)));
    }
  }

  Check(InvertBytes(InvertBytes(bytes)) == bytes);
  return 0;
}
