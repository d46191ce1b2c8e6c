#include "net/wire_text.h"

#include "platform/gbk_codec.h"

namespace corvane::net {

std::string ToWireText(std::string_view utf8) {
  return platform::TryUtf8ToGbk(utf8).value_or(std::string(utf8));
}

std::string FromWireText(std::string_view gbk) {
  return platform::TryGbkToUtf8(gbk).value_or(std::string(gbk));
}

}  // namespace corvane::net
