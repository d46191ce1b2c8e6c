/*
 * Builds and drives the main window: a frameless widget with a ring of eight sizing handles around
 * a body. The body holds a title bar, a player panel, the tabbed pages, a hidden panel below them
 * and a status strip. Both status menus share one checkable action per status; any change except
 * going offline asks a hook on a worker thread and is applied only when that hook returns true.
 * Outside work is reached through the MainFormHooks callbacks, each called only when set. The
 * first show while logged in runs FirstShow, which starts the heartbeat and points timers; the
 * maintenance timer, when it fires, flags a restart and shuts down.
 */
#include "app/ui/main_form.h"

#include <QAction>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>

#include "app/interface_font.h"
#include "app/status_names.h"
#include "app/ui/apply_font.h"
#include "app/ui/frame_edge.h"
#include "app/ui/hot_spot_image.h"
#include "app/ui/message_window_queue.h"
#include "app/ui/picture_button.h"
#include "app/ui/status_strip.h"
#include "app/ui/tray_icon.h"

namespace corvane::app::ui {
namespace {

// The caption bar: dragging it moves the window through the desktop.
class TitleBar final : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // startSystemMove lets the desktop move the frameless window; without a native window the press
  // is ignored.
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
      window()->windowHandle()->startSystemMove();
    }
  }
};

// The pages of the later parts, in tab order: the built-in browser first,
// then the four of file sharing (the friend tree sits on "好友共享", beside
// the friend's shares).
constexpr std::pair<const char*, const char*> kPages[] = {
    {"webPage", "导航页面"},  {"searchPage", "文件搜索"}, {"friendsPage", "好友共享"},
    {"transfersPage", "传输管理"}, {"sharesPage", "共享管理"}, {"playerPage", "播放器"},
    {"radioPage", "电台"}};

}  // namespace

