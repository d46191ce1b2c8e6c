/*
 * Reads a site page's query into a message to send. ReadSiteMessageQuery lower-cases and splits
 * the query and reads the target number; a dedication rebuilds its text from the "sendmsg" item
 * onward and frames it with the song name and URL, while a host message takes "content". Both
 * texts are cut to kSiteTextLimit bytes without splitting a UTF-8 character.
 */
#include "contacts/site_message.h"

#include <vector>

#include "app/text_list.h"
#include "net/registration_rules.h"

namespace corvane::contacts {
namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is never
  // replaced again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string CutUtf8(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

std::string Name(const std::string& item) { return item.substr(0, item.find('=')); }

std::string Value(const std::vector<std::string>& items, std::string_view key) {
  for (const std::string& item : items) {
    const std::size_t equals = item.find('=');
    if (equals != std::string::npos && item.substr(0, equals) == key)
      return app::Trimmed(item.substr(equals + 1));
  }
  return {};
}

std::int64_t Number(const std::string& text) {
  std::int64_t value = 0;
  for (char c : text) {
    // Any non-digit, a sign included, makes the whole result 0, as does a value past a trillion,
    // which keeps the next multiplication from overflowing.
    if (c < '0' || c > '9' || value > 1'000'000'000'000) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::optional<SiteMessageRequest> ReadSiteMessageQuery(int kind, std::string_view query) {
  const std::vector<std::string> items = app::SplitText(app::AsciiLower(query), '&');
  SiteMessageRequest request;
  request.target = Number(Value(items, "webid"));
  if (kind == kSiteDedication) {
    // A dedication needs more than three items and a numeric, nonzero target.
    if (items.size() <= 3 || request.target == 0) return std::nullopt;
    std::string dedication;
    bool found = false;
    for (const std::string& item : items) {
      // The first "sendmsg" item starts the dedication and every later item is appended after a
      // line break in place of the '&' that split it off.
      if (!found && Name(item) == "sendmsg") {
        found = true;
        dedication = Value({item}, "sendmsg");
      } else if (found) {
        dedication += "\r\n" + item;
      }
    }
    dedication = app::Trimmed(dedication);
    // Only "%20" and "<br>" are decoded; other escapes stay as they are.
    dedication = ReplaceAll(ReplaceAll(dedication, "<br>", "\r\n"), "%20", " ");
    dedication = CutUtf8(std::move(dedication), kSiteTextLimit);
    request.text = "【歌名】: " + Value(items, "sname") + "\r\n" + "【URL 】: " + Value(items, "url") +
                   "\r\n" + "【祝福】: " + dedication;
    request.field85 = Value(items, "send");
    return request;
  }
  if (kind == kSiteHostMessage) {
    if (items.size() <= 1) return std::nullopt;
    // The host text is just the "content" value; the query needs at least two items.
    request.text = CutUtf8(ReplaceAll(Value(items, "content"), "%20", " "), kSiteTextLimit);
    request.field85 = "cvnj";
    return request;
  }
  return std::nullopt;
}

}  // namespace corvane::contacts
