#pragma once
// TMainForm: the main window's shell. A window without a system frame, sized
// from eight edge handles, at least 500 x 400; its pages (friends, search,
// shares, transfers, player, radio, web) belong to their own parts and are
// empty placeholders until those exist. Around them: the status strip, the
// status menu, the tray icon and its two menus, the pending message windows,
// the heartbeat and points timers, and the shutdown sequence.
//
// Minimising or closing the window from the desktop hides it to the tray while
// logged in (before login both are ignored); "退出(&X)" (Quit) closes it for
// real and starts the shutdown. The slots named after window messages are
// what background threads and handlers reach through queued calls.
// UI thread only.

#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <memory>

#include "app/global_option.h"
#include "app/ui/main_form_hooks.h"
#include "app/ui/user_dialogs.h"
#include "app/window_geometry.h"
#include "app/will_close_app_thd.h"

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;

namespace corvane::app::ui {

class TMessageWindowQueue;
class TStatusStrip;
class TTrayIcon;

class TMainForm final : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinWidth = 500;
  static constexpr int kMinHeight = 400;
  static constexpr int kPointsPeriodMs = 3600000;
  static constexpr int kPointsPerPeriod = 5;
  static constexpr int kMaintenanceDelayMs = 120000;
  static constexpr int kWatchdogSeconds = 5;
  static constexpr int kPlayerPanelHeight = 55;
  static constexpr int kAddContactCommand = 31;
  static constexpr int kPersonalSettingsCommand = 60;
  static constexpr int kAddUserCommand = 70;

  // `options`, `hooks` and `dialogs` must outlive the window.
  TMainForm(TGlobalOption& options, const MainFormHooks& hooks, UserDialogs& dialogs,
            QWidget* parent = nullptr);
  ~TMainForm() override;

  // --- The session, as login and its followers set it ---
  void SetLoggedIn(bool on);  // also picks the tray menu
  bool LoggedIn() const { return logged_in_; }
  void SetOwnIdentity(const QString& account, const QString& nick);
  void SetOwnStatus(int status);
  int OwnStatus() const { return own_status_; }
  // The personal domain's address, empty when none.
  void SetDomainAddress(const QString& address);
  void SetPoints(long long points);
  long long Points() const { return points_; }
  void SetTransferCounts(int downloads, int uploads);
  // Reads the placement file now and writes it back at shutdown.
  void SetGeometryFile(const std::filesystem::path& file);
  // A chat window closed at `placed`: kept as "ChatFrm*" with the main
  // window's placement at shutdown.
  void RecordChatGeometry(const QRect& placed);

  bool StartupComplete() const { return startup_complete_; }
  bool Closing() const { return closing_; }
  bool DuplicateLogin() const { return duplicate_login_; }

  // --- Status ---
  // The status menu's choice: nothing when unchanged; 0 is sent without
  // waiting and applied at once; any other number waits for the server on a
  // worker thread and applies only when it confirms.
  void ChangeStatus(int status);
  bool StatusRequestPending() const { return status_requests_ > 0; }

  // --- Tray and pending windows ---
  TTrayIcon& Tray() { return *tray_; }
  TMessageWindowQueue& MessageQueue() { return *queue_; }
  // ShowMessageWindowQueued.
  void ShowMessageWindowQueued(QWidget* window);
  // The tray icon's double click.
  void OnTrayDoubleClick();
  // The tray for logging in: the login menu, shown, index 0, not cycling.
  void ShowLoginTray();
  // Shows the window from the tray ("打开 Corvane").
  void RestoreFromTray();
  // Hides the window to the tray while logged in; on a desktop without a
  // tray it is minimised instead, so the task bar still brings it back.
  void HideToTray();

  // "退出(&X)": closes the window, which starts the shutdown.
  void Quit();