TMainForm::TMainForm(TGlobalOption& options, const MainFormHooks& hooks, UserDialogs& dialogs,
                     QWidget* parent)
    : QWidget(parent),
      options_(options),
      hooks_(hooks),
      dialogs_(dialogs),
      tray_(new TTrayIcon(this)),
      heartbeat_timer_(new QTimer(this)),
      points_timer_(new QTimer(this)),
      maintenance_timer_(new QTimer(this)) {
  setObjectName(QStringLiteral("mainForm"));
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setWindowTitle(QStringLiteral("Corvane"));
  setMinimumSize(kMinWidth, kMinHeight);
  // The width starts at the minimum; the height takes the stored main height when that is larger
  // than the minimum.
  resize(kMinWidth, geometry_.main_height > kMinHeight ? geometry_.main_height : kMinHeight);

  // The queue reads three live values through these lambdas: the auto-show option, the own status,
  // and whether the window is closing.
  queue_ = new TMessageWindowQueue(
      *tray_,
      {[this] { return options_.user.msg_auto_show; }, [this] { return own_status_; },
       [this] { return closing_; }},
      this);
  connect(tray_, &TTrayIcon::DoubleClicked, this, &TMainForm::OnTrayDoubleClick);

  heartbeat_timer_->setObjectName(QStringLiteral("heartbeatTimer"));
  connect(heartbeat_timer_, &QTimer::timeout, this, &TMainForm::HeartbeatTick);
  points_timer_->setObjectName(QStringLiteral("pointsTimer"));
  points_timer_->setInterval(kPointsPeriodMs);
  connect(points_timer_, &QTimer::timeout, this, &TMainForm::PointsTick);
  maintenance_timer_->setObjectName(QStringLiteral("maintenanceTimer"));
  maintenance_timer_->setSingleShot(true);
  maintenance_timer_->setInterval(kMaintenanceDelayMs);
  // The restart flag is set first, so it is already true while Shutdown(false) runs.
  connect(maintenance_timer_, &QTimer::timeout, this, [this] {
    restart_after_close_ = true;
    Shutdown(false);
  });

  // Actions come first: BuildTitleBar gives main_menu_ to the menu button, and RefreshStrip sets
  // checks on status_actions_, so both need them made.
  BuildActions();
  BuildFrame();
  BuildTrayMenus();
  RefreshStrip();
  RefreshTrayIcon();
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildFrame() {
  auto* body = new QWidget;
  auto* body_layout = new QVBoxLayout(body);
  body_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->setSpacing(0);
  body_layout->addWidget(BuildTitleBar());
  player_panel_ = new QWidget;
  player_panel_->setObjectName(QStringLiteral("playerPanel"));
  player_panel_->setFixedHeight(kPlayerPanelHeight);
  auto* player_layout = new QVBoxLayout(player_panel_);
  player_layout->setContentsMargins(0, 0, 0, 0);
  body_layout->addWidget(player_panel_);
  BuildPages();
  body_layout->addWidget(pages_, 1);
  below_pages_panel_ = new QWidget;
  below_pages_panel_->setObjectName(QStringLiteral("belowPagesPanel"));
  auto* below_layout = new QVBoxLayout(below_pages_panel_);
  below_layout->setContentsMargins(0, 0, 0, 0);
  below_pages_panel_->hide();
  body_layout->addWidget(below_pages_panel_);
  strip_ = new TStatusStrip;
  strip_->setObjectName(QStringLiteral("statusStrip"));
  // The status menu drops down directly under the nickname button, at that button's bottom-left
  // corner mapped to screen coordinates.
  connect(strip_, &TStatusStrip::NickClicked, this, [this] {
    status_menu_->popup(strip_->NickButton()->mapToGlobal(QPoint(0, strip_->NickButton()->height())));
  });
  body_layout->addWidget(strip_);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(0);
  // Row and column of each handle in a 3×3 grid. The body takes the centre cell (1, 1), so the
  // handles form a ring around it.
  const std::pair<Qt::Edges, std::pair<int, int>> edges[] = {
      {Qt::TopEdge | Qt::LeftEdge, {0, 0}},     {Qt::TopEdge, {0, 1}},    {Qt::TopEdge | Qt::RightEdge, {0, 2}},
      {Qt::LeftEdge, {1, 0}},                   {Qt::RightEdge, {1, 2}},  {Qt::BottomEdge | Qt::LeftEdge, {2, 0}},
      {Qt::BottomEdge, {2, 1}},                 {Qt::BottomEdge | Qt::RightEdge, {2, 2}}};
  for (const auto& [edge, cell] : edges) grid->addWidget(new TFrameEdge(edge, this), cell.first, cell.second);
  grid->addWidget(body, 1, 1);
}

QWidget* TMainForm::BuildTitleBar() {
  auto* bar = new TitleBar;
  bar->setObjectName(QStringLiteral("titleBar"));
  bar->setAutoFillBackground(true);
  caption_ = new QLabel(windowTitle(), bar);
  caption_->setObjectName(QStringLiteral("caption"));
  // A long page title is cut at the bar's end; it never widens the window.
  caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Transparent to the mouse, so presses on the caption reach TitleBar and start a move.
  caption_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* menu_button = new QToolButton(bar);
  menu_button->setObjectName(QStringLiteral("mainMenuButton"));
  menu_button->setText(QStringLiteral("菜单"));
  menu_button->setPopupMode(QToolButton::InstantPopup);
  menu_button->setMenu(main_menu_);
  THotSpotImage* minimise = NewPictureButton(QStringLiteral("minimise"), QStringLiteral("最小化"), bar);
  minimise->setObjectName(QStringLiteral("minimiseButton"));
  connect(minimise, &THotSpotImage::Clicked, this, &TMainForm::HideToTray);
  THotSpotImage* close_button = NewPictureButton(QStringLiteral("close"), QStringLiteral("关闭"), bar);
  close_button->setObjectName(QStringLiteral("closeButton"));
  connect(close_button, &THotSpotImage::Clicked, this, &QWidget::close);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(6, 2, 4, 2);
  row->addWidget(menu_button);
  row->addWidget(caption_, 1);
  row->addWidget(minimise);
  row->addWidget(close_button);
  return bar;
}

void TMainForm::BuildPages() {
  pages_ = new QTabWidget;
  pages_->setObjectName(QStringLiteral("pages"));
  for (const auto& [name, caption] : kPages) {
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    pages_->addTab(page, QString::fromUtf8(caption));
  }
  connect(pages_, &QTabWidget::currentChanged, this, &TMainForm::RefreshPageCaption);
}

void TMainForm::BuildActions() {
  // One action for each status value 0 to 4; both menus share it, so a check mark reads the same
  // in each.
  for (int status = 0; status < 5; ++status) {
    auto* action = new QAction(QString::fromStdString(StatusActionCaption(status)), this);
    action->setCheckable(true);
    connect(action, &QAction::triggered, this, [this, status] {
      // A click toggles the action's own check. RefreshStrip then resets every check to
      // own_status_, which an asynchronous request has not changed yet.
      ChangeStatus(status);
      RefreshStrip();  // the check marks follow the applied status, not the click
    });
    status_actions_[status] = action;
  }
  // Ctrl+I goes online from anywhere in the main window.
  status_actions_[kStatusOnline]->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  // The action has to be added to the window itself for its shortcut to work while no menu is
  // open.
  addAction(status_actions_[kStatusOnline]);
  // The nickname's menu: online, busy, away and custom.
  status_menu_ = new QMenu(this);
  status_menu_->setObjectName(QStringLiteral("statusMenu"));
  for (int s : {kStatusOnline, kStatusBusy, kStatusAway, kStatusCustom}) status_menu_->addAction(status_actions_[s]);

  // The window's own menu: status (offline too), options, about, quit.
  main_menu_ = new QMenu(this);
  main_menu_->setObjectName(QStringLiteral("mainMenu"));
  QMenu* status = main_menu_->addMenu(QStringLiteral("我的状态"));
  status->setObjectName(QStringLiteral("myStatusMenu"));
  for (int s : {kStatusOnline, kStatusBusy, kStatusAway, kStatusCustom, kStatusOffline})
    status->addAction(status_actions_[s]);
  main_menu_->addAction(QStringLiteral("选项(&O).."), this, [this] {
    if (hooks_.open_options) hooks_.open_options();
  });
  about_action_ = main_menu_->addAction(QStringLiteral("关于...(&A)"), this, [this] {
    if (hooks_.show_about) hooks_.show_about();
  });
  main_menu_->addSeparator();
  main_menu_->addAction(QStringLiteral("退出(&X)"), this, &TMainForm::Quit);
}

QAction* TMainForm::StatusAction(int status) const {
  // A value outside 0 to 4 gives nullptr instead of reading past the array.
  return (status >= 0 && status < 5) ? status_actions_[status] : nullptr;
}

void TMainForm::SetLoggedIn(bool on) {
  logged_in_ = on;
  // The tray menu follows the login state: the full menu once logged in, the login menu before
  // that.
  tray_->SetMenu(on ? tray_menu_ : login_menu_);
}

void TMainForm::SetOwnIdentity(const QString& account, const QString& nick) {
  account_ = account;
  nick_ = nick;
  RefreshStrip();
}

void TMainForm::SetOwnStatus(int status) {
  own_status_ = status;
  RefreshStrip();
  RefreshTrayIcon();
}

void TMainForm::SetDomainAddress(const QString& address) {
  domain_address_ = address;
  RefreshStrip();
}

void TMainForm::SetPoints(long long points) {
  points_ = points;
  strip_->SetPoints(points_);
}

void TMainForm::SetTransferCounts(int downloads, int uploads) { strip_->SetTransferCounts(downloads, uploads); }

void TMainForm::RecordChatGeometry(const QRect& placed) {
  geometry_.chat_left = placed.left();
  geometry_.chat_top = placed.top();
  geometry_.chat_width = placed.width();
  geometry_.chat_height = placed.height();
}

void TMainForm::SetGeometryFile(const std::filesystem::path& file) {
  geometry_file_ = file;
  geometry_ = TWindowGeometry::Load(file);
  // Width and height never fall below the minimum, even when the file holds smaller values.
  setGeometry(geometry_.main_left, geometry_.main_top, std::max(geometry_.main_width, kMinWidth),
              std::max(geometry_.main_height, kMinHeight));
}

void TMainForm::ChangeStatus(int status) {
  // Out-of-range values and the status already in force are ignored.
  if (status < 0 || status >= 5 || status == own_status_) return;
  // Going offline is immediate: the offline hook is told, then the status is applied without
  // waiting.
  if (status == kStatusOffline) {
    if (hooks_.send_offline) hooks_.send_offline(false);
    SetOwnStatus(status);
    return;
  }
  // status_requests_ counts requests still in flight; the finished handler lowers it whatever the
  // result.
  ++status_requests_;
  auto* watcher = new QFutureWatcher<bool>(this);
  // Runs on the UI thread. A false result, or no hook set, leaves the status as it was, but the
  // strip is still refreshed so the check marks reset.
  connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, status] {
    watcher->deleteLater();
    --status_requests_;
    if (watcher->result()) SetOwnStatus(status);
    RefreshStrip();
  });
  // A copy of the hook goes to the worker: the window may close meanwhile.
  std::function<bool(int)> request = hooks_.request_status;
  watcher->setFuture(QtConcurrent::run([request, status] { return request ? request(status) : false; }));
}

