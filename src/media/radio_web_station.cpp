/*
 * Turns the text a browser hands over for a chosen station into a TARadio. An address is taken
 * whole, while a query is read pair by pair after every "%20" becomes a blank. A station left
 * without a title gets a starred one built from StationNameOf.
 */
#include "media/radio_web_station.h"

#include "app/text_list.h"
#include "media/radio_address.h"

namespace corvane::media {
namespace {

std::string BlanksFor20(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Near the end substr is shorter than 3, so a trailing "%2" is copied as is; i += 2 plus the
    // loop's ++i skips the whole escape.
    if (text.substr(i, 3) == "%20") {
      out += ' ';
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::optional<TARadio> ParseWebStation(WebStationText kind, std::string_view text) {
  TARadio station;
  if (kind == WebStationText::kAddress) {
    station.url = std::string(text);
  } else {
    for (const std::string& pair : app::SplitText(BlanksFor20(text), '&')) {
      const std::size_t equals = pair.find('=');
      if (equals == std::string::npos) continue;
      const std::string name = app::AsciiLower(pair.substr(0, equals));
      if (name == "url") station.url = pair.substr(equals + 1);
      if (name == "name") station.title = pair.substr(equals + 1);
    }
  }
  if (station.url.empty()) return std::nullopt;
  if (station.title.empty()) station.title = "*" + StationNameOf(station.url) + "*";
  return station;
}

}  // namespace corvane::media
