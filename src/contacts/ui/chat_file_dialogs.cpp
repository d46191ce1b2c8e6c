/*
 * Implements the chat file seam with QFileDialog and supplies the two filter strings;
 * QtChatFileDialogs returns one shared static instance.
 */
#include "contacts/ui/chat_file_dialogs.h"

#include <QFileDialog>

namespace corvane::contacts::ui {
namespace {

class QtDialogs final : public ChatFileDialogs {
 public:
  QString SaveFile(QWidget* parent, const QString& proposed, const QString& filter,
                   const QString& default_suffix) override {
    // A dialog object rather than the static helper, so that a default suffix can be set and the
    // overwrite prompt turned off.
    QFileDialog dialog(parent, QString(), proposed, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(default_suffix);
    // The windows ask themselves before replacing a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Starts with the proposed name filled in.
    dialog.selectFile(proposed);
    // The first selected file, or empty when the dialog is cancelled.
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front()
               : QString();
  }
  QStringList OpenFiles(QWidget* parent, const QString& filter) override {
    // Empty list when cancelled.
    return QFileDialog::getOpenFileNames(parent, QString(), QString(), filter);
  }
};

}  // namespace

QString RtfTxtFilter() { return QStringLiteral("rtf文件 (*.rtf);;txt文件 (*.txt)"); }

QString HistoryFileFilter() {
  return QStringLiteral("Corvane聊天历史记录 (*.hvk);;Corvane聊天临时历史记录 (*.his);;Corvane历史记录 (*.his *.hvk)");
}

ChatFileDialogs& QtChatFileDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

}  // namespace corvane::contacts::ui
