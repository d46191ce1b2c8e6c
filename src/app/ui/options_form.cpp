/*
 * Builds the five-page Options dialog and moves values between its controls and a TGlobalOption.
 * Most per-user check boxes come from the kUserChecks table. NewUserCheck creates each box and
 * registers it in user_checks_ by object name, and LoadSettings, TakeSettings and SetAllDefaults
 * all walk that same table through its member pointers. The constructor builds the pages,
 * LoadSettings fills them, and TakeSettings writes them back after "确定". The two "应用" buttons, the
 * autorun box and the network recheck act at once through OptionsHooks and UserDialogs.
 */
#include "app/ui/options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>
#include <string_view>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/autostart.h"
#include "platform/paths.h"

namespace corvane::app::ui {
namespace {

// The autostart entry's name, as the program's "Run" value was named.
constexpr const char* kAutoRunName = "Corvane";

// Every check box bound to a per-user option, with the value "全部默认(&M)" gives it.
struct UserCheck {
  // This is the box's Qt object name and also its key in user_checks_.
  const char* object_name;
  const char* caption;
  // A member pointer into UserOptions: LoadSettings reads options_.user.*field and TakeSettings
  // writes it.
  bool UserOptions::*field;
  // The checked state SetAllDefaults puts in the box.
  bool all_defaults;
};
// Each entry must be built by one of the Build*Page methods, because the loops over this table
// look boxes up with user_checks_[...] and dereference the result. The pages build all fourteen:
// nine on the customise page, four on the download page and one on the network page.
const UserCheck kUserChecks[] = {
    {"showFriendLogin", "好友登陆显示提示窗口", &UserOptions::show_friend_login, true},
    {"msgAutoShow", "新消息自动显示", &UserOptions::msg_auto_show, true},
    {"playSound", "声音提示", &UserOptions::play_sound, true},
    {"enterSends", "\"Enter\"发送，\"Ctrl + Enter\"换行", &UserOptions::enter_sends, true},
    {"hideFaces", "关闭表情图示", &UserOptions::hide_faces, false},
    {"onlyOnlineFriends", "只显示在线好友名单", &UserOptions::only_online_friends, false},
    {"refuseStrangers", "不接受陌生人的消息", &UserOptions::refuse_strangers, false},
    {"addDownloadsToPlay", "文件下载完成自动加到播放列表", &UserOptions::add_downloads_to_play, true},
    {"autoRedownload", "允许自动重新下载未下载成功的文件", &UserOptions::auto_redownload, true},
    {"defaultFolder", "文件保存到默认下载路径", &UserOptions::default_download_dir, true},
    {"autoCheckFiles", "允许登录十分后验证文件列表(共享数大会较慢)", &UserOptions::auto_check_files, true},
    {"downloadWhileListening", "试听时同时下载文件", &UserOptions::download_while_listening, true},
    {"autoCheckNat", "每次登录时验证网络类型", &UserOptions::auto_check_nat, false},
    {"desktopNotify", "提示同时显示在桌面通知中", &UserOptions::desktop_notifications, false},
};

// These are the choices listed in the editable bandwidth box, in K; any other digit string can
// still be typed.
const char* const kBandwidthChoices[] = {"40", "50", "60", "70", "80", "100", "200", "300", "400", "500", "2000"};

// The path's narrow string is read as UTF-8 for the folder box.
QString FolderText(const std::filesystem::path& folder) { return QString::fromStdString(folder.string()); }

// Number boxes take digits only (backspace stays available).
QValidator* NewDigitsValidator(QObject* parent) {
  // An empty text also passes. WholeNumber then gives nullopt for it, and the apply handlers reset
  // the box to its minimum.
  return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), parent);
}

// The whole text as a number; nullopt for an empty, non-digit or too large text.
std::optional<int> WholeNumber(const QString& text) {
  bool ok = false;
  // Base-10 parse: for example, "007" gives 7, while "99999999999" overflows int and sets ok to
  // false.
  const int value = text.toInt(&ok);
  if (!ok) return std::nullopt;
  return value;
}

QPushButton* NewButton(const QString& caption, const char* object_name, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QLatin1String(object_name));
  return button;
}

}  // namespace

