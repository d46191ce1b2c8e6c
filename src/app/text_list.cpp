/*
 * Byte-level helpers over UTF-8 strings, and some GBK wire bytes: trimming, splitting, cutting at
 * separators or character counts, lookups, checksums and a script-word filter. UTF-8 character
 * boundaries are found by skipping continuation bytes (10xxxxxx), not by decoding.
 * NeutraliseScript runs ReplaceAll once for each table pair, in table order.
 */
#include "app/text_list.h"

#include <algorithm>
#include <array>
#include <utility>

namespace corvane::app {
namespace {

// Treats every byte up to 0x20 as blank, so NUL, tabs, newlines and the other control bytes are
// all trimmed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Length of the text without its last UTF-8 character (continuation bytes are
// 10xxxxxx). A stray continuation run goes with the lead byte before it.
std::size_t WithoutLastCharacter(std::string_view text) {
  std::size_t end = text.size();
  if (end == 0) return 0;
  --end;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return end;
}

// Applied in this order; later pairs see the output of earlier ones.
constexpr std::array<std::pair<std::string_view, std::string_view>, 46> kScriptReplacements = {{
    {"<script language:='javascript'>", ""},
    {"<script language:=javascript>", ""},
    {"<script language:='vbscript'>", ""},
    {"<script language:=vbscript>", ""},
    {"</script>", ""},
    {"document.cookie", "."},
    {"javascript:", "javascript "},
    {"vbscript:", "vbscript "},
    {"javascript :", "javascript "},
    {"vbscript :", "vbscript "},
    {"</script>", ""},
    {"script", "&#115;cript"},
    {"SCRIPT", "&#083;CRIPT"},
    {"Script", "&#083;cript"},
    {"object", "&#111;bject"},
    {"OBJECT", "&#079;BJECT"},
    {"Object", "&#079;bject"},
    {"applet", "&#097;pplet"},
    {"APPLET", "&#065;PPLET"},
    {"Applet", "&#065;pplet"},
    {"embed", "&#101;mbed"},
    {"EMBED", "&#069;MBED"},
    {"Embed", "&#069;mbed"},
    {"event", "&#101;vent"},
    {"EVENT", "&#069;VENT"},
    {"Event", "&#069;vent"},
    {"document", "&#100;ocument"},
    {"DOCUMENT", "&#068;OCUMENT"},
    {"Document", "&#068;ocument"},
    {"cookie", "&#099;ookie"},
    {"COOKIE", "&#067;OOKIE"},
    {"Cookie", "&#067;ookie"},
    {"form", "&#102;orm"},
    {"FORM", "&#070;ORM"},
    {"Form", "&#070;orm"},
    {"iframe", "i&#102;rame"},
    {"IFRAME", "I&#070;RAME"},
    {"Iframe", "I&#102;rame"},
    {"textarea", "&#116;extarea"},
    {"TEXTAREA", "&#84;EXTAREA"},
    {"Textarea", "&#84;extarea"},
    {"on", "&#111;n"},
    {"ON", "&#079;N"},
    {"On", "&#079;n"},
    {"instr", "i_nstr"},
    {"InStr", "I_nStr"},
}};

// Works for both entry types because each converts to string_view. It returns the first match, so
// duplicate entries give the lower index.
template <typename Entry>
int IndexIn(std::string_view text, std::span<const Entry> entries) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (std::string_view(entries[i]) == text) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  if (from.empty()) return text;
  // The next search starts after the inserted text, so a `to` that contains `from` is not scanned
  // again: ReplaceAll("aa", "a", "aa") gives "aaaa".
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::vector<std::string> SplitText(std::string_view text, char separator, bool keep_empty,
                                   std::size_t pad_to) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, start)) {
    // A separator at the very start makes an empty first piece, which is kept only with
    // keep_empty.
    if (at > start || keep_empty) pieces.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  // A trailing separator leaves start at the end, so no final empty piece is added, even with
  // keep_empty: "a," gives {a}.
  if (start < text.size()) pieces.emplace_back(text.substr(start));
  // resize fills the missing entries with empty strings; a longer result is not cut.
  if (pieces.size() < pad_to) pieces.resize(pad_to);
  return pieces;
}

