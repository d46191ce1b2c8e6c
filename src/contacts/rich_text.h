#pragma once
// The rich text of chat conversations and history pages: paragraphs of runs,
// each run one font, size, colour and style. Written as RTF (every
// non-ASCII character as \u, so the file reads the same under any code
// page) and read back from RTF: the reader understands what the writer
// produces plus the common control words of other writers (\'xx bytes in
// the GBK code page, \tab, \line, \plain, \ulnone ...); groups it does not
// know are skipped, and text that is not RTF reads as plain lines.
// Pure functions; safe from any thread. Bad input never throws.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::contacts {

struct RichStyle {
  std::string font;  // family name; empty: the reader's default
  int size = 9;      // points
  std::uint32_t rgb = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  bool operator==(const RichStyle&) const = default;
};

struct RichRun {
  RichStyle style;
  std::string text;  // UTF-8, no line breaks
  bool operator==(const RichRun&) const = default;
};

struct RichParagraph {
  int indent = 0;  // left indent in points
  std::vector<RichRun> runs;
  bool operator==(const RichParagraph&) const = default;
};

struct RichDocument {
  std::vector<RichParagraph> paragraphs;
  bool operator==(const RichDocument&) const = default;
  bool Empty() const;
  // The text, paragraphs joined by "\n".
  std::string PlainText() const;
};

std::string WriteRtf(const RichDocument& document);
RichDocument ReadRtf(std::string_view bytes);

}  // namespace corvane::contacts