// The pages are built empty here; LoadSettings must run before the controls show stored values.
// The tabs are added in the order of the Page enum, so kDownloadPage selects the third tab.
TOptionsForm::TOptionsForm(TGlobalOption& options, std::string own_domain, const OptionsHooks& hooks,
                           UserDialogs& dialogs, QWidget* owner)
    : TSkinForm(owner), options_(options), own_domain_(std::move(own_domain)), hooks_(hooks), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("选项"));
  pages_ = new QTabWidget(this);
  pages_->addTab(BuildLoginPage(), QStringLiteral("登录(&L)"));
  pages_->addTab(BuildCustomisePage(), QStringLiteral("自定义(&A)"));
  pages_->addTab(BuildDownloadPage(), QStringLiteral("下载(&D)"));
  pages_->addTab(BuildNetworkPage(), QStringLiteral("网络(&W)"));
  pages_->addTab(BuildDomainPage(), QStringLiteral("岚川域名(&E)"));

  QPushButton* all_defaults = NewButton(QStringLiteral("全部默认(&M)"), "allDefaults", this);
  QPushButton* ok = NewButton(QStringLiteral("确定"), "ok", this);
  QPushButton* cancel = NewButton(QStringLiteral("取消"), "cancel", this);
  // As the default button, pressing Enter in a line edit also runs Confirm.
  ok->setDefault(true);
  connect(all_defaults, &QPushButton::clicked, this, &TOptionsForm::SetAllDefaults);
  connect(ok, &QPushButton::clicked, this, &TOptionsForm::Confirm);
  // Cancel closes without storing anything; ShowOptions then skips TakeSettings.
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(all_defaults);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  layout->addLayout(buttons);
}

QCheckBox* TOptionsForm::NewCheck(const char* object_name, const QString& caption) {
  // The caption is the check box's own text, so clicking it toggles the box.
  auto* box = new QCheckBox(caption);
  box->setObjectName(QLatin1String(object_name));
  return box;
}

// Searches kUserChecks by name. On a match it creates the box and stores it under that name,
// replacing any earlier box with the same name in the map.
QCheckBox* TOptionsForm::NewUserCheck(const char* object_name) {
  for (const UserCheck& check : kUserChecks) {
    if (std::string_view(check.object_name) != object_name) continue;
    QCheckBox* box = NewCheck(check.object_name, QString::fromUtf8(check.caption));
    user_checks_[check.object_name] = box;
    return box;
  }
  return nullptr;  // not in kUserChecks: a programming error the tests catch
}

QWidget* TOptionsForm::BuildLoginPage() {
  auto* page = new QWidget;
  account_ = new QLineEdit;
  account_->setObjectName(QStringLiteral("account"));
  password_ = new QLineEdit;
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);
  password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));  // "*"
  // Parented to the page but never laid out and kept hidden, so it only carries the stored server
  // value through LoadSettings and TakeSettings.
  server_ = new QLineEdit(page);
  server_->setObjectName(QStringLiteral("server"));
  server_->hide();
  auto_login_ = NewCheck("autoLogin", QStringLiteral("启动时，不出现登录窗口"));
  auto_run_ = NewCheck("autoRun", QStringLiteral("系统启动时，自动运行"));
  // clicked fires only on user clicks, so the setChecked calls in LoadSettings and SetAllDefaults
  // leave the autostart entry alone.
  connect(auto_run_, &QCheckBox::clicked, this, &TOptionsForm::ChangeAutoRun);

  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("登录帐号：")), 0, 0);
  grid->addWidget(account_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("登录口令：")), 1, 0);
  grid->addWidget(password_, 1, 1);
  grid->addWidget(auto_login_, 2, 0, 1, 2);
  grid->addWidget(auto_run_, 3, 0, 1, 2);
  grid->setRowStretch(4, 1);
  return page;
}

