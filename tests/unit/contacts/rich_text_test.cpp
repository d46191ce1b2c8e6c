// Rich text written as RTF and read back: what the writer produces reads the
// same, other writers' common forms read, and anything else never throws.
#include <gtest/gtest.h>

#include <string>

#include "contacts/rich_text.h"

namespace corvane::contacts {
namespace {

// Sample builds a header paragraph, an indented body with every style flag set and holding
// RTF-special characters, a tab, an emoji and non-ASCII text, then an empty paragraph, so one
// round trip covers escaping and empty paragraphs.
RichDocument Sample() {
  RichStyle header{"Noto Sans CJK SC", 9, 0x6A6A6A, false, false, false, false};
  RichStyle body{"Serif", 12, 0xFF0000, true, true, true, true};
  RichDocument document;
  document.paragraphs.push_back({0, {{header, "张三 :(2026-01-02 03:04:05) 说："}}});
  document.paragraphs.push_back({15, {{body, "你好 {\\} tab\there 😀 :)"}}});
  document.paragraphs.push_back({0, {}});
  return document;
}

TEST(RichText, WhatIsWrittenReadsTheSame) {
  const RichDocument document = Sample();
  const std::string rtf = WriteRtf(document);
  EXPECT_TRUE(rtf.starts_with("{\\rtf1"));
  // Non-ASCII text and the emoji must leave the writer as escapes, never as raw bytes.
  for (char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << "RTF is 7-bit text";
  EXPECT_EQ(ReadRtf(rtf), document);
  // PlainText ends each paragraph with a newline except the last, so the empty third paragraph
  // supplies the final newline.
  EXPECT_EQ(ReadRtf(rtf).PlainText(), "张三 :(2026-01-02 03:04:05) 说：\n你好 {\\} tab\there 😀 :)\n");
}

TEST(RichText, EmptyDocument) {
  EXPECT_TRUE(ReadRtf(WriteRtf(RichDocument{})).Empty());
  EXPECT_TRUE(RichDocument{}.Empty());
  EXPECT_FALSE(Sample().Empty());
}

TEST(RichText, OtherWritersCommonForms) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
      "{\\colortbl ;\\red0\\green128\\blue0;}{\\*\\generator Msftedit;}"
      "\\viewkind4\\uc1\\pard\\cf1\\lang2052\\f0\\fs18\\'c4\\'e3\\'ba\\'c3\\b bold\\b0\\par\n"
      "{\\pict\\dibitmap 0123ABCD}\\li300 x\\line y\\par}";
  // The input mixes a GBK code page with hex escapes, a font table, a colour table whose first
  // entry is empty, an ignorable destination, a picture group, an indent and a line break.
  const RichDocument document = ReadRtf(rtf);
  ASSERT_EQ(document.paragraphs.size(), 3u);
  ASSERT_EQ(document.paragraphs[0].runs.size(), 2u);
  EXPECT_EQ(document.paragraphs[0].runs[0].text, "你好");
  EXPECT_EQ(document.paragraphs[0].runs[0].style.font, "宋体");
  // Colour index 1 picks the second table entry, red 0 green 128 blue 0, giving 0x008000.
  EXPECT_EQ(document.paragraphs[0].runs[0].style.rgb, 0x008000u);
  // The \fs control counts half-points, so \fs18 reads as size 9.
  EXPECT_EQ(document.paragraphs[0].runs[0].style.size, 9);
  EXPECT_TRUE(document.paragraphs[0].runs[1].style.bold);
  // The picture group adds no text, and \line starts a new paragraph, so x and y land in separate
  // paragraphs.
  EXPECT_EQ(document.PlainText(), "你好bold\nx\ny");
  // The \li control counts twips, twenty to the point, so 300 reads as indent 15.
  EXPECT_EQ(document.paragraphs[1].indent, 15);
}

TEST(RichText, PlainTextAndBrokenInputRead) {
  // Text that does not open an RTF group is read as plain text, each CRLF ending a paragraph.
  EXPECT_EQ(ReadRtf("line 1\r\nline 2").PlainText(), "line 1\nline 2");
  EXPECT_EQ(ReadRtf("\xC4\xE3").PlainText(), "你");
  // Control characters are dropped from plain text as from rich text, so a
  // page saved again keeps its text.
  const std::string with_controls = std::string("a") + '\0' + "b\x01\tc\x9e\x91";
  EXPECT_EQ(ReadRtf(with_controls).PlainText(), ReadRtf(WriteRtf(ReadRtf(with_controls))).PlainText());
  // NUL and 0x01 are dropped while the tab is kept, and the two trailing high bytes become one
  // three-byte UTF-8 character.
  EXPECT_EQ(ReadRtf(with_controls).PlainText(), "ab\tc\xE7\x80\xBE");
  for (const char* broken : {"{\\rtf", "{\\rtf1 {{{{", "{\\rtf1 \\'", "{\\rtf1 \\u", "{\\rtf1 }}}}} x",
                             "{\\rtf1 \\u-99999999999 \\fs-5 \\cf99 \\f77 x\\par"}) {
    const RichDocument document = ReadRtf(broken);
    (void)WriteRtf(document);
  }
  // Out-of-range size, colour and font controls leave the text itself intact.
  EXPECT_EQ(ReadRtf("{\\rtf1 \\fs-5 \\cf99 \\f77 x\\par").PlainText(), "x");
}

}  // namespace
}  // namespace corvane::contacts
