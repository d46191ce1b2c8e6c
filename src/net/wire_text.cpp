#include "net/wire_text.h"

#include <algorithm>

#include "platform/gbk_codec.h"

namespace corvane::net {
namespace {

// ASCII is the same in both encodings; most FileIDs are, and a holder
// converts one for every block it sends.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string ToWireText(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  return platform::TryUtf8ToGbk(utf8).value_or(std::string(utf8));
}

std::string FromWireText(std::string_view gbk) {
  if (IsAscii(gbk)) return std::string(gbk);
  return platform::TryGbkToUtf8(gbk).value_or(std::string(gbk));
}

}  // namespace corvane::net
