#pragma once
// Short captions for page buttons and favourites menus. Widths are counted in
// the bytes of the GBK form, where a Chinese character takes two: a cut never
// splits such a character, because it moves one byte on when an odd number of
// high bytes precedes it.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane::browser {

inline constexpr std::size_t kPageCaptionBytes = 8;
inline constexpr std::size_t kPageCaptionWidth = 9;
inline constexpr std::size_t kFavoriteCaptionBytes = 40;

// A text longer than `max_bytes` GBK bytes cut after `max_bytes` (one more
// when the high bytes among them are odd) with ".." appended; else unchanged.
std::string CutCaption(std::string_view text, std::size_t max_bytes);

// The page button's caption: CutCaption at 8 bytes, padded with blanks to 9
// bytes, one blank in front when the number of blanks is odd, the rest behind.
std::string ShortPageTitle(std::string_view title);

// The caption of a fresh page.
inline constexpr const char* kBlankPageCaption = "  空白   ";

}  // namespace corvane::browser
