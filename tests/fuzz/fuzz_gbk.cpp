// Text from the network and from files in both directions: any bytes must
// convert or be refused without crashing, and whatever converts must come back.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/gbk_codec.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::platform;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  // As GBK: decoded text is UTF-8 and survives encoding and decoding again. (The
  // bytes themselves may differ: the euro byte 0x80 and the old four-byte codes
  // of six CJK extension B characters are written in their current form.)
  if (const auto text = TryGbkToUtf8(bytes)) {
    Check(IsValidUtf8(*text));
    const auto gbk = TryUtf8ToGbk(*text);
    Check(gbk.has_value());
    Check(GbkToUtf8(*gbk) == *text);
    Check(Utf8ToGbk(*text) == *gbk);
  }

  // As UTF-8: only well-formed text converts, and it comes back byte for byte.
  const auto gbk = TryUtf8ToGbk(bytes);
  if (!IsValidUtf8(bytes)) Check(!gbk.has_value());
  if (gbk) Check(GbkToUtf8(*gbk) == bytes);
  return 0;
}