QWidget* TOptionsForm::BuildCustomisePage() {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  // These are nine of the table's boxes; the other five are placed on the download and network
  // pages.
  for (const char* name : {"showFriendLogin", "msgAutoShow", "playSound", "enterSends", "hideFaces",
                           "onlyOnlineFriends", "refuseStrangers", "addDownloadsToPlay", "desktopNotify"}) {
    layout->addWidget(NewUserCheck(name));
  }
  layout->addStretch();
  return page;
}

QWidget* TOptionsForm::BuildDownloadPage() {
  auto* page = new QWidget;

  bandwidth_ = new QComboBox;
  bandwidth_->setObjectName(QStringLiteral("bandwidth"));
  bandwidth_->setEditable(true);
  for (const char* choice : kBandwidthChoices) bandwidth_->addItem(QLatin1String(choice));
  bandwidth_->setValidator(NewDigitsValidator(bandwidth_));
  QPushButton* apply_bandwidth = NewButton(QStringLiteral("应用"), "applyBandwidth", page);
  connect(apply_bandwidth, &QPushButton::clicked, this, &TOptionsForm::ApplyBandwidth);

  channels_ = new QLineEdit;
  channels_->setObjectName(QStringLiteral("channels"));
  channels_->setValidator(NewDigitsValidator(channels_));
  QPushButton* apply_channels = NewButton(QStringLiteral("应用"), "applyChannels", page);
  connect(apply_channels, &QPushButton::clicked, this, &TOptionsForm::ApplyChannels);

  folder_ = new QLineEdit;
  folder_->setObjectName(QStringLiteral("downloadFolder"));
  browse_ = NewButton(QStringLiteral("浏览"), "browse", page);
  connect(browse_, &QPushButton::clicked, this, &TOptionsForm::ChooseFolder);
  QCheckBox* default_folder = NewUserCheck("defaultFolder");
  // toggled also fires on setChecked, so SetAllDefaults flipping this box updates the folder
  // controls too.
  connect(default_folder, &QCheckBox::toggled, this, &TOptionsForm::UpdateFolderControls);

  auto* grid = new QGridLayout(page);
  grid->addWidget(new QLabel(QStringLiteral("带宽大小：")), 0, 0);
  grid->addWidget(bandwidth_, 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("K")), 0, 2);
  grid->addWidget(apply_bandwidth, 0, 3);
  grid->addWidget(new QLabel(QStringLiteral("最大通道：")), 1, 0);
  grid->addWidget(channels_, 1, 1);
  grid->addWidget(new QLabel(QStringLiteral("个")), 1, 2);
  grid->addWidget(apply_channels, 1, 3);
  grid->addWidget(NewUserCheck("autoRedownload"), 2, 0, 1, 4);
  grid->addWidget(default_folder, 3, 0, 1, 4);
  grid->addWidget(new QLabel(QStringLiteral("下载路径：")), 4, 0);
  grid->addWidget(folder_, 4, 1, 1, 2);
  grid->addWidget(browse_, 4, 3);
  grid->addWidget(NewUserCheck("autoCheckFiles"), 5, 0, 1, 4);
  grid->addWidget(NewUserCheck("downloadWhileListening"), 6, 0, 1, 4);
  grid->setRowStretch(7, 1);
  return page;
}

QWidget* TOptionsForm::BuildNetworkPage() {
  auto* page = new QWidget;
  recheck_ = NewButton(QStringLiteral("重新验证网络类型"), "recheckNetwork", page);
  connect(recheck_, &QPushButton::clicked, this, &TOptionsForm::RecheckNetworkType);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(NewUserCheck("autoCheckNat"));
  layout->addWidget(recheck_, 0, Qt::AlignLeft);
  layout->addStretch();
  return page;
}

QWidget* TOptionsForm::BuildDomainPage() {
  auto* page = new QWidget;
  domain_ = new QLineEdit;
  domain_->setObjectName(QStringLiteral("domain"));
  register_ = NewButton(QStringLiteral("注册"), "registerDomain", page);
  // The typed text is passed as is, even when empty; nothing happens when the hook is empty.
  connect(register_, &QPushButton::clicked, this, [this] {
    if (hooks_.register_domain) hooks_.register_domain(domain_->text().toStdString());
  });
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("岚川域名：")));
  row->addWidget(domain_, 1);
  row->addWidget(register_);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(row);
  layout->addStretch();
  return page;
}

