#pragma once
// A station chosen on a web page, as the browser hands it over: either a
// stream address, or a query of "&"-separated name=value pairs carrying
// "url" and "name" (every "%20" read as a blank). A station without a name
// is titled "*" + the address's last segment without extension + "*", a
// title the stream's own title replaces once it plays.

#include <optional>
#include <string_view>

#include "media/a_radio.h"

namespace corvane::media {

enum class WebStationText { kQuery = 0, kAddress = 1 };

// Nothing when the text names no address.
std::optional<TARadio> ParseWebStation(WebStationText kind, std::string_view text);

}  // namespace corvane::media
