// History pages come from disk and from imported files anyone may hand us:
// reading any bytes must neither crash nor throw, a page that reads must be
// exactly header + body again, its rich text must read and write again, and
// whatever is written reads back.
//
// Input: one byte n (the account name's length, n % 16), n bytes of account
// name, then the page file's bytes.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "contacts/history_page.h"
#include "contacts/rich_text.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane::contacts;
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t account_length = std::min<std::size_t>(input[0] % 16, size - 1);
  const std::string_view account = input.substr(1, account_length);
  const std::string_view page = input.substr(1 + account_length);

  const std::optional<std::string> body = DecodeHistoryPage(page, account);
  Check(body.has_value() == HasHistoryHeader(page, account));
  if (body) {
    Check(EncodeHistoryPage(account, *body) == page);
    // The body's rich text: whatever reads is written again and reads the same.
    const RichDocument document = ReadRtf(*body);
    Check(ReadRtf(WriteRtf(document)).PlainText() == document.PlainText());
  }

  const std::string written = EncodeHistoryPage(account, page);
  const std::optional<std::string> reread = DecodeHistoryPage(written, account);
  Check(reread && *reread == page);
  return 0;
}
