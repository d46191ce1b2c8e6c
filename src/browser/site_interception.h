#pragma once
// Navigation to certain pages of the community site is not a page to show but
// a request to the client: a music search, a menu download, a radio station,
// the forum login, a site message. The table below maps the site's address
// prefixes to those actions. Only addresses on the configured site (and the
// configured outside radio service) match, so no other web site can trigger
// a client action.

#include <string>
#include <string_view>
#include <vector>

namespace corvane::browser {

enum class SiteAction {
  kNone,
  kKeywordSearch,  // text: the keywords
  kMusic,          // param 0 menu download, 1 listen to a site song, 2 listen to a sung song
  kForum,          // param 0 re-login page, 1 the upload page
  kRadio,          // param 0 a station's query, 1 a stream address
  kSiteMessage,    // param 0 name registration, 1 dedication, 2/4 file selection, 3 say
};

struct Interception {
  SiteAction action = SiteAction::kNone;
  int param = 0;
  std::string text;
  bool cancel = false;  // the navigation stops (the page is not shown)
};

// The base addresses ("http://host[:port]", no trailing "/") whose pages act.
struct SiteHosts {
  std::string site;
  std::string radio_service;  // empty: none
};

// An address with every "ext=" part (found whatever its case) taken out;
// each part's value (up to the next "&", or the end) is a counter page to
// visit on the side. Address and values keep their case.
struct CounterParts {
  std::string address;
  std::vector<std::string> counters;
};
CounterParts TakeCounterParts(std::string_view address);

// The action for an address (counter parts already taken out). Scheme, host
// and the site's page paths match whatever their case; the text handed on
// keeps its case, so a menu title or a song name arrives as it was written.
Interception MatchSiteAddress(std::string_view address, const SiteHosts& hosts);

}  // namespace corvane::browser
