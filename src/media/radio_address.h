#pragma once
// Radio addresses in the "ppp://" form of the station lists: the last path
// segment carries the real name as groups of four decimal digits, one
// character each (c * multiplier + offset, the two numbers of the settings
// unit); the stream itself is served over RTSP.

#include <string>
#include <string_view>

namespace corvane::media {

// The text of a segment. Three characters or fewer give an empty text; a
// trailing incomplete group, and groups that are no digits or map to no
// character (not exact, outside 1..255), are left out.
std::string DecodeRadioSegment(std::string_view segment, int multiplier, int offset);
// The segment of a text (what the station lists carry).
std::string EncodeRadioSegment(std::string_view text, int multiplier, int offset);

// "ppp://host/path/SEGMENT" (scheme in any case) becomes
// "rtsp://host/path/" + the decoded segment, with the settings unit's map;
// any other address comes back unchanged.
std::string RadioAddressFromPpp(std::string_view address);

// The station name an address gives when the list names none: the text
// after its last "/" without the extension.
std::string StationNameOf(std::string_view address);

}  // namespace corvane::media
