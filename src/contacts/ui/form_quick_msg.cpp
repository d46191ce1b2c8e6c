/*
 * Edits the quick-reply lines in a single window: the file's lines are shown one per row, and OK
 * splits the text back into lines and saves them, closing the window only if the save succeeds.
 */
#include "contacts/ui/form_quick_msg.h"

#include <QBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "contacts/quick_replies.h"

namespace corvane::contacts::ui {
namespace {

// The one editor; it turns null once the window is deleted on close, and an existing editor keeps
// the file it was opened with.
QPointer<TFormQuickMsg> the_editor;

}  // namespace

TFormQuickMsg::TFormQuickMsg(std::filesystem::path file, QWidget* parent)
    : QWidget(parent, Qt::Window), file_(std::move(file)) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("快速回复消息设置"));
  resize(360, 280);
  auto* layout = new QVBoxLayout(this);
  memo_ = new QPlainTextEdit(this);
  QStringList lines;
  for (const std::string& line : LoadQuickReplies(file_)) lines << QString::fromStdString(line);
  memo_->setPlainText(lines.join(QLatin1Char('\n')));
  layout->addWidget(memo_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("确定(&Y)"), this);
  auto* cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  connect(ok, &QPushButton::clicked, this, [this] {
    if (Accept()) close();
  });
  // Cancel closes without saving.
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
}

TFormQuickMsg* TFormQuickMsg::Open(const std::filesystem::path& file) {
  if (!the_editor) the_editor = new TFormQuickMsg(file);
  the_editor->show();
  the_editor->raise();
  the_editor->activateWindow();
  return the_editor;
}

bool TFormQuickMsg::Accept() {
  std::vector<std::string> lines;
  // Splitting on newlines keeps blank rows, so text ending in a newline saves an empty last line.
  for (const QString& line : memo_->toPlainText().split(QLatin1Char('\n'))) lines.push_back(line.toStdString());
  return SaveQuickReplies(file_, lines);
}

}  // namespace corvane::contacts::ui