void TOptionsForm::LoadSettings() {
  account_->setText(QString::fromStdString(options_.login.account));
  password_->setText(QString::fromStdString(options_.login.password));
  server_->setText(QString::fromStdString(options_.login.server));
  auto_login_->setChecked(options_.login.auto_login);
  // The box shows whether the autostart entry actually exists, not a stored option.
  auto_run_->setChecked(platform::IsAutoRun(kAutoRunName));
  for (const UserCheck& check : kUserChecks) user_checks_[check.object_name]->setChecked(options_.user.*check.field);
  bandwidth_->setEditText(QString::number(options_.user.max_bandwidth_k));
  channels_->setText(QString::number(options_.user.max_channels));
  folder_->setText(FolderText(options_.DownloadFolder()));
  // Called explicitly because setChecked emits toggled only when the state changes, so a box
  // already in the right state would leave the folder controls as built.
  UpdateFolderControls();

  // With a domain, the box shows it read-only and "注册" is hidden. Without one, the box stays
  // editable and starts with a notice text the user types over.
  const bool has_domain = !own_domain_.empty();
  domain_->setText(has_domain ? QString::fromStdString(own_domain_) : QStringLiteral("未注册岚川域名"));
  domain_->setReadOnly(has_domain);
  register_->setVisible(!has_domain);
}

void TOptionsForm::TakeSettings() {
  options_.login.account = account_->text().toStdString();
  options_.login.password = password_->text().toStdString();
  options_.login.server = server_->text().toStdString();
  options_.login.auto_login = auto_login_->isChecked();
  // The box normally acts when clicked; "全部默认(&M)" only sets it, so the entry
  // follows it here.
  if (auto_run_->isChecked() != platform::IsAutoRun(kAutoRunName)) ChangeAutoRun(auto_run_->isChecked());

  // The folder is taken while the default flag still has its old value, so the
  // previous folder is the one that was in effect.
  const std::optional<std::filesystem::path> previous_folder =
      options_.TakeDownloadFolderText(folder_->text().toStdString());
  for (const UserCheck& check : kUserChecks) options_.user.*check.field = user_checks_[check.object_name]->isChecked();
  options_.TakeBandwidthText(bandwidth_->currentText().toStdString());
  options_.TakeChannelsText(channels_->text().toStdString());

  // Only when TakeDownloadFolderText returned the previous folder do the hooks hear of it: both
  // get the folder now in effect, and move_share_folder also gets the previous one.
  if (previous_folder) {
    const std::filesystem::path folder = options_.DownloadFolder();
    if (hooks_.show_download_folder) hooks_.show_download_folder(folder);
    if (hooks_.move_share_folder) hooks_.move_share_folder(*previous_folder, folder);
  }
  // Pushed on every confirm, even when neither number changed.
  PushTransferSettings();
}

void TOptionsForm::SelectPage(int page) {
  // For example, 7 or -1 with five tabs both select tab 0.
  pages_->setCurrentIndex(page >= 0 && page < pages_->count() ? page : 0);
}

// setChecked(false) on auto_run_ emits no clicked, so the autostart entry is removed only in
// TakeSettings. A flip of defaultFolder to checked refills the folder box through its toggled
// signal.
void TOptionsForm::SetAllDefaults() {
  // Controls only; the stored values follow on "确定".
  auto_login_->setChecked(false);
  auto_run_->setChecked(false);
  for (const UserCheck& check : kUserChecks) user_checks_[check.object_name]->setChecked(check.all_defaults);
  // The texts stay unparsed until TakeSettings reads them on "确定".
  bandwidth_->setEditText(QStringLiteral("40"));
  channels_->setText(QStringLiteral("2"));
}

