#include "browser/page_title.h"

#include <optional>

#include "platform/gbk_codec.h"

namespace corvane::browser {
namespace {

// The GBK bytes of `text`; the UTF-8 bytes themselves when it cannot be
// converted (then every high byte counts, which still never splits a
// character worse than the UTF-8 repair below allows).
std::string GbkOf(std::string_view text) {
  std::optional<std::string> gbk = platform::TryUtf8ToGbk(text);
  return gbk ? *gbk : std::string(text);
}

// Back to UTF-8, dropping trailing bytes until the rest decodes (a four-byte
// GB18030 character may still be split by the odd-byte rule).
std::string Utf8Of(std::string gbk) {
  while (!gbk.empty()) {
    if (std::optional<std::string> utf8 = platform::TryGbkToUtf8(gbk)) return *utf8;
    gbk.pop_back();
  }
  return {};
}

}  // namespace

std::string CutCaption(std::string_view text, std::size_t max_bytes) {
  const std::string gbk = GbkOf(text);
  if (gbk.size() <= max_bytes) return std::string(text);
  std::size_t high = 0;
  for (std::size_t i = 0; i < max_bytes; ++i)
    if (static_cast<unsigned char>(gbk[i]) >= 128) ++high;
  const std::size_t keep = (high % 2 == 1) ? max_bytes + 1 : max_bytes;
  return Utf8Of(gbk.substr(0, keep)) + "..";
}

std::string ShortPageTitle(std::string_view title) {
  std::string caption = CutCaption(title, kPageCaptionBytes);
  const std::size_t width = GbkOf(caption).size();
  if (width >= kPageCaptionWidth) return caption;
  const std::size_t blanks = kPageCaptionWidth - width;
  const std::size_t leading = blanks % 2;
  return std::string(leading, ' ') + caption + std::string(blanks - leading, ' ');
}

}  // namespace corvane::browser
