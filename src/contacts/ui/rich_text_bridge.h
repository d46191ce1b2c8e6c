#pragma once
// Between the rich text of pages (contacts/rich_text.h) and Qt's text
// documents, and the chat fonts as Qt character formats. UI thread only.

#include <QTextCharFormat>
#include <QTextDocument>

#include "contacts/msg_font.h"
#include "contacts/rich_text.h"

namespace corvane::contacts::ui {

RichStyle StyleOfFont(const MsgFont& font);
QTextCharFormat CharFormatOf(const RichStyle& style);
// The document's text runs, paragraph by paragraph (pictures are left out).
RichDocument RichFromDocument(const QTextDocument& document);
// Appends the paragraphs at the end of the document.
void AppendRich(QTextDocument& document, const RichDocument& rich);

}  // namespace corvane::contacts::ui
