#pragma once
// Password recovery ("忘记密码"): the account, the security question and its
// answer, and the new password twice. "确定(&Y)" checks the form, then sets the
// new password on a worker thread (the window is disabled meanwhile) and
// reports the outcome; on success PasswordChanged carries the account and the
// new password and the window closes with OK. UI thread only.

#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"
#include "net/client_command_dm.h"

class QComboBox;
class QLineEdit;

namespace corvane::net::ui {

class TFormSetNewPas final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  // `dm` and `dialogs` must outlive the window.
  TFormSetNewPas(TClientCommandDM& dm, app::ui::UserDialogs& dialogs, QWidget* owner = nullptr);

  void Confirm();
  bool Waiting() const { return waiting_; }

 signals:
  void PasswordChanged(const QString& account, const QString& password);

 private:
  TClientCommandDM& dm_;
  app::ui::UserDialogs& dialogs_;
  QLineEdit* account_;
  QComboBox* question_;
  QLineEdit* answer_;
  QLineEdit* password_;
  QLineEdit* confirmation_;
  bool waiting_ = false;
};

}  // namespace corvane::net::ui
