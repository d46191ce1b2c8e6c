/*
 * Converts text both ways between Qt documents and the RichDocument paragraph-and-run form, and
 * turns chat font settings into RichStyle values and then into Qt character formats.
 * RichFromDocument and CharFormatOf share the 9-point default size, 24-bit colour and left-margin
 * indent. A document read out and appended again therefore keeps its text styling, while its
 * pictures are dropped.
 */
#include "contacts/ui/rich_text_bridge.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>

namespace corvane::contacts::ui {

RichStyle StyleOfFont(const MsgFont& font) {
  RichStyle style;
  style.font = font.name;
  style.size = font.size;
  // A colour text that does not parse becomes 0, that is, black.
  style.rgb = ColorFromText(font.color).value_or(0);
  const FontStyle flags = ReadFontStyle(font.style);
  style.bold = flags.bold;
  style.italic = flags.italic;
  style.underline = flags.underline;
  style.strike_out = flags.strike_out;
  return style;
}

QTextCharFormat CharFormatOf(const RichStyle& style) {
  QTextCharFormat format;
  if (!style.font.empty()) format.setFontFamilies({QString::fromStdString(style.font)});
  // A size of 0 or below falls back to 9 points, the same default RichFromDocument gives an unset
  // size.
  format.setFontPointSize(style.size > 0 ? style.size : 9);
  format.setForeground(QColor::fromRgb(style.rgb));
  format.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(style.italic);
  format.setFontUnderline(style.underline);
  format.setFontStrikeOut(style.strike_out);
  return format;
}

RichDocument RichFromDocument(const QTextDocument& document) {
  RichDocument rich;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    RichParagraph paragraph;
    paragraph.indent = static_cast<int>(block.blockFormat().leftMargin());
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.isValid() || fragment.charFormat().isImageFormat()) continue;
      const QTextCharFormat format = fragment.charFormat();
      RichStyle style;
      const QStringList families = format.fontFamilies().toStringList();
      style.font = families.isEmpty() ? std::string() : families.front().toStdString();
      // Rounds to the nearest point: 10.6 gives 11 and 10.4 gives 10. An unset size, read as 0,
      // becomes 9.
      style.size = format.fontPointSize() > 0 ? static_cast<int>(format.fontPointSize() + 0.5) : 9;
      // Masks off the alpha byte so only the 24-bit RGB value that CharFormatOf reads back is
      // kept.
      style.rgb = format.foreground().color().rgb() & 0xFFFFFF;
      style.bold = format.fontWeight() >= QFont::Bold;
      style.italic = format.fontItalic();
      style.underline = format.fontUnderline();
      style.strike_out = format.fontStrikeOut();
      QString text = fragment.text();
      // Line breaks inside a block become spaces, and the replacement characters left by embedded
      // objects are removed, so runs hold plain text only.
      text.replace(QChar::LineSeparator, QLatin1Char(' '));
      text.remove(QChar::ObjectReplacementCharacter);
      if (!text.isEmpty()) paragraph.runs.push_back(RichRun{style, text.toStdString()});
    }
    rich.paragraphs.push_back(std::move(paragraph));
  }
  // A document always has one block; an empty one stands for no paragraph.
  if (rich.paragraphs.size() == 1 && rich.paragraphs[0].runs.empty()) rich.paragraphs.clear();
  return rich;
}

void AppendRich(QTextDocument& document, const RichDocument& rich) {
  QTextCursor cursor(&document);
  cursor.movePosition(QTextCursor::End);
  // On an empty document the existing first block takes the first paragraph's format. Inserting a
  // new block there would leave an empty leading paragraph.
  bool first = document.isEmpty();
  for (const RichParagraph& paragraph : rich.paragraphs) {
    QTextBlockFormat block;
    block.setLeftMargin(paragraph.indent);
    if (first) {
      cursor.setBlockFormat(block);
      first = false;
    } else {
      cursor.insertBlock(block);
    }
    for (const RichRun& run : paragraph.runs)
      cursor.insertText(QString::fromStdString(run.text), CharFormatOf(run.style));
  }
}

}  // namespace corvane::contacts::ui
