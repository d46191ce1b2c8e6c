// TMainForm: the tray icon's menus and double click, the pending message
// windows, and hiding to the tray.

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QWindowStateChangeEvent>

#include "app/status_names.h"
#include "app/ui/main_form.h"
#include "app/ui/message_window_queue.h"
#include "app/ui/tray_icon.h"
#include "app/ui/widget_raiser.h"

namespace corvane::app::ui {

// Builds both tray menus and installs the login menu first. The status submenu reuses the entries
// of status_actions_ instead of making new actions, so those must already exist when this runs.
void TMainForm::BuildTrayMenus() {
  login_menu_ = new QMenu(this);
  login_menu_->setObjectName(QStringLiteral("loginTrayMenu"));
  login_menu_->addAction(QStringLiteral("放弃登陆(&C)"), this, &TMainForm::AbandonLogin);

  // Turns a pointer to a MainFormHooks member into a slot that reads the member only when the
  // action fires. A hook filled after the menus are built still works, and an empty one does
  // nothing.
  auto hook = [this](const std::function<void()> MainFormHooks::*member) {
    return [this, member] {
      if (hooks_.*member) (hooks_.*member)();
    };
  };
  tray_menu_ = new QMenu(this);
  tray_menu_->setObjectName(QStringLiteral("trayMenu"));
  tray_menu_->addAction(QStringLiteral("岚川(Corvane)主页"), this, hook(&MainFormHooks::open_home_page));
  tray_menu_->addSeparator();
  QMenu* tools = tray_menu_->addMenu(QStringLiteral("常用工具"));
  QAction* options = tools->addAction(QStringLiteral("选项(&O).."), this, hook(&MainFormHooks::open_options));
  options->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  addAction(options);  // Ctrl+O works in the main window too
  tools->addAction(QStringLiteral("个人设置(&S)"), this, hook(&MainFormHooks::personal_settings));
  tools->addSeparator();
  tools->addAction(QStringLiteral("查看聊天记录(&V)"), this, hook(&MainFormHooks::view_chat_history));
  tools->addAction(QStringLiteral("查找联系人(&A)"), this, hook(&MainFormHooks::find_contact));
  QMenu* status = tray_menu_->addMenu(QStringLiteral("我的状态"));
  status->addAction(status_actions_[kStatusOnline]);
  status->addSeparator();
  status->addAction(status_actions_[kStatusBusy]);
  status->addAction(status_actions_[kStatusAway]);
  tray_menu_->addSeparator();
  open_action_ = tray_menu_->addAction(QStringLiteral("打开 Corvane"), this, &TMainForm::RestoreFromTray);
  // Hides directly through QWidget::hide, without HideToTray's logged-in check or its fallback for
  // desktops without a tray.
  hide_action_ = tray_menu_->addAction(QStringLiteral("隐藏 Corvane"), this, &QWidget::hide);
  tray_menu_->addSeparator();
  // Quit sets quit_requested_, so closeEvent runs the shutdown instead of hiding the window to the
  // tray.
  tray_menu_->addAction(QStringLiteral("退出(&X)"), this, &TMainForm::Quit);

  tray_->SetMenu(login_menu_);
}

void TMainForm::ShowLoginTray() {
  tray_->SetMenu(login_menu_);
  tray_->SetImageList(TrayImages::kNormal);
  tray_->SetCycling(false);
  tray_->SetIndex(0);
  tray_->SetVisible(true);
}

// Auto-login is switched off and saved before the process ends, so the next start does not log in
// on its own again.
void TMainForm::AbandonLogin() {
  options_.login.auto_login = false;
  options_.SaveLoginOptions();
  tray_->SetVisible(false);
  Terminate();
}

void TMainForm::ShowMessageWindowQueued(QWidget* window) { queue_->ShowQueued(window); }

// Ignored until startup completes. A waiting message window wins over the main window, and the
// icon is refreshed because ShowOldest may have just restored the normal images.
void TMainForm::OnTrayDoubleClick() {
  if (!startup_complete_) return;
  if (queue_->ShowOldest()) {
    RefreshTrayIcon();
    return;
  }
  if (logged_in_) RestoreFromTray();
}

void TMainForm::RestoreFromTray() {
  if (!logged_in_) return;
  // showNormal comes first because show() alone leaves a minimised window minimised.
  if (isMinimized()) showNormal();
  show();
  RefreshTrayIcon();
  BringToFront(this);
}

void TMainForm::HideToTray() {
  if (!logged_in_) return;
  if (TTrayIcon::Available()) {
    hide();
  } else {
    showMinimized();
  }
}

void TMainForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Reacts only to a change into the minimised state.
  if (event->type() != QEvent::WindowStateChange || !isMinimized()) return;
  // Without a tray a logged-in window stays minimised: the task bar is the
  // only way back to it.
  if (logged_in_ && !TTrayIcon::Available()) return;
  // Minimising hides to the tray while logged in; before login it is undone.
  const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
  // Clears the minimised bit and puts maximised back if it was set before. A window minimised from
  // maximised therefore comes back maximised, not normal.
  setWindowState((windowState() & ~Qt::WindowMinimized) | (before & Qt::WindowMaximized));
  // The hide is queued, so it runs after this state-change handling has finished.
  if (logged_in_) QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
}

}  // namespace corvane::app::ui
