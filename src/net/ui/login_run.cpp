/*
 * Runs the login loop for the windowed client. Start either logs in at once with the saved login
 * or opens the login window. Each accepted window leads to LoginNow, which runs the client's Login
 * on a worker thread. OnOutcome then emits Finished(true), or shows a notice and reopens the
 * window, until a login succeeds or the window is rejected.
 */
#include "net/ui/login_run.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include "app/interface_font.h"
#include "app/ui/form_corvane_msg.h"
#include "app/ui/tray_icon.h"
#include "net/account_texts.h"
#include "net/ui/login_form.h"
#include "net/ui/ui_text.h"
#include "platform/paths.h"

namespace corvane::net::ui {

TLoginRun::TLoginRun(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

// form_ is a QPointer, so it is already null once the window has deleted itself on close, and this
// delete then does nothing.
TLoginRun::~TLoginRun() { delete form_.data(); }

void TLoginRun::Start() {
  parts_.dm.Session().SetLoggedIn(false);
  if (parts_.start_version_check) parts_.start_version_check();
  const app::LoginOptions& login = parts_.options.login;
  // All four must be set: with auto_login on but an empty password, for example, Start shows the
  // window instead.
  const bool saved = login.auto_login && !login.server.empty() && !login.account.empty() && !login.password.empty();
  if (first_pass_ && saved) {
    LoginNow();
  } else {
    ShowWindow();
  }
}

void TLoginRun::ShowWindow() {
  parts_.main_form.ShowLoginTray();
  auto* form = new TLoginForm(parts_.options, parts_.machine_folder, parts_.dialogs);
  // The window frees itself when closed, and form_ only watches it, so nothing else deletes it.
  form->setAttribute(Qt::WA_DeleteOnClose);
  form_ = form;
  connect(form, &TLoginForm::RegisterRequested, this, [this, form] {
    if (parts_.open_registration) parts_.open_registration(*form);
  });
  connect(form, &TLoginForm::RecoveryRequested, this, [this, form] {
    if (parts_.open_recovery) parts_.open_recovery(*form);
  });
  // finished fires for both accept and reject, and form_ is cleared before either branch runs.
  connect(form, &QDialog::finished, this, [this](int result) {
    form_ = nullptr;  // closed; it frees itself
    if (result == QDialog::Accepted) {
      LoginNow();
    } else {
      emit Finished(false);
    }
  });
  form->show();
  form->raise();
  form->activateWindow();
}

void TLoginRun::LoginNow() {
  // Cleared on every attempt, so a failed automatic login falls back to the window rather than
  // retrying by itself.
  first_pass_ = false;
  waiting_ = true;
  app::ui::TMainForm& main = parts_.main_form;
  main.ShowLoginTray();
  main.Tray().SetImageList(app::ui::TrayImages::kLogin);
  main.Tray().SetCycling(true);
  parts_.dm.Servers().SetServerOption(parts_.options.login.server);
  // The account is known now (an automatic login skipped the window that
  // would have read them): its own options decide whether this login asks the
  // server to check the address translation.
  if (!parts_.options.login.account.empty()) {
    const app::FontChoice font = app::InterfaceFont();
    parts_.options.LoadUserOptions(platform::UserFolder(parts_.options.login.account), font.name, font.size);
  }
  parts_.client.SetAutoCheckNat(parts_.options.user.auto_check_nat);

  auto* watcher = new QFutureWatcher<LoginOutcome>(this);
  connect(watcher, &QFutureWatcher<LoginOutcome>::finished, this, [this, watcher] {
    watcher->deleteLater();
    waiting_ = false;
    OnOutcome(watcher->result());
  });
  TLoginClient& client = parts_.client;
  // Account and password are copied for the worker thread, while the client is shared by
  // reference.
  const std::string account = parts_.options.login.account;
  const std::string password = parts_.options.login.password;
  watcher->setFuture(QtConcurrent::run([&client, account, password] { return client.Login(account, password); }));
}

void TLoginRun::OnOutcome(LoginOutcome outcome) {
  app::ui::TMainForm& main = parts_.main_form;
  main.Tray().SetCycling(false);
  if (outcome == LoginOutcome::kOk) {
    emit Finished(true);
    return;
  }
  // kRefused has its own text; every other failed outcome is reported with the no-reply text.
  const std::string_view text = outcome == LoginOutcome::kRefused ? texts::kLoginRefused : texts::kLoginNoReply;
  app::ui::ShowNotice(Q(text), Q(texts::kLoginFailedTitle));
  ShowWindow();
}

}  // namespace corvane::net::ui
