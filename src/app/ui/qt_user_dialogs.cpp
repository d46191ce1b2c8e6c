/*
 * Implements UserDialogs with Qt's static QMessageBox, QFileDialog and QInputDialog calls. Each is
 * modal over the given parent and returns the user's answer directly.
 */
#include "app/ui/qt_user_dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace corvane::app::ui {

void QtUserDialogs::ShowMessage(QWidget* parent, const QString& text, const QString& title,
                                MessageIcon icon) {
  // Each MessageIcon case maps to one box kind, and the button the user pressed is discarded.
  switch (icon) {
    case MessageIcon::kInformation: QMessageBox::information(parent, title, text); break;
    case MessageIcon::kWarning: QMessageBox::warning(parent, title, text); break;
    case MessageIcon::kError: QMessageBox::critical(parent, title, text); break;
  }
}

bool QtUserDialogs::Ask(QWidget* parent, const QString& text, const QString& title) {
  // Any answer other than Yes, including closing the box, gives false.
  return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString QtUserDialogs::ChooseFolder(QWidget* parent, const QString& title, const QString& start) {
  // Gives an empty string when the picker is cancelled.
  return QFileDialog::getExistingDirectory(parent, title, start);
}

std::optional<QString> QtUserDialogs::InputText(QWidget* parent, const QString& title, const QString& label,
                                                const QString& preset) {
  bool ok = false;
  const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, preset, &ok);
  // Cancel gives nullopt, so an empty text that was confirmed stays distinct from cancelling.
  if (!ok) return std::nullopt;
  return text;
}

QString QtUserDialogs::OpenFile(QWidget* parent, const QString& title, const QString& start) {
  // Gives an empty string when cancelled.
  return QFileDialog::getOpenFileName(parent, title, start);
}

QString QtUserDialogs::SaveFile(QWidget* parent, const QString& title, const QString& proposed,
                                const QString& filter) {
  // The filter limits the listed files, and cancelling gives an empty string.
  return QFileDialog::getSaveFileName(parent, title, proposed, filter);
}

}  // namespace corvane::app::ui
