#pragma once
// Message boxes for lofthaul's unattended run: each message is one line on
// stderr, and a question is answered "否" (nothing is given up unasked).

#include <optional>

#include "app/ui/user_dialogs.h"

namespace corvane::updater::ui {

class StderrDialogs final : public app::ui::UserDialogs {
 public:
  void ShowMessage(QWidget* parent, const QString& text, const QString& title, app::ui::MessageIcon icon) override;
  bool Ask(QWidget* parent, const QString& text, const QString& title) override;
  QString ChooseFolder(QWidget* parent, const QString& title, const QString& start) override;
  std::optional<QString> InputText(QWidget* parent, const QString& title, const QString& label,
                                   const QString& preset) override;
  // No file is chosen unattended.
  QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  QString SaveFile(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
};

}  // namespace corvane::updater::ui