std::string AfterLast(std::string_view text, char separator) {
  const std::size_t at = text.rfind(separator);
  if (at == std::string_view::npos) return {};
  return Trimmed(text.substr(at + 1));
}

std::string BeforeLast(std::string_view text, char separator) {
  const std::size_t at = text.rfind(separator);
  return Trimmed(text.substr(0, at == std::string_view::npos ? WithoutLastCharacter(text) : at));
}

std::string BeforeParen(std::string_view text) { return std::string(text.substr(0, text.find('('))); }

std::string UrlBaseName(std::string_view address) {
  const std::size_t slash = address.rfind('/');
  std::string_view name = slash == std::string_view::npos ? address : address.substr(slash + 1);
  return std::string(name.substr(0, name.rfind('.')));
}

int IndexOfText(std::string_view text, std::span<const std::string> entries) {
  return IndexIn(text, entries);
}

int IndexOfText(std::string_view text, std::span<const std::string_view> entries) {
  return IndexIn(text, entries);
}

std::string AsciiLower(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

std::string PathCheckValue(std::string_view wire_bytes) {
  if (wire_bytes.empty()) return {};
  std::uint64_t sum = 0;
  // The loop stops before the last byte. For "ABC", s = 65 + 66 = 131, giving 26 + 18 + 16 = "60";
  // a one-byte text gives "0".
  for (std::size_t i = 0; i + 1 < wire_bytes.size(); ++i) sum += static_cast<unsigned char>(wire_bytes[i]);
  return std::to_string(sum / 5 + sum / 7 + sum / 8);
}

std::uint64_t LowerByteSum(std::string_view gbk_bytes) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < gbk_bytes.size();) {
    const auto byte = static_cast<unsigned char>(gbk_bytes[i]);
    // A lead byte 0x81-0xFE starts a character of two bytes, or of four when the
    // second byte is a digit (GB18030); none of its bytes is lowered.
    std::size_t length = 1;
    // A lead byte in the last position has no second byte, so it counts alone with its raw value.
    if (byte >= 0x81 && byte <= 0xFE && i + 1 < gbk_bytes.size()) {
      const auto second = static_cast<unsigned char>(gbk_bytes[i + 1]);
      length = (second >= '0' && second <= '9') ? 4 : 2;
    }
    if (length == 1) {
      sum += (byte >= 'A' && byte <= 'Z') ? byte - 'A' + 'a' : byte;
      ++i;
      continue;
    }
    // min clips a character that is cut off at the end of the text, so the loop never reads past
    // the end.
    for (std::size_t end = std::min(i + length, gbk_bytes.size()); i < end; ++i) {
      sum += static_cast<unsigned char>(gbk_bytes[i]);
    }
  }
  return sum;
}

std::string FirstChars(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < text.size() && chars < count; ++chars) {
    // Each pass steps over one lead byte and then its continuation bytes; a count of 0 gives "".
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

std::size_t CharCount(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string StripFileNameChars(std::string_view text) {
  constexpr std::string_view kForbidden = "\\/:*?\"<>|";
  std::string kept;
  for (char c : text) {
    // Every forbidden character is ASCII, and all bytes of a multi-byte UTF-8 character are 0x80
    // or above, so such characters are never split.
    if (kForbidden.find(c) == std::string_view::npos) kept += c;
  }
  return kept;
}

std::string NeutraliseScript(std::string_view html) {
  std::string text(html);
  // Each pair passes over the whole text in table order, so later pairs rewrite the output of
  // earlier ones: "javascript:" first becomes "javascript ", and then "script" turns it into
  // "java&#115;cript ".
  for (const auto& [from, to] : kScriptReplacements) text = ReplaceAll(std::move(text), from, to);
  return text;
}

}  // namespace corvane::app
