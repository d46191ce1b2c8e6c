/*
 * Builds the window that shows one system message. ParseSystemMessage reads its date, font
 * description and text from a run of fields. The constructor merges that font description with the
 * fallback, part by part, into a font and a colour, and lays out the labels and a read-only text
 * box. showEvent then applies the stored font and colour to the text box.
 */
#include "net/ui/system_info_form.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include "net/command_record.h"
#include "net/wire_text.h"

namespace corvane::net::ui {
namespace {

// A colour name of the chat font options ("clGreen", "$00BBGGRR").
QColor ColourOf(const QString& name) {
  // Names match case-insensitively, so "CLRED" gives red.
  static const std::pair<const char*, QColor> kNamed[] = {
      {"clBlack", Qt::black}, {"clMaroon", QColor(128, 0, 0)}, {"clGreen", QColor(0, 128, 0)},
      {"clOlive", QColor(128, 128, 0)}, {"clNavy", QColor(0, 0, 128)}, {"clPurple", QColor(128, 0, 128)},
      {"clTeal", QColor(0, 128, 128)}, {"clGray", QColor(128, 128, 128)}, {"clSilver", QColor(192, 192, 192)},
      {"clRed", Qt::red}, {"clLime", Qt::green}, {"clYellow", Qt::yellow}, {"clBlue", Qt::blue},
      {"clFuchsia", Qt::magenta}, {"clAqua", Qt::cyan}, {"clWhite", Qt::white}};
  for (const auto& [known, colour] : kNamed) {
    if (name.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) return colour;
  }
  bool ok = false;
  // Any other text is read as a number: hex after "$", decimal otherwise. Text that fails to parse
  // gives black.
  const uint bgr = name.startsWith('$') ? name.mid(1).toUInt(&ok, 16) : name.toUInt(&ok);
  // The number holds blue, green and red from the high byte to the low, so "$000000FF" gives red
  // 255 and "$00FF0000" gives blue 255.
  if (ok) return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
  return Qt::black;
}

}  // namespace

SystemMessage ParseSystemMessage(std::string_view fields) {
  FieldList list;
  SplitFields(fields, list);
  auto text = [&list](std::int32_t tag) { return QString::fromStdString(FromWireText(FindFieldText(list, tag))); };
  // Missing fields come back as empty text. Wire text is converted from GBK to UTF-8 first.
  return {text(86), text(88), text(89)};
}

TSystemInfoForm::TSystemInfoForm(const SystemMessage& message, const QString& fallback_font)
    : TSkinForm(nullptr), memo_(new QTextEdit) {
  setObjectName(QStringLiteral("systemInfoForm"));
  setWindowTitle(QStringLiteral("系统消息"));
  setAttribute(Qt::WA_DeleteOnClose);

  const QStringList given = message.font.split(',');
  const QStringList own = fallback_font.split(',');
  // Each comma-separated part comes from the message unless it is missing or blank after trimming.
  // Then the same part of the fallback is used, or empty text when the fallback is too short as
  // well.
  auto part = [&](int i) { return (i < given.size() && !given[i].trimmed().isEmpty()) ? given[i].trimmed() : own.value(i).trimmed(); };
  font_ = QFont(part(0));
  const QString style = part(2);
  // The style part is a flag string: "1010" gives bold and underline, but not italic or
  // strike-out. A short string leaves the remaining flags off.
  auto flag = [&style](int i) { return i < style.size() && style[i] == '1'; };
  font_.setBold(flag(0));
  font_.setItalic(flag(1));
  font_.setUnderline(flag(2));
  font_.setStrikeOut(flag(3));
  // A size that is not a positive number, such as empty text, keeps the font's default size.
  const int size = part(3).toInt();
  if (size > 0) font_.setPointSize(size);
  colour_ = ColourOf(part(1));

  auto* date = new QLabel(message.date);
  date->setObjectName(QStringLiteral("systemDate"));
  memo_->setObjectName(QStringLiteral("systemText"));
  memo_->setReadOnly(true);
  memo_->setPlainText(message.text);
  auto* close_button = new QPushButton(QStringLiteral("关闭(&C)"));
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);

  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("来自：")), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("系统公告")), 0, 1);
  grid->addWidget(date, 0, 2, Qt::AlignRight);
  grid->addWidget(new QLabel(QStringLiteral("呢称：")), 1, 0);
  grid->addWidget(new QLabel(QStringLiteral("系统管理员")), 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("消息内容：")), 2, 0, 1, 3);
  grid->addWidget(memo_, 3, 0, 1, 3);
  grid->addWidget(close_button, 4, 2, Qt::AlignRight);
  resize(360, 260);
}

void TSystemInfoForm::showEvent(QShowEvent* event) {
  // The message's own font, set after the interface font went on every control.
  memo_->setFont(font_);
  QPalette palette = memo_->palette();
  palette.setColor(QPalette::Text, colour_);
  memo_->setPalette(palette);
  TSkinForm::showEvent(event);
}

}  // namespace corvane::net::ui