void TMainForm::RefreshStrip() {
  strip_->SetAccount(account_);
  strip_->SetNick(nick_, own_status_);
  strip_->SetNatType(nat_type_);
  strip_->SetDomain(domain_address_);
  strip_->SetPoints(points_);
  // Exactly one action is checked, the one matching own_status_, or none when that value is out of
  // range.
  for (int s = 0; s < 5; ++s) status_actions_[s]->setChecked(s == own_status_);
}

void TMainForm::SetCaption(const QString& caption) {
  setWindowTitle(caption);
  caption_->setText(caption);
}

void TMainForm::RefreshPageCaption() {
  QWidget* page = pages_->currentWidget();
  if (!page) return;
  // A title stored by SetPageTitle wins; otherwise the tab's own text follows the fixed prefix.
  const QString title = page_titles_.value(page);
  SetCaption(QStringLiteral("Corvane(岚川) - ") + (title.isEmpty() ? pages_->tabText(pages_->currentIndex()) : title));
}

void TMainForm::SetPageTitle(QWidget* page, const QString& title) {
  // Titles are stored even for pages that are not on screen; the caption changes only for the
  // current page.
  page_titles_.insert(page, title);
  if (page == pages_->currentWidget()) RefreshPageCaption();
}

void TMainForm::RefreshTrayIcon() {
  // The status picks the tray image only while the normal image list is in use.
  if (tray_->ImageList() == TrayImages::kNormal) tray_->SetIndex(own_status_);
}

void TMainForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Every show resets the caption and the tray-action texts. open_action_ and hide_action_ must
  // already exist, since they are dereferenced here.
  SetCaption(QStringLiteral("Corvane"));
  open_action_->setText(QStringLiteral("打开 Corvane"));
  hide_action_->setText(QStringLiteral("隐藏 Corvane"));
  RefreshStrip();
  RefreshTrayIcon();
  // first_shown_ makes the start-up sequence run once, and only on a show while logged in; a show
  // before login leaves it for a later show.
  if (logged_in_ && !first_shown_) {
    first_shown_ = true;
    // Queued: the window is on screen before the longer steps run.
    QMetaObject::invokeMethod(this, &TMainForm::FirstShow, Qt::QueuedConnection);
  }
}

void TMainForm::FirstShow() {
  if (hooks_.first_show) hooks_.first_show();
  tray_->SetImageList(TrayImages::kNormal);
  tray_->SetCycling(false);
  RefreshTrayIcon();
  const FontChoice font = InterfaceFont();
  ApplyFont(this, QString::fromStdString(font.name), font.size);
  // The period comes from the hook for the current NAT type, else 120000 ms (two minutes).
  heartbeat_timer_->setInterval(hooks_.heartbeat_period_ms ? hooks_.heartbeat_period_ms(nat_type_) : 120000);
  heartbeat_timer_->start();
  points_timer_->start();
  RefreshStrip();
  // The start-up sequence opens on the first tab, the web page.
  pages_->setCurrentIndex(0);
  if (hooks_.start_heartbeat) hooks_.start_heartbeat();
  startup_complete_ = true;
  if (hooks_.show_system_message) hooks_.show_system_message();
  showMaximized();
}

