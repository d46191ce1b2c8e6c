/*
 * Turns a navigation address into a client action for the community site. MatchSiteAddress tries
 * three things in order: the stream schemes on any host, the upload page as a whole address, then
 * each kPrefixes row as a base plus a path. The first hit gives the action, param, text and cancel
 * flag; no hit gives a default Interception of kNone. Matching runs on a lower-cased copy, while
 * the text handed on is cut from the original address at the same offset. TakeCounterParts strips
 * "ext=" parts and collects their values; BeforeNavigate calls it before matching.
 */
#include "browser/site_interception.h"

#include "app/text_list.h"

namespace corvane::browser {
namespace {

enum class TextForm { kAsIs, kBlanks, kAfterAmpersand };

// One action page. The path is lower case and is appended to the radio service's base when
// `radio_service` is set, otherwise to the site's base. The rest of the row is what a match
// returns and how the rest of the address becomes text.
struct SitePrefix {
  bool radio_service;  // on the outside radio service rather than the site
  const char* path;
  SiteAction action;
  int param;
  bool cancel;
  TextForm form;
};

constexpr SitePrefix kPrefixes[] = {
    {false, "/home/music.asp?name=", SiteAction::kKeywordSearch, 1, true, TextForm::kBlanks},
    {false, "/homepage/music.asp?name=", SiteAction::kKeywordSearch, 1, true, TextForm::kBlanks},
    {false, "/auto/seamusic/music.asp?name=", SiteAction::kKeywordSearch, 1, true, TextForm::kBlanks},
    {false, "/bbs/corvane_upload.asp?musicmenu=", SiteAction::kMusic, 0, true, TextForm::kAsIs},
    {false, "/auto/menu/corvane_upload.asp?musicmenu=", SiteAction::kMusic, 0, true, TextForm::kAsIs},
    {false, "/bbs/corvane_upmusic.asp?music=", SiteAction::kMusic, 1, true, TextForm::kAsIs},
    {false, "/forum/corvane_upmusic.asp?music=", SiteAction::kMusic, 1, true, TextForm::kAsIs},
    {false, "/auto/musicdiy/corvane_upmusic.asp?music=", SiteAction::kMusic, 1, true, TextForm::kAsIs},
    {false, "/home/sing.asp?", SiteAction::kMusic, 2, true, TextForm::kBlanks},
    {false, "/auto/homediy/sing.asp?", SiteAction::kMusic, 2, true, TextForm::kBlanks},
    {false, "/radio/play_show.asp?", SiteAction::kMusic, 2, false, TextForm::kAfterAmpersand},
    {false, "/auto/song/play_show.asp?", SiteAction::kMusic, 2, false, TextForm::kAfterAmpersand},
    {false, "/bbs/relogin.asp", SiteAction::kForum, 0, true, TextForm::kAsIs},
    {false, "/auto/relogin/relogin.asp", SiteAction::kForum, 0, true, TextForm::kAsIs},
    {false, "/regppp.asp", SiteAction::kSiteMessage, 0, true, TextForm::kAsIs},
    {false, "/auto/regppp/regppp.asp", SiteAction::kSiteMessage, 0, true, TextForm::kAsIs},
    {true, "/online/corvane/radio.jsp?", SiteAction::kRadio, 0, true, TextForm::kAsIs},
    {true, "/online/corvane/radio.asp?", SiteAction::kRadio, 0, true, TextForm::kAsIs},
    {false, "/online/radio.jsp?", SiteAction::kRadio, 0, true, TextForm::kAsIs},
    {false, "/auto/radio/radio.asp?", SiteAction::kRadio, 0, true, TextForm::kAsIs},
    {false, "/radio/sendmsg.asp?", SiteAction::kSiteMessage, 1, false, TextForm::kAsIs},
    {false, "/auto/sendmsg/sendmsg.asp?", SiteAction::kSiteMessage, 1, false, TextForm::kAsIs},
    {false, "/radio/selectfile.asp?", SiteAction::kSiteMessage, 2, false, TextForm::kAsIs},
    {false, "/radio/admin/play/selectfile.asp?", SiteAction::kSiteMessage, 4, false, TextForm::kAsIs},
    {false, "/radio/say2.asp?", SiteAction::kSiteMessage, 3, false, TextForm::kAsIs},
};

// The upload page matches only as the whole address.
constexpr const char* kUploadPages[] = {"/upfile", "/auto/upfile/upfile.asp"};
constexpr const char* kStreamSchemes[] = {"rtsp://", "pnm://", "mms://"};

// Searching resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again: "a%20b%20" with "%20" to " " becomes "a b ".
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string BaseOf(std::string_view base) {
  std::string lower = app::AsciiLower(base);
  while (!lower.empty() && lower.back() == '/') lower.pop_back();
  return lower;
}

std::string FormText(std::string_view rest, TextForm form) {
  switch (form) {
    case TextForm::kBlanks:
      return ReplaceAll(std::string(rest), "%20", " ");
    case TextForm::kAfterAmpersand: {
      const std::size_t amp = rest.find('&');
      // With no "&" the text is empty: "id=7&Song" gives "Song", and "id=7" gives "".
      return amp == std::string_view::npos ? std::string() : std::string(rest.substr(amp + 1));
    }
    case TextForm::kAsIs:
      break;
  }
  return std::string(rest);
}

}  // namespace

CounterParts TakeCounterParts(std::string_view address) {
  CounterParts parts{std::string(address), {}};
  // Found in a lower-cased copy kept in step with the address: both lose the same bytes.
  std::string lower = app::AsciiLower(address);
  for (std::size_t at = lower.find("ext="); at != std::string::npos; at = lower.find("ext=", at)) {
    const std::size_t value = at + 4;
    const std::size_t amp = lower.find('&', value);
    const std::size_t end = amp == std::string::npos ? lower.size() : amp;
    // An empty value ("ext=&") is removed from the address but adds no counter.
    if (end > value) parts.counters.push_back(parts.address.substr(value, end - value));
    const std::size_t cut = (amp == std::string::npos ? end : amp + 1) - at;
    parts.address.erase(at, cut);
    lower.erase(at, cut);
  }
  return parts;
}

Interception MatchSiteAddress(std::string_view address, const SiteHosts& hosts) {
  const std::string lower = app::AsciiLower(address);
  // A stream address on any host is a radio action; the whole original address becomes its text.
  for (const char* scheme : kStreamSchemes)
    if (lower.starts_with(scheme)) return {SiteAction::kRadio, 1, std::string(address), true};
  const std::string site = BaseOf(hosts.site);
  const std::string radio = BaseOf(hosts.radio_service);
  if (!site.empty())
    for (const char* page : kUploadPages)
      if (lower == site + page) return {SiteAction::kForum, 1, {}, true};
  for (const SitePrefix& entry : kPrefixes) {
    const std::string& base = entry.radio_service ? radio : site;
    if (base.empty()) continue;
    const std::string prefix = base + entry.path;
    if (!lower.starts_with(prefix)) continue;
    // The prefix length measured on the lowered copy cuts the original address, so the text keeps
    // its case.
    return {entry.action, entry.param, FormText(address.substr(prefix.size()), entry.form), entry.cancel};
  }
  return {};
}

}  // namespace corvane::browser
