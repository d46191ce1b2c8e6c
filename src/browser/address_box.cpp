/*
 * Decides what the address box opens. TypedTextToAddress trims the text, applies CompleteAddress
 * and trims again, then uses NormaliseAddress when LooksLikeAddress holds, else SearchAddress.
 * ComparableAddress is the form TAddressList matches entries in. TAddressList keeps the recent
 * entries, cut to kAddressListSize.
 */
#include "browser/address_box.h"

#include "app/text_format.h"
#include "app/text_list.h"

namespace corvane::browser {
namespace {

constexpr const char* kAddressStarts[] = {"http://www.", "www.", "http://ppp.", "ppp.", "http://", "bbs."};

}  // namespace

std::string CompleteAddress(std::string_view text, Completion completion, std::string_view domain) {
  if (app::AsciiLower(text).starts_with("http://")) return std::string(text);
  const std::string body(text);
  switch (completion) {
    case Completion::kShift:
      return "http://" + body + "." + std::string(domain);
    case Completion::kAlt:
      return "http://www." + body + ".com.cn";
    case Completion::kCtrl:
      return "http://www." + body + ".com";
    case Completion::kCtrlShift:
      return "http://www." + body + ".net";
    case Completion::kNone:
      break;
  }
  // kNone returns the text unchanged.
  return body;
}

bool LooksLikeAddress(std::string_view text) {
  const std::string lower = app::AsciiLower(text);
  if (lower.starts_with("https://") || lower.starts_with("ppp://") || lower.starts_with("file://")) return true;
  for (const char* start : kAddressStarts)
    if (lower.starts_with(start)) return true;
  return false;
}

std::string NormaliseAddress(std::string_view text) {
  std::string address(text);
  // Other schemes (https, file, about) are left as they are.
  if (address.find("://") == std::string::npos && !app::AsciiLower(address).starts_with("about:"))
    address = "http://" + address;
  if (address.ends_with('/')) address.pop_back();
  return address;
}

std::string SearchAddress(QuickSearch engine, std::string_view words) {
  std::string form;
  switch (engine) {
    case QuickSearch::kGoogle:
      form = "http://www.google.com/search?q=%s&hl=zh-CN&inlang=zh-CN&ie=GB2312";
      break;
    case QuickSearch::kBaidu:
      form = "http://www.baidu.com/baidu?word=%s&cl=3&ct=0&f=5&lm=0";
      break;
    case QuickSearch::k3721:
      form = "http://cns.3721.com/cns.dll?platform=pc&fl=1&fd=1&name=%s";
      break;
    case QuickSearch::kNone:
      // Without an engine the words are returned unencoded.
      return std::string(words);
  }
  // The words are percent-encoded first, then every "%s" in the form is replaced.
  return app::ReplaceAll(form, "%s", app::PercentEncoded(words));
}

std::string TypedTextToAddress(std::string_view text, Completion completion, QuickSearch engine,
                               std::string_view domain) {
  const std::string typed = app::Trimmed(CompleteAddress(app::Trimmed(text), completion, domain));
  // "hello world" with kNone completion matches no address start, so it goes to the search engine.
  if (LooksLikeAddress(typed)) return NormaliseAddress(typed);
  return SearchAddress(engine, typed);
}

std::string ComparableAddress(std::string_view address) {
  std::string text = app::ReplaceAll(std::string(address), "%20", " ");
  const std::size_t marker = text.find(" -u");
  // Only the first " -u" is cut out, all three characters, and the joined text is trimmed. "a.com
  // -u" gives "a.com".
  if (marker != std::string::npos) text = app::Trimmed(text.substr(0, marker) + text.substr(marker + 3));
  return text;
}

TAddressList::TAddressList(std::vector<std::string> entries) : entries_(std::move(entries)) {
  if (entries_.size() > kAddressListSize) entries_.resize(kAddressListSize);
}

std::size_t TAddressList::NoteShown(std::string_view address) {
  // The cut comes first, so an existing entry's returned index is below 200.
  if (entries_.size() > kAddressListSize) entries_.resize(kAddressListSize);
  const std::string wanted = app::AsciiLower(ComparableAddress(address));
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (app::AsciiLower(ComparableAddress(entries_[i])) == wanted) return i;
  // Stored as given, not in comparable form.
  entries_.push_back(std::string(address));
  return entries_.size() - 1;
}

void TAddressList::NoteTyped(std::string_view text) {
  const std::string typed = app::Trimmed(ComparableAddress(text));
  // The "about:blank" check is exact and case-sensitive, applied after trimming and the comparable
  // form.
  if (typed.empty() || typed == kBlankAddress) return;
  const std::string lower = app::AsciiLower(typed);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    const std::string entry = app::AsciiLower(app::Trimmed(*it));
    if (entry.empty()) continue;
    if (entry == lower || entry.find(lower) != std::string::npos || lower.find(entry) != std::string::npos) {
      entries_.erase(it);
      break;
    }
  }
  // Stored trimmed and in comparable form, keeping the typed case.
  entries_.insert(entries_.begin(), typed);
  if (entries_.size() > kAddressListSize) entries_.resize(kAddressListSize);
}

bool TAddressList::Remove(std::string_view text) {
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    // An exact, case-sensitive match; only the first equal entry is removed.
    if (*it == text) {
      entries_.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace corvane::browser
