#pragma once
// RunLogin for the windowed client: the login window (skipped on the first
// pass when "AutoLogin" is on and server, account and password are all set),
// the login exchange on a worker thread while the tray icon cycles its login
// images, and on failure the notice pop-up and the window again, as often as
// the user tries. Finished(true) once logged in; Finished(false) when the
// window was closed. The UI thread never waits: the window, the tray and every
// timer keep running during the exchange. UI thread only.

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <functional>

#include "app/global_option.h"
#include "app/ui/main_form.h"
#include "app/ui/user_dialogs.h"
#include "net/client_command_dm.h"
#include "net/login_client.h"

namespace corvane::net::ui {

class TLoginForm;

class TLoginRun final : public QObject {
  Q_OBJECT

 public:
  struct Parts {
    TClientCommandDM& dm;
    TLoginClient& client;
    app::TGlobalOption& options;
    app::ui::TMainForm& main_form;
    app::ui::UserDialogs& dialogs;
    std::filesystem::path machine_folder;  // account history
    std::function<void()> start_version_check;
    // "注册" and "忘记密码" on the login window; each gets the window to fill
    // in the account (and log in) when it succeeds.
    std::function<void(TLoginForm& form)> open_registration;
    std::function<void(TLoginForm& form)> open_recovery;
  };

  // Every part must outlive this object.
  explicit TLoginRun(Parts parts, QObject* parent = nullptr);
  ~TLoginRun() override;

  void Start();
  // The login window while it is open, else nullptr.
  TLoginForm* Form() const { return form_.data(); }
  bool Waiting() const { return waiting_; }

 signals:
  void Finished(bool logged_in);

 private:
  void ShowWindow();
  void LoginNow();
  void OnOutcome(LoginOutcome outcome);

  Parts parts_;
  QPointer<TLoginForm> form_;
  bool first_pass_ = true;
  bool waiting_ = false;
};

}  // namespace corvane::net::ui
