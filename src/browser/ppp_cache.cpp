#include "browser/ppp_cache.h"

#include "app/text_list.h"
#include "browser/address_box.h"

namespace corvane::browser {
namespace {

constexpr std::string_view kPppHttp = "http://ppp.";
constexpr std::string_view kPppScheme = "ppp://";
constexpr std::string_view kUpdateMarker = " -u";

bool SameText(std::string_view a, std::string_view b) { return app::AsciiLower(a) == app::AsciiLower(b); }

// Normalised, "%20" a blank, the " -u" marker cut out; says whether it was there.
std::string CleanAddress(std::string_view address, bool* had_marker) {
  std::string text = app::ReplaceAll(NormalisePppAddress(address), "%20", " ");
  const std::size_t marker = text.find(kUpdateMarker);
  if (had_marker) *had_marker = marker != std::string::npos;
  if (marker != std::string::npos)
    text = app::Trimmed(text.substr(0, marker) + text.substr(marker + kUpdateMarker.size()));
  return text;
}

}  // namespace

bool IsPppAddress(std::string_view text) {
  const std::string lower = app::AsciiLower(text);
  return lower.starts_with(kPppHttp) || lower.starts_with("ppp.") || lower.starts_with(kPppScheme);
}

std::string NormalisePppAddress(std::string_view address) {
  std::string text(address);
  if (app::AsciiLower(text).starts_with(kPppScheme)) {
    std::string rest = text.substr(kPppScheme.size());
    const std::size_t slash = rest.find('/');
    const std::string name = rest.substr(0, slash);
    text = std::string(kPppHttp) + name + ".com" + (slash == std::string::npos ? "" : rest.substr(slash));
  }
  return NormaliseAddress(text);
}

PppParts SplitPppAddress(std::string_view normalised) {
  PppParts parts;
  const std::string lower = app::AsciiLower(normalised);
  const std::size_t com = lower.find(".com/");
  if (com == std::string::npos) {
    parts.host = std::string(normalised);
  } else {
    parts.host = std::string(normalised.substr(0, com + 4));
    parts.path = std::string(normalised.substr(com + 4));
  }
  if (app::AsciiLower(parts.host).starts_with(kPppHttp)) {
    const std::string after = parts.host.substr(kPppHttp.size());
    // The name runs to the next dot, so "abc" here. A host without the prefix leaves the name
    // empty.
    parts.name = after.substr(0, after.find('.'));
  }
  return parts;
}

std::string PersonalPageAddress(std::string_view site, std::string_view name) {
  std::string base(site);
  while (base.ends_with('/')) base.pop_back();
  return base + "/ppp/" + app::AsciiLower(name);
}

std::string PppFailureText(PppOutcome outcome, std::string_view address) {
  switch (outcome) {
    case PppOutcome::kOffline:
      return "您所访问的网站: " + std::string(address) + " 已下线,请稍后再访问!";
    case PppOutcome::kBusy:
      return "网络阻塞无法访问,请重新刷新再访问一次!";
    case PppOutcome::kUnregistered:
      return "您所访问的网站: " + std::string(address) + " 暂未注册,不能进行访问!";
    case PppOutcome::kOpen:
      break;
  }
  return {};
}

std::string PppFailureCaption(PppOutcome outcome) {
  switch (outcome) {
    case PppOutcome::kOffline:
      return "网站下线";
    case PppOutcome::kBusy:
      return "网络阻塞";
    case PppOutcome::kUnregistered:
      return "网站未注册";
    case PppOutcome::kOpen:
      break;
  }
  return {};
}

TPPWebAdm::Lookup TPPWebAdm::Find(std::string_view address) {
  bool had_marker = false;
  const std::string clean = CleanAddress(address, &had_marker);
  Lookup lookup;
  lookup.parts = SplitPppAddress(clean);
  std::lock_guard guard(lock_);
  // The marker forces a fresh question by dropping the cached host before the lookup.
  if (had_marker) ForgetLocked(lookup.parts.host);
  for (TAPPWeb& entry : entries_) {
    if (!SameText(entry.ppp_address, lookup.parts.host)) continue;
    entry.last_use = ++uses_;
    lookup.cached = true;
    // The stored answer is reused with this request's own path appended.
    lookup.result = {PppOutcome::kOpen, entry.resolved + lookup.parts.path};
    break;
  }
  return lookup;
}

PppResult TPPWebAdm::Answer(const PppParts& parts, std::string answer) {
  if (answer.ends_with('/')) answer.pop_back();
  if (answer == "@") return {PppOutcome::kBusy, {}};
  if (answer.empty()) return {PppOutcome::kUnregistered, {}};
  if (answer == "-" || answer == "已下线") return {PppOutcome::kOffline, {}};
  std::lock_guard guard(lock_);
  TAPPWeb* found = nullptr;
  for (TAPPWeb& entry : entries_)
    if (SameText(entry.ppp_address, parts.host) || SameText(entry.resolved, answer)) {
      found = &entry;
      break;
    }
  if (!found) found = &entries_.emplace_back();
  found->ppp_address = parts.host;
  found->resolved = answer;
  found->last_use = ++uses_;
  return {PppOutcome::kOpen, answer + parts.path};
}

PppResult TPPWebAdm::Resolve(std::string_view address, const PppAsk& ask) {
  const Lookup lookup = Find(address);
  if (lookup.cached) return lookup.result;
  // Without an ask function an empty answer is passed on, and Answer treats it as not registered.
  return Answer(lookup.parts, ask ? ask(lookup.parts.name) : std::string());
}

std::string TPPWebAdm::DisplayAddress(std::string_view address) const {
  if (address == "about:blank" || app::AsciiLower(address).starts_with("file://")) return std::string(address);
  const std::string clean = CleanAddress(address, nullptr);
  const std::string lower = app::AsciiLower(clean);
  std::lock_guard guard(lock_);
  for (const TAPPWeb& entry : entries_)
    if (!entry.resolved.empty() && lower.starts_with(app::AsciiLower(entry.resolved)))
      return entry.ppp_address + clean.substr(entry.resolved.size());
  return clean;
}

void TPPWebAdm::Forget(std::string_view address) {
  const PppParts parts = SplitPppAddress(CleanAddress(address, nullptr));
  std::lock_guard guard(lock_);
  ForgetLocked(parts.host);
}

void TPPWebAdm::ForgetLocked(const std::string& host) {
  std::erase_if(entries_, [&](const TAPPWeb& entry) { return SameText(entry.ppp_address, host); });
}

void TPPWebAdm::Clear() {
  std::lock_guard guard(lock_);
  entries_.clear();
}

std::size_t TPPWebAdm::Size() const {
  std::lock_guard guard(lock_);
  return entries_.size();
}

}  // namespace corvane::browser
