/*
 * Converts RichDocument to and from RTF. WriteRtf walks the paragraphs once, building the body
 * while IndexOf gathers the distinct fonts and colours into tables, then emits the header with
 * those tables ahead of the body. ReadRtf makes one pass over the bytes, saving a ReadState at
 * each '{' and restoring it at '}', while a Reader collects the paragraphs, the font and colour
 * tables and undecoded bytes. Input without the RTF signature goes to ReadPlainLines, which makes
 * one paragraph per line.
 */
#include "contacts/rich_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <optional>

#include "app/text_list.h"
#include "platform/gbk_codec.h"

namespace corvane::contacts {
namespace {

constexpr int kTwipsPerPoint = 20;
constexpr std::size_t kMaxDepth = 64;  // deeper groups are read as one

// --- writing ---

void AppendCodePoint(std::string& out, char32_t c) {
  // Backslash and braces are RTF syntax, so they are escaped; the reader's control-symbol branch
  // turns them back into text.
  if (c == '\\' || c == '{' || c == '}') {
    out += '\\';
    out += static_cast<char>(c);
  } else if (c == '\t') {
    out += "\\tab ";
  } else if (c >= 0x20 && c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x20) {
    // control characters are not text
  } else if (c <= 0xFFFF) {
    out += "\\u" + std::to_string(static_cast<std::int16_t>(c)) + "?";
  } else {
    const char32_t v = c - 0x10000;
    AppendCodePoint(out, 0xD800 + (v >> 10));
    AppendCodePoint(out, 0xDC00 + (v & 0x3FF));
  }
}

// Decodes UTF-8; an invalid byte becomes U+FFFD.
std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation byte or 0xF8 and above gives 0 and is invalid.
    int length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    // A sequence cut off by the end of the text, or with a following byte lacking the 10 prefix,
    // yields one U+FFFD and decoding resumes at the very next byte.
    bool ok = length > 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; ok && k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    if (!ok) {
      points.push_back(0xFFFD);
      ++i;
      continue;
    }
    points.push_back(c);
    i += static_cast<std::size_t>(length);
  }
  return points;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <typename T>
int IndexOf(std::vector<T>& table, const T& value) {
  const auto found = std::find(table.begin(), table.end(), value);
  if (found != table.end()) return static_cast<int>(found - table.begin());
  table.push_back(value);
  return static_cast<int>(table.size() - 1);
}

// --- reading ---

struct ReadState {
  RichStyle style;
  int indent_twips = 0;
  int skip_after_unicode = 1;  // \ucN
  bool skip_group = false;     // a destination we do not show
  int font_index = 0;          // \fN in a font table entry
  // The \red, \green and \blue values of the colour table entry being read.
  int color_component[3] = {0, 0, 0};
};

// Control characters other than the tab are not text: they are never
// written, so no reading keeps them either.
void DropControlCharacters(std::string& text) {
  std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

struct Reader {
  RichDocument document;
  RichParagraph paragraph;
  std::vector<std::string> fonts;           // by \fN index (sparse: resized)
  std::vector<std::uint32_t> colors;        // \cfN, entry 0 = auto
  std::string pending_bytes;                // \'xx bytes awaiting GBK decoding
  char16_t high_surrogate = 0;
  bool in_font_table = false;
  bool in_color_table = false;
  std::string font_name;                    // the font table entry being read
  // Once a '}' pops the stack below this depth the table group has closed, and both table flags
  // are cleared.
  std::size_t table_depth = 0;              // group depth of the open table

  // Bytes from \'xx escapes and raw high bytes wait here so that two-byte GBK characters decode
  // together; a run that does not decode becomes one '?' per byte.
  void FlushBytes(const RichStyle& style) {
    if (pending_bytes.empty()) return;
    const std::optional<std::string> text = platform::TryGbkToUtf8(pending_bytes);
    AddText(text.value_or(std::string(pending_bytes.size(), '?')), style);
    pending_bytes.clear();
  }
  void AddText(std::string text, const RichStyle& style) {
    DropControlCharacters(text);
    if (text.empty()) return;
    // Text whose style equals the last run's is merged into it, so the reader never yields two
    // adjacent runs with the same style.
    if (!paragraph.runs.empty() && paragraph.runs.back().style == style)
      paragraph.runs.back().text += text;
    else
      paragraph.runs.push_back(RichRun{style, text});
  }
  void EndParagraph(int indent_twips) {
    // Twips become whole points by truncation, e.g. \li370 gives 18.
    paragraph.indent = indent_twips / kTwipsPerPoint;
    document.paragraphs.push_back(std::move(paragraph));
    paragraph = RichParagraph{};
  }
  std::string FontName(int index) const {
    // Out-of-range indices, and holes left by resizing the table, give the empty name, the style's
    // default font.
    return index >= 0 && static_cast<std::size_t>(index) < fonts.size() ? fonts[static_cast<std::size_t>(index)]
                                                                         : std::string();
  }
  std::uint32_t Color(int index) const {
    // Index 0 and anything out of range give 0; the writer numbers real colours from 1 after an
    // empty auto entry.
    return index > 0 && static_cast<std::size_t>(index) < colors.size() ? colors[static_cast<std::size_t>(index)] : 0;
  }
};

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

RichDocument ReadPlainLines(std::string_view bytes) {
  // Non-RTF input is taken as UTF-8 when valid, else tried as GBK, else replaced by one '?' per
  // byte.
  const std::string text = platform::IsValidUtf8(bytes)
                               ? std::string(bytes)
                               : platform::TryGbkToUtf8(bytes).value_or(std::string(bytes.size(), '?'));
  RichDocument document;
  for (const std::string& line : app::SplitText(text, '\n', true)) {
    std::string clean = line;
    // Strips the '\r' of CRLF line ends; a line left empty still gives a paragraph, with no runs.
    if (!clean.empty() && clean.back() == '\r') clean.pop_back();
    DropControlCharacters(clean);
    RichParagraph paragraph;
    if (!clean.empty()) paragraph.runs.push_back(RichRun{RichStyle{}, clean});
    document.paragraphs.push_back(std::move(paragraph));
  }
  return document;
}

}  // namespace

bool RichDocument::Empty() const {
  for (const RichParagraph& paragraph : paragraphs)
    for (const RichRun& run : paragraph.runs)
      if (!run.text.empty()) return false;
  return true;
}

std::string RichDocument::PlainText() const {
  std::string text;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    for (const RichRun& run : paragraphs[i].runs) text += run.text;
  }
  return text;
}

