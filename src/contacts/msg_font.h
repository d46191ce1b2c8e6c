#pragma once
// The chat font as messages carry it (tag 88) and the options keep it
// ("MsgFontName", "MsgFontSize", "MsgFontColor", "MsgFontStyle"): name,
// byte 0x01, size in points, byte 0x01, colour, byte 0x01, style. The colour
// is a colour name ("clGreen") or number ("$006A6A6A", blue-green-red); the
// style is four "1"/"0" flags: bold, italic, underline, strike-out.
// Pure functions; safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/global_option.h"

namespace corvane::contacts {

// The header colour of every message block.
inline constexpr const char* kHeaderColor = "$006A6A6A";

struct MsgFont {
  std::string name;
  int size = 9;  // points
  std::string color = "clGreen";
  std::string style = "0000";
};

struct FontStyle {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
};

// The own font from the options; an empty name or a size of 0 takes the
// interface font's.
MsgFont MsgFontFromOptions(const app::UserOptions& options);
// The tag 88 text of a font.
std::string MsgFontSpec(const MsgFont& font);
// A received font text; missing or unreadable parts take `own`'s.
MsgFont ReadMsgFontSpec(std::string_view spec, const MsgFont& own);

FontStyle ReadFontStyle(std::string_view style);
std::string FontStyleText(const FontStyle& style);

// 0xRRGGBB of a colour name or number; nullopt when it is neither.
std::optional<std::uint32_t> ColorFromText(std::string_view text);
// The colour's name when it has one, else its number "$00BBGGRR".
std::string ColorText(std::uint32_t rgb);

}  // namespace corvane::contacts
