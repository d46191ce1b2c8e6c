// TMainForm: closing, the shutdown sequence, server maintenance and the
// duplicate-login notice.

#include <QCloseEvent>
#include <QTimer>

#include "app/process.h"
#include "app/status_names.h"
#include "app/ui/main_form.h"
#include "app/ui/tray_icon.h"

namespace corvane::app::ui {

void TMainForm::Quit() {
  quit_requested_ = true;
  close();
  quit_requested_ = false;
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  if (!quit_requested_) {
    // The desktop's close: to the tray while logged in, ignored before.
    event->ignore();
    HideToTray();
    return;
  }
  if (Shutdown(true)) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool TMainForm::Shutdown(bool check_share_submission) {
  if (closing_) return true;
  if (check_share_submission && hooks_.share_list_submitting && hooks_.share_list_submitting()) {
    dialogs_.ShowMessage(this, QStringLiteral("正在提交增加的文件列表到服务器,请稍后再关闭退出!"),
                         QStringLiteral("不能退出"), MessageIcon::kInformation);
    return false;
  }
  if (hooks_.stop_transfers) hooks_.stop_transfers();
  heartbeat_timer_->stop();
  points_timer_->stop();
  maintenance_timer_->stop();
  tray_->SetVisible(false);
  hide();
  // From here on the process ends within the watchdog's time, whatever hangs.
  watchdog_ = std::make_unique<TWillCloseAppThd>(kWatchdogSeconds, hooks_.terminate);

  if (logged_in_) {
    if (hooks_.close_chat_windows) hooks_.close_chat_windows();
    if (!duplicate_login_ && hooks_.send_offline) hooks_.send_offline(true);
    own_status_ = kStatusOffline;
    closing_ = true;
    tray_->SetVisible(false);
    // What is kept is written before the transport closes: closing may wait
    // on requests still in flight, and the watchdog does not wait for them.
    SaveGeometry();
    if (hooks_.save_state) hooks_.save_state();
    if (hooks_.close_transport) hooks_.close_transport();
  }
  closing_ = true;

  if (restart_after_close_ && hooks_.restart_program) hooks_.restart_program();
  if (hooks_.start_waiting_upgrade) hooks_.start_waiting_upgrade();
  Terminate();
  return true;
}

void TMainForm::SaveGeometry() {
  if (geometry_file_.empty()) return;
  const QRect placed = normalGeometry();
  geometry_.main_left = placed.left();
  geometry_.main_top = placed.top();
  geometry_.main_width = placed.width();
  geometry_.main_height = placed.height();
  geometry_.Save(geometry_file_);
}

void TMainForm::Terminate() {
  if (hooks_.terminate) {
    hooks_.terminate();
  } else {
    KillOwnProcess();
  }
}

void TMainForm::OnMaintenance() {
  // The two minutes count from the notice, whether or not its box is closed.
  maintenance_timer_->start();
  dialogs_.ShowMessage(this, QStringLiteral("岚川服务器进行维护,2分钟后将关闭岚川并重新登录,请处理好您的下载!"),
                       QStringLiteral("岚川维护"), MessageIcon::kInformation);
}

void TMainForm::OnDuplicateLogin() {
  heartbeat_timer_->stop();
  duplicate_login_ = true;
  tray_->ShowBalloon(QStringLiteral("帐号登录重复!"),
                     QStringLiteral("帐名： ") + account_ + QStringLiteral(" 在另一台计算机上登录!") +
                         QStringLiteral("\n注：系统将关掉您的一些与服务器的操作,但您另可与您的好友进行通讯"));
}

}  // namespace corvane::app::ui