std::string WriteRtf(const RichDocument& document) {
  std::vector<std::string> fonts;
  std::vector<std::uint32_t> colors;
  std::string body;
  for (const RichParagraph& paragraph : document.paragraphs) {
    // Each paragraph restates \pard so indents do not carry over; negative indents write 0, and
    // points become twips, e.g. 18 gives \li360.
    body += "\\pard\\li" + std::to_string(std::max(0, paragraph.indent) * kTwipsPerPoint) + " ";
    for (const RichRun& run : paragraph.runs) {
      const RichStyle& s = run.style;
      // Each run is its own group so its formatting ends at its '}'; \fs counts half-points, so 9
      // points writes \fs18, and \cf adds 1 to skip the auto entry at 0.
      body += "{\\f" + std::to_string(IndexOf(fonts, s.font)) + "\\fs" +
              std::to_string(std::clamp(s.size, 1, 1000) * 2) + "\\cf" +
              std::to_string(IndexOf(colors, s.rgb & 0xFFFFFF) + 1);
      if (s.bold) body += "\\b";
      if (s.italic) body += "\\i";
      if (s.underline) body += "\\ul";
      if (s.strike_out) body += "\\strike";
      body += ' ';
      for (char32_t c : CodePoints(run.text)) AppendCodePoint(body, c);
      body += '}';
    }
    body += "\\par\n";
  }
  std::string rtf = "{\\rtf1\\ansi\\ansicpg936\\deff0\\uc1{\\fonttbl";
  // \deff0 names entry 0, so the table always has it; a document without runs gets one entry with
  // an empty name.
  if (fonts.empty()) fonts.emplace_back();
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    rtf += "{\\f" + std::to_string(i) + "\\fnil\\fcharset134 ";
    for (char32_t c : CodePoints(fonts[i]))
      if (c != ';') AppendCodePoint(rtf, c);
    rtf += ";}";
  }
  rtf += "}\n{\\colortbl ;";
  for (std::uint32_t rgb : colors) {
    char entry[48];
    // The packed colour is split back into red, green and blue bytes.
    std::snprintf(entry, sizeof entry, "\\red%u\\green%u\\blue%u;", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF,
                  rgb & 0xFF);
    rtf += entry;
  }
  rtf += "}\n" + body + "}\n";
  return rtf;
}