void TMainForm::HeartbeatTick() {
  // Once closing, the timer stops itself on its next tick instead of sending more heartbeats.
  if (closing_) {
    heartbeat_timer_->stop();
    return;
  }
  if (hooks_.start_heartbeat) hooks_.start_heartbeat();
  if (hooks_.start_keep_alive) hooks_.start_keep_alive();
  // Each tick also makes the tray icon visible again.
  tray_->SetVisible(true);
}

void TMainForm::PointsTick() {
  // Points add up locally each period, and the same amount goes to the report hook.
  points_ += kPointsPerPeriod;
  if (hooks_.add_points_to_report) hooks_.add_points_to_report(kPointsPerPeriod);
  RefreshStrip();
}

void TMainForm::OnOnlineCounters(long long users, long long files) { strip_->SetOnlineCounters(users, files); }

void TMainForm::OnPointsChanged(long long total) { SetPoints(total); }

void TMainForm::OnNatTypeChanged(int nat_type) {
  nat_type_ = nat_type;
  RefreshStrip();
}

void TMainForm::OnOpenText(const QString& text) {
  if (hooks_.open_text) hooks_.open_text(text);
  RestoreFromTray();
}

void TMainForm::OnSystemMessage() {
  if (hooks_.show_system_message) hooks_.show_system_message();
}

void TMainForm::OnNewVersion() {
  if (hooks_.new_version) hooks_.new_version();
}

void TMainForm::OnUiCommand(int kind, const QString& text) {
  auto run = [](const std::function<void()>& hook) {
    if (hook) hook();
  };
  switch (kind) {
    case kAddContactCommand:
      run(hooks_.find_contact);
      break;
    case kPersonalSettingsCommand:
      run(hooks_.personal_settings);
      break;
    case kAddUserCommand:
      // The text is trimmed first; a text of just "0" adds nobody.
      if (hooks_.add_user && text.trimmed() != QStringLiteral("0")) hooks_.add_user(text.trimmed());
      break;
    // Every other kind goes, with its text, to the page command hook.
    default:
      if (hooks_.page_command) hooks_.page_command(kind, text);
  }
  // Every command, handled or not, brings the window back from the tray.
  RestoreFromTray();
}

QMenu* TMainForm::HelpMenu() {
  // Looked up by object name among the main menu's direct children, so repeated calls return the
  // same menu. A new one is placed just before the About action.
  QMenu* help = main_menu_->findChild<QMenu*>(QStringLiteral("helpMenu"), Qt::FindDirectChildrenOnly);
  if (help != nullptr) return help;
  help = new QMenu(QStringLiteral("帮助"), main_menu_);
  help->setObjectName(QStringLiteral("helpMenu"));
  main_menu_->insertMenu(about_action_, help);
  return help;
}

QMenu* TMainForm::SettingsMenu() {
  QMenu* settings = main_menu_->findChild<QMenu*>(QStringLiteral("settingsMenu"), Qt::FindDirectChildrenOnly);
  if (settings != nullptr) return settings;
  settings = new QMenu(QStringLiteral("设置"), main_menu_);
  settings->setObjectName(QStringLiteral("settingsMenu"));
  // Right after "我的状态", wherever other parts put their menus.
  const QMenu* status = main_menu_->findChild<QMenu*>(QStringLiteral("myStatusMenu"), Qt::FindDirectChildrenOnly);
  const QList<QAction*> actions = main_menu_->actions();
  // Without the status menu, index 1 is used. value() gives nullptr past the end, and insertMenu
  // then appends the menu.
  const qsizetype at = status ? actions.indexOf(status->menuAction()) + 1 : 1;
  main_menu_->insertMenu(actions.value(at), settings);
  return settings;
}

}  // namespace corvane::app::ui