  // The status strip, the page stack, the menus and actions (for the parts that
  // fill them, and tests).
  TStatusStrip& Strip() { return *strip_; }
  QTabWidget& Pages() { return *pages_; }
  // The panel the player strip fills (55 pixels high, under the caption bar).
  QWidget& PlayerPanel() { return *player_panel_; }
  // The panel under the pages (the cover-song space docks there), hidden
  // while empty.
  QWidget& PanelBelowPages() { return *below_pages_panel_; }
  // The window's own menu (parts add their commands).
  QMenu* MainMenu() const { return main_menu_; }
  // The main menu's "设置" submenu, made on first use after "我的状态".
  QMenu* SettingsMenu();
  // The main menu's "帮助" submenu, made on first use before "关于...(&A)".
  QMenu* HelpMenu();
  // What the caption names while `page` is in front, instead of its tab
  // caption (the browser's page title). Empty gives the tab caption back.
  void SetPageTitle(QWidget* page, const QString& title);
  QMenu* LoginTrayMenu() const { return login_menu_; }
  QMenu* TrayMenu() const { return tray_menu_; }
  QMenu* StatusMenu() const { return status_menu_; }
  QAction* StatusAction(int status) const;
  QTimer* HeartbeatTimer() const { return heartbeat_timer_; }
  QTimer* PointsTimer() const { return points_timer_; }
  QTimer* MaintenanceTimer() const { return maintenance_timer_; }

 public slots:
  // The window messages of background threads and handlers.
  void OnOnlineCounters(long long users, long long files);  // 1121
  void OnPointsChanged(long long total);                    // 1154
  void OnDuplicateLogin();                                  // 1049
  void OnMaintenance();                                     // 1138
  void OnOpenText(const QString& text);                     // 1153
  void OnNatTypeChanged(int nat_type);                      // 1142
  void OnSystemMessage();                                   // 1143
  void OnNewVersion();                                      // 1129
  // 1113: the server's user-interface command (kind, text). Kinds 31, 60
  // and 70 open the add-contact, personal-settings and add-user windows;
  // the rest belong to the pages. The window then comes back from the tray.
  void OnUiCommand(int kind, const QString& text);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildFrame();
  QWidget* BuildTitleBar();
  void BuildPages();
  void BuildActions();
  void BuildTrayMenus();

  void RefreshStrip();
  void RefreshTrayIcon();
  // The window's caption and its caption label.
  void SetCaption(const QString& caption);
  // "Corvane(岚川) - " and the page in front.
  void RefreshPageCaption();
  void FirstShow();
  void HeartbeatTick();
  void PointsTick();
  void AbandonLogin();
  // hooks_.terminate, else KillOwnProcess.
  void Terminate();

  // The shutdown steps; false when refused (share list being submitted).
  bool Shutdown(bool check_share_submission);
  void SaveGeometry();

  TGlobalOption& options_;
  const MainFormHooks& hooks_;
  UserDialogs& dialogs_;

  TTrayIcon* tray_;
  TMessageWindowQueue* queue_;
  TStatusStrip* strip_ = nullptr;
  QTabWidget* pages_ = nullptr;
  QWidget* player_panel_ = nullptr;
  QWidget* below_pages_panel_ = nullptr;
  QLabel* caption_ = nullptr;
  QMenu* main_menu_ = nullptr;
  QMenu* status_menu_ = nullptr;
  QMenu* login_menu_ = nullptr;
  QMenu* tray_menu_ = nullptr;
  QAction* status_actions_[5] = {};
  QAction* open_action_ = nullptr;
  QAction* hide_action_ = nullptr;
  QAction* about_action_ = nullptr;
  QHash<QWidget*, QString> page_titles_;
  QTimer* heartbeat_timer_;
  QTimer* points_timer_;
  QTimer* maintenance_timer_;

  QString account_;
  QString nick_;
  QString domain_address_;
  int own_status_ = 0;
  int nat_type_ = 0;
  long long points_ = 0;
  int status_requests_ = 0;
  bool logged_in_ = false;
  bool first_shown_ = false;
  bool startup_complete_ = false;
  bool closing_ = false;
  bool duplicate_login_ = false;
  bool quit_requested_ = false;  // Quit() asked for the close in progress
  bool restart_after_close_ = false;
  std::filesystem::path geometry_file_;
  TWindowGeometry geometry_;
  std::unique_ptr<TWillCloseAppThd> watchdog_;
};

}  // namespace corvane::app::ui