void TOptionsForm::ApplyBandwidth() {
  const std::optional<int> value = WholeNumber(bandwidth_->currentText());
  // An empty or overflowing text, or one below kMinBandwidthK, resets the box to the minimum and
  // leaves the stored value and the transfer component untouched.
  if (!value || *value < kMinBandwidthK) {
    bandwidth_->setEditText(QString::number(kMinBandwidthK));
    dialogs_.ShowMessage(this, QStringLiteral("设置失败,带宽至少为20K!"), QStringLiteral("失败"), MessageIcon::kWarning);
    return;
  }
  // Stored and pushed at once. Cancelling the dialog afterwards keeps the value, and ShowOptions
  // saves the per-user file either way.
  options_.user.max_bandwidth_k = *value;
  PushTransferSettings();
  dialogs_.ShowMessage(this, QStringLiteral("设置成功!"), QStringLiteral("成功"), MessageIcon::kInformation);
}

void TOptionsForm::ApplyChannels() {
  const std::optional<int> value = WholeNumber(channels_->text());
  if (!value || *value < kMinChannels) {
    channels_->setText(QString::number(kMinChannels));
    dialogs_.ShowMessage(this, QStringLiteral("设置失败,至少为2个通道，推荐2个通道!"), QStringLiteral("失败"),
                         MessageIcon::kWarning);
    return;
  }
  // Same path as ApplyBandwidth: the count is stored and pushed before "确定", and it survives "取消".
  options_.user.max_channels = *value;
  PushTransferSettings();
  dialogs_.ShowMessage(this, QStringLiteral("设置成功!"), QStringLiteral("成功"), MessageIcon::kInformation);
}

void TOptionsForm::ChooseFolder() {
  const QString folder = dialogs_.ChooseFolder(this, QStringLiteral("请选择您的下载路径"), folder_->text());
  // An empty result, as the picker gives on cancel, leaves the box's text unchanged.
  if (!folder.isEmpty()) folder_->setText(folder);
}

void TOptionsForm::UpdateFolderControls() {
  const bool use_default = user_checks_["defaultFolder"]->isChecked();
  folder_->setEnabled(!use_default);
  browse_->setEnabled(!use_default);
  // The text is replaced only when the flag is on; unchecking keeps whatever is shown, ready for
  // editing.
  if (use_default) folder_->setText(FolderText(platform::DefaultDownloadFolder()));
}

void TOptionsForm::ChangeAutoRun(bool checked) {
  // Failures are ignored: the box shows what was asked for.
  if (checked) {
    // The entry points at the running executable's path as Qt reports it.
    platform::SetAutoRun(kAutoRunName, QCoreApplication::applicationFilePath().toStdString());
  } else {
    platform::RemoveAutoRun(kAutoRunName);
  }
}

void TOptionsForm::RecheckNetworkType() {
  recheck_->setEnabled(false);
  // Parented to the window, so it is freed if the window closes first; otherwise the finished
  // handler deletes it.
  auto* watcher = new QFutureWatcher<void>(this);
  // finished arrives on the UI thread, so the message box is shown there. It appears even when no
  // hook was set.
  connect(watcher, &QFutureWatcher<void>::finished, this, [this, watcher] {
    watcher->deleteLater();
    dialogs_.ShowMessage(this, QStringLiteral("重新验证成功!"), QStringLiteral("成功"), MessageIcon::kInformation);
  });
  // A copy of the hook goes to the worker, so closing the window meanwhile is safe.
  std::function<void()> recheck = hooks_.recheck_network_type;
  // Only the copied function is captured; the worker never touches this.
  watcher->setFuture(QtConcurrent::run([recheck] {
    if (recheck) recheck();
  }));
}

void TOptionsForm::Confirm() {
  // Only this option is applied before accept(), so rebuild_friend_tree sees the new value;
  // TakeSettings later writes the same value again from the table.
  const bool only_online = user_checks_["onlyOnlineFriends"]->isChecked();
  if (only_online != options_.user.only_online_friends) {
    options_.user.only_online_friends = only_online;
    if (hooks_.rebuild_friend_tree) hooks_.rebuild_friend_tree();
  }
  accept();
}

// Sends the stored values, not the control texts; nothing happens when the hook is empty.
void TOptionsForm::PushTransferSettings() {
  if (hooks_.push_transfer_settings) {
    hooks_.push_transfer_settings(options_.user.max_channels, options_.user.max_bandwidth_k,
                                  options_.user.download_while_listening);
  }
}

}  // namespace corvane::app::ui
