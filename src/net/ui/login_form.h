#pragma once
// The login window ("登陆 Corvane"): account (an editable list from the account
// history, digits only), masked password, "保存口令,下次自动登陆", the "忘记密码"
// link and the log-in, register and close picture buttons. Enter in the
// account box moves to the password box; Enter in the password box logs in.
// Double-clicking "口  令：" opens the server-address window. The window can be
// dragged by any point of its surface.
//
// Log in accepts the dialog, close rejects it; either way the typed login is
// stored in the options, the login file saved and the per-user options of
// that account loaded. Registering and password recovery are signalled to the
// owner of the login run. UI thread only.

#include <QString>
#include <filesystem>

#include "app/global_option.h"
#include "app/ui/skin_form.h"
#include "app/ui/user_dialogs.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace corvane::net::ui {

class TLoginForm final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  // `options` and `dialogs` must outlive the window; the account history is
  // read from `machine_folder`.
  TLoginForm(app::TGlobalOption& options, const std::filesystem::path& machine_folder,
             app::ui::UserDialogs& dialogs, QWidget* owner = nullptr);

  // Fills the boxes from the history and the saved login.
  void LoadFields();
  QString Account() const;
  QString Password() const;
  bool AutoLogin() const;
  // After a password recovery or a registration: takes these values.
  void SetLogin(const QString& account, const QString& password, bool auto_login);

  // The log-in button and Enter in the password box: an empty account is
  // refused with a message; otherwise the dialog is accepted.
  void TryLogin();
  // The server-address window (double click on "口  令：").
  void OpenServerWindow();

 signals:
  void RegisterRequested();
  void RecoveryRequested();

 protected:
  void done(int result) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  void UpdateLoginButton();
  void StoreFields();

  app::TGlobalOption& options_;
  std::filesystem::path machine_folder_;
  app::ui::UserDialogs& dialogs_;
  QComboBox* account_;
  QLineEdit* password_;
  QCheckBox* auto_login_;
  QLabel* password_label_;
  QLabel* forgot_;
  QWidget* login_button_ = nullptr;
  QPoint drag_offset_;
};

}  // namespace corvane::net::ui
