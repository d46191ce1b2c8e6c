#pragma once
// Texts written as groups of four decimal digits, one byte each, through a
// fixed linear map (byte * multiplier + offset). The radio lists' "ppp://"
// addresses and the forum login's site name travel this way, each with its own
// two numbers shared with the side that reverses them.

#include <string>
#include <string_view>

namespace corvane::net {

// The text of a digit run. Three characters or fewer give an empty text; a
// trailing incomplete group, and groups that are no digits or map to no byte
// (not exact, outside 1..255), are left out.
std::string DecodeDigitGroups(std::string_view digits, int multiplier, int offset);
// The digit run of a text.
std::string EncodeDigitGroups(std::string_view text, int multiplier, int offset);

}  // namespace corvane::net
