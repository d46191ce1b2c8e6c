/*
 * Handles code 42: it checks an uploaded music menu's fields for size, encoding and line breaks,
 * then stores the menu under the sending account.
 */
#include "menu_commands.h"

#include <algorithm>
#include <ctime>

#include "platform/gbk_codec.h"
#include "session_checks.h"

namespace corvane::server {
namespace {

net::Bytes Fail() { return net::RecordBuilder(net::kReplyFail).Take(); }
net::Bytes Ok() { return net::RecordBuilder(net::kReplyOk).Take(); }

// GBK text of at most `max_bytes` without control characters: one line of the
// menu page each, so no field can add or shift the page's lines.
bool OneLine(std::string_view text, std::size_t max_bytes) {
  // Refuses text over the byte limit, text that is not valid GBK, and any byte below space, such
  // as CR, LF or tab.
  return text.size() <= max_bytes && platform::TryGbkToUtf8(text) &&
         std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < ' '; });
}

bool PlainName(std::string_view name) {
  // The name must also be non-empty and free of slashes and backslashes.
  return !name.empty() && OneLine(name, MenuCommands::kMaxNameBytes) &&
         name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

net::Bytes MenuCommands::MenuUploaded(const ServerRequest& request) {
  const net::TSocketTransmitParams& c = request.command;
  const std::optional<AccountId> account = ParseAccount(c.Text(51));
  if (!account || !LoggedInAt(ctx_, *account, request)) return Fail();
  UploadedMenu menu;
  menu.account = *account;
  menu.name = c.Text(153);
  menu.build_time = c.Text(86);
  const std::int64_t type = net::ParseNumber(c.Text(79), -1);
  menu.file_list = c.Text(200);
  menu.intro = c.Text(202);
  // The type must lie in 0 to 13; a type that does not parse becomes -1 and fails. The file list
  // may not be empty, but the introduction may.
  if (!PlainName(menu.name) || !OneLine(menu.build_time, kMaxBuildTimeBytes) || type < 0 || type >= kMenuTypes ||
      menu.file_list.empty() || !OneLine(menu.file_list, kMaxHtmlBytes) || !OneLine(menu.intro, kMaxHtmlBytes))
    return Fail();
  menu.menu_type = static_cast<int>(type);
  // The upload time comes from the server's clock; the client's build time in tag 86 is kept only
  // as text.
  menu.uploaded_unix = static_cast<std::int64_t>(std::time(nullptr));
  ctx_.store.AddUploadedMenu(menu, kKeptMenus);
  return Ok();
}

}  // namespace corvane::server
