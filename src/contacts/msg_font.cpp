/*
 * Builds the own chat font from the options, falling back to the interface font, and turns fonts
 * into and out of a four-part text joined by byte 0x01. A received spec starts from the own font,
 * and each part replaces the own value only when it is valid, so a bad part never reaches the
 * result. Colours move between a 0xRRGGBB value and text through a table of sixteen names, or a
 * decimal or "$"-hex number stored blue-green-red. ColorText and ColorFromText swap the red and
 * blue bytes in opposite directions.
 */
#include "contacts/msg_font.h"

#include <array>
#include <charconv>

#include "app/interface_font.h"
#include "app/text_list.h"

namespace corvane::contacts {
namespace {

struct NamedColor {
  const char* name;
  std::uint32_t rgb;
};

constexpr std::array<NamedColor, 16> kNamedColors = {{
    {"clBlack", 0x000000},  {"clMaroon", 0x800000}, {"clGreen", 0x008000}, {"clOlive", 0x808000},
    {"clNavy", 0x000080},   {"clPurple", 0x800080}, {"clTeal", 0x008080},   {"clGray", 0x808080},
    {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000},    {"clLime", 0x00FF00},   {"clYellow", 0xFFFF00},
    {"clBlue", 0x0000FF},   {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF},  {"clWhite", 0xFFFFFF},
}};

constexpr char kSeparator = '\x01';

}  // namespace

MsgFont MsgFontFromOptions(const app::UserOptions& options) {
  const app::FontChoice interface_font = app::InterfaceFont();
  MsgFont font;
  font.name = options.msg_font_name.empty() ? interface_font.name : options.msg_font_name;
  font.size = options.msg_font_size > 0 ? options.msg_font_size : interface_font.size;
  font.color = options.msg_font_color;
  font.style = options.msg_font_style;
  return font;
}

std::string MsgFontSpec(const MsgFont& font) {
  std::string spec = font.name;
  spec += kSeparator;
  spec += std::to_string(font.size);
  spec += kSeparator;
  spec += font.color;
  spec += kSeparator;
  spec += font.style;
  return spec;
}

MsgFont ReadMsgFontSpec(std::string_view spec, const MsgFont& own) {
  const std::vector<std::string> parts = app::SplitText(spec, kSeparator, true, 4);
  MsgFont font = own;
  if (!parts[0].empty()) font.name = parts[0];
  int size = 0;
  const auto [end, error] = std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), size);
  // The whole field must parse and lie from 1 to 199. "12pt", "0" and "200" all keep the own size.
  if (error == std::errc() && end == parts[1].data() + parts[1].size() && size > 0 && size < 200)
    font.size = size;
  // An accepted colour is kept as received text, not rewritten into the canonical form.
  if (ColorFromText(parts[2])) font.color = parts[2];
  // Exactly four 0/1 characters: "1010" is taken, while "101" keeps the own style.
  if (parts[3].size() == 4 && parts[3].find_first_not_of("01") == std::string::npos)
    font.style = parts[3];
  return font;
}

FontStyle ReadFontStyle(std::string_view style) {
  // Missing positions read as off, so "1" gives bold only.
  const auto flag = [&](std::size_t i) { return i < style.size() && style[i] == '1'; };
  return FontStyle{flag(0), flag(1), flag(2), flag(3)};
}

std::string FontStyleText(const FontStyle& style) {
  std::string text;
  for (bool on : {style.bold, style.italic, style.underline, style.strike_out}) text += on ? '1' : '0';
  return text;
}

// Names match regardless of case, so "CLRED" gives 0xFF0000.
std::optional<std::uint32_t> ColorFromText(std::string_view text) {
  for (const NamedColor& color : kNamedColors)
    if (app::AsciiLower(text) == app::AsciiLower(color.name)) return color.rgb;
  std::string_view digits = text;
  int base = 10;
  // A leading "$" switches to hex; without it the digits are decimal.
  if (!digits.empty() && digits.front() == '$') {
    digits.remove_prefix(1);
    base = 16;
  }
  if (digits.empty()) return std::nullopt;
  std::uint32_t bgr = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), bgr, base);
  // Trailing characters and values above 24 bits are refused.
  if (error != std::errc() || end != digits.data() + digits.size() || bgr > 0xFFFFFF)
    return std::nullopt;
  // "$00FF8000" parses to bgr 0xFF8000; moving blue and red gives rgb 0x0080FF.
  return ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
}

std::string ColorText(std::uint32_t rgb) {
  // The top byte is dropped before the name lookup.
  rgb &= 0xFFFFFF;
  for (const NamedColor& color : kNamedColors)
    if (color.rgb == rgb) return color.name;
  const std::uint32_t bgr = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "$00";
  // Six hex digits, from shift 20 down to 0, follow "$00", so the result is always nine
  // characters. Rgb 0x0080FF becomes bgr 0xFF8000 and the text "$00FF8000".
  for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(bgr >> shift) & 0xF];
  return text;
}

}  // namespace corvane::contacts
