/*
 * Declares the UserDialogs implementation backed by Qt's standard dialogs; each method blocks
 * until the user answers.
 */
#pragma once
// The desktop's own message boxes and folder picker.

#include "app/ui/user_dialogs.h"

namespace corvane::app::ui {

// It holds no state, so one instance can serve every window.
class QtUserDialogs final : public UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& text, const QString& title,
                   MessageIcon icon) override;
  bool Ask(QWidget* parent, const QString& text, const QString& title) override;
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
  // nullopt means cancelled, while an empty text means the user confirmed an empty entry.
  std::optional<QString> InputText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& preset) override;
  QString OpenFile(QWidget* parent, const QString& title, const QString& start) override;
  QString SaveFile(QWidget* parent, const QString& title, const QString& proposed,
                   const QString& filter) override;
};

}  // namespace corvane::app::ui