RichDocument ReadRtf(std::string_view bytes) {
  if (!bytes.starts_with("{\\rtf")) return ReadPlainLines(bytes);
  Reader r;
  std::vector<ReadState> stack;
  ReadState state;
  // Counts down over literal characters and \'xx bytes alike; a '}' clears it.
  int unicode_skip = 0;  // fallback characters still to skip after \uN
  std::size_t i = 0;
  const auto text_char = [&](char c) {
    if (unicode_skip > 0) {
      --unicode_skip;
      return;
    }
    if (state.skip_group) return;
    if (r.in_font_table) {
      if (c == ';') {
        // Indices are capped so a huge \f number cannot grow the table without bound; a name under
        // any other index is discarded at its ';'.
        if (state.font_index >= 0 && state.font_index < 4096) {
          if (r.fonts.size() <= static_cast<std::size_t>(state.font_index))
            r.fonts.resize(static_cast<std::size_t>(state.font_index) + 1);
          // \'xx bytes of a name are in the GBK code page.
          r.fonts[static_cast<std::size_t>(state.font_index)] =
              platform::IsValidUtf8(r.font_name) ? r.font_name
                                                 : platform::TryGbkToUtf8(r.font_name).value_or(std::string());
        }
        r.font_name.clear();
      } else {
        r.font_name += c;
      }
      return;
    }
    if (r.in_color_table) {
      if (c == ';') {
        r.colors.push_back(static_cast<std::uint32_t>((state.color_component[0] & 0xFF) << 16 |
                                                      (state.color_component[1] & 0xFF) << 8 |
                                                      (state.color_component[2] & 0xFF)));
        // Components reset after each ';' so one missing from the next entry reads as 0; the
        // writer's leading ';' thus yields entry 0, which Color never returns.
        state.color_component[0] = state.color_component[1] = state.color_component[2] = 0;
      }
      return;
    }
    // High bytes wait for FlushBytes; the next ASCII character flushes them first, keeping text in
    // order.
    if (static_cast<unsigned char>(c) >= 0x80) {
      r.pending_bytes += c;
      return;
    }
    r.FlushBytes(state.style);
    r.AddText(std::string(1, c), state.style);
  };
  while (i < bytes.size()) {
    const char c = bytes[i];
    if (c == '{') {
      r.FlushBytes(state.style);
      if (stack.size() < kMaxDepth) stack.push_back(state);
      ++i;
      continue;
    }
    if (c == '}') {
      r.FlushBytes(state.style);
      if (!stack.empty()) {
        state = stack.back();
        stack.pop_back();
        if (stack.size() < r.table_depth) r.in_font_table = r.in_color_table = false;
      }
      unicode_skip = 0;
      ++i;
      continue;
    }
    // Raw line breaks are not content in RTF; only \par and \line end a paragraph.
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c != '\\') {
      text_char(c);
      ++i;
      continue;
    }
    // A control word, symbol or hex byte.
    ++i;
    if (i >= bytes.size()) break;
    const char next = bytes[i];
    if (next == '\'') {
      const int high = i + 1 < bytes.size() ? HexDigit(bytes[i + 1]) : -1;
      const int low = i + 2 < bytes.size() ? HexDigit(bytes[i + 2]) : -1;
      i += 3;
      // An escape whose next two characters are not both hex digits is dropped together with them.
      if (high < 0 || low < 0) continue;
      const char byte = static_cast<char>(high * 16 + low);
      if (unicode_skip > 0) {
        --unicode_skip;
        continue;
      }
      if (state.skip_group || r.in_color_table) continue;
      if (r.in_font_table) {
        r.font_name += byte;
        continue;
      }
      r.pending_bytes += byte;
      continue;
    }
    if (!IsLetter(next)) {
      ++i;
      // \* marks an optional destination, so its whole group is skipped until the state saved at
      // its '{' returns.
      if (next == '*') state.skip_group = true;
      else if (next == '\\' || next == '{' || next == '}') text_char(next);
      else if (next == '~') text_char(' ');
      continue;
    }
    std::size_t start = i;
    while (i < bytes.size() && IsLetter(bytes[i])) ++i;
    const std::string_view word = bytes.substr(start, i - start);
    std::optional<int> param;
    start = i;
    if (i < bytes.size() && (bytes[i] == '-' || (bytes[i] >= '0' && bytes[i] <= '9'))) {
      ++i;
      while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - start < 10) ++i;
      int value = 0;
      if (std::from_chars(bytes.data() + start, bytes.data() + i, value).ec == std::errc()) param = value;
    }
    // One space after a control word delimits it and is not text.
    if (i < bytes.size() && bytes[i] == ' ') ++i;
    if (word != "u" && word != "par" && word != "tab" && word != "line") r.FlushBytes(state.style);
    // A toggle without a number, e.g. \b, turns its style on, while \b0 turns it off.
    const int n = param.value_or(1);
    if (word == "fonttbl" || word == "colortbl") {
      (word == "fonttbl" ? r.in_font_table : r.in_color_table) = true;
      r.table_depth = stack.size();
    }
    else if (word == "red" && r.in_color_table) state.color_component[0] = n;
    else if (word == "green" && r.in_color_table) state.color_component[1] = n;
    else if (word == "blue" && r.in_color_table) state.color_component[2] = n;
    else if (word == "f" && r.in_font_table) state.font_index = n;
    else if (word == "f") state.style.font = r.FontName(n);
    else if (word == "fs") state.style.size = std::clamp(n / 2, 1, 1000);
    else if (word == "cf") state.style.rgb = r.Color(n);
    else if (word == "b") state.style.bold = n != 0;
    else if (word == "i") state.style.italic = n != 0;
    else if (word == "ul") state.style.underline = n != 0;
    else if (word == "ulnone") state.style.underline = false;
    else if (word == "strike") state.style.strike_out = n != 0;
    else if (word == "plain") state.style = RichStyle{};
    else if (word == "li") state.indent_twips = n;
    else if (word == "pard") state.indent_twips = 0;
    else if (word == "uc") state.skip_after_unicode = std::clamp(n, 0, 4);
    else if (word == "tab") text_char('\t');
    else if (word == "par" || word == "line") {
      // Inside skipped groups and tables a paragraph end is ignored.
      if (!state.skip_group && !r.in_font_table && !r.in_color_table) {
        r.FlushBytes(state.style);
        r.EndParagraph(state.indent_twips);
      }
    } else if (word == "u" && param && r.in_font_table) {
      AppendUtf8(r.font_name, static_cast<char16_t>(static_cast<std::int16_t>(*param)));
      unicode_skip = state.skip_after_unicode;
    } else if (word == "u" && param) {
      if (!state.skip_group && !r.in_color_table) {
        r.FlushBytes(state.style);
        const char16_t unit = static_cast<char16_t>(static_cast<std::int16_t>(*param));
        std::string utf8;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
          r.high_surrogate = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF && r.high_surrogate != 0) {
          AppendUtf8(utf8, 0x10000 + ((static_cast<char32_t>(r.high_surrogate) - 0xD800) << 10) +
                               (static_cast<char32_t>(unit) - 0xDC00));
          r.high_surrogate = 0;
        } else {
          AppendUtf8(utf8, unit);
          r.high_surrogate = 0;
        }
        r.AddText(utf8, state.style);
      }
      unicode_skip = state.skip_after_unicode;
    } else if (word == "pict" || word == "stylesheet" || word == "info" || word == "header" ||
               word == "footer" || word == "listtable" || word == "themedata" || word == "object") {
      // These destinations carry no visible text; the flag lasts until the '}' that ends them.
      state.skip_group = true;
    }
  }
  r.FlushBytes(state.style);
  // Text after the last \par becomes a final paragraph; input ending in \par gets no extra empty
  // one, so written documents read back with the same paragraph count.
  if (!r.paragraph.runs.empty()) r.EndParagraph(state.indent_twips);
  return r.document;
}

}  // namespace corvane::contacts
